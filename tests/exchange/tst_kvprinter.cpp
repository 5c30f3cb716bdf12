/*
 * Prints cards through the real print code into PDF files and reads the words, their positions and
 * the pictures back from the pages. A test builds cards in a fresh lesson, installs a printer
 * source and a presenter that answers the dialogs, runs KVPrinter on the collected cards and then
 * questions the PDF source, which has to stay alive until the checks are done. The expected
 * layouts are written as short texts, such as "Frage2=1:Q:1" for page 1, question column, lower
 * half. Further tests follow the ways a print can fail: no printer, a cancelled dialog, a target
 * that cannot be opened and a full disk.
 */
#include <memory>

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "KVDialogPresenter.h"
#include "KVDiskFull.h"
#include "KVFileCard.h"
#include "KVFullDiskFile.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVNoisyPicture.h"
#include "KVOptionController.h"
#include "KVPdfPrinterSource.h"
#include "KVPrintDialog.h"
#include "KVPrinter.h"
#include "KVPrintToFilePrinterSource.h"
#include "KVPrinterSource.h"
#include "KVNonRegularTarget.h"
#include "KVTestDatabase.h"
#include "KVDatabase.h"
#include "KVTestMain.h"

namespace {

// Confirms or cancels every dialog and notes its class and window title,
// and the text of a message.
class AnsweringPresenter : public KVDialogPresenter
{
public:
    explicit AnsweringPresenter(bool confirm) : m_confirm(confirm), m_pPrevious(install(this)) {}
    ~AnsweringPresenter() override { install(m_pPrevious); }

    int present(QDialog& dialog) override
    {
        // A label named "title" is preferred; a dialog without one is noted by its window title.
        // Both lists grow by one entry per dialog, so equal indexes belong to the same dialog.
        const auto* title = dialog.findChild<QLabel*>(QStringLiteral("title"));
        const auto* text = dialog.findChild<QLabel*>(QStringLiteral("label"));
        presented << QStringLiteral("%1 %2").arg(QString::fromLatin1(dialog.metaObject()->className()),
                                                 title ? title->text() : dialog.windowTitle());
        texts << (text ? text->text() : QString());
        // accept() and reject() set the result at once, so no event loop is needed and the test
        // never waits for a user.
        m_confirm ? dialog.accept() : dialog.reject();
        return dialog.result();
    }

    QStringList presented;
    QStringList texts;

private:
    bool m_confirm;
    KVDialogPresenter* m_pPrevious;
};

// Reports that there is no printer for as long as it lives, then puts the earlier source back.
class NoPrinterSource : public KVPrinterSource
{
public:
    NoPrinterSource() : m_pPrevious(install(this)) {}
    ~NoPrinterSource() override { install(m_pPrevious); }
    bool hasPrinter() override { return false; }

private:
    KVPrinterSource* m_pPrevious;
};

// Forms the middle part of a gap's image source, "input_<uuid>_<answer>". One value serves all
// cloze cards, as each of them has a single gap.
const QString GapUuid = QStringLiteral("123e4567-e89b-12d3-a456-426614174000");

// Builds numbered paragraphs to give a card a known length: lines("Zeile", 2) yields "<p>Zeile
// 1</p><p>Zeile 2</p>", and a count of 0 yields an empty text.
QString lines(const QString& word, int count)
{
    QString html;
    for (int line = 1; line <= count; ++line)
        html += QStringLiteral("<p>%1 %2</p>").arg(word).arg(line);
    return html;
}

}

// Cards printed into a PDF file: two columns on landscape pages, two short
// cards a page, long cards over numbered pages, multiple choice with its
// boxes and explanations, cloze cards and the pictures of card media.
class TestKVPrinter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void crib_data();
    void crib();
    void clozeGapStandsInItsSentence_data();
    void clozeGapStandsInItsSentence();
    void mediaPrintAsPictures_data();
    void mediaPrintAsPictures();
    void noPrinterShowsTheMessage();
    void cancelledDialogPrintsNothing();
    void printingIntoAFifoIsRefused();
    void printThatCannotBeginIsTold();
    void printOntoAFullDiskIsToldAndKeepsTheEarlierFile_data();
    void printOntoAFullDiskIsToldAndKeepsTheEarlierFile();
    void ownSourceKeepsAChosenPdfFile_data();
    void ownSourceKeepsAChosenPdfFile();

