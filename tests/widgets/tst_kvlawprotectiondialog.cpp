/*
 * Drives KVLawProtectionDialog through saving, printing, link clicks, web settings and dragging,
 * and checks what reaches the disk, the printer, the browser and the user. Small helper objects
 * replace the file dialog, the printer and the modal dialogs: each installs itself when
 * constructed and puts its predecessor back when destroyed, so a test creates them before the
 * action and lets scope end undo them in reverse order. The dialog under test then runs its normal
 * code, and the test compares the requests and messages the helpers recorded with the files left
 * behind. File tests work in a temporary folder that is renewed before each run.
 */
#include <algorithm>
#include <memory>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "KVBoundedWait.h"
#include "KVDialogPresenter.h"
#include "KVDiskFull.h"
#include "KVFileDialogHandler.h"
#include "KVFileDialogPresenter.h"
#include "KVFullDiskFile.h"
#include "KVNoisyPicture.h"
#include "KVLanguageText.h"
#include "KVLogCapture.h"
#include "KVLawProtectionDialog.h"
#include "KVPrinterSource.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVNonRegularTarget.h"
#include "KVTestMain.h"
#include "texts/app.h"
#include "texts/widgets-kit.h"

namespace {

// Filler for tests that need realistic content but do not compare the saved or printed text with
// it. The umlauts, section signs and dashes lie outside ASCII, and both a mailto and an https link
// are included.
const QString SampleDocument = QStringLiteral(
    "<h2>Allgemeine Geschäftsbedingungen</h2>"
    "<p>§ 1 Geltungsbereich – Diese Bedingungen gelten für alle Verträge über die Nutzung des Programms.</p>"
    "<p>§ 2 Vertragsschluss – Der Vertrag kommt mit der Anmeldung zustande. Fragen beantworten wir gern "
    "unter <a href=\"mailto:hilfe@example.org\">hilfe@example.org</a>.</p>"
    "<p>§ 3 Widerruf – Näheres steht in der <a href=\"https://example.org/widerruf\">Widerrufsbelehrung</a>.</p>");

// Answers the save dialog with a scripted file name and records the request.
class ScriptedSaveDialog : public KVFileDialogPresenter
{
public:
    // install() hands back the presenter that was active before, and the destructor reinstates it.
    // Nested instances must therefore be destroyed in reverse order of creation, which local
    // variables guarantee.
    explicit ScriptedSaveDialog(const QString& answer) : m_answer(answer), m_pPrevious(install(this)) {}
    ~ScriptedSaveDialog() override { install(m_pPrevious); }

    // An empty answer plays the part of a user who cancels. No window opens, so the caller
    // continues at once.
    QString present(const Request& request) override
    {
        m_requests << request;
        return m_answer;
    }

    QString m_answer;
    QList<Request> m_requests;

private:
    KVFileDialogPresenter* m_pPrevious;
};

// A printer that writes a PDF file; the print dialog is confirmed or cancelled.
class PdfPrinterSource : public KVPrinterSource, public KVDialogPresenter
{
public:
    // Takes over two hooks at once, because printing asks this object for the output and also
    // presents its dialogs through it. Both bases have an install(), so the calls must be
    // qualified.
    PdfPrinterSource(const QString& path, bool confirm)
        : m_path(path)
        , m_confirm(confirm)
        , m_pPreviousSource(KVPrinterSource::install(this))
        , m_pPreviousPresenter(KVDialogPresenter::install(this))
    {
    }
    ~PdfPrinterSource() override
    {
        KVPrinterSource::install(m_pPreviousSource);
        KVDialogPresenter::install(m_pPreviousPresenter);
    }

