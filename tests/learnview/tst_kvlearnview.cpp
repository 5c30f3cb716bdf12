/*
 * Drives the learn page with Qt Test as a learner would, by clicks, keys and drops, and compares
 * what the page shows with what the database holds afterwards. Before each test or data row init()
 * builds a new fixture that holds the test data, the view, the fake clock and the scripted
 * dialogs. The make and store helpers change cards in the database, startView() then builds the
 * page and starts a session, and the test reads labels, panes and counts through the fixture.
 * Cards of a special type must be stored before the session starts, so those tests call
 * startView() with zero cards. A few tests work on a card and a multiple-choice widget alone,
 * without a page or a database.
 */
#include <algorithm>
#include <memory>

#include <QBuffer>
#include <QScopeGuard>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QLabel>
#include <QPainter>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QUrlQuery>
#include <QUuid>

#include "KVAnswerInputItem.h"
#include "KVBoxCountLabel.h"
#include "KVClozeLineEdit.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVDiskFull.h"
#include "KVFakeClock.h"
#include "KVFileCardEditView.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVHtmlProcessor.h"
#include "KVImageTextObject.h"
#include "KVInputTextObject.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVLearnFixture.h"
#include "KVLearnView.h"
#include "KVLearnViewFixture.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMediaPlayer2.h"
#include "KVMultipleChoiceItem.h"
#include "KVMultipleChoiceOption.h"
#include "KVMultipleChoiceWidget.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVPieWidget.h"
#include "KVRandomSource.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSmallDiskDatabase.h"
#include "KVStoredMediaFixture.h"
#include "KVSystemInformation.h"
#include "KVTextEdit.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"
#include "KVUserSettingsService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "Ui_KVFileCardEditView.h"
#include "texts/database.h"
#include "texts/content.h"
#include "texts/learnview.h"

// kv-test: allow-warnings

namespace {
// Cards, their pictures and the sound are all stored under this one lesson, so a medium and the
// card that names it agree.
constexpr int Lesson = KVLearnViewFixture::Lesson;

// Builds the image tag that stands for one gap in a cloze card's answer. The source joins the uuid
// and the answer with underscores: the uuid ending in 1 and the answer Rom give input_, the uuid,
// an underscore and Rom. The uuid must be that of the KVAnswerInputItem added for the same gap.
QString gapTag(const QString& uuid, const QString& answer)
{
    return QStringLiteral("<img src=\"input_%1_%2\" width=\"80\" height=\"20\" />").arg(uuid, answer);
}

// Judges a whole text by its first character. QTextCursor::charFormat() reports the character
// before the cursor, so the cursor first steps past that character.
bool isBold(QTextEdit* edit)
{
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat().fontWeight() == QFont::Bold;
}

// Where a user clicks a check box: the middle of its indicator.
QPoint indicatorCentre(QCheckBox* box)
{
    // initFrom() takes over the box's rectangle and state, so the style computes the indicator for
    // this very box. The result is in the box's own coordinates, which is what QTest::mouseClick()
    // expects.
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
}

// Makes fixed, distinct uuids that tests can name again later. The number is padded to twelve
// decimal digits, so 1 ends in 000000000001. The text has hyphens but no underscore, the character
// gapTag() separates its parts with.
QString uuidOf(int n)
{
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// A small landscape: sky, sun and a green hill.
QByteArray landscapePng(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xbf, 0xdc, 0xf5));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf5, 0xc0, 0x3c));
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), size.height() * 0.15, size.height() * 0.15);
    painter.setBrush(QColor(135, 185, 32));
    // The hill is the top of an ellipse larger than the picture. For 120 by 80 pixels it starts at
    // x = -24, is 168 wide, begins at y = 48 and reaches down to 128, so its sides and its lower
    // part fall outside the image.
    painter.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 1.4, size.height()));
    // Painting ends before the image is encoded; the painter object itself lives until the
    // function returns.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array, which therefore has to outlive it. Being
    // declared first, the array is destroyed last.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The media name has to be the same in the card's image tag, where it follows kvimage_, and in the
// stored medium. For the vocabulary card the callers put question_ in front of it.
const QString PictureName = QStringLiteral("5b1e7c2a-93d4-4f0e-8a61-2c7d9e4b3f10.png");

}

// QTest calls the private slots in the order of their declaration. A slot with a partner ending in
// _data runs once for each row that partner adds, and init() and cleanup() run around each of
// these rows.
class TestKVLearnView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formNamesAndFixedSizes();
    void progressStripKeepsItsBottomEdge();
    void boxCountsShowWholeInTheirBox_data();
    void boxCountsShowWholeInTheirBox();
    void sessionStartsWithEnoughCards_data();
    void sessionStartsWithEnoughCards();
    void refusedStartShowsNoCardToAnswer_data();
    void refusedStartShowsNoCardToAnswer();
    void boxCaptionsStateTheIntervalsInForce_data();
    void boxCaptionsStateTheIntervalsInForce();
    void boxCountersAreZeroPadded_data();
    void boxCountersAreZeroPadded();
    void resultDialogFromTenAnswers_data();
    void resultDialogFromTenAnswers();
    void sessionDurationText_data();
    void sessionDurationText();
    void sequenceEnd_data();
    void sequenceEnd();
    void stoppingRatesACheckedAnswer();
    void setVisibleKeepsThePageHidden();
    void clockNeverStartedEmitsNothing();
    void sharingAddressCarriesEncodedValues();
    void clozeCheck_data();
    void clozeCheck();
    void clozeTilesAreDistinctAnswers_data();
    void clozeTilesAreDistinctAnswers();
    void droppedTilesFillTheGaps();
    void oneWrongGapRatesTheCardWrong();
    void emptyPageAfterTheSessionShowsNoCardCaptions_data();
    void emptyPageAfterTheSessionShowsNoCardCaptions();
    void rightMultipleChoiceIsRatedRight();
    void favouriteReminderOnlyWhenBecomingFavourite();
    void favouriteThatCannotBeStoredIsTakenBack();
    void swappingATextCardWithItsAnswerShown();
    void cribAndSwapByCardType_data();
    void cribAndSwapByCardType();
    void orderAndMatchAreSelfRated_data();
    void orderAndMatchAreSelfRated();
    void shortcutsAreSetOnTheButtons();
    void shortcutKeysAnswerTheCard_data();
    void shortcutKeysAnswerTheCard();
    void rightShortcutOutlivesTheButtonsOtherText();
    void shortcutsPassTheAnswerBoxes_data();
    void shortcutsPassTheAnswerBoxes();
    void editingKeepsTheOwnAnswer();
    void editingKeepsTheTypedGapTexts();
    void editingStoresTheShownCard();
    void cardPicturesShowAsObjects_data();
    void cardPicturesShowAsObjects();
    void optionOfOnlyAPictureShows_data();
    void optionOfOnlyAPictureShows();
    void cardAudioPlaysInTheQuestion();
    void leavingThePageStopsClockAndSession();
    void closingRatesACheckedAnswerWithoutDialog();
    void shuffledOptionsAreCheckedByOption();
    void multipleChoiceCheck_data();
    void multipleChoiceCheck();
    void ticksRememberedAcrossAReshuffle();
    void answerOnAFullDiskKeepsTheCard_data();
    void answerOnAFullDiskKeepsTheCard();
    void screenshots();

private:
    // shown: the page is shown first, as the main window's page stack does.
    KVLearnView* startView(int method, int cards = 1, bool shown = false);
    void storeCard(KVFileCard& card);
    std::unique_ptr<KVFileCard> loadCard(int id);
    void makeMultipleChoice(int cardId, const QList<bool>& rightOptions);
    void storePicture(int cardId, const QString& name, const QSize& size);
    void makePictureCard(int cardId, int cardType, const QString& pictureName);
    void makeCloze(int cardId, const QStringList& answers, bool offerAnswers, bool caseSensitive = false,
                   KVConnection::DisplayType display = KVConnection::DisplayTypeCloze);
    QPushButton* button(const QString& name) const;
    // Sent to the target, the page itself without one.
    void pressShortcut(Qt::Key key, QWidget* target = nullptr);
    QTextEdit* pane(const QString& name) const;
    QStringList openMessages() const;
    void answerAll(int count, bool right);

    // Owns everything one test row works with, so pointers taken from the view or its cards are
    // valid until the reset. answerOnAFullDiskKeepsTheCard() resets it early by itself; the second
    // reset in cleanup() then finds null and does nothing.
    std::unique_ptr<KVLearnViewFixture> m_pSetup;
};

void TestKVLearnView::initTestCase()
{
    // Runs once, before the first fixture exists, and serves all tests of the program.
    KVLearnViewFixture::signInUser();
}

void TestKVLearnView::cleanupTestCase()
{
    // Runs after the last cleanup(), when no fixture is left.
    KVHtmlProcessor::destroy();
}

void TestKVLearnView::init()
{
    // The tests compare exact numbers, such as one right answer for card 1 or one presented
    // dialog. They can do so because cards, answers and the presenter's list start anew here.
    m_pSetup = std::make_unique<KVLearnViewFixture>(11);
}

void TestKVLearnView::cleanup()
{
    m_pSetup.reset();
}

// Adds the cards, builds the page and starts the session, in that order, because a session can
// only start with cards that are already stored. The cards get the ids 1 to the given number and
// lie in box 1. Tests that store their own cards pass zero. The start may be refused, for instance
// without cards, and the page is returned all the same; the fixture keeps ownership of it.
KVLearnView* TestKVLearnView::startView(int method, int cards, bool shown)
{
    if (cards > 0)
        m_pSetup->data().addCards(Lesson, 1, cards, 1);
    m_pSetup->createView(shown);
    m_pSetup->startSession(method);
    return m_pSetup->view();
}

std::unique_ptr<KVFileCard> TestKVLearnView::loadCard(int id)
{
    auto card = std::make_unique<KVFileCard>();
    // qFatal() ends the whole test program. QVERIFY cannot be used here, since it returns without
    // a value, and a test that went on with an unloaded card would check nothing useful.
    if (!KVDatabaseFactory::getInstance()->getDatabase()->loadFilecard(id, *card))
        qFatal("card %d not loaded", id);
    return card;
}

void TestKVLearnView::storeCard(KVFileCard& card)
{
    // The flag is set here before each store, whichever setters the caller has used.
    card.setModified(true);
    // In a helper QVERIFY would only leave the helper and let the test run on with the old card,
    // so a failed store ends the program instead.
    if (!KVDatabaseFactory::getInstance()->getDatabase()->storeFilecard(&card, Lesson, false))
        qFatal("card not stored");
}

// Turns a card that is already stored into a multiple-choice card. The list gives one option per
// entry, in stored order: true, false makes Option 1 right and Option 2 wrong. The page shuffles
// the options, so tests have to find them again through optionOfRow() and not by row number.
void TestKVLearnView::makeMultipleChoice(int cardId, const QList<bool>& rightOptions)
{
    std::unique_ptr<KVFileCard> loaded = loadCard(cardId);
    KVFileCard& card = *loaded;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    card.setQuestion("<p>Welche Zahlen sind gerade?</p>");
    for (int i = 0; i < rightOptions.size(); ++i) {
        auto* option = new KVMultipleChoiceOption(&card);
        option->setAnswer(QStringLiteral("<p>Option %1</p>").arg(i + 1));
        // Just the first option gets an explanation; the others carry an empty text.
        option->setExplanation(i == 0 ? QStringLiteral("<p>Weil es so ist.</p>") : QString());
        option->setTrue(rightOptions.at(i));
        card.addOption(option);
    }
    storeCard(card);
}

