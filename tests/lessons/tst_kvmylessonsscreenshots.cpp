/*
 * Renders the my-lessons page into pictures, one for each data row, and hands the row's tag to the
 * screenshot helper as the picture's name. One data-driven test fills the page with lessons and
 * media and switches the view mode; the other stores one card per type and selects each in turn.
 * Both first set the German settings, then create the fixture and store their rows, and only then
 * build the page harness and reload it, so the page loads finished data. The current lesson is
 * checked in one test and the current card in the other before anything is saved.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QLocale>
#include <QSplitter>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVCLTreeItem.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVFilecardLearningMethod.h"
#include "KVLearningMethod.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVCategoryLessonModel.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScreenshot.h"
#include "KVSettingsService.h"
#include "KVTableViewFilecards.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "Ui_KVMyLessonsView.h"

// Pictures of the my-lessons page with German texts, written when
// KV_SCREENSHOT_DIR names a folder: a lesson with its cards, an attachment
// lesson, a video lesson, the three view modes and the card edit view on a
// card of each type.
class TestKVMyLessonsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot first and then runs page() once for each row it added.
    void page_data();
    void page();
    void editView_data();
    void editView();

private:
    static void prepareGermanPage();
    // Stores through the database facade, so a KVMyLessonsPageFixture has to exist before the
    // call. A failing QVERIFY inside marks the test as failed but returns only from this helper,
    // not from its caller.
    static void storeCardOfEachType(int lessonId);
};

void TestKVMyLessonsScreenshots::page_data()
{
    QTest::addColumn<QString>("lesson");
    // 0 keeps the view the page starts with; 1, 2 and 3 each call one of the view slots in page().
    QTest::addColumn<int>("viewMode");
    QTest::newRow("mylessons-cards") << "Verben" << 0;
    QTest::newRow("mylessons-attachment") << "Handbuch" << 0;
    QTest::newRow("mylessons-video") << "Aussprache" << 0;
    QTest::newRow("mylessons-view-complete") << "Verben" << 1;
    QTest::newRow("mylessons-view-without-sidebar") << "Verben" << 2;
    QTest::newRow("mylessons-view-single-card") << "Verben" << 3;
}

void TestKVMyLessonsScreenshots::page()
{
    QFETCH(QString, lesson);
    QFETCH(int, viewMode);
    // Comes before the harness is built, because widgets pick up language and locale while they
    // are being created.
    prepareGermanPage();
    KVMyLessonsPageFixture data;
    const int verbs = data.addLesson(QStringLiteral("Verben"));
    data.addLesson(QStringLiteral("Regelmäßige Verben"), verbs);
    data.addLesson(QStringLiteral("Unregelmäßige Verben"), verbs);
    data.addLesson(QStringLiteral("Nomen"));
    data.addCards(verbs, 8);
    // Maps the titles used in the data rows to database ids. A title missing here would yield 0
    // from value() and name no lesson.
    QHash<QString, int> ids{{QStringLiteral("Verben"), verbs}};
    // The number goes into the type column of KVMedia and also picks the file name: 8 gives
    // handbuch.pdf, 2 gives aussprache.mp4.
    const QList<QPair<QString, int>> media = {{QStringLiteral("Handbuch"), 8}, {QStringLiteral("Aussprache"), 2}};
    for (const auto& medium : media) {
        const int id = data.addLesson(medium.first, 0, true);
        const QString name = medium.second == 8 ? QStringLiteral("handbuch.pdf") : QStringLiteral("aussprache.mp4");
        data.database().execute(QStringLiteral("UPDATE KVLesson SET mediaName = '%1' WHERE id = %2").arg(name).arg(id));
        // Each arg() call fills the lowest placeholders left: the type goes to %1, the
        // two-argument call fills %2 and %3 together, and the id ends up in %4. Changing the order
        // of the calls would shift the values into the wrong columns.
        data.database().execute(QStringLiteral("INSERT INTO KVMedia (type, mediaName, originalMediaName, fk_lesson, "
                                               "deleted) VALUES (%1, '%2', '%3', %4, 0)")
                                    .arg(medium.second)
                                    .arg(name, medium.first + (medium.second == 8 ? ".pdf" : ".mp4"))
                                    .arg(id));
        ids.insert(medium.first, id);
    }
    KVMyLessonsPageHarness harness;
    KVMyLessonsView& page = harness.page();
    harness.reload(data.categoryId(), ids.value(lesson));
    // QCOMPARE returns on a mismatch, so no picture of the wrong lesson is written.
    QCOMPARE(page.currentLesson()->getID(), ids.value(lesson));
    page.form()->splitterOverall->setSizes({300, 880});
    page.slotAddCurrentTreeItemToLearnselection();
    if (viewMode == 1)
        page.slotSetViewToComplete();
    else if (viewMode == 2)
        page.slotSetViewToWithoutSidebar();
    else if (viewMode == 3)
        page.slotSetViewToFileCardOnly();
    // Rows count from zero, so this is the third of the eight cards. Only Verben gets cards
    // through addCards(); Qt ignores selectRow() for a row the model does not have.
    page.form()->tableViewFilecards->selectRow(2);
    page.adjustHeader();
    KVScreenshot::save(*page.window(), QString::fromLatin1(QTest::currentDataTag()));
}

void TestKVMyLessonsScreenshots::prepareGermanPage()
{
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    // Affects only QLocale objects that are default-constructed afterwards.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    KVOptionController::setLearnEngineMode(0);
}

// Walks the card types by their enum values, which must therefore follow one another without gaps.
// editView() relies on the same values: table row n has to hold the card of type n.
void TestKVMyLessonsScreenshots::storeCardOfEachType(int lessonId)
{
    const QDateTime never = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // %1 takes the id of an answer item and %2 its text, so the first gap's source becomes
    // "input_", the id, "_" and "Paris".
    const QString gap = QStringLiteral("<img src=\"input_%1_%2\" width=\"80\" height=\"22\" style=\"font-size:12pt;\" />");
    for (int type = KVConnection::FilecardTypeText; type <= KVConnection::FilecardTypeVocabulary; ++type) {
        KVFileCard card;
        card.setOrderId(type);
        card.setFilecardType(KVConnection::FilecardType(type));
        card.setLearningMethod({KVFilecardLearningMethod(1, never, KVLearningMethod::instanceRandom(), true),
                                KVFilecardLearningMethod(1, never, KVLearningMethod::instanceLongTime(), true),
                                KVFilecardLearningMethod(1, never, KVLearningMethod::instanceSequence(), true)});
        if (type == KVConnection::FilecardTypeText) {
            card.setQuestion(QStringLiteral("Was bedeutet <b>faire</b>?"));
            card.setAnswer(QStringLiteral("machen, tun"));
            card.setCrib(QStringLiteral("Wie <i>fair</i> spielen"));
        } else if (type == KVConnection::FilecardTypeMultipleChoice) {
            card.setQuestion(QStringLiteral("Welche Verben sind unregelmäßig?"));
            // The flag tells whether the option is a correct answer; two of the three are, so the
            // picture shows a card with more than one right choice.
            const QList<QPair<QString, bool>> options = {
                {QStringLiteral("aller"), true}, {QStringLiteral("parler"), false}, {QStringLiteral("être"), true}};
            for (const auto& option : options) {
                auto* choice = new KVMultipleChoiceOption(&card);
                choice->setAnswer(option.first);
                choice->setTrue(option.second);
                card.addOption(choice);
            }
        } else if (type == KVConnection::FilecardTypeCloze) {
            // The same id goes into the gap's image source and into the matching answer item
            // below; the two must agree for the gap to find its item.
            const QString paris = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
            const QString seine = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
            card.setAnswer(QStringLiteral("Die Hauptstadt Frankreichs ist %1, sie liegt an der %2.")
                               .arg(gap.arg(paris, QStringLiteral("Paris")), gap.arg(seine, QStringLiteral("Seine"))));
            card.setPretendPossibleAnswers(true);
            // Loire has an item but no gap in the sentence, so it is an extra answer beside the
            // two that fit.
            const QList<QPair<QString, QString>> items = {
                {paris, QStringLiteral("Paris")}, {seine, QStringLiteral("Seine")},
                {QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da"), QStringLiteral("Loire")}};
            for (const auto& entry : items) {
                auto* item = new KVAnswerInputItem(&card);
                item->setUuid(entry.first);
                item->setAnswer(entry.second);
                card.getItems().append(item);
            }
        } else {
            card.setQuestion(QStringLiteral("das Haus"));
            card.setAnswer(QStringLiteral("la maison"));
        }
        // Has to come before the picture is stored, which refers to the card by card.getID().
        QVERIFY(KVTestDatabase::facade()->storeFilecard(&card, lessonId));
        if (type != KVConnection::FilecardTypeVocabulary)
            continue;
        // A new QImage holds uninitialised pixels, so it is filled completely before the house is
        // drawn on it.
        QImage house(240, 160, QImage::Format_ARGB32);
        house.fill(QColor(0xcf, 0xe3, 0xf5));
        QPainter painter(&house);
        painter.setBrush(QColor(0xb0, 0x4a, 0x3a));
        painter.drawPolygon(QPolygon({QPoint(40, 80), QPoint(120, 20), QPoint(200, 80)}));
        painter.setBrush(QColor(0xf2, 0xe8, 0xcf));
        painter.drawRect(60, 80, 120, 70);
        // Ends painting before the image is encoded, while the painter would otherwise stay active
        // on it until the end of the scope.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file extension from which Qt could derive
        // it.
        house.save(&buffer, "PNG");
        KVMedia picture(QStringLiteral("question_"));
        picture.appendMediaFiletype(QStringLiteral("png"));
        picture.setType(KVConnection::KVMediaTypeImage);
        picture.setData(png);
        picture.setFKFilecard(card.getID());
        QVERIFY(KVTestDatabase::facade()->storeMedia(picture));
    }
}

void TestKVMyLessonsScreenshots::editView_data()
{
    // The row is both the table row to select and the expected card type.
    QTest::addColumn<int>("row");
    QTest::newRow("mylessons-edit-text") << 0;
    QTest::newRow("mylessons-edit-multiple-choice") << 1;
    QTest::newRow("mylessons-edit-cloze") << 2;
    QTest::newRow("mylessons-edit-vocabulary") << 3;
}

void TestKVMyLessonsScreenshots::editView()
{
    QFETCH(int, row);
    prepareGermanPage();
    KVMyLessonsPageFixture data;
    const int lesson = data.addLesson(QStringLiteral("Französisch"));
    storeCardOfEachType(lesson);
    KVMyLessonsPageHarness harness;
    KVMyLessonsView& page = harness.page();
    harness.reload(data.categoryId(), lesson);
    // The window is resized before the splitters, since a resize spreads the space anew. The
    // overall sizes 260 and 1020 add up to the width of 1280.
    page.window()->resize(1280, 800);
    page.form()->splitterOverall->setSizes({260, 1020});
    page.form()->splitterRight->setSizes({170, 600});
    page.form()->tableViewFilecards->selectRow(row);
    // Checks two things at once: that the selection reached the shared GUI state, and that the
    // cards appear in the order of their types, for example the cloze card in row 2.
    QCOMPARE(int(KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getFilecardType()), row);
    page.adjustHeader();
    // Runs the event loop for 50 ms, so that pending layout and paint events are handled before
    // the picture is taken.
    QTest::qWait(50);
    KVScreenshot::save(*page.window(), QString::fromLatin1(QTest::currentDataTag()));
}

KV_TEST_MAIN(TestKVMyLessonsScreenshots)
#include "tst_kvmylessonsscreenshots.moc"