    bool hasPrinter() override { return true; }
    // The format is set explicitly rather than left to the file suffix, since
    // specialTargetsAreRefused() also prints to targets built from a .txt name.
    void chooseOutput(QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_path);
    }
    // Answers each dialog without showing it. The same m_confirm applies to the print dialog and
    // to any message that follows, so a confirmed run also accepts its error message.
    int present(QDialog& dialog) override
    {
        m_presented << QString::fromLatin1(dialog.metaObject()->className());
        // May be null for dialogs without such a label, hence the check below. The text is
        // recorded exactly as the label holds it, including any HTML escapes.
        const auto* text = dialog.findChild<QLabel*>(QStringLiteral("label"));
        if (dialog.inherits("KVInputDialog") && text)
            m_messageTexts << text->text();
        m_confirm ? dialog.accept() : dialog.reject();
        return dialog.result();
    }

    // Class names in the order presented. Tests compare the whole list, so an extra, absent or
    // reordered dialog fails.
    QStringList m_presented;
    QStringList m_messageTexts;

private:
    QString m_path;
    bool m_confirm;
    KVPrinterSource* m_pPreviousSource;
    KVDialogPresenter* m_pPreviousPresenter;
};

// No printer at all, as on a machine without any set up.
class NoPrinterSource : public KVPrinterSource
{
public:
    // Needs only the printer hook; messages go to whichever dialog presenter the test installs
    // beside it.
    NoPrinterSource() : m_pPrevious(install(this)) {}
    ~NoPrinterSource() override { install(m_pPrevious); }
    bool hasPrinter() override { return false; }

private:
    KVPrinterSource* m_pPrevious;
};

} // namespace

// Records what the program hands to the system browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices calls the handler by its slot name, so "record" must stay a slot taking a
    // QUrl. While the recorder lives, links with these schemes end up in m_opened instead of
    // starting a real program.
    UrlRecorder()
    {
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "record");
    }
    // Handlers apply to the whole process, so they are withdrawn here before the next test row
    // registers its own recorder.
    ~UrlRecorder() override
    {
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> m_opened;

public slots:
    void record(const QUrl& url) { m_opened << url; }

private:
    // Must cover each scheme used in linkClicks_data(), including the ones expected to be refused:
    // a link opened by mistake is then recorded and fails the comparison.
    static constexpr const char* Schemes[] = {"http", "https", "mailto", "file", "kvtest"};
};

// Qt Test runs the private slots as tests. One with a matching _data function runs once per row,
// and init() runs before each of those runs.
class TestKVLawProtectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void saving_data();
    void saving();
    void saveProposesTitleInWorkingFolder();
    void saveOntoAFullDiskKeepsTheEarlierFile();
    void noPrinterShowsMessageOnly();
    void printReachesPrinter_data();
    void printReachesPrinter();
    void printOntoANearlyFullDiskIsToldAndKeepsTheEarlierFile_data();
    void printOntoANearlyFullDiskIsToldAndKeepsTheEarlierFile();
    void specialTargetsAreRefused_data();
    void specialTargetsAreRefused();
    void documentSettings();
    void linkClicks_data();
    void linkClicks();
    void onlyLeftButtonDrags_data();
    void onlyLeftButtonDrags();
    void screenshot();

private:
    QString readFile(const QString& path) const;
    void loadAndShow(KVLawProtectionDialog& dialog, const QString& html);

    // Replaced by init(); the paths the tests build below it are valid only until the next run
    // starts.
    std::unique_ptr<QTemporaryDir> m_pFolder;
};

// Assigning the new folder destroys the old QTemporaryDir, which removes its directory and
// contents. Each data row thus starts empty, which saving() relies on when it lists the files.
void TestKVLawProtectionDialog::init()
{
    m_pFolder = std::make_unique<QTemporaryDir>();
}