private:
    KVFileCard* addCard(const QString& description);
    // An image medium shows picture, by default a small flat one.
    void addMedium(KVFileCard& card, const QString& name, KVConnection::KVMediaType type,
                   const QImage& picture = QImage());
    QString placeOf(const QString& word) const;
    QList<double> linesOf(const QStringList& words, bool answerColumn) const;
    void print(const QString& name);
    void render(const QString& name) const;
    // The classes and titles of the messages; texts (when given) gets what they say.
    QStringList messagesPrintingInto(const QString& path, QStringList* texts = nullptr);

    std::unique_ptr<KVLessonTreeFixture> m_pFixture;
    KVLesson* m_pLesson = nullptr;
    // The cards in the order they are printed. addCard() appends to it, and init() empties it
    // because each row gets a new lesson.
    QList<KVFileCard*> m_cards;
    QTemporaryDir m_folder;
    // Made anew for each print and kept afterwards, since placeOf(), linesOf() and render() read
    // from it.
    std::unique_ptr<KVPdfPrinterSource> m_pPdf;
};

void TestKVPrinter::init()
{
    m_pFixture = std::make_unique<KVLessonTreeFixture>();
    m_pLesson = m_pFixture->addLesson(QStringLiteral("Drucken"));
    m_cards.clear();
    // The option is set for each row, so a crib row that turned it on cannot change the layout of
    // the next one.
    KVOptionController::setOptionkey(KVPrintDialog::PrintCribOption, QStringLiteral("0"));
}

void TestKVPrinter::cleanup()
{
    m_pPdf.reset();
    m_pFixture.reset();
}

// "T:q:a" text, "V:q:a" vocabulary, "D:q:n" a question of n lines, "M:q:n"
// multiple choice with n options (the first right, with an explanation),
// "C:q:answer" cloze with one gap, its gapped text in its answer as the
// card editor keeps it.
KVFileCard* TestKVPrinter::addCard(const QString& description)
{
    // The colon separates the parts, so neither the question nor the answer may contain one.
    const QStringList parts = description.split(QLatin1Char(':'));
    const QString kind = parts.at(0);
    const QString word = parts.at(1);
    QString question = QStringLiteral("<p>%1</p>").arg(word);
    // The third part becomes the answer as it stands, so "D:Lang:90" has the answer "90" beside
    // its long question. Cloze cards replace this text below, and multiple choice cards do not use
    // it.
    QString answer = QStringLiteral("<p>%1</p>").arg(parts.value(2));
    // The lines follow the heading word: "D:Frage2:14" makes 15 paragraphs.
    if (kind == QLatin1String("D"))
        question += lines(QStringLiteral("Zeile"), parts.at(2).toInt());
    if (kind == QLatin1String("C")) {
        // "C:Berlin:Hauptstadt" becomes "Berlin ist [gap] heute.", where the gap is an image whose
        // source ends in "Hauptstadt". The question stays empty, so what the question column shows
        // has to come from this answer text.
        answer = QStringLiteral("<p>%1 ist <img src=\"input_%2_%3\" /> heute.</p>").arg(word, GapUuid, parts.at(2));
        question.clear();
    }
    KVFileCard* card = m_pLesson->createFileCard(QString(), question, kind == QLatin1String("M") ? QString() : answer,
                                                 QString(), -1);
    if (kind == QLatin1String("V"))
        card->setFilecardType(KVConnection::FilecardTypeVocabulary);
    if (kind == QLatin1String("C"))
        card->setFilecardType(KVConnection::FilecardTypeCloze);
    if (kind == QLatin1String("M")) {
        card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
        // Numbers the wrong options by index: "M:Auswahl:3" gives Richtig, Falsch1 and Falsch2, so
        // the last of 40 options is Falsch39.
        for (int index = 0; index < parts.at(2).toInt(); ++index) {
            auto* option = new KVMultipleChoiceOption();
            option->setAnswer(index == 0 ? QStringLiteral("<p>Richtig</p>")
                                         : QStringLiteral("<p>Falsch%1</p>").arg(index));
            option->setTrue(index == 0);
            if (index == 0)
                option->setExplanation(QStringLiteral("<p>Weil</p>"));
            card->addOption(option);
        }
    }
    card->setModified(true);
    // Stored before it is returned, because addMedium() needs the card's ID. Tests that change the
    // crib or the answer afterwards change just this object, which is also the one handed to the
    // printer. A failure ends the whole program, as QVERIFY cannot be used in a function that
    // returns a value.
    if (!KVTestDatabase::facade()->storeFilecard(card, m_pLesson->getID(), false))
        qFatal("the card was not stored");
    m_cards.append(card);
    return card;
}