// Stores a drawn picture as a medium of the card. The name must equal the one in the card's tag.
// The size is that of the pixels and is independent of the width and height the tag states.
void TestKVLearnView::storePicture(int cardId, const QString& name, const QSize& size)
{
    KVMedia media;
    media.setType(KVConnection::KVMediaTypeImage);
    media.setMedianame(name);
    media.setOriginalMediaName(QStringLiteral("landschaft.png"));
    media.setFKFilecard(cardId);
    media.setFKLesson(Lesson);
    media.setData(landscapePng(size));
    if (!KVDatabaseFactory::getInstance()->getDatabase()->storeMedia(media, true))
        qFatal("picture not stored");
}

// A card of the type whose picture stands where that type shows one: in
// the question, in an option's answer or in the vocabulary question's pane.
void TestKVLearnView::makePictureCard(int cardId, int cardType, const QString& pictureName)
{
    std::unique_ptr<KVFileCard> loaded = loadCard(cardId);
    KVFileCard& card = *loaded;
    card.setFilecardType(KVConnection::FilecardType(cardType));
    // The stated size is that of the stored 120 by 80 picture plus 17 pixels each way, 137 by 97.
    // The same 17 pixels of frame appear in optionOfOnlyAPictureShows_data().
    const QString picture = QStringLiteral("<img src=\"kvimage_%1\" width=\"137\" height=\"97\" />").arg(pictureName);
    if (cardType == KVConnection::FilecardTypeMultipleChoice) {
        card.setQuestion("<p>Wo wächst Gras?</p>");
        auto* option = new KVMultipleChoiceOption(&card);
        option->setAnswer("<p>Auf dem Hügel " + picture + "</p>");
        option->setTrue(true);
        card.addOption(option);
    } else if (cardType == KVConnection::FilecardTypeVocabulary) {
        // The texts of a vocabulary card carry no image tag. Its picture is found by the media
        // name alone, which is why callers pass a name that begins with question_.
        card.setQuestion("<p>der Hügel</p>");
        card.setAnswer("<p>the hill</p>");
    } else {
        card.setQuestion("<p>Was zeigt das Bild?</p><p>" + picture + "</p>");
        card.setAnswer("<p>Einen Hügel</p>");
    }
    storeCard(card);
    storePicture(cardId, pictureName, QSize(120, 80));
}

// Turns a stored card into one with gaps. Each answer appears twice, as a tag in the answer text
// and as an input item, and the shared uuid ties the two together. For Rom and Paris the text
// reads Hauptstädte: followed by the gaps with uuidOf(1) and uuidOf(2). With offerAnswers the page
// also shows tiles to drag; without it the learner types. The card's question is left as it was.
void TestKVLearnView::makeCloze(int cardId, const QStringList& answers, bool offerAnswers, bool caseSensitive,
                                KVConnection::DisplayType display)
{
    std::unique_ptr<KVFileCard> loaded = loadCard(cardId);
    KVFileCard& card = *loaded;
    card.setFilecardType(KVConnection::FilecardTypeCloze);
    card.setDisplayType(display);
    card.setPretendPossibleAnswers(offerAnswers);
    card.setCasesensitive(caseSensitive);
    QString html = QStringLiteral("<p>Hauptstädte:");
    for (int i = 0; i < answers.size(); ++i) {
        html += QLatin1Char(' ') + gapTag(uuidOf(i + 1), answers.at(i));
        auto* item = new KVAnswerInputItem(&card);
        item->setUuid(uuidOf(i + 1));
        item->setAnswer(answers.at(i));
        card.addItem(item);
    }
    card.setAnswer(html + QStringLiteral("</p>"));
    storeCard(card);
}

QPushButton* TestKVLearnView::button(const QString& name) const
{
    return m_pSetup->button(name);
}

QTextEdit* TestKVLearnView::pane(const QString& name) const
{
    return m_pSetup->pane(name);
}

// Collects the label texts of the message boxes that are open at the moment. A box that was closed
// may still exist as a child of the view, so hidden ones are passed over. An empty list means that
// no label of an open message was found.
QStringList TestKVLearnView::openMessages() const
{
    QStringList texts;
    for (KVInputDialog* box : m_pSetup->view()->findChildren<KVInputDialog*>()) {
        if (!box->isVisible())
            continue;
        for (QLabel* label : box->findChildren<QLabel*>())
            texts << label->text();
    }
    return texts;
}

// Rates cards one after another with the right or wrong button, without showing their answers
// first. The count may exceed the number of cards where the method brings cards back: the random
// sessions here give ten answers with six cards.
void TestKVLearnView::answerAll(int count, bool right)
{
    for (int i = 0; i < count; ++i) {
        QPushButton* rating = button(right ? "pushButtonTrue" : "pushButtonFalse");
        // A failed check leaves just this helper. The failure is recorded, but the calling test
        // runs on to its own next check.
        QVERIFY(rating->isVisible());
        QTest::mouseClick(rating, Qt::LeftButton);
    }
}

void TestKVLearnView::boxCountsShowWholeInTheirBox_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");

    // Small counts are padded to two digits, so 7 reads 07. The six-digit rows are the ones that
    // strain the width of the box.
    QTest::newRow("seven") << 7 << "07";
    QTest::newRow("100,000") << 100000 << "100000";
    QTest::newRow("500,000") << 500000 << "500000";
}

void TestKVLearnView::boxCountsShowWholeInTheirBox()
{
    QFETCH(int, count);
    QFETCH(QString, shown);

    startView(KVLearningMethod::LongTimeId, 1, true);
    QFile style(":/qss/mainview_style");
    QVERIFY(style.open(QIODevice::ReadOnly));
    // The main view's style sheet goes on the page first, because the text is measured with the
    // fonts and the padding it sets.
    m_pSetup->view()->setStyleSheet(QString::fromUtf8(style.readAll()));
    auto* box = m_pSetup->view()->findChild<KVBoxCountLabel*>("labelBox1");
    QVERIFY(box);
    // The count is set on the label directly, which spares storing half a million cards.
    box->setCount(count);
    QCOMPARE(box->text(), shown);
    KVScreenshot::save(*m_pSetup->view(), QStringLiteral("learn-page-box-count-%1").arg(count));
    // The text was compared in full above, so a shortened text cannot pass. Here its width in the
    // label's current font has to fit within the space left inside the frame and padding.
    QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= box->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(box->fontMetrics().horizontalAdvance(box->text()))
                            .arg(box->contentsRect().width())));
    // Whatever the count before, a small one is at the page's size.
    box->setCount(3);
    QCOMPARE(box->font().pixelSize(), 30);
    QCOMPARE(box->size(), QSize(96, 65));
}

void TestKVLearnView::progressStripKeepsItsBottomEdge()
{
    startView(KVLearningMethod::LongTimeId, 1, true);
    QFile style(":/qss/mainview_style");
    QVERIFY(style.open(QIODevice::ReadOnly));
    // Taller captions than the form's, as another screen's fonts make them.
    m_pSetup->view()->setStyleSheet(QString::fromUtf8(style.readAll())
                                    + "KVLearnView QLabel[isBoxLabel=\"true\"] { padding-bottom: 12px; }");
    // The strip's new height reaches the page's layout one pass later.
    QApplication::processEvents();
    QApplication::processEvents();
    auto* strip = m_pSetup->view()->findChild<QWidget*>("widgetLearnProgress");
    auto* area = m_pSetup->view()->findChild<QScrollArea*>("scrollArea");
    // The size is pinned because the checks below depend on how much height the page has to share
    // out.
    QCOMPARE(m_pSetup->view()->size(), QSize(1162, 664));
    // Makes sure the taller captions have really raised the strip; without this the comparisons
    // below could pass on an unchanged layout.
    QVERIFY(strip->sizeHint().height() > 154);
    // A horizontal scroll bar would take its height from the viewport and cover the strip's lower
    // edge.
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // Viewport, strip and size hint have to agree, so nothing of the strip is cut off, and the
    // scroll area has to end within the page.
    QCOMPARE(area->viewport()->height(), strip->sizeHint().height());
    QCOMPARE(strip->height(), strip->sizeHint().height());
    QVERIFY(area->geometry().bottom() < m_pSetup->view()->height());
}

void TestKVLearnView::formNamesAndFixedSizes()
{
    startView(KVLearningMethod::LongTimeId, 1, true);
    // The page is made larger than it needs, so that a label or pane without a fixed size would
    // stretch and miss the values below.
    m_pSetup->view()->resize(1400, 900);
    QApplication::processEvents();
    QCOMPARE(m_pSetup->view()->objectName(), QStringLiteral("KVLearnView"));
    for (const char* name : {"labelLearnQuestion", "labelLearnAnswer", "labelLearnAnswerSelf", "labelLearnCrib"}) {
        auto* label = m_pSetup->view()->findChild<QLabel*>(name);
        QVERIFY2(label, name);
        QCOMPARE(label->minimumHeight(), 19);
    }
    for (int box = 1; box <= 6; ++box) {
        auto* label = m_pSetup->view()->findChild<QLabel*>(QStringLiteral("labelBox%1").arg(box));
        QCOMPARE(label->size(), QSize(96, 65));
        // The style sheet selects labels by such properties, as the rule for isBoxLabel in
        // progressStripKeepsItsBottomEdge() does. A lost property would leave a label without its
        // look.
        QVERIFY(label->property("isBox").toBool());
        QVERIFY(m_pSetup->view()->findChild<QLabel*>(QStringLiteral("labelBoxDuration%1").arg(box))->property("isBoxLabel").toBool());
    }
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelBoxes")->size(), QSize(57, 63));
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelEqual")->size(), QSize(32, 22));
    // The pie may grow with the page, so it has a lower bound and no exact size.
    auto* pie = m_pSetup->view()->findChild<KVPieWidget*>("widgetPie");
    QVERIFY(pie->width() >= 65 && pie->height() >= 65);
    QCOMPARE(m_pSetup->view()->findChild<QSplitter*>("splitterQuestionAnswer")->handleWidth(), 15);
    QCOMPARE(m_pSetup->view()->findChild<QSplitter*>("splitterCrib")->handleWidth(), 15);
    QCOMPARE(m_pSetup->view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (const char* name : {"pushButtonShowAnswer", "pushButtonGetNextFileCardAfterMC", "pushButtonTrue", "pushButtonFalse"})
        QVERIFY(button(name)->property("overrideGlobalButtonStyle").toBool());
    QCOMPARE(pane("textEditQuestionImage")->height(), 152);
    QCOMPARE(pane("textEditAnswerAudio")->height(), 76);
    // The question can be neither edited nor focused, while the pane for the learner's own answer
    // has to accept typing.
    QVERIFY(pane("textEditQuestion")->isReadOnly());
    QCOMPARE(pane("textEditQuestion")->focusPolicy(), Qt::NoFocus);
    QVERIFY(!pane("textEditAnswerSelf")->isReadOnly());
}

void TestKVLearnView::sessionStartsWithEnoughCards_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("lessonsSelected");
    QTest::addColumn<bool>("starts");
    // The methods are 0 for random, 1 for long-time and 2 for sequence. Random needs five cards,
    // hence the rows on either side of that limit; the other two start with a single card.
    QTest::newRow("random with 4") << 0 << 4 << true << false;
    QTest::newRow("random with 5") << 0 << 5 << true << true;
    QTest::newRow("long-time with 1") << 1 << 1 << true << true;
    QTest::newRow("sequence with 1") << 2 << 1 << true << true;
    QTest::newRow("long-time without cards") << 1 << 0 << true << false;
    // Three cards would be enough for the long-time method, so the refusal in this row comes from
    // the empty selection alone.
    QTest::newRow("no lessons selected") << 1 << 3 << false << false;
}