// Problems come back as marker texts instead of an empty string, so the caller's QCOMPARE prints
// what went wrong.
QString TestKVLawProtectionDialog::readFile(const QString& path) const
{
    QFile file(path);
    // Opened without the Text flag, so line endings are compared as they are on disk.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    const QByteArray content = file.readAll();
    // Checked on the raw bytes because fromUtf8() drops a leading byte-order mark, and the
    // comparison would then pass with one present.
    if (content.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("<byte-order mark>");
    return QString::fromUtf8(content);
}

// A failing QVERIFY2 leaves only this helper, not the test that called it. A caller that goes on
// to use the page has to ask QTest::currentTestFailed() first.
void TestKVLawProtectionDialog::loadAndShow(KVLawProtectionDialog& dialog, const QString& html)
{
    auto* view = dialog.findChild<QWebEngineView*>(QStringLiteral("contentBrowser"));
    // The spy must exist before setText() starts the load, or an early loadFinished could be
    // missed and the wait would run out.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    dialog.setText(html);
    dialog.show();
    QVERIFY2(KVBoundedWait::until([&loaded]() { return !loaded.isEmpty(); }), "the document did not load");
}

// An empty "content" means that no text file may appear, and saving() then checks the folder
// listing instead of a file.
void TestKVLawProtectionDialog::saving_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("oldContent");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("message");

    // "cancel" answers the save dialog with no name; "blocked" names a file
    // below a regular file, where no one, not even root, can write.
    const QString umlauts = QStringLiteral("<h1>Überschrift</h1><p>Grüße – § 1 €</p>");
    // Heading and paragraph are expected on two lines joined by a single newline. The euro sign
    // takes three bytes in UTF-8 and does not exist in Latin-1, so a wrong encoding shows up.
    QTest::newRow("UTF-8 without byte-order mark") << "agb.txt" << QByteArray() << false << umlauts
                                                   << QStringLiteral("Überschrift\nGrüße – § 1 €") << false;
    // Writing the 4 bytes of "kurz" over 5000 without truncation would leave 4996 old bytes behind
    // it.
    QTest::newRow("a longer old file is truncated") << "agb.txt" << QByteArray(5000, 'x') << false
                                                    << "<p>kurz</p>" << "kurz" << false;
    // clear() comes after setText() here, and saving must still write the text that was set last.
    QTest::newRow("after clear the last text") << "agb.txt" << QByteArray() << true << "<p>zuletzt gezeigt</p>"
                                               << "zuletzt gezeigt" << false;
    QTest::newRow("cancel writes nothing") << "cancel" << QByteArray() << false << SampleDocument << QString()
                                           << false;
    QTest::newRow("an unwritable target shows the message") << "blocked" << QByteArray() << false
                                                            << SampleDocument << QString() << true;
}

void TestKVLawProtectionDialog::saving()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, oldContent);
    QFETCH(bool, clearFirst);
    QFETCH(QString, html);
    QFETCH(QString, content);
    QFETCH(bool, message);

    // Stays empty for "cancel", which makes ScriptedSaveDialog return no name.
    QString path;
    if (target == QLatin1String("blocked")) {
        // An ordinary file takes the place of a folder. The target becomes
        // ".../kein-ordner/agb.txt", which cannot be created whatever rights the user has.
        QFile blocker(m_pFolder->filePath(QStringLiteral("kein-ordner")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = blocker.fileName() + QStringLiteral("/agb.txt");
    } else if (target != QLatin1String("cancel")) {
        path = m_pFolder->filePath(target);
    }
    // The inner scope closes the old file, so its content is on disk before the dialog saves over
    // it.
    if (!oldContent.isEmpty()) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
    }
    // Both presenters are in place before the dialog is built and outlive it, since locals are
    // destroyed in reverse order.
    ScriptedSaveDialog saveDialog(path);
    KVScriptedDialogPresenter messages;
    KVLawProtectionDialog dialog;
    dialog.setTitle(QStringLiteral("AGB"));
    dialog.setText(html);
    if (clearFirst)
        dialog.clear();
    dialog.slotSaveCurrentFile();

    if (content.isEmpty()) {
        // The blocked row may leave only the blocker itself; the cancelled row must leave nothing.
        QCOMPARE(QDir(m_pFolder->path()).entryList(QDir::Files), target == QLatin1String("blocked")
                                                                      ? QStringList{QStringLiteral("kein-ordner")}
                                                                      : QStringList());
        // The dialog proposes the title plus ".txt" in the working folder, so a cancelled save
        // that used the proposal anyway would leave AGB.txt there.
        QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/AGB.txt")));
    } else {
        QCOMPARE(readFile(path), content);
    }
    // Also guards the good rows: a successful or cancelled save must not present any message.
    QCOMPARE(messages.presented().size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(messages.presented().first().title, KVLanguageText::ui(KVTextId::LegalDialogSaveFailedTitle));
        QVERIFY2(messages.presented().first().text.contains(path), qPrintable(messages.presented().first().text));
    }
}