void TestKVPrinter::addMedium(KVFileCard& card, const QString& name, KVConnection::KVMediaType type,
                              const QImage& picture)
{
    KVMedia medium;
    medium.setMedianame(name);
    medium.setType(type);
    if (type == KVConnection::KVMediaTypeImage) {
        // The size matters: the picture rows of mediaPrintAsPictures_data() expect exactly 100x50
        // in the PDF.
        QImage flat(100, 50, QImage::Format_RGB32);
        flat.fill(Qt::darkCyan);
        medium.setMediaFromImageAsVariantAndBytes(picture.isNull() ? flat : picture, KVMedia::PNG);
    } else {
        // Placeholder bytes are enough, since those rows expect a preview picture and nothing is
        // played.
        medium.setData(QByteArrayLiteral("sound or film"));
    }
    // Ties the medium to its card and lesson by their IDs, so the card must have been stored
    // before.
    medium.setFKFilecard(card.getID());
    medium.setFKLesson(m_pLesson->getID());
    medium.setModified(true);
    // A failed check leaves this function alone; the caller goes on, with the test already marked
    // as failed.
    QVERIFY(KVTestDatabase::facade()->storeMedia(medium));
}

// "page:Q|A:row" of each word with that text, in page order: the column by
// the page middle, the row by the middle of the page's height.
QString TestKVPrinter::placeOf(const QString& word) const
{
    // Word positions and page size are compared directly, so both must be in the same unit. A word
    // is placed by its x and y alone: one that starts exactly on the middle counts as A, and one
    // exactly at half height as row 1.
    const double middle = m_pPdf->pageSize().width() / 2;
    const double half = m_pPdf->pageSize().height() / 2;
    QStringList places;
    for (const KVPdfPrinterSource::Word& found : m_pPdf->words()) {
        if (found.text == word)
            places << QStringLiteral("%1:%2:%3")
                          .arg(found.page)
                          .arg(found.x < middle ? 'Q' : 'A')
                          .arg(found.y < half ? 0 : 1);
    }
    // The sort compares text, so on one page A comes before Q, and the expected places must be
    // written in that order. It gives page order as long as page numbers have one digit, as in
    // these rows. Repeated hits then fold into one: several "Falsch2" in the same quarter of a
    // page count once.
    places.sort();
    places.removeDuplicates();
    // "missing" can never equal a real place, so the failed comparison itself tells that the word
    // was not printed.
    return places.isEmpty() ? QStringLiteral("missing") : places.join(QLatin1Char(','));
}

// The top of each of the words in one column, in the order given.
QList<double> TestKVPrinter::linesOf(const QStringList& words, bool answerColumn) const
{
    const double middle = m_pPdf->pageSize().width() / 2;
    QList<double> tops;
    for (const QString& word : words) {
        for (const KVPdfPrinterSource::Word& found : m_pPdf->words()) {
            // Takes the first hit in the column and goes on to the next word. A word that is not
            // found adds nothing, which makes the result shorter than the list asked for; callers
            // have to check the size.
            if (found.text == word && (found.x >= middle) == answerColumn) {
                tops << found.y;
                break;
            }
        }
    }
    return tops;
}

void TestKVPrinter::print(const QString& name)
{
    // The source has to exist before printing starts, as it decides where the pages go.
    m_pPdf = std::make_unique<KVPdfPrinterSource>(m_folder.filePath(name + QStringLiteral(".pdf")));
    AnsweringPresenter presenter(true);
    KVPrinter printer;
    printer.print(m_cards, nullptr);
    // Exactly one dialog may appear. An error message would add a second entry and fail the test
    // here, before any page is looked at.
    QCOMPARE(presenter.presented, QStringList{QStringLiteral("QPrintDialog Print Filecard")});
    render(name);
}

// Pictures of the pages for the developer to look at.
void TestKVPrinter::render(const QString& name) const
{
    // Without this variable nothing is drawn, so ordinary runs do not need pdftoppm.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Waits for the tool to end but ignores its result, so a missing pdftoppm does not fail a
    // test. The pages are drawn at 60 dpi into files whose names start with "print-" and the
    // test's name.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), m_pPdf->path(),
                       QDir(folder).filePath(QStringLiteral("print-") + name)});
}