void TestKVLearnView::sessionStartsWithEnoughCards()
{
    QFETCH(int, method);
    QFETCH(int, cards);
    QFETCH(bool, lessonsSelected);
    QFETCH(bool, starts);
    // The selection has to be empty before startView(), which starts the session at once.
    if (!lessonsSelected)
        m_pSetup->selection().clear();
    startView(method, cards);
    // A controller exists exactly when the session has started, and a message is open exactly when
    // it has not.
    QCOMPARE(m_pSetup->view()->learnController() != nullptr, starts);
    QCOMPARE(openMessages().isEmpty(), starts);
    if (starts) {
        // State 1 is a card with its answer still hidden. Showing or checking the answer leads to
        // state 2, and a page without a card is in state 0.
        QCOMPARE(m_pSetup->view()->cardState(), 1);
        return;
    }
    // The spy has to exist before the click, since the signal is expected from the click that
    // confirms the message.
    QSignalSpy closed(m_pSetup->view(), SIGNAL(signalLearnDialogClosed()));
    KVInputDialog* box = m_pSetup->view()->findChild<KVInputDialog*>();
    QVERIFY(box);
    QTest::mouseClick(box->findChild<QPushButton*>("yes"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
}

void TestKVLearnView::refusedStartShowsNoCardToAnswer_data()
{
    QTest::addColumn<bool>("leftFirst");
    QTest::addColumn<bool>("emptySelection");
    QTest::addColumn<int>("newMethod");
    QTest::addColumn<QString>("message");

    // The texts are fetched by their id, so the rows hold whatever wording the texts have.
    const QString noLessons = KVLanguageText::ui(KVTextId::LearnNoLessonsSelected);
    QTest::newRow("no lessons for long-time, the page left first") << true << true << 1 << noLessons;
    QTest::newRow("no lessons for long-time, the session still open") << false << true << 1 << noLessons;
    QTest::newRow("no lessons for sequence") << true << true << 2 << noLessons;
    // The lessons stay selected here. The three cards of the earlier session are simply fewer than
    // the five the random method needs.
    QTest::newRow("too few cards for random") << true << false << 0 << KVLanguageText::ui(KVTextId::LearnRandomNeedsFive);
}

// A session of three cards under long-time; then the method changes and its
// start is refused: behind the message no card of the last session waits to
// be answered, no answer button is there to press and no clock runs.
void TestKVLearnView::refusedStartShowsNoCardToAnswer()
{
    QFETCH(bool, leftFirst);
    QFETCH(bool, emptySelection);
    QFETCH(int, newMethod);
    QFETCH(QString, message);
    startView(KVLearningMethod::LongTimeId, 3, true);
    QCOMPARE(m_pSetup->view()->cardState(), 1);
    // The answer is opened first, so the refused start has both a question and an answer to clear
    // away.
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    QCOMPARE(m_pSetup->view()->cardState(), 2);
    QSignalSpy cardPath(m_pSetup->view(), SIGNAL(signalLearnViewFileCardPath(QString, QString)));
    if (leftFirst) {
        // As the main window does on its way to the lessons page and back.
        m_pSetup->view()->leavePage();
        m_pSetup->view()->hide();
        m_pSetup->view()->setVisible(true);
    }
    if (emptySelection)
        m_pSetup->selection().clear();
    // The page is kept and only the session is started anew; calling startView() again would build
    // another view with nothing left over on it.
    m_pSetup->startSession(newMethod);

    QVERIFY(openMessages().contains(message));
    QVERIFY(!m_pSetup->view()->learnController());
    // State 0 and two empty panes: neither side of the last card may remain behind the message.
    QCOMPARE(m_pSetup->view()->cardState(), 0);
    QCOMPARE(pane("textEditQuestion")->toPlainText(), QString());
    QCOMPARE(pane("textEditAnswer")->toPlainText(), QString());
    // A button may be either hidden or disabled, as both keep it from being pressed. isVisibleTo()
    // asks about the button relative to the page and so does not depend on the page itself being
    // on screen.
    for (const char* name : {"pushButtonShowAnswer", "pushButtonTrue", "pushButtonFalse", "pushButtonGetNextFileCardAfterMC"})
        QVERIFY2(!button(name)->isVisibleTo(m_pSetup->view()) || !button(name)->isEnabled(), name);
    QVERIFY(!m_pSetup->view()->isTimerEnabled());
    QVERIFY(!m_pSetup->view()->isTestModeActive());
    // The header above the page names no lesson of the last session.
    QVERIFY(!cardPath.isEmpty());
    QCOMPARE(cardPath.last().at(1).toString(), QString());
    pressShortcut(Qt::Key_A);
    pressShortcut(Qt::Key_T);
    QCOMPARE(m_pSetup->view()->cardState(), 0);
    QCOMPARE(pane("textEditAnswer")->toPlainText(), QString());
}

void TestKVLearnView::boxCaptionsStateTheIntervalsInForce_data()
{
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QStringList>("captions");
    // An empty list leaves the intervals untouched. An interval of one day reads täglich, and the
    // others are given as a number of days.
    QTest::newRow("defaults") << QList<int>() << QStringList{"täglich", "3 Tage", "10 Tage", "30 Tage", "50 Tage", "80 Tage"};
    QTest::newRow("box 2 set to 5 days") << QList<int>{1, 5, 10, 30, 50, 80}
                                         << QStringList{"täglich", "5 Tage", "10 Tage", "30 Tage", "50 Tage", "80 Tage"};
    QTest::newRow("box 1 every 2 days") << QList<int>{2, 4, 8, 16, 32, 64}
                                        << QStringList{"2 Tage", "4 Tage", "8 Tage", "16 Tage", "32 Tage", "64 Tage"};
}

// The preferences change while the page exists; it shows the new intervals
// when the page stack shows it again and when the next session starts.
void TestKVLearnView::boxCaptionsStateTheIntervalsInForce()
{
    QFETCH(QList<int>, days);
    QFETCH(QStringList, captions);
    // The expected captions are written out in German, so the language is set before the page is
    // built.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    startView(KVLearningMethod::LongTimeId, 2);
    // The intervals change after the session has started, so the page has captions from before and
    // must renew them itself.
    if (!days.isEmpty())
        KVOptionController::setDay(days.at(0), days.at(1), days.at(2), days.at(3), days.at(4), days.at(5));
    const auto shownCaptions = [this] {
        QStringList shown;
        for (int box = 1; box <= 6; ++box)
            shown << m_pSetup->view()->findChild<QLabel*>(QStringLiteral("labelBoxDuration%1").arg(box))->text();
        return shown;
    };
    // First occasion for new captions: the page stack shows the page again.
    m_pSetup->view()->setVisible(true);
    QCOMPARE(shownCaptions(), captions);
    m_pSetup->view()->slotStopLearning();
    // The captions are emptied, so the second check cannot pass on texts left from the first. Only
    // the new session can have filled them.
    for (int box = 1; box <= 6; ++box)
        m_pSetup->view()->findChild<QLabel*>(QStringLiteral("labelBoxDuration%1").arg(box))->clear();
    m_pSetup->startSession(KVLearningMethod::LongTimeId);
    QCOMPARE(shownCaptions(), captions);
}

void TestKVLearnView::boxCountersAreZeroPadded_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("7") << 7 << "07";
    // Two digits are the least and not the most, so 123 stays as it is.
    QTest::newRow("123") << 123 << "123";
}

void TestKVLearnView::boxCountersAreZeroPadded()
{
    QFETCH(int, count);
    QFETCH(QString, shown);
    // One card in box 1 lets the session start even in the row with no card in box 3. Its id of
    // 1000 keeps clear of the ids 1 to 123 that the second call may use.
    m_pSetup->data().addCards(Lesson, 1000, 1, 1);
    m_pSetup->data().addCards(Lesson, 1, count, 3);
    startView(KVLearningMethod::LongTimeId, 0);
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelBox3")->text(), shown);
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelBox1")->text(), QStringLiteral("01"));
    // clearBoxes() sets the counter back to 00 and not to an empty text.
    m_pSetup->view()->clearBoxes();
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelBox3")->text(), QStringLiteral("00"));
}

void TestKVLearnView::resultDialogFromTenAnswers_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("dialogs");
    // The result dialog comes from the tenth answer on, so the rows stand on either side of that
    // limit.
    QTest::newRow("9 answers") << 9 << 0;
    QTest::newRow("10 answers") << 10 << 1;
}

void TestKVLearnView::resultDialogFromTenAnswers()
{
    QFETCH(int, answers);
    QFETCH(int, dialogs);
    // Six cards satisfy the random method's minimum of five, and ten answers are possible because
    // its cards come round again.
    startView(KVLearningMethod::RandomId, 6);
    answerAll(answers, true);
    // The reply has to be set before the session is stopped, because the dialog is presented while
    // slotStopLearning() runs. With nine answers it goes unused.
    m_pSetup->presenter().answer("pushButtonProceedNormal");
    m_pSetup->view()->slotStopLearning();
    QCOMPARE(m_pSetup->presenter().presented().size(), dialogs);
    if (dialogs)
        QCOMPARE(m_pSetup->presenter().presented().first().className, QStringLiteral("KVPostOnFacebookDialog"));
    // The session is over in both rows, with or without a dialog.
    QVERIFY(!m_pSetup->view()->learnController());
}

void TestKVLearnView::sessionDurationText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("duration");
    // Below a minute the text counts seconds, below an hour whole minutes, and from then on hours
    // and minutes. Remainders are dropped: 3,725 seconds are one hour and 125 seconds, which reads
    // 1 Stunden und 2 Minuten. The words stay in the plural even for one.
    QTest::newRow("59 s") << 59 << "59 Sekunden";
    QTest::newRow("60 s") << 60 << "1 Minuten";
    QTest::newRow("3,599 s") << 3599 << "59 Minuten";
    QTest::newRow("3,600 s") << 3600 << "1 Stunden und 0 Minuten";
    QTest::newRow("3,725 s") << 3725 << "1 Stunden und 2 Minuten";
}

void TestKVLearnView::sessionDurationText()
{
    QFETCH(int, seconds);
    QFETCH(QString, duration);
    startView(KVLearningMethod::LongTimeId, 2);
    // The fake clock is moved on, so even an hour of learning takes no waiting.
    m_pSetup->clock().advanceSecs(seconds);
    QString result;
    // The sentence comes back through the second argument. The 12 is handed in and does not come
    // from answers given in this session.
    m_pSetup->view()->getStringRepresentationOfExamResult(12, result);
    QCOMPARE(result, KVLanguageText::ui(KVTextId::LearnResultSentence).arg("12", duration, "Oskerra-Raduzereri"));
}

void TestKVLearnView::sequenceEnd_data()
{
    QTest::addColumn<bool>("withWrong");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("outcome");
    // The choice is the object name of a button, and its meaning depends on the dialog. After a
    // wrong answer yes repeats the wrong cards and no starts again; without one yes starts again
    // and no finishes.
    QTest::newRow("repeat the wrong cards") << true << "yes" << "repeat";
    QTest::newRow("start again after a wrong answer") << true << "no" << "again";
    QTest::newRow("finish after a wrong answer") << true << "cancel" << "finish";
    QTest::newRow("start again without wrong answers") << false << "yes" << "again";
    QTest::newRow("finish without wrong answers") << false << "no" << "finish";
}