// The empty answer cancels the save, so only the recorded request matters and no file is needed.
void TestKVLawProtectionDialog::saveProposesTitleInWorkingFolder()
{
    ScriptedSaveDialog saveDialog{QString()};
    KVLawProtectionDialog dialog;
    dialog.setTitle(QStringLiteral("Datenschutz/Erklärung"));
    dialog.slotSaveCurrentFile();
    const KVFileDialogPresenter::Request& request = saveDialog.m_requests.first();
    QCOMPARE(request.mode, KVFileDialogPresenter::Mode::Save);
    // The request's directory holds folder and proposed file name together. The slash in the title
    // is kept as it is, so the proposal reads as a file "Erklärung.txt" below "Datenschutz".
    QCOMPARE(request.directory, QDir::currentPath() + QStringLiteral("/Datenschutz/Erklärung.txt"));
    QCOMPARE(request.caption, QStringLiteral("Speichern Datenschutz/Erklärung"));
    QCOMPARE(request.filter, KVLanguageText::ui(KVTextId::LegalDialogTextFilter));
    QCOMPARE(request.parent, &dialog);
}

// The text is short enough to wait whole in the save file's buffer: the
// disk turns it away only when the file is committed, and the earlier file
// must stay as it was, with the message.
void TestKVLawProtectionDialog::saveOntoAFullDiskKeepsTheEarlierFile()
{
    // Declared before the dialog and the presenters, so the small disk outlives everything that
    // may still use a file on it.
    KVFullDiskFile disk(m_pFolder->filePath(QStringLiteral("voll")), QStringLiteral("agb.txt"), QStringLiteral("64k"));
    if (disk.cannotMount())
        QSKIP("needs root to mount a small disk");
    // Confirms the precondition first; with space left, the save could succeed and the checks
    // below would say nothing about a full disk.
    QVERIFY(disk.isFull());
    ScriptedSaveDialog saveDialog(disk.path());
    KVScriptedDialogPresenter messages;
    KVLawProtectionDialog dialog;
    dialog.setTitle(QStringLiteral("AGB"));
    dialog.setText(SampleDocument);
    dialog.slotSaveCurrentFile();
    // An empty string is the expected result: nothing on the disk differs from the state recorded
    // when it was filled.
    QCOMPARE(disk.changeSinceFilled(), QString());
    QCOMPARE(messages.presented().size(), 1);
    QCOMPARE(messages.presented().first().title, KVLanguageText::ui(KVTextId::LegalDialogSaveFailedTitle));
    QVERIFY2(messages.presented().first().text.contains(disk.path()), qPrintable(messages.presented().first().text));
}

void TestKVLawProtectionDialog::noPrinterShowsMessageOnly()
{
    NoPrinterSource noPrinter;
    KVScriptedDialogPresenter messages;
    KVLawProtectionDialog dialog;
    dialog.setText(SampleDocument);
    dialog.printCurrentFile();

    // Exactly one dialog, and it is the message: the print dialog must not come up before or after
    // it.
    QCOMPARE(messages.presented().size(), 1);
    QCOMPARE(messages.presented().first().className, QStringLiteral("KVInputDialog"));
    QCOMPARE(messages.presented().first().title, KVLanguageText::ui(KVTextId::LegalDialogNoPrinterTitle));
    QCOMPARE(messages.presented().first().text, KVLanguageText::ui(KVTextId::LegalDialogNoPrinterMessage));
}