void TestKVPrinter::layout_data()
{
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("places");

    // With no places to look for, layout() checks instead that the page holds no word at all.
    QTest::newRow("no cards: one empty page") << QStringList() << 1 << QStringList();
    QTest::newRow("two short cards on a page")
        << QStringList{"T:Frage1:Antwort1", "T:Frage2:Antwort2"} << 1
        << QStringList{"Frage1=1:Q:0", "Antwort1=1:A:0", "Frage2=1:Q:1", "Antwort2=1:A:1"};
    QTest::newRow("a third begins a new page")
        << QStringList{"T:Frage1:a", "T:Frage2:b", "T:Frage3:Antwort3"} << 2
        << QStringList{"Frage2=1:Q:1", "Frage3=2:Q:0", "Antwort3=2:A:0"};
    // The 15 paragraphs do not fit into the half page left under Frage1, so the card starts on
    // page 2. It also takes up the lower half there, which sends Frage3 to page 3.
    QTest::newRow("a two-row card after a short one")
        << QStringList{"T:Frage1:a", "D:Frage2:14", "T:Frage3:c"} << 3
        << QStringList{"Frage1=1:Q:0", "Frage2=2:Q:0", "Frage3=3:Q:0"};
    // Frage1 has page 1 to itself, the long card fills pages 2 to 6 and Frage3 follows on page 7.
    // "Seite" is the word of the page numbering: it stands low in both columns of each page of the
    // long card and nowhere else.
    QTest::newRow("a long card over numbered pages")
        << QStringList{"T:Frage1:a", "D:Lang:90", "T:Frage3:c"} << 7
        << QStringList{"Frage1=1:Q:0", "Lang=2:Q:0",
                       "Seite=2:A:1,2:Q:1,3:A:1,3:Q:1,4:A:1,4:Q:1,5:A:1,5:Q:1,6:A:1,6:Q:1",
                       "Frage3=7:Q:0"};
    QTest::newRow("a vocabulary card like a text card")
        << QStringList{"V:Vokabel1:Wort1", "T:Frage2:b"} << 1
        << QStringList{"Vokabel1=1:Q:0", "Wort1=1:A:0", "Frage2=1:Q:1"};
    // The options appear in both columns, but the explanation just beside the answer. Frage3 then
    // fits below on the same page, unlike after a long card.
    QTest::newRow("multiple choice starts a page and leaves the lower half")
        << QStringList{"T:Frage1:a", "M:Auswahl:3", "T:Frage3:c"} << 2
        << QStringList{"Frage1=1:Q:0", "Auswahl=2:Q:0", "Richtig=2:A:0,2:Q:0", "Falsch2=2:A:0,2:Q:0",
                       "Erklärung:=2:A:0", "Weil=2:A:0", "Frage3=2:Q:1"};
    // The columns may end on different pages. The last option stands on page 3 among the questions
    // but on page 4 among the answers, where the explanation takes up room too. Page 4 therefore
    // carries its number in the answer column alone.
    QTest::newRow("multiple choice over numbered pages")
        << QStringList{"M:Viele:40"} << 4
        << QStringList{"Viele=1:Q:0", "Falsch39=3:Q:1,4:A:0",
                       "Seite=1:A:1,1:Q:1,2:A:1,2:Q:1,3:A:1,3:Q:1,4:A:0"};
    QTest::newRow("cloze: a blank in the question, the answer in place")
        << QStringList{"C:Berlin:Hauptstadt"} << 1
        << QStringList{"Berlin=1:A:0,1:Q:0", "______________________=1:Q:0", "Hauptstadt=1:A:0"};
    // Frage1 stays alone on page 1 because multiple choice starts a new page. Paris fills the
    // lower half of page 2, and Rom moves on to page 3.
    QTest::newRow("a lesson of every kind: each card's text")
        << QStringList{"T:Frage1:Antwort1", "M:Auswahl:2", "C:Paris:Seine", "C:Rom:Tiber"} << 3
        << QStringList{"Frage1=1:Q:0", "Antwort1=1:A:0", "Auswahl=2:Q:0", "Richtig=2:A:0,2:Q:0",
                       "Paris=2:A:1,2:Q:1", "Seine=2:A:1", "Rom=3:A:0,3:Q:0", "Tiber=3:A:0"};
}