void TestKVLearnView::sequenceEnd()
{
    QFETCH(bool, withWrong);
    QFETCH(QString, choice);
    QFETCH(QString, outcome);
    startView(KVLearningMethod::SequenceId, 3);
    QSignalSpy closed(m_pSetup->view(), SIGNAL(signalLearnDialogClosed()));
    QSignalSpy timerActive(m_pSetup->view(), SIGNAL(signalTimerActive(bool)));
    QVERIFY(m_pSetup->view()->isTestModeActive());
    QVERIFY(m_pSetup->view()->isTimerEnabled());
    // The reply must be ready before the last rating, since that click ends the sequence and
    // presents the question before it returns.
    m_pSetup->presenter().answer(choice);
    // Two of the three cards are rated right. The third rating alone decides whether the session
    // had a wrong answer.
    answerAll(2, true);
    QTest::mouseClick(button(withWrong ? "pushButtonFalse" : "pushButtonTrue"), Qt::LeftButton);
    QCOMPARE(m_pSetup->presenter().presented().size(), 1);
    // The button for repeating the wrong cards exists just when there are some, hence three
    // buttons or two.
    QCOMPARE(m_pSetup->presenter().presented().first().buttons.size(), withWrong ? 3 : 2);
    if (outcome == "repeat") {
        QVERIFY(m_pSetup->view()->learnController());
        QCOMPARE(m_pSetup->view()->cardState(), 1);
        QVERIFY(m_pSetup->view()->isTimerEnabled());
        QCOMPARE(closed.count(), 0);
    } else if (outcome == "again") {
        QVERIFY(m_pSetup->view()->learnController());
        QCOMPARE(m_pSetup->view()->cardState(), 1);
        // Starting again keeps the clock's time.
        QVERIFY(m_pSetup->view()->isTimerEnabled());
        QCOMPARE(closed.count(), 0);
    } else {
        // Finishing ends the session, its clock and the test mode, and tells the outside once that
        // the page closes. The last state reported for the clock has to be inactive.
        QVERIFY(!m_pSetup->view()->learnController());
        QVERIFY(!m_pSetup->view()->isTimerEnabled());
        QVERIFY(!m_pSetup->view()->isTestModeActive());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(timerActive.last().at(0).toBool(), false);
    }
}

void TestKVLearnView::stoppingRatesACheckedAnswer()
{
    // Without cards this start is refused, but it builds the page. The card is stored afterwards,
    // and the second start begins the real session.
    startView(KVLearningMethod::LongTimeId, 0);
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    makeMultipleChoice(1, {true, false});
    m_pSetup->startSession(KVLearningMethod::LongTimeId);
    auto* choices = m_pSetup->view()->findChild<KVMultipleChoiceWidget*>("widgetMCAnswers");
    // The rows are shuffled, so the right option is found through its row's option and not at a
    // fixed place.
    for (int row = 0; row < choices->rowCount(); ++row) {
        if (choices->optionOfRow(row)->isTrue())
            choices->checkBoxOfRow(row)->setChecked(true);
    }
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    QVERIFY(m_pSetup->view()->lastAnswerRight());
    // The answer is checked, but the button that takes the rating and moves on is not pressed.
    // Stopping the session has to store the rating, otherwise the learner would lose it.
    m_pSetup->view()->slotStopLearning();
    QCOMPARE(m_pSetup->data().rightCountOf(1), 1);
}

void TestKVLearnView::setVisibleKeepsThePageHidden()
{
    m_pSetup->createView(false);
    // On a page that was created hidden setVisible() does not bring it on screen.
    // boxCaptionsStateTheIntervalsInForce() uses the same call to make the page renew its
    // captions.
    m_pSetup->view()->setVisible(true);
    QVERIFY(!m_pSetup->view()->isVisible());
    m_pSetup->view()->setVisible(false);
    QVERIFY(!m_pSetup->view()->isVisible());
}

void TestKVLearnView::clockNeverStartedEmitsNothing()
{
    m_pSetup->createView(false);
    QSignalSpy updates(m_pSetup->view(), SIGNAL(signalUpdateTimer(QTime)));
    QSignalSpy active(m_pSetup->view(), SIGNAL(signalTimerActive(bool)));
    // Pausing or stopping a clock that was not started must be silent, so listeners do not hear of
    // a clock that did not run.
    m_pSetup->view()->slotPauseTimer();
    m_pSetup->view()->slotStopTimer();
    QCOMPARE(updates.count(), 0);
    QCOMPARE(active.count(), 0);
    QVERIFY(!m_pSetup->view()->isTimerEnabled());
    m_pSetup->view()->slotStartTimer();
    m_pSetup->view()->slotPauseTimer();
    // The clock is already paused, so the second call adds no signal and the count stays at one.
    m_pSetup->view()->slotPauseTimer();
    QCOMPARE(updates.count(), 1);
    m_pSetup->view()->slotStopTimer();
    QVERIFY(!m_pSetup->view()->isTimerEnabled());
}

void TestKVLearnView::sharingAddressCarriesEncodedValues()
{
    // Collects the https addresses that are opened while it exists, so the test can read the
    // address in place of a browser.
    KVUrlRecorder recorder({"https"});
    startView(KVLearningMethod::RandomId, 6);
    // Ten answers are the least for which the result dialog, and with it the post button, appears.
    answerAll(10, true);
    // With 90 seconds the duration is given in minutes, which the check on Minuten below relies
    // on.
    m_pSetup->clock().advanceSecs(90);
    // The dialog keeps its post button hidden; the learner who still reaches it shares.
    m_pSetup->presenter().answer("pushButtonPostOnFacebook", [](QDialog& dialog) {
        dialog.findChild<QPushButton*>("pushButtonPostOnFacebook")->show();
    });
    m_pSetup->view()->slotStopLearning();
    QCOMPARE(recorder.urls.size(), 1);
    const QUrlQuery query(recorder.urls.first());
    QCOMPARE(query.queryItemValue("locale"), QStringLiteral("de_DE"));
    // The decoded value has to equal the original text. Characters with a meaning of their own in
    // an address would otherwise split the value or cut it short.
    QCOMPARE(query.queryItemValue("u", QUrl::FullyDecoded), KVLanguageText::sys(KVTextId::LearnShareWebAddressGerman));
    const QString quote = query.queryItemValue("quote", QUrl::FullyDecoded);
    QVERIFY(quote.contains("10"));
    QVERIFY(quote.contains("Oskerra-Raduzereri"));
    QVERIFY(quote.contains("Minuten"));
}

void TestKVLearnView::clozeCheck_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("tooltip");
    // Without case sensitivity the expected text is given in lower case, so PARIS matches and the
    // tooltip reads paris. With it both sides are compared as written. Nothing is forgiven beyond
    // case: one letter too many or a trailing blank makes the gap wrong.
    QTest::newRow("PARIS, case-insensitive") << "PARIS" << "Paris" << false << uuidOf(1) << true << true << "paris";
    QTest::newRow("PARIS, case-sensitive") << "PARIS" << "Paris" << true << uuidOf(1) << true << false << "Paris";
    QTest::newRow("Pariss") << "Pariss" << "Paris" << false << uuidOf(1) << true << false << "paris";
    QTest::newRow("trailing blank") << "Paris " << "Paris" << true << uuidOf(1) << true << false << "Paris";
    // No item has this uuid, so the gap is unknown, not right and without an expected text,
    // although the typed word would fit the card's one item.
    QTest::newRow("unknown uuid") << "Paris" << "Paris" << true << uuidOf(9) << false << false << "";
}

void TestKVLearnView::clozeCheck()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, uuid);
    QFETCH(bool, known);
    QFETCH(bool, right);
    QFETCH(QString, tooltip);
    // The check takes the card and the pairs of uuid and typed text as arguments, so it needs
    // neither a page nor a database.
    KVFileCard card;
    card.setCasesensitive(caseSensitive);
    auto* item = new KVAnswerInputItem(&card);
    item->setUuid(uuidOf(1));
    item->setAnswer(expected);
    card.addItem(item);
    const QList<KVLearnView::GapResult> results = KVLearnView::checkClozeAnswers(card, {{uuid, given}});
    // Each pair handed in yields a result, even one with an unknown uuid.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().known, known);
    QCOMPARE(results.first().right, right);
    QCOMPARE(results.first().expected, tooltip);
}

void TestKVLearnView::clozeTilesAreDistinctAnswers_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("tiles");
    // A repeated answer gives one tile, so three gaps share two tiles. The comparison minds case:
    // Rom and rom stay two tiles.
    QTest::newRow("Rom, Paris, Rom") << QStringList{"Rom", "Paris", "Rom"} << QStringList{"Paris", "Rom"};
    QTest::newRow("Rom, rom") << QStringList{"Rom", "rom"} << QStringList{"Rom", "rom"};
}

void TestKVLearnView::clozeTilesAreDistinctAnswers()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, tiles);
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    makeCloze(1, answers, true);
    startView(KVLearningMethod::LongTimeId, 0);
    QStringList shown;
    for (KVClozeLineEdit* tile : m_pSetup->view()->clozeTiles()) {
        QVERIFY(tile->isDraggable());
        shown << tile->text();
    }
    // The order of the tiles is not part of the check, so both lists are sorted the same way
    // first.
    shown.sort(Qt::CaseSensitive);
    tiles.sort(Qt::CaseSensitive);
    QCOMPARE(shown, tiles);
    // There is a gap for each answer, repeated ones included: Rom, Paris, Rom gives three gaps
    // beside its two tiles.
    QCOMPARE(m_pSetup->view()->clozeGaps().size(), answers.size());
    for (KVInputTextObject* gap : m_pSetup->view()->clozeGaps()) {
        QVERIFY(gap->edit()->isDroppable());
        QVERIFY(gap->text().isEmpty());
        // The gap's widget has to sit in the answer pane's viewport, the widget that shows the
        // text around it.
        QVERIFY(gap->viewport()->parentWidget() == pane("textEditAnswer")->viewport());
    }
}