void TestKVLawProtectionDialog::printReachesPrinter_data()
{
    QTest::addColumn<bool>("confirm");

    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestKVLawProtectionDialog::printReachesPrinter()
{
    QFETCH(bool, confirm);

    const QString path = m_pFolder->filePath(QStringLiteral("agb.pdf"));
    PdfPrinterSource printer(path, confirm);
    KVLawProtectionDialog dialog;
    dialog.setText(SampleDocument);
    // Printing, like saving, has to work from the text set last even after the view was cleared.
    dialog.clear();
    dialog.printCurrentFile();

    // Holds for both rows: neither a finished nor a cancelled print may add a message.
    QCOMPARE(printer.m_presented, QStringList{QStringLiteral("QPrintDialog")});
    QFile pdf(path);
    // Checked right after printCurrentFile() returns, with no waiting, so the PDF has to be
    // finished by then. A cancelled print must not even create the file.
    QCOMPARE(pdf.exists(), confirm);
    if (confirm) {
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF starts with this signature, which tells real output from an empty or partial file
        // without comparing content that may vary.
        QVERIFY(pdf.read(5) == "%PDF-");
    }
}

void TestKVLawProtectionDialog::printOntoANearlyFullDiskIsToldAndKeepsTheEarlierFile_data()
{
    QTest::addColumn<qint64>("leftFree");
    QTest::addColumn<bool>("withPicture");

    // The disk takes part of the picture's write and refuses only the rest,
    // which the PDF writer never looks at.
    QTest::newRow("64 KiB left for a large picture") << qint64(64 * 1024) << true;
    // The disk takes the first part of the buffered PDF without an error of
    // its own: only the rest, offered again, is refused as a full disk.
    QTest::newRow("4 KiB left for the text") << qint64(4 * 1024) << false;
}

void TestKVLawProtectionDialog::printOntoANearlyFullDiskIsToldAndKeepsTheEarlierFile()
{
    QFETCH(qint64, leftFree);
    QFETCH(bool, withPicture);
    KVFullDiskFile disk(m_pFolder->filePath(QStringLiteral("voll")), QStringLiteral("agb.pdf"), QStringLiteral("256k"),
                        leftFree);
    if (disk.cannotMount())
        QSKIP("needs root to mount a small disk");
    QVERIFY(disk.isFull());
    PdfPrinterSource printer(disk.path(), true);
    KVLawProtectionDialog dialog;
    // The picture travels inside the HTML as a data URL, so loading it needs neither a file nor
    // the network.
    const QString picture = QStringLiteral("<img src=\"data:image/png;base64,%1\" />")
                                .arg(QString::fromLatin1(KVNoisyPicture::png(400).toBase64()));
    dialog.setText(SampleDocument + (withPicture ? picture : QString()));
    dialog.printCurrentFile();
    // The print dialog is confirmed first and the failure is told afterwards, hence this order.
    QCOMPARE(printer.m_presented, (QStringList{QStringLiteral("QPrintDialog"), QStringLiteral("KVInputDialog")}));
    // The label holds HTML, so the expected message is escaped as well. It names the folder of the
    // target, not the file.
    QCOMPARE(printer.m_messageTexts,
             QStringList{KVDiskFull::message(QFileInfo(disk.path()).absolutePath()).toHtmlEscaped()});
    QCOMPARE(disk.changeSinceFilled(), QString());
}

void TestKVLawProtectionDialog::specialTargetsAreRefused_data()
{
    // The helper fills the table. Its columns must match the names and types fetched below: a bool
    // "print" and a QString "target".
    KVNonRegularTarget::addRows("print", QStringLiteral("save"), QStringLiteral("print"));
}

// Saving would put a text file in the place of the FIFO or the device, and
// printing into a FIFO would wait for a reader for ever: both are refused by name.
void TestKVLawProtectionDialog::specialTargetsAreRefused()
{
    QFETCH(bool, print);
    QFETCH(QString, target);
    const KVNonRegularTarget special(target, m_pFolder->filePath(QStringLiteral("agb.txt")));
    QVERIFY(special.isMade());
    KVLawProtectionDialog dialog;
    dialog.setTitle(QStringLiteral("AGB"));
    dialog.setText(SampleDocument);
    // Each branch installs its own presenters, because PdfPrinterSource and
    // KVScriptedDialogPresenter would otherwise compete for the same dialogs.
    if (print) {
        PdfPrinterSource printer(special.path(), true);
        dialog.printCurrentFile();
        // The refusal comes only after the print dialog was accepted, since the output target
        // counts from then on.
        QCOMPARE(printer.m_presented, (QStringList{QStringLiteral("QPrintDialog"), QStringLiteral("KVInputDialog")}));
    } else {
        ScriptedSaveDialog saveDialog(special.path());
        KVScriptedDialogPresenter messages;
        dialog.slotSaveCurrentFile();
        QCOMPARE(messages.presented().size(), 1);
        QCOMPARE(messages.presented().first().title, KVLanguageText::ui(KVTextId::LegalDialogSaveFailedTitle));
        QCOMPARE(messages.presented().first().text,
                 KVLanguageText::ui(KVTextId::FileTargetNotRegular).arg(special.path()));
    }
    // The message alone is not enough: the FIFO or device must still be there, not replaced by a
    // regular file.
    QVERIFY(special.isStillNotRegular());
}

void TestKVLawProtectionDialog::documentSettings()
{
    KVLawProtectionDialog dialog;
    auto* view = dialog.findChild<QWebEngineView*>(QStringLiteral("contentBrowser"));
    QWebEngineSettings* settings = view->settings();
    // Images stay enabled, while scripts and access from local content to remote or file addresses
    // must be off.
    QVERIFY(settings->testAttribute(QWebEngineSettings::AutoLoadImages));
    for (auto attribute : {QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::JavascriptCanOpenWindows,
                           QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                           QWebEngineSettings::LocalContentCanAccessFileUrls})
        QVERIFY(!settings->testAttribute(attribute));
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
}

// "opened" is true for web and mail links. The others must be refused with a log entry, and the
// last two rows repeat both outcomes for a link inside a frame.
void TestKVLawProtectionDialog::linkClicks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("inFrame");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://example.org/agb" << false << true;
    QTest::newRow("https") << "https://example.org/agb" << false << true;
    QTest::newRow("mailto") << "mailto:hilfe@example.org" << false << true;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    QTest::newRow("custom scheme") << "kvtest:run" << false << false;
    QTest::newRow("https in a frame") << "https://example.org/frame" << true << true;
    QTest::newRow("file in a frame") << "file:///etc/hosts" << true << false;
}