void TestKVPrinter::layout()
{
    QFETCH(QStringList, cards);
    QFETCH(int, pages);
    QFETCH(QStringList, places);
    for (const QString& description : cards)
        addCard(description);
    QString name = QString::fromLatin1(QTest::currentDataTag());
    // Turns the row's name into a file name: "no cards: one empty page" becomes
    // "no-cards-one-empty-page".
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    print(name);
    QCOMPARE(m_pPdf->pageCount(), pages);
    QVERIFY(m_pPdf->pageSize().width() > m_pPdf->pageSize().height());
    if (places.isEmpty())
        QCOMPARE(m_pPdf->words().size(), 0);
    for (const QString& place : places) {
        const QString word = place.section(QLatin1Char('='), 0, 0);
        // Puts the word back in front of the place found, so a failure shows which word stands
        // wrong.
        QCOMPARE(word + QLatin1Char('=') + placeOf(word), place);
    }
}

void TestKVPrinter::crib_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("crib");
    QTest::addColumn<bool>("printed");

    QTest::newRow("on") << "1" << "<p>Eselsbrücke</p>" << true;
    QTest::newRow("off") << "0" << "<p>Eselsbrücke</p>" << false;
    // An empty crib must not leave a lone heading behind, even with the option on.
    QTest::newRow("on, empty crib") << "1" << "" << false;
}

void TestKVPrinter::crib()
{
    QFETCH(QString, option);
    QFETCH(QString, crib);
    QFETCH(bool, printed);
    // Has to be set before print(), and overrides the "0" from init().
    KVOptionController::setOptionkey(KVPrintDialog::PrintCribOption, option);
    // One plain card and one multiple choice card, so that both ways of laying out a card are
    // covered.
    addCard(QStringLiteral("T:Frage1:a"))->setCrib(crib);
    addCard(QStringLiteral("M:Auswahl:2"))->setCrib(crib);
    print(QStringLiteral("crib-") + option);
    const QString text = m_pPdf->text();
    // Two cards with a crib each make two headings and two texts. The heading is counted apart
    // from the text, so a heading without a crib would be noticed.
    QCOMPARE(text.count(QStringLiteral("Spickzettel:")), printed ? 2 : 0);
    QCOMPARE(text.count(QStringLiteral("Eselsbrücke")), printed ? 2 : 0);
    // Each crib stands in the question column of its own card: the text card on page 1, the
    // multiple choice card on page 2.
    if (printed)
        QCOMPARE(placeOf(QStringLiteral("Eselsbrücke")), QStringLiteral("1:Q:0,2:Q:0"));
}

void TestKVPrinter::clozeGapStandsInItsSentence_data()
{
    QTest::addColumn<bool>("answerColumn");
    QTest::addColumn<QString>("gap");

    QTest::newRow("the blank in the question") << false << "______________________";
    QTest::newRow("the answer in place") << true << "blau";
}

// The editor and the learn view keep a gap in its sentence; the paper too.
void TestKVPrinter::clozeGapStandsInItsSentence()
{
    QFETCH(bool, answerColumn);
    QFETCH(QString, gap);
    addCard(QStringLiteral("C:Himmel:blau"));
    print(answerColumn ? QStringLiteral("cloze-answer") : QStringLiteral("cloze-question"));
    // The words before and after the gap are looked up together with it, all in the same column,
    // so their heights can be compared.
    const QList<double> tops = linesOf({QStringLiteral("Himmel"), QStringLiteral("ist"), gap, QStringLiteral("heute.")},
                                       answerColumn);
    // Checked first, because linesOf() leaves out words it cannot find; the loop would otherwise
    // compare fewer words and still pass.
    QCOMPARE(tops.size(), 4);
    for (double top : tops)
        QVERIFY2(qAbs(top - tops.first()) < 1.0, qPrintable(m_pPdf->text()));
}