void TestKVLearnView::droppedTilesFillTheGaps()
{
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    makeCloze(1, {"Rom", "Paris"}, true);
    startView(KVLearningMethod::LongTimeId, 0);
    const QList<KVInputTextObject*> gaps = m_pSetup->view()->clozeGaps();
    QCOMPARE(gaps.size(), 2);
    for (int i = 0; i < gaps.size(); ++i) {
        // The same call makes the data for a dragged tile. The test owns it, because no QDrag is
        // there to take it over, and it has to live until both events are delivered.
        std::unique_ptr<QMimeData> data(KVClozeLineEdit::createMimeData(i == 0 ? "Rom" : "Paris"));
        QDragEnterEvent enter(QPoint(3, 3), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // The events go straight to the gap's editor, so no real drag with its own event loop is
        // needed.
        QApplication::sendEvent(gaps.at(i)->edit(), &enter);
        // While a tile hovers over the gap its background is red, and the drop has to take that
        // mark away again.
        QVERIFY(gaps.at(i)->styleString().contains("background-color: red;"));
        QDropEvent drop(QPointF(3, 3), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gaps.at(i)->edit(), &drop);
        QVERIFY(enter.isAccepted());
        QVERIFY(!gaps.at(i)->styleString().contains("background-color"));
    }
    QCOMPARE(gaps.at(0)->text(), QStringLiteral("Rom"));
    QCOMPARE(gaps.at(1)->text(), QStringLiteral("Paris"));
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    QVERIFY(m_pSetup->view()->lastAnswerRight());
    // The gap objects from before the check are still the ones on the page and now carry its
    // result.
    for (KVInputTextObject* gap : gaps)
        QCOMPARE(gap->solutionHighlight(), KVInputTextObject::HighlightRight);
    // The program rates a cloze card itself, so the button for the next card stores the rating and
    // not the right or wrong button.
    QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
    QCOMPARE(m_pSetup->data().rightCountOf(1), 1);
}

void TestKVLearnView::emptyPageAfterTheSessionShowsNoCardCaptions_data()
{
    QTest::addColumn<int>("cardType");
    QTest::newRow("text card") << int(KVConnection::FilecardTypeText);
    QTest::newRow("cloze card") << int(KVConnection::FilecardTypeCloze);
}

// The long-time method has no card left once the only card is answered:
// the page stays open, empty, under its message.
void TestKVLearnView::emptyPageAfterTheSessionShowsNoCardCaptions()
{
    QFETCH(int, cardType);
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    if (cardType == KVConnection::FilecardTypeCloze)
        makeCloze(1, {"Rom"}, false);
    startView(KVLearningMethod::LongTimeId, 0, true);
    if (cardType == KVConnection::FilecardTypeCloze)
        QTest::keyClicks(m_pSetup->view()->clozeGaps().value(0)->edit(), "Rom");
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    // A text card is rated by the learner, while a cloze card has been rated by the check and just
    // needs to be taken on.
    QTest::mouseClick(button(cardType == KVConnection::FilecardTypeCloze ? "pushButtonGetNextFileCardAfterMC"
                                                                         : "pushButtonTrue"),
                      Qt::LeftButton);
    QVERIFY(!m_pSetup->view()->mediaContainer()->getCurrentFileCard());
    // The message may open a little later, from the event loop, so the check waits for it.
    QTRY_VERIFY(!openMessages().isEmpty());
    QVERIFY(!m_pSetup->view()->findChild<QLabel*>("labelLearnAnswerSelf")->isVisible());
    // Without a card the headings have to be back at their plain wording, whichever card type was
    // shown last.
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelLearnAnswer")->text(), QStringLiteral("ANTWORT"));
    QCOMPARE(m_pSetup->view()->findChild<QLabel*>("labelLearnQuestion")->text(), QStringLiteral("FRAGE"));
    KVScreenshot::save(*m_pSetup->view(), QStringLiteral("learn-page-after-the-session"));
}

void TestKVLearnView::oneWrongGapRatesTheCardWrong()
{
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    // No answers are offered here, so the gaps are filled by typing and not by dropping tiles.
    makeCloze(1, {"Rom", "Paris"}, false);
    startView(KVLearningMethod::LongTimeId, 0);
    const QList<KVInputTextObject*> gaps = m_pSetup->view()->clozeGaps();
    QCOMPARE(gaps.size(), 2);
    QTest::keyClicks(gaps.at(0)->edit(), "Rom");
    QTest::keyClicks(gaps.at(1)->edit(), "Berlin");
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    // One wrong gap makes the whole card wrong, yet each gap keeps its own mark: Rom is right,
    // Berlin is wrong.
    QVERIFY(!m_pSetup->view()->lastAnswerRight());
    QCOMPARE(gaps.at(0)->solutionHighlight(), KVInputTextObject::HighlightRight);
    QCOMPARE(gaps.at(1)->solutionHighlight(), KVInputTextObject::HighlightWrong);
    QVERIFY(gaps.at(1)->styleString().contains("inputWrongNotEmpty.png"));
    // The card ignores case, so the expected text is shown in lower case, as in clozeCheck_data().
    QCOMPARE(gaps.at(1)->edit()->toolTip(), QStringLiteral("paris"));
    QVERIFY(gaps.at(1)->edit()->isDroppable());
    // The names of the gap tags serve the page internally and must not show up as text to the
    // learner.
    QVERIFY(!pane("textEditAnswer")->toPlainText().contains("input_"));
    QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
    QCOMPARE(m_pSetup->data().wrongCountOf(1), 1);
    QCOMPARE(m_pSetup->data().rightCountOf(1), 0);
}

void TestKVLearnView::rightMultipleChoiceIsRatedRight()
{
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    makeMultipleChoice(1, {false, true, true, false});
    startView(KVLearningMethod::LongTimeId, 0);
    auto* choices = m_pSetup->view()->findChild<KVMultipleChoiceWidget*>("widgetMCAnswers");
    // isVisible() also depends on the parents, so the options are held to it just when the page
    // itself is on screen.
    QVERIFY(choices->isVisible() || !m_pSetup->view()->isVisible());
    QCOMPARE(choices->rowCount(), 4);
    for (int row = 0; row < choices->rowCount(); ++row) {
        if (choices->optionOfRow(row)->isTrue())
            QTest::mouseClick(choices->checkBoxOfRow(row), Qt::LeftButton, {}, indicatorCentre(choices->checkBoxOfRow(row)));
    }
    // A multiple-choice card is rated by the check. Offering the right button as well would let
    // the learner overrule it.
    QVERIFY(!button("pushButtonTrue")->isVisibleTo(m_pSetup->view()));
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    QVERIFY(m_pSetup->view()->lastAnswerRight());
    QVERIFY(button("pushButtonGetNextFileCardAfterMC")->isVisibleTo(m_pSetup->view()));
    QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
    QCOMPARE(m_pSetup->data().rightCountOf(1), 1);
}

void TestKVLearnView::favouriteReminderOnlyWhenBecomingFavourite()
{
    startView(KVLearningMethod::LongTimeId, 2);
    QPushButton* favourite = button("pushButtonFavourite");
    // The reminder shows until the learner ticks its do-not-show-again box.
    m_pSetup->presenter().answer("ok", [](QDialog& dialog) { dialog.findChild<QCheckBox*>()->setChecked(true); });
    QTest::mouseClick(favourite, Qt::LeftButton);
    QCOMPARE(m_pSetup->presenter().presented().size(), 1);
    QCOMPARE(m_pSetup->presenter().presented().first().className, QStringLiteral("KVExplanationDialog"));
    // The first click made the card a favourite and brought the reminder. This one takes the mark
    // away and the next sets it again. The ticked box keeps the reminder from returning, and after
    // three clicks the card is stored as a favourite.
    QTest::mouseClick(favourite, Qt::LeftButton);
    QTest::mouseClick(favourite, Qt::LeftButton);
    QCOMPARE(m_pSetup->presenter().presented().size(), 1);
    const int cardId = m_pSetup->view()->mediaContainer()->getCurrentFileCard()->getID();
    QCOMPARE(m_pSetup->data().database()
                 .scalar(QStringLiteral("SELECT favourite FROM KVFilecardUserdata WHERE fk_filecard = %1").arg(cardId))
                 .toInt(),
             1);
}

void TestKVLearnView::favouriteThatCannotBeStoredIsTakenBack()
{
    startView(KVLearningMethod::LongTimeId, 1);
    KVFileCard* card = m_pSetup->view()->mediaContainer()->getCurrentFileCard();
    // The mark may be written as a new row or as a change to an existing one, so both are made to
    // fail. Temporary triggers belong to the database connection and are gone when it closes.
    for (const char* change : {"INSERT", "UPDATE"})
        QVERIFY(m_pSetup->data().database().execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse%1 BEFORE %1 ON KVFilecardUserdata "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QLatin1String(change))));
    QPushButton* favourite = button("pushButtonFavourite");
    const bool checkedBefore = favourite->isChecked();
    QTest::mouseClick(favourite, Qt::LeftButton);
    // Two dialogs have been presented by now, and the last one tells that the mark was not stored.
    QCOMPARE(m_pSetup->presenter().presented().size(), 2);
    QCOMPARE(m_pSetup->presenter().presented().last().title, KVLanguageText::ui(KVTextId::WriteNotStoredTitle));
    // Card, button and database have to agree again. If one of them kept the mark, the page would
    // show a favourite that is not stored.
    QVERIFY(!card->getFilecardUserdata()->isFavourite());
    QCOMPARE(favourite->isChecked(), checkedBefore);
    QCOMPARE(m_pSetup->data().database()
                 .scalar(QStringLiteral("SELECT count(*) FROM KVFilecardUserdata WHERE favourite = 1"))
                 .toInt(),
             0);
}

void TestKVLearnView::swappingATextCardWithItsAnswerShown()
{
    startView(KVLearningMethod::LongTimeId, 1);
    KVFileCard* card = m_pSetup->view()->mediaContainer()->getCurrentFileCard();
    // The card holds HTML while the pane is read as plain text, so the expected texts are
    // converted the same way.
    const QString question = QTextDocumentFragment::fromHtml(card->getQuestion()).toPlainText();
    const QString answer = QTextDocumentFragment::fromHtml(card->getAnswer()).toPlainText();
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    QCOMPARE(pane("textEditQuestion")->toPlainText(), question);
    QCOMPARE(pane("textEditAnswer")->toPlainText(), answer);
    QTest::mouseClick(button("pushButtonTwistQuestionAnswer"), Qt::LeftButton);
    QCOMPARE(pane("textEditQuestion")->toPlainText(), answer);
    QCOMPARE(pane("textEditAnswer")->toPlainText(), question);
    // A second swap has to lead back to the start, with the answer still shown.
    QTest::mouseClick(button("pushButtonTwistQuestionAnswer"), Qt::LeftButton);
    QCOMPARE(pane("textEditQuestion")->toPlainText(), question);
    QCOMPARE(pane("textEditAnswer")->toPlainText(), answer);
}

void TestKVLearnView::cribAndSwapByCardType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("crib");
    QTest::addColumn<bool>("swap");
    // A crib is offered for all of these types but vocabulary, and swapping question and answer
    // just for text and vocabulary cards.
    QTest::newRow("text") << int(KVConnection::FilecardTypeText) << true << true;
    QTest::newRow("multiple choice") << int(KVConnection::FilecardTypeMultipleChoice) << true << false;
    QTest::newRow("cloze") << int(KVConnection::FilecardTypeCloze) << true << false;
    QTest::newRow("vocabulary") << int(KVConnection::FilecardTypeVocabulary) << false << true;
}

void TestKVLearnView::cribAndSwapByCardType()
{
    QFETCH(int, type);
    QFETCH(bool, crib);
    QFETCH(bool, swap);
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    // Multiple-choice and cloze cards need options or gaps of their own. For the other types
    // changing the stored type is enough.
    if (type == KVConnection::FilecardTypeMultipleChoice)
        makeMultipleChoice(1, {true});
    else if (type == KVConnection::FilecardTypeCloze)
        makeCloze(1, {"Rom"}, false);
    else {
        std::unique_ptr<KVFileCard> loaded = loadCard(1);
        KVFileCard& card = *loaded;
        card.setFilecardType(static_cast<KVConnection::FilecardType>(type));
        storeCard(card);
    }
    startView(KVLearningMethod::LongTimeId, 0);
    QCOMPARE(button("pushButtonShowCrib")->isEnabled(), crib);
    QCOMPARE(button("pushButtonTwistQuestionAnswer")->isEnabled(), swap);
}

void TestKVLearnView::orderAndMatchAreSelfRated_data()
{
    QTest::addColumn<int>("display");
    QTest::newRow("order") << int(KVConnection::DisplayTypeOrder);
    QTest::newRow("match") << int(KVConnection::DisplayTypeMatch);
}

void TestKVLearnView::orderAndMatchAreSelfRated()
{
    QFETCH(int, display);
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    // The card has a gap like any cloze card; just its display type differs, and that alone has to
    // change how it is rated.
    makeCloze(1, {"Rom"}, false, false, static_cast<KVConnection::DisplayType>(display));
    startView(KVLearningMethod::LongTimeId, 0);
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    // The program does not check order and match cards. It shows the answer and leaves the rating
    // to the learner, so the right and wrong buttons take the place of the button for the next
    // card.
    QVERIFY(!button("pushButtonGetNextFileCardAfterMC")->isVisibleTo(m_pSetup->view()));
    QVERIFY(button("pushButtonFalse")->isVisibleTo(m_pSetup->view()));
    QVERIFY(!pane("textEditAnswer")->toPlainText().isEmpty());
    QTest::mouseClick(button("pushButtonFalse"), Qt::LeftButton);
    QCOMPARE(m_pSetup->data().wrongCountOf(1), 1);
}

void TestKVLearnView::shortcutsAreSetOnTheButtons()
{
    startView(KVLearningMethod::LongTimeId, 2);
    QCOMPARE(button("pushButtonShowAnswer")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(button("pushButtonGetNextFileCardAfterMC")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QCOMPARE(button("pushButtonFalse")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    QTest::mouseClick(button("pushButtonTrue"), Qt::LeftButton);
    // A new card gives the right button its text again, which must keep the shortcut.
    QCOMPARE(button("pushButtonTrue")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
}

void TestKVLearnView::shortcutKeysAnswerTheCard_data()
{
    QTest::addColumn<bool>("multipleChoice");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    QTest::newRow("Ctrl+A shows the answer") << false << QList<int>{Qt::Key_A} << 2 << 0 << 0;
    QTest::newRow("Ctrl+T rates right") << false << QList<int>{Qt::Key_A, Qt::Key_T} << 1 << 1 << 0;
    QTest::newRow("Ctrl+F rates wrong") << false << QList<int>{Qt::Key_A, Qt::Key_F} << 1 << 0 << 1;
    // The first card is rated wrong and the second right, so each total is one and the third card
    // is waiting in state 1.
    QTest::newRow("Ctrl+T on the next card") << false << QList<int>{Qt::Key_A, Qt::Key_F, Qt::Key_A, Qt::Key_T}
                                                    << 1 << 1 << 1;
    QTest::newRow("Ctrl+A checks a multiple-choice card") << true << QList<int>{Qt::Key_A} << 2 << 0 << 0;
    // No option is ticked although the first one is right, so the check finds the answer wrong and
    // Ctrl+G stores it as such.
    QTest::newRow("Ctrl+G takes the checked card's rating") << true << QList<int>{Qt::Key_A, Qt::Key_G} << 1 << 0
                                                            << 1;
    // Before the check there is no rating to take, so the key leaves the card as it is.
    QTest::newRow("Ctrl+G waits for the check") << true << QList<int>{Qt::Key_G} << 1 << 0 << 0;
}

// The keys reach the buttons through the shortcut map, which serves only the
// active window: the page is shown and activated first.
void TestKVLearnView::shortcutKeysAnswerTheCard()
{
    QFETCH(bool, multipleChoice);
    QFETCH(QList<int>, keys);
    QFETCH(int, state);
    QFETCH(int, right);
    QFETCH(int, wrong);
    // Three cards: the second rating leaves the sequence a card to show.
    m_pSetup->data().addCards(Lesson, 1, 3, 1);
    if (multipleChoice)
        makeMultipleChoice(1, {true, false});
    KVLearnView* view = startView(KVLearningMethod::SequenceId, 0, true);
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    for (int key : keys)
        pressShortcut(Qt::Key(key));
    QCOMPARE(view->cardState(), state);
    // The ratings are added up over the first two cards, since the longest row rates two.
    QCOMPARE(m_pSetup->data().rightCountOf(1) + m_pSetup->data().rightCountOf(2), right);
    QCOMPARE(m_pSetup->data().wrongCountOf(1) + m_pSetup->data().wrongCountOf(2), wrong);
    // The third card must stay unrated. A key that acted twice would show up here or in the sums.
    QCOMPARE(m_pSetup->data().rightCountOf(3) + m_pSetup->data().wrongCountOf(3), 0);
}

// A wrong typed answer renames the right button, and Qt drops a button's
// shortcut with a new text; the next card renames it back.
void TestKVLearnView::rightShortcutOutlivesTheButtonsOtherText()
{
    m_pSetup->data().addCards(Lesson, 1, 3, 1);
    KVLearnView* view = startView(KVLearningMethod::SequenceId, 0, true);
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    pressShortcut(Qt::Key_A);
    // The end of the comparison of a typed answer is reported by calling the slot directly, so no
    // answer has to be typed. The right button then gets the wording for a card that was known all
    // the same.
    view->slotDiffMatchPatchFinished(2, true);
    QCOMPARE(button("pushButtonTrue")->text(), KVLanguageText::ui(KVTextId::LearnKnownAllTheSame));
    // Pressed while the button has its other text; the next two keys do the same on a card where
    // the text has been set back. Both ratings have to arrive, one for each card.
    pressShortcut(Qt::Key_T);
    pressShortcut(Qt::Key_A);
    pressShortcut(Qt::Key_T);
    QCOMPARE(m_pSetup->data().rightCountOf(1), 1);
    QCOMPARE(m_pSetup->data().rightCountOf(2), 1);
}

void TestKVLearnView::shortcutsPassTheAnswerBoxes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("box");
    QTest::newRow("own answer of a text card") << int(KVConnection::FilecardTypeText) << "textEditAnswerSelf";
    QTest::newRow("typed vocabulary answer") << int(KVConnection::FilecardTypeVocabulary) << "textEditAnswer";
    QTest::newRow("cloze gap") << int(KVConnection::FilecardTypeCloze) << "gap";
}

// The learner types the answer and shows or checks it without leaving the box:
// the box gives up select-all for the show-answer key, then rates with the others.
void TestKVLearnView::shortcutsPassTheAnswerBoxes()
{
    QFETCH(int, type);
    QFETCH(QString, box);
    m_pSetup->data().addCards(Lesson, 1, 3, 1);
    // All three cards get the type under test, so it does not matter which one the session shows
    // first.
    for (int id = 1; id <= 3; ++id) {
        if (type == KVConnection::FilecardTypeCloze) {
            makeCloze(id, {"Rom"}, false);
        } else {
            std::unique_ptr<KVFileCard> card = loadCard(id);
            card->setFilecardType(KVConnection::FilecardType(type));
            storeCard(*card);
        }
    }
    KVLearnView* view = startView(KVLearningMethod::SequenceId, 0, true);
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    // A gap is an editor inside the answer pane and has no pane name of its own, so it is taken
    // from the view.
    QWidget* typed = box == "gap" ? static_cast<QWidget*>(view->clozeGaps().first()->edit()) : pane(box);
    typed->setFocus();
    // Without the focus the keys would not arrive the way they do for a learner who is typing, and
    // the test would prove nothing.
    QVERIFY(typed->hasFocus());
    QTest::keyClicks(typed, "Rom");
    pressShortcut(Qt::Key_A, typed);
    QCOMPARE(view->cardState(), 2);
    if (box == "textEditAnswerSelf") {
        // With the show-answer button gone the box selects all again.
        QTest::keyClick(typed, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(pane(box)->textCursor().selectedText(), QStringLiteral("Rom"));
    }
    pressShortcut(type == KVConnection::FilecardTypeCloze ? Qt::Key_G : Qt::Key_T, typed);
    // Exactly one rating over all three cards: the key neither got lost in the box nor acted
    // twice.
    int ratings = 0;
    for (int id = 1; id <= 3; ++id)
        ratings += m_pSetup->data().rightCountOf(id) + m_pSetup->data().wrongCountOf(id);
    QCOMPARE(ratings, 1);
}

// A shortcut animates the click: the button goes down now and clicks when it comes up.
void TestKVLearnView::pressShortcut(Qt::Key key, QWidget* target)
{
    const QList<QPushButton*> buttons = {button("pushButtonShowAnswer"), button("pushButtonTrue"),
                                         button("pushButtonFalse"), button("pushButtonGetNextFileCardAfterMC")};
    QTest::keyClick(target ? target : m_pSetup->view(), key, Qt::ControlModifier);
    // Waits until no button is held down, so the click has been delivered when this returns. If
    // the key pressed no button the condition holds at once.
    QTRY_VERIFY(std::none_of(buttons.cbegin(), buttons.cend(), [](QPushButton* pressed) { return pressed->isDown(); }));
}

void TestKVLearnView::editingKeepsTheOwnAnswer()
{
    startView(KVLearningMethod::LongTimeId, 2);
    QSignalSpy updates(m_pSetup->view(), SIGNAL(signalUpdateTimer(QTime)));
    // The learner's own answer is typed on the page and is not part of the card, so reloading the
    // card could not bring it back.
    QTest::keyClicks(pane("textEditAnswerSelf"), "meine Antwort");
    m_pSetup->view()->slotStartEditing(true);
    // The static flag follows the mode: it is off while the edit view takes the place of the
    // learning widgets and on again afterwards.
    QVERIFY(!KVLearnView::isLearning);
    QVERIFY(m_pSetup->view()->findChild<QWidget*>("widgetEditFileCard")->isVisibleTo(m_pSetup->view()));
    QVERIFY(!m_pSetup->view()->findChild<QWidget*>("widgetLearnPure")->isVisibleTo(m_pSetup->view()));
    m_pSetup->view()->slotStartEditing(false);
    QVERIFY(KVLearnView::isLearning);
    QVERIFY(m_pSetup->view()->findChild<QWidget*>("widgetLearnPure")->isVisibleTo(m_pSetup->view()));
    QCOMPARE(pane("textEditAnswerSelf")->toPlainText(), QStringLiteral("meine Antwort"));
    // Going to the edit view and back must send no update of the clock.
    QCOMPARE(updates.count(), 0);
}

void TestKVLearnView::editingKeepsTheTypedGapTexts()
{
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    makeCloze(1, {"Rom", "Paris"}, false);
    startView(KVLearningMethod::LongTimeId, 0);
    const QList<KVInputTextObject*> gaps = m_pSetup->view()->clozeGaps();
    QCOMPARE(gaps.size(), 2);
    QTest::keyClicks(gaps.at(0)->edit(), "Rom");
    // An unfinished word has to survive as well, so the second gap is filled only in part.
    QTest::keyClicks(gaps.at(1)->edit(), "Pa");
    m_pSetup->view()->slotStartEditing(true);
    m_pSetup->view()->slotStartEditing(false);
    // The gaps are asked for again, because coming back from editing may build new objects. The
    // pointers from before are not used any more.
    const QList<KVInputTextObject*> shown = m_pSetup->view()->clozeGaps();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0)->text(), QStringLiteral("Rom"));
    QCOMPARE(shown.at(1)->text(), QStringLiteral("Pa"));
    QCOMPARE(shown.at(0)->uuid(), uuidOf(1));
}

// The edit view works on the card on screen, not on the lesson page's card.
void TestKVLearnView::editingStoresTheShownCard()
{
    startView(KVLearningMethod::LongTimeId, 3);
    KVFileCard* shown = m_pSetup->view()->mediaContainer()->getCurrentFileCard();
    QVERIFY(shown);
    // The lesson page's card is removed, so the edit view can get a card from nowhere but the
    // learn page.
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(nullptr);
    m_pSetup->view()->slotStartEditing(true);
    auto* editView = m_pSetup->view()->findChild<KVFileCardEditView*>(QStringLiteral("widgetEditFileCard"));
    QCOMPARE(editView->mediaContainer()->getCurrentFileCard(), shown);
    KVTextEdit* question = editView->form()->textEditQuestion;
    QCOMPARE(question->toPlainText(), pane("textEditQuestion")->toPlainText());
    // The cursor goes to the end, so the typed text is appended and endsWith() can find it later.
    question->moveCursor(QTextCursor::End);
    QTest::keyClicks(question, QStringLiteral(" neu"));
    editView->favouriteButton()->click();
    KVScreenshot::save(*m_pSetup->view(), QStringLiteral("learnview-editing"));
    // Leaving the edit mode has to store the change. It is looked for in the pane, in a card read
    // anew from the database and in the card object the session goes on with.
    m_pSetup->view()->slotStartEditing(false);
    QVERIFY(pane("textEditQuestion")->toPlainText().endsWith(QStringLiteral(" neu")));
    QVERIFY(loadCard(shown->getID())->getQuestion().contains(QStringLiteral(" neu")));
    QVERIFY(shown->getFilecardUserdata()->isFavourite());
}

void TestKVLearnView::cardPicturesShowAsObjects_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QString>("pictureName");
    QTest::newRow("text card question") << int(KVConnection::FilecardTypeText) << PictureName;
    QTest::newRow("multiple-choice option") << int(KVConnection::FilecardTypeMultipleChoice) << PictureName;
    // The prefix marks the picture as belonging to the vocabulary question, which has an image
    // pane of its own.
    QTest::newRow("vocabulary question image") << int(KVConnection::FilecardTypeVocabulary) << "question_" + PictureName;
}

void TestKVLearnView::cardPicturesShowAsObjects()
{
    QFETCH(int, cardType);
    QFETCH(QString, pictureName);
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    makePictureCard(1, cardType, pictureName);
    startView(KVLearningMethod::LongTimeId, 0, true);
    QTextEdit* shownIn = pane("textEditQuestion");
    // Each type shows its picture in a different editor. The options have no fixed pane, and as
    // the card has a single option it is in row 0 in spite of the shuffle.
    if (cardType == KVConnection::FilecardTypeMultipleChoice)
        shownIn = m_pSetup->view()->findChild<KVMultipleChoiceWidget*>("widgetMCAnswers")->answerOfRow(0);
    else if (cardType == KVConnection::FilecardTypeVocabulary)
        shownIn = pane("textEditQuestionImage");
    QVERIFY(shownIn);
    KVImageTextObject* picture = shownIn->findChild<KVImageTextObject*>();
    QVERIFY(picture);
    QCOMPARE(picture->media()->getMediaName(), pictureName);
    // While learning, a picture must not be resizable, unlike in an editor.
    QVERIFY(!picture->isResizeAllowed());
    QVERIFY(!picture->imageLabel()->pixmap(Qt::ReturnByValue).isNull());
    QTRY_VERIFY(picture->viewport()->isVisible());
}

// An option that is only a picture and an explanation that is only a
// formula: their plain text is one object character, and both show.
void TestKVLearnView::optionOfOnlyAPictureShows_data()
{
    QTest::addColumn<QString>("sizeAttributes");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("stated size") << QStringLiteral(" width=\"40\" height=\"40\"") << QSize(40, 40);
    // Pictures from other programs often carry no size: they show at their
    // own, in the frame the editor draws around a picture.
    QTest::newRow("no stated size") << QString() << QSize(120 + 17, 80 + 17);
}

void TestKVLearnView::optionOfOnlyAPictureShows()
{
    QFETCH(QString, sizeAttributes);
    QFETCH(QSize, shown);
    const QString formulaName = QStringLiteral("7c0d4e21-1a2b-4c3d-9e8f-0a1b2c3d4e5f.png");
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    std::unique_ptr<KVFileCard> loaded = loadCard(1);
    KVFileCard& card = *loaded;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    card.setQuestion("<p>Welches Bild zeigt einen Hügel?</p>");
    auto* option = new KVMultipleChoiceOption(&card);
    option->setAnswer(QStringLiteral("<p><img src=\"kvimage_%1\"%2/></p>").arg(PictureName, sizeAttributes));
    option->setExplanation(QStringLiteral("<p><img src=\"kvimage_%1\" width=\"60\" height=\"20\"/></p>").arg(formulaName));
    option->setExplanationChanged(true);
    option->setTrue(true);
    card.addOption(option);
    storeCard(card);
    storePicture(1, PictureName, QSize(120, 80));
    QFile style(":/qss/mainview_style");
    QVERIFY(style.open(QIODevice::ReadOnly));
    // A formula is stored as an image that also carries its LaTeX source. storePicture() does not
    // set that, so the medium is filled by hand.
    KVMedia formula;
    formula.setType(KVConnection::KVMediaTypeImage);
    formula.setMedianame(formulaName);
    formula.setOriginalMediaName(QStringLiteral("formel.png"));
    formula.setLatexFormula(QStringLiteral("x^{2}"));
    formula.setFKFilecard(1);
    formula.setFKLesson(Lesson);
    formula.setData(landscapePng(QSize(60, 20)));
    QVERIFY(KVDatabaseFactory::getInstance()->getDatabase()->storeMedia(formula, true));
    startView(KVLearningMethod::LongTimeId, 0, true);
    // The style sheet is set after the session has started, so the sizes are measured after the
    // options have been laid out anew.
    m_pSetup->view()->setStyleSheet(QString::fromUtf8(style.readAll()));
    QApplication::processEvents();
    auto* choices = m_pSetup->view()->findChild<KVMultipleChoiceWidget*>("widgetMCAnswers");
    QCOMPARE(choices->rowCount(), 1);
    KVTextEdit* answer = choices->answerOfRow(0);
    KVImageTextObject* picture = answer->findChild<KVImageTextObject*>();
    QVERIFY(picture);
    QTRY_VERIFY(picture->viewport()->isVisible());
    // With a stated size the picture takes just that, 40 by 40. Without one it is the stored 120
    // by 80 plus the frame, 137 by 97.
    QCOMPARE(picture->viewport()->size(), shown);
    // A picture is one character to the text, so an editor sized for a line of text would cut it
    // off.
    QVERIFY(answer->height() >= shown.height());
    choices->checkBoxOfRow(0)->setChecked(true);
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    KVMultipleChoiceItem* item = choices->itemOfRow(0);
    // The explanation is offered once the answer has been checked.
    QVERIFY(item->getShowExplanationButton()->isVisible());
    QTest::mouseClick(static_cast<QPushButton*>(item->getShowExplanationButton()), Qt::LeftButton);
    KVTextEdit* explanation = item->getExplanationEdit();
    KVImageTextObject* formulaPicture = explanation->findChild<KVImageTextObject*>();
    QVERIFY(formulaPicture);
    QTRY_VERIFY(formulaPicture->viewport()->isVisible());
    // The row's name becomes part of the file name, so the two rows do not overwrite each other's
    // picture.
    KVScreenshot::save(*m_pSetup->view(), QStringLiteral("option-of-only-a-picture-") + QTest::currentDataTag());
}

void TestKVLearnView::cardAudioPlaysInTheQuestion()
{
    KVStoredMediaFixture::keepTime();
    KVUserSettingsService::setRegId(KVLearnViewFixture::User, QStringLiteral("registration-1"));
    // The sound is stored first because the card's text needs its media name. Further down it is
    // stored again, now tied to the card and the lesson.
    const std::unique_ptr<KVMedia> sound = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 4);
    QVERIFY(sound);
    m_pSetup->data().addCards(Lesson, 1, 1, 1);
    std::unique_ptr<KVFileCard> card = loadCard(1);
    card->setQuestion(QStringLiteral("<p>Was sagt die Verkäuferin?</p><p><img src=\"kvaudio_%1\" /></p>")
                          .arg(sound->getMediaName()));
    card->setAnswer(QStringLiteral("<p>Guten Morgen!</p>"));
    storeCard(*card);
    sound->setOriginalMediaName(QStringLiteral("Verkäuferin.wav"));
    sound->setFKFilecard(1);
    sound->setFKLesson(Lesson);
    QVERIFY(KVDatabaseFactory::getInstance()->getDatabase()->storeMedia(*sound, true));
    startView(KVLearningMethod::LongTimeId, 0, true);
    KVMediaPlayer2* player = pane("textEditQuestion")->findChild<KVMediaPlayer2*>();
    QVERIFY(player);
    QTRY_VERIFY(player->isVisible());
    // The learner may play the sound but not delete it from the card.
    QVERIFY(!player->findChild<QPushButton*>(QStringLiteral("toolButtonDeleteMedia"))->isVisible());
    QTest::mouseClick(player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause")), Qt::LeftButton);
    // The playing position has to move on, which shows that sound is really being played and not
    // just that the button was pressed. The long limit leaves time for a slow start.
    QTRY_VERIFY_WITH_TIMEOUT(player->engine().position() >= 1000, 15000);
    KVScreenshot::save(*m_pSetup->view(), QStringLiteral("card-audio-on-the-learn-page"));
    // Playback ends before cleanup() destroys the page the player belongs to.
    player->stopPlayback();
}

void TestKVLearnView::leavingThePageStopsClockAndSession()
{
    startView(KVLearningMethod::SequenceId, 2);
    // The spy is made after the start, so the one signal it counts comes from leaving the page.
    QSignalSpy active(m_pSetup->view(), SIGNAL(signalTimerActive(bool)));
    QVERIFY(m_pSetup->view()->isTimerEnabled());
    m_pSetup->view()->leavePage();
    QVERIFY(!m_pSetup->view()->isTimerEnabled());
    QVERIFY(!m_pSetup->view()->learnController());
    QCOMPARE(active.count(), 1);
    QCOMPARE(active.first().at(0).toBool(), false);
    QVERIFY(!KVLearnView::isLearning);
}

void TestKVLearnView::closingRatesACheckedAnswerWithoutDialog()
{
    m_pSetup->data().addCards(Lesson, 1, 12, 1);
    makeMultipleChoice(12, {true});
    startView(KVLearningMethod::SequenceId, 0);
    // Right answers are given until the multiple-choice card comes up. With the cards 1 to 11
    // ahead of it that makes eleven answers, more than the ten from which a result dialog is due.
    while (m_pSetup->view()->mediaContainer()->getCurrentFileCard()->getID() != 12)
        QTest::mouseClick(button("pushButtonTrue"), Qt::LeftButton);
    // The only option is right but stays unticked, so the check finds the answer wrong.
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    m_pSetup->view()->stopForClosing();
    QCOMPARE(m_pSetup->data().wrongCountOf(12), 1);
    // stopForClosing() stores the pending rating but presents nothing, so no dialog can hold up
    // the closing program.
    QVERIFY(m_pSetup->presenter().presented().isEmpty());
    QVERIFY(!m_pSetup->view()->learnController());
}

void TestKVLearnView::shuffledOptionsAreCheckedByOption()
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    for (int i = 0; i < 6; ++i) {
        auto* option = new KVMultipleChoiceOption(&card);
        option->setAnswer(QStringLiteral("<p>%1</p>").arg(i));
        option->setTrue(i % 2 == 0);
        card.addOption(option);
    }
    const QList<KVMultipleChoiceOption*> before = card.getOptions();
    KVMultipleChoiceWidget widget;
    // With a fixed seed the shuffle is the same in each run, so the check that the order has
    // changed cannot fail by chance. The seed is released right after the rows are built.
    KVRandomSource::fixSeed(7);
    widget.setCurrentFileCardForLearn(&card);
    KVRandomSource::releaseSeed();
    // The shuffle concerns the rows alone. The card keeps its options in stored order, or learning
    // would change the card.
    QCOMPARE(card.getOptions(), before);
    QList<KVMultipleChoiceOption*> shown;
    for (int row = 0; row < widget.rowCount(); ++row)
        shown.append(widget.optionOfRow(row));
    QVERIFY(shown != before);
    for (int row = 0; row < widget.rowCount(); ++row) {
        // Text, check box and option of a row have to belong together after the shuffle. If they
        // did not, the learner would tick one answer and be rated for another.
        QCOMPARE(widget.answerOfRow(row)->toPlainText(), QTextDocumentFragment::fromHtml(widget.optionOfRow(row)->getAnswer()).toPlainText());
        widget.checkBoxOfRow(row)->setChecked(widget.optionOfRow(row)->isTrue());
        // A ticked answer is set in bold, an unticked one is not.
        QCOMPARE(isBold(widget.answerOfRow(row)), widget.checkBoxOfRow(row)->isChecked());
    }
    QVERIFY(widget.checkGivenAnswers());
    // After the check the boxes are locked, so the rated answer cannot be changed any more.
    QVERIFY(!widget.checkBoxOfRow(0)->isEnabled());
}

void TestKVLearnView::multipleChoiceCheck_data()
{
    QTest::addColumn<QList<bool>>("right");
    QTest::addColumn<QList<bool>>("ticked");
    QTest::addColumn<bool>("result");
    // A card may have no right option at all. Leaving all boxes empty is then the right answer.
    QTest::newRow("no right option, no tick") << QList<bool>{false, false} << QList<bool>{false, false} << true;
    QTest::newRow("right option left unticked") << QList<bool>{true, false} << QList<bool>{false, false} << false;
    // Ticking the right option is not enough when a wrong one is ticked as well.
    QTest::newRow("wrong option ticked") << QList<bool>{true, false} << QList<bool>{true, true} << false;
}

void TestKVLearnView::multipleChoiceCheck()
{
    QFETCH(QList<bool>, right);
    QFETCH(QList<bool>, ticked);
    QFETCH(bool, result);
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    for (bool isRight : right) {
        auto* option = new KVMultipleChoiceOption(&card);
        option->setAnswer("<p>x</p>");
        option->setTrue(isRight);
        card.addOption(option);
    }
    const QList<KVMultipleChoiceOption*> original = card.getOptions();
    KVMultipleChoiceWidget widget;
    widget.setCurrentFileCardForLearn(&card);
    // The ticks are listed in stored order while the rows are shuffled. The place of the row's
    // option in the original list picks the tick that belongs to it.
    for (int row = 0; row < widget.rowCount(); ++row)
        widget.checkBoxOfRow(row)->setChecked(ticked.at(original.indexOf(widget.optionOfRow(row))));
    QCOMPARE(widget.checkGivenAnswers(), result);
    for (int row = 0; row < widget.rowCount(); ++row) {
        QCheckBox* box = widget.checkBoxOfRow(row);
        const bool isRight = widget.optionOfRow(row)->isTrue();
        // A box is marked when it was ticked or its option is right, and the mark tells whether
        // the option is right. With one right and one wrong option both ticked, the marks are true
        // and false. A wrong option left unticked gets no property at all.
        if (box->isChecked() || isRight)
            QCOMPARE(box->property("isCorrect").toBool(), isRight);
        else
            QVERIFY(!box->property("isCorrect").isValid());
    }
}

void TestKVLearnView::ticksRememberedAcrossAReshuffle()
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    for (int i = 0; i < 5; ++i) {
        auto* option = new KVMultipleChoiceOption(&card);
        // These options are not stored and so get no id from the database. Distinct ids are set by
        // hand, because the test recognises the ticked options by them.
        option->setID(100 + i);
        option->setAnswer(QStringLiteral("<p>Option %1</p>").arg(i));
        card.addOption(option);
    }
    KVMultipleChoiceWidget widget;
    widget.setCurrentFileCardForLearn(&card);
    QSet<int> tickedIds;
    for (int row = 0; row < widget.rowCount(); ++row) {
        const int id = widget.optionOfRow(row)->getID();
        if (id == 101 || id == 104) {
            widget.checkBoxOfRow(row)->setChecked(true);
            tickedIds.insert(id);
        }
    }
    // The ticks have to be saved before the rows are built again, since the new rows start from
    // the card, which knows nothing of them.
    widget.saveCurrentlyCheckedItems();
    widget.setCurrentFileCardForLearn(&card);
    // The rows may now stand in another order, so restoring by row number would tick other options
    // than before. The comparison is therefore made by id.
    widget.checkCurrentlyCheckedItems();
    QSet<int> restored;
    for (int row = 0; row < widget.rowCount(); ++row) {
        if (widget.checkBoxOfRow(row)->isChecked()) {
            restored.insert(widget.optionOfRow(row)->getID());
            // A restored tick has to look like one made by hand, bold text included.
            QVERIFY(isBold(widget.answerOfRow(row)));
        }
    }
    QCOMPARE(restored, tickedIds);
}