// A real click on a link that covers the whole page.
void TestKVLawProtectionDialog::linkClicks()
{
    QFETCH(QString, link);
    QFETCH(bool, inFrame);
    QFETCH(bool, opened);

    // The fixed position stretches the link over the viewport, so a click in the centre hits it
    // whatever the window size. Single quotes delimit the attributes.
    const QString anchor = QStringLiteral(
        "<a href='%1' style='display:block;position:fixed;left:0;top:0;right:0;bottom:0'>Link</a>").arg(link);
    QString html = QStringLiteral("<html><body style='margin:0'>%1</body></html>").arg(anchor);
    // The inner page becomes an attribute value, so it is escaped and the browser turns it back
    // into markup. The "%;" in the style is no place marker for arg(), which looks for a digit
    // after the percent sign.
    if (inFrame)
        html = QStringLiteral("<html><body style='margin:0'><iframe style='border:0;width:100%;height:500px' "
                              "srcdoc=\"%1\"></iframe></body></html>").arg(html.toHtmlEscaped());

    UrlRecorder recorder;
    KVLawProtectionDialog dialog;
    loadAndShow(dialog, html);
    // Without a loaded page the steps below would only produce misleading follow-up failures.
    if (QTest::currentTestFailed())
        return;
    auto* view = dialog.findChild<QWebEngineView*>(QStringLiteral("contentBrowser"));
    const QUrl shownUrl = view->page()->url();
    // QWebEngineView passes input to an inner widget, its focus proxy. Mouse events sent to the
    // view itself would not reach the page.
    QWidget* input = view->focusProxy();
    QVERIFY(input);

    // The page takes input once it has drawn. Moves may come twice, a click
    // may not: the page has named the link under the pointer before the one
    // click goes the same way.
    const QPoint centre = input->rect().center();
    QSignalSpy hovered(view->page(), &QWebEnginePage::linkHovered);
    int moves = 0;
    const bool onLink = KVBoundedWait::until([&]() {
        // The offset alternates between 0 and 1 pixel, so each poll is a real movement; repeating
        // one position might produce no new hover.
        QTest::mouseMove(input, centre + QPoint(moves++ % 2, 0));
        // linkHovered also fires with an empty address when the pointer leaves a link, so only a
        // non-empty one counts.
        return std::any_of(hovered.cbegin(), hovered.cend(),
                           [](const QList<QVariant>& signal) { return !signal.at(0).toString().isEmpty(); });
    });
    QVERIFY2(onLink, "the page named no link under the pointer");
    // Started just before the click, so log lines from loading and hovering are not counted.
    KVLogCapture log;
    const QString refusal = QStringLiteral("scheme \"%1\" was not opened").arg(QUrl(link).scheme());
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, centre);
    // Waits for either outcome, so a wrong decision fails in the comparisons below with its
    // details instead of as a timeout.
    QVERIFY2(KVBoundedWait::until([&]() { return !recorder.m_opened.isEmpty() || log.count(refusal) > 0; }),
             "the click was neither opened nor refused");

    QCOMPARE(log.count(refusal), opened ? 0 : 1);
    // Comparing the whole list also catches a link that was opened twice.
    QCOMPARE(recorder.m_opened, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>());
    // Whether opened or refused, the link must not replace the document in the view.
    QCOMPARE(view->page()->url(), shownUrl);
}