void TestKVPrinter::mediaPrintAsPictures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<QStringList>("pictures");

    // The file really exists and can be read, so its absence from the PDF is not just the result
    // of a broken path.
    const QString outside = QDir::temp().filePath(QStringLiteral("kvprinter-outside.png"));
    QImage(40, 40, QImage::Format_RGB32).save(outside);
    // The part after the underscore is the name under which the test stores its medium, "pic1".
    QTest::newRow("a picture") << "<p>Bild</p><img src=\"kvimage_pic1\" />" << int(KVConnection::KVMediaTypeImage)
                               << QStringList{"100x50"};
    QTest::newRow("a formula") << "<p>Formel</p><img src=\"kvformula_pic1\" />"
                               << int(KVConnection::KVMediaTypeImage) << QStringList{"100x50"};
    // The expected size is that of the preview; the medium's own bytes hold no picture.
    QTest::newRow("the audio preview") << "<p>Ton</p><img src=\"kvaudio_pic1\" />"
                                       << int(KVConnection::KVMediaTypeAudio) << QStringList{"282x21"};
    QTest::newRow("the video preview") << "<p>Film</p><img src=\"kvvideo_pic1\" />"
                                       << int(KVConnection::KVMediaTypeVideo) << QStringList{"282x21"};
    // Tries the same file as a plain path and as a file URL; neither may reach the paper.
    QTest::newRow("a file outside the store stays out")
        << QStringLiteral("<p>Datei</p><img src=\"%1\" /><img src=\"file://%1\" />").arg(outside)
        << int(KVConnection::KVMediaTypeImage) << QStringList();
}

void TestKVPrinter::mediaPrintAsPictures()
{
    QFETCH(QString, html);
    QFETCH(int, mediaType);
    QFETCH(QStringList, pictures);
    KVFileCard* card = addCard(QStringLiteral("T:Frage1:a"));
    // Replaces the answer after the card was stored, while the medium is tied to the card by its
    // ID, which stays the same.
    card->setAnswer(html);
    addMedium(*card, QStringLiteral("pic1"), KVConnection::KVMediaType(mediaType));
    QString name = QString::fromLatin1(QTest::currentDataTag());
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    print(name);
    // Compares the full list, so an extra picture fails the test as much as a missing one.
    QCOMPARE(m_pPdf->pictures(), pictures);
}

void TestKVPrinter::noPrinterShowsTheMessage()
{
    NoPrinterSource none;
    AnsweringPresenter presenter(true);
    addCard(QStringLiteral("T:Frage1:a"));
    KVPrinter printer;
    printer.print(m_cards, nullptr);
    // The message is the only dialog: the print dialog must not open first.
    QCOMPARE(presenter.presented, QStringList{QStringLiteral("KVInputDialog Kein Drucker")});
}

void TestKVPrinter::cancelledDialogPrintsNothing()
{
    m_pPdf = std::make_unique<KVPdfPrinterSource>(m_folder.filePath(QStringLiteral("cancelled.pdf")));
    AnsweringPresenter presenter(false);
    addCard(QStringLiteral("T:Frage1:a"));
    KVPrinter printer;
    printer.print(m_cards, nullptr);
    // Just the print dialog itself, with no message after it, since cancelling is not an error.
    QCOMPARE(presenter.presented.size(), 1);
    QVERIFY(!QFile::exists(m_pPdf->path()));
}

// The messages after the print dialog, confirmed, of one card printed into path.
QStringList TestKVPrinter::messagesPrintingInto(const QString& path, QStringList* texts)
{
    m_pPdf = std::make_unique<KVPdfPrinterSource>(path);
    AnsweringPresenter presenter(true);
    // Adds one more card to those already collected, so there is something to print even if the
    // test made none; with twenty picture cards before it, 21 are printed.
    addCard(QStringLiteral("T:Frage1:a"));
    KVPrinter printer;
    printer.print(m_cards, nullptr);
    if (texts)
        *texts = presenter.texts.mid(1);
    return presenter.presented.mid(1);
}

// Refused by name before the printer opens it, which would wait for a reader
// for ever. A device is refused alike; no row prints into one.
void TestKVPrinter::printingIntoAFifoIsRefused()
{
    // Stays in scope during the print, so the target is there when the printer looks at it.
    const KVNonRegularTarget fifo(QStringLiteral("fifo"), m_folder.filePath(QStringLiteral("fifo.pdf")));
    QVERIFY(fifo.isMade());
    QCOMPARE(messagesPrintingInto(fifo.path()), QStringList{QStringLiteral("KVInputDialog Nicht gedruckt")});
}