void TestKVLearnView::screenshots()
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // Makes pictures for people to look at and compares nothing, so it is skipped unless a folder
    // is named.
    if (folder.isEmpty())
        QSKIP("KV_SCREENSHOT_DIR names no folder");
    QFile style(":/qss/mainview_style");
    QVERIFY(style.open(QIODevice::ReadOnly));
    // One card of each kind: text, multiple choice, cloze and vocabulary, in the order of their
    // ids.
    m_pSetup->data().addCards(Lesson, 1, 4, 1);
    makePictureCard(2, KVConnection::FilecardTypeMultipleChoice, PictureName);
    makeCloze(3, {"Rom", "Paris"}, true);
    makePictureCard(4, KVConnection::FilecardTypeVocabulary, "question_" + PictureName);
    std::unique_ptr<KVFileCard> loaded = loadCard(1);
    KVFileCard& text = *loaded;
    text.setQuestion("<p>Wie heißt die Hauptstadt von Frankreich?</p>");
    text.setAnswer("<p>Paris</p>");
    storeCard(text);
    startView(KVLearningMethod::SequenceId, 0, true);
    m_pSetup->view()->setStyleSheet(QString::fromUtf8(style.readAll()));
    // Pending events and a short wait let the layout and the embedded pictures settle before the
    // page is drawn. A failed save leaves just the lambda, so the remaining pictures are still
    // taken.
    auto shoot = [&](const QString& name) {
        QApplication::processEvents();
        QTest::qWait(200);
        QVERIFY(m_pSetup->view()->grab().save(folder + "/" + name + ".png"));
    };
    for (int shot = 0; shot < 4; ++shot) {
        KVFileCard* card = m_pSetup->view()->mediaContainer()->getCurrentFileCard();
        // If the session has ended early, the open messages are printed as the reason.
        QVERIFY2(card, qPrintable(openMessages().join(" | ")));
        // The branch goes by the type of the card on screen, so the loop does not depend on the
        // order in which the session shows the cards.
        if (card->getFilecardType() == KVConnection::FilecardTypeText) {
            QTest::keyClicks(pane("textEditAnswerSelf"), "Paris, glaube ich");
            QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
            shoot("text-card");
            QTest::mouseClick(button("pushButtonTrue"), Qt::LeftButton);
        } else if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice) {
            auto* choices = m_pSetup->view()->findChild<KVMultipleChoiceWidget*>("widgetMCAnswers");
            choices->checkBoxOfRow(0)->setChecked(true);
            QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
            shoot("multiple-choice-card");
            QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
        } else if (card->getFilecardType() == KVConnection::FilecardTypeVocabulary) {
            shoot("vocabulary-card");
            QTest::keyClicks(pane("textEditAnswer"), "the hill");
            QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
            // The button for the next card becomes enabled a little after the answer is shown, so
            // the picture and the click both wait for it.
            QTRY_VERIFY(button("pushButtonGetNextFileCardAfterMC")->isEnabled());
            shoot("vocabulary-card-answer");
            QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
        } else {
            const QList<KVInputTextObject*> gaps = m_pSetup->view()->clozeGaps();
            gaps.at(0)->edit()->setText("Rom");
            // Bern stands where Paris is expected, so the picture shows a right gap beside a wrong
            // one.
            gaps.at(1)->edit()->setText("Bern");
            shoot("cloze-card-before");
            QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
            shoot("cloze-card");
            QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
        }
    }
}