void TestKVLawProtectionDialog::onlyLeftButtonDrags_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");

    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
}

// Sends the events straight to the dialog, so it needs neither a visible window nor a real
// pointer.
void TestKVLawProtectionDialog::onlyLeftButtonDrags()
{
    QFETCH(int, button);
    QFETCH(bool, moves);

    KVLawProtectionDialog dialog;
    dialog.move(100, 100);
    const auto mouseButton = Qt::MouseButton(button);
    // With the dialog at (100, 100) the grab point is (120, 120) and the target (160, 150). The
    // shift of (40, 30) takes the dialog to (140, 130), or leaves it in place for the right
    // button.
    const QPoint grab = dialog.frameGeometry().topLeft() + QPoint(20, 20);
    const QPoint target = grab + QPoint(40, 30);
    QMouseEvent press(QEvent::MouseButtonPress, grab - dialog.pos(), grab, mouseButton, mouseButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    // A move event has no button of its own; the one held down appears only in the list of pressed
    // buttons.
    QMouseEvent move(QEvent::MouseMove, target - dialog.pos(), target, Qt::NoButton, mouseButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QCOMPARE(dialog.pos(), moves ? QPoint(140, 130) : QPoint(100, 100));
}

void TestKVLawProtectionDialog::screenshot()
{
    KVLawProtectionDialog dialog;
    dialog.setTitle(QStringLiteral("Allgemeine Geschäftsbedingungen"));
    loadAndShow(dialog, SampleDocument);
    // loadFinished does not promise that the page has been painted, so the picture is taken after
    // a short pause.
    QTest::qWait(500);
    KVScreenshot::save(dialog, QStringLiteral("legal-dialog"));
}

// The moc output is included below because the Q_OBJECT classes are defined in this source file
// rather than in a header.
KV_TEST_MAIN(TestKVLawProtectionDialog)
#include "tst_kvlawprotectiondialog.moc"