// A PDF file in a folder that is gone cannot be opened: nothing is printed, and the user hears of it.
void TestKVPrinter::printThatCannotBeginIsTold()
{
    // The folder "entfernt" is never made; the check below also shows that printing does not
    // create it.
    const QString pdf = m_folder.filePath(QStringLiteral("entfernt/karten.pdf"));
    QCOMPARE(messagesPrintingInto(pdf), QStringList{QStringLiteral("KVInputDialog Nicht gedruckt")});
    QVERIFY(!QFileInfo::exists(pdf));
}

void TestKVPrinter::printOntoAFullDiskIsToldAndKeepsTheEarlierFile_data()
{
    QTest::addColumn<qint64>("leftFree");
    QTest::addColumn<int>("picturedCards");

    QTest::newRow("a full disk") << qint64(0) << 0;
    // The disk takes part of a picture's large write and refuses only the
    // rest, which the PDF writer never looks at: it drops all that follows.
    QTest::newRow("64 KiB left for twenty cards with pictures") << qint64(64 * 1024) << 20;
    // The disk takes the first part of the buffered PDF and sets no error
    // for it: only the rest, offered again, is refused as a full disk.
    QTest::newRow("4 KiB left for a text card") << qint64(4 * 1024) << 0;
}

// Qt's own PDF output would leave a PDF cut off where the disk ran full, and
// say nothing: the print is told as failed, and the earlier file stays whole.
void TestKVPrinter::printOntoAFullDiskIsToldAndKeepsTheEarlierFile()
{
    QFETCH(qint64, leftFree);
    QFETCH(int, picturedCards);
    KVFullDiskFile disk(m_folder.filePath(QStringLiteral("voll")), QStringLiteral("karten.pdf"), QStringLiteral("256k"),
                        leftFree);
    // Comes before all other checks: without the rights to mount there is no small disk, and the
    // test is skipped instead of failed.
    if (disk.cannotMount())
        QSKIP("needs root to mount a small disk");
    QVERIFY(disk.isFull());
    for (int number = 1; number <= picturedCards; ++number) {
        KVFileCard* card = addCard(QStringLiteral("T:Bildkarte%1:a").arg(number));
        const QString name = QStringLiteral("pic%1").arg(number);
        card->setAnswer(QStringLiteral("<p>Bild</p><img src=\"kvimage_%1\" />").arg(name));
        // Each card gets its own medium name and its own picture, made from 201 to 220, and refers
        // to it by that name in its answer.
        addMedium(*card, name, KVConnection::KVMediaTypeImage, KVNoisyPicture::image(200 + number));
    }
    QStringList texts;
    QCOMPARE(messagesPrintingInto(disk.path(), &texts), QStringList{QStringLiteral("KVInputDialog Nicht gedruckt")});
    // The message names the full disk, not an unknown error.
    QCOMPARE(texts, QStringList{KVDiskFull::message(QFileInfo(disk.path()).absolutePath())});
    // An empty text stands for no change, so the file from before the print must be just as it
    // was.
    QCOMPARE(disk.changeSinceFilled(), QString());
    // The disk is a local object and goes when this function ends, before cleanup() runs. The
    // source printing onto it is therefore released first.
    m_pPdf.reset();
}

void TestKVPrinter::ownSourceKeepsAChosenPdfFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("format");

    // Asked at run time, because the format that results from choosing the native one depends on
    // the machine.
    QPrinter native;
    native.setOutputFormat(QPrinter::NativeFormat);
    QTest::newRow("a PDF file chosen in the dialog") << "karten.pdf" << int(QPrinter::PdfFormat);
    // Without any printer set up Qt keeps writing PDF even then.
    QTest::newRow("a printer chosen") << "" << int(native.outputFormat());
}

// On Linux the print dialog always offers a PDF file, so the printer's own
// source always has somewhere to print to.
void TestKVPrinter::ownSourceKeepsAChosenPdfFile()
{
    QFETCH(QString, fileName);
    QFETCH(int, format);
    KVPrintToFilePrinterSource source;
    QVERIFY(source.hasPrinter());
    QPrinter printer;
    // Both rows start from PDF, so the row without a file name shows that chooseOutput() itself
    // settles the format.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = fileName.isEmpty() ? QString() : m_folder.filePath(fileName);
    printer.setOutputFileName(path);
    source.chooseOutput(printer);
    QCOMPARE(int(printer.outputFormat()), format);
    // The chosen path must come through unchanged, and an empty one must stay empty.
    QCOMPARE(printer.outputFileName(), path);
}

KV_TEST_MAIN(TestKVPrinter)
#include "tst_kvprinter.moc"