void TestKVLearnView::answerOnAFullDiskKeepsTheCard_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("boxAfterRight");
    // The random method sends a card answered right the first time to box 3.
    QTest::newRow("random") << int(KVLearningMethod::RandomId) << 3;
    QTest::newRow("long-time") << int(KVLearningMethod::LongTimeId) << 2;
    QTest::newRow("sequence") << int(KVLearningMethod::SequenceId) << 2;
}

// The database lies on a small file system that fills while the user learns:
// "Richtig" tells once where space is lacking, the card stays with its answer
// and the counters with what is stored; once space is freed the same press
// stores the answer and the next card comes.
void TestKVLearnView::answerOnAFullDiskKeepsTheCard()
{
    QFETCH(int, method);
    QFETCH(int, boxAfterRight);
    // Five cards are the least the random method starts with, and the other methods use the same
    // number.
    m_pSetup->data().addCards(Lesson, 1, 5, 1);
    KVSmallDiskDatabase disk(m_pSetup->data().database());
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    // Local objects are destroyed in reverse order, so this guard releases the page and its data
    // while the small disk still exists. It also works when a check fails and the test returns
    // early.
    const auto closeViewFirst = qScopeGuard([this] { m_pSetup.reset(); });
    m_pSetup->createView(true);
    m_pSetup->startSession(method);
    const auto counters = [this] {
        QStringList counts;
        for (int box = 1; box <= 6; ++box)
            counts << m_pSetup->view()->findChild<QLabel*>(QStringLiteral("labelBox%1").arg(box))->text();
        return counts;
    };
    const QStringList countersBefore = counters();
    const QString question = pane("textEditQuestion")->toPlainText();
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
    // The disk is filled after the answer is shown, so the rating is the first thing that has to
    // be written without space.
    QVERIFY(disk.fill());

    QTest::mouseClick(button("pushButtonTrue"), Qt::LeftButton);
    // One press gives one message, even if storing an answer takes several writes.
    QCOMPARE(m_pSetup->presenter().presented().size(), 1);
    QCOMPARE(m_pSetup->presenter().presented().first().title,
             KVLanguageText::ui(KVTextId::LearnAnswerNotStoredTitle));
    QCOMPARE(m_pSetup->presenter().presented().first().text, KVDiskFull::message(disk.folder()));
    QCOMPARE(pane("textEditQuestion")->toPlainText(), question);
    QVERIFY(button("pushButtonTrue")->isVisible());
    QVERIFY(!pane("textEditAnswer")->toPlainText().isEmpty());
    // The counters must not run ahead of the database: an answer that was not stored moves no card
    // to another box.
    QCOMPARE(counters(), countersBefore);

    QVERIFY(disk.free());
    QTest::mouseClick(button("pushButtonTrue"), Qt::LeftButton);
    // Still the one dialog from the first press, so the second press was stored without a message.
    QCOMPARE(m_pSetup->presenter().presented().size(), 1);
    QVERIFY(pane("textEditQuestion")->toPlainText() != question);
    QVERIFY(counters() != countersBefore);
    // The question is read as one character followed by the card's number, so a text such as X3
    // gives 3. This tells which card was answered whatever the order of the session.
    const int answered = question.mid(1).toInt();
    // A single row shows that the refused attempt left nothing behind and that the answer was not
    // stored twice.
    QCOMPARE(m_pSetup->data().count(QStringLiteral("KVAnswerStatistics")), 1);
    QCOMPARE(m_pSetup->data().boxOf(answered, method), boxAfterRight);
}

KV_TEST_MAIN(TestKVLearnView)
#include "tst_kvlearnview.moc"
