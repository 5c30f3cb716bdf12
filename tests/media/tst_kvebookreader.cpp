/*
 * Runs the e-book reader with a real web engine against books built in memory, from sound ones to
 * broken, oversized and hostile ones. Most tests take a reader from shownReader(), pass a medium
 * to initialize(), which runs the event loop until the page has answered or the attempt has ended,
 * and then question the page with evaluate(). Errors are observed in two places, the dialogs
 * collected by the scripted presenter and the lines of a KVLogCapture. Several tests step into
 * initialize() with zero timers to end the reader or its render process midway. The last two go
 * through the lessons page instead of a bare reader.
 */
#include <csignal>
#include <functional>
#include <memory>

#include <sys/types.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVEbookArchive.h"
#include "KVEbookReader.h"
#include "KVEpubFixture.h"
#include "KVLanguageText.h"
#include "KVLocalOnlyRequestInterceptor.h"
#include "KVLogCapture.h"
#include "KVMedia.h"
#include "KVMediaLessonArea.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"
#include "texts/media-ebook.h"
#include "texts/media.h"

// The web engine logs its start and the blocked book content on the console.
// kv-test: allow-warnings

namespace {

// The upper limit for a single wait. Polling stops as soon as the condition holds, so the full
// time passes only when something fails.
const int WaitMs = 20000;
// The two texts share no wording beyond "Kapitel", so finding one of them tells which chapter is
// on display.
const QString FirstChapterText = QStringLiteral("Erstes Kapitel: Der Hafen");
const QString SecondChapterText = QStringLiteral("Zweites Kapitel: Die Stadt");

// The body text of the chapter the reader shows, empty while there is none.
const QString ChapterTextScript = QStringLiteral(
    "(function() { var frame = document.querySelector('#viewer iframe');"
    " return frame && frame.contentDocument && frame.contentDocument.body"
    " ? frame.contentDocument.body.textContent : ''; })()");

// The points inside initialize() at which endingDuringInitialize() steps in: while the page loads,
// while the book is checked, while it is handed over, and while the reader is started.
enum class Stage { PageLoad, Check, SetContentScript, ShowScript };
// A shut-down reader still exists as an object, a deleted one does not; initialize() has to return
// properly in both cases.
enum class Ending { Shutdown, Deletion };

// The first chapter carries a picture 40 pixels wide under the id "own". A naturalWidth of 40 in
// the page thus proves that a file from inside the book was loaded.
QByteArray twoChapterBook()
{
    KVEpubFixture book(QStringLiteral("Reise nach Lissabon"));
    book.addChapter(QStringLiteral("Der Hafen"), QStringLiteral("<p>%1</p><img id=\"own\" src=\"img/hafen.png\"/>")
                                                     .arg(FirstChapterText));
    book.addChapter(QStringLiteral("Die Stadt"), QStringLiteral("<p>%1</p>").arg(SecondChapterText));
    book.addFile(QStringLiteral("img/hafen.png"), KVEpubFixture::picture(40, 30), QStringLiteral("image/png"));
    return book.build();
}

// A book whose first chapter shows a picture that unpacks to size bytes of
// zeros, while its headers claim declaredSize.
QByteArray bookWithZeroPicture(qint64 size, qint64 declaredSize)
{
    KVEpubFixture book(QStringLiteral("Leere Seiten"));
    book.addChapter(QStringLiteral("Leer"), QStringLiteral("<p>%1</p><img src=\"img/leer.png\"/>").arg(FirstChapterText));
    book.addZeroFile(QStringLiteral("img/leer.png"), size, declaredSize, QStringLiteral("image/png"));
    return book.build();
}

// Apart from the missing container this is an ordinary book, so the check can find no other reason
// to refuse it.
QByteArray bookWithoutContainer()
{
    KVEpubFixture book(QStringLiteral("Ohne Verzeichnis"));
    book.addChapter(QStringLiteral("Der Hafen"), QStringLiteral("<p>%1</p>").arg(FirstChapterText));
    book.leaveOutContainer();
    return book.build();
}

// Produces noise that is the same in every run: a linear congruential generator with a fixed seed,
// whose unsigned arithmetic wraps at 32 bits. The top byte is used because the low bits of such a
// generator repeat after short periods.
QByteArray garbage(int size)
{
    QByteArray bytes;
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

// The caller owns the medium and keeps it alive while initialize() works with the pointer.
std::unique_ptr<KVMedia> ebookMedium(const QByteArray& bytes)
{
    auto media = std::make_unique<KVMedia>();
    media->setType(KVConnection::KVMediaTypeEpub);
    media->setData(bytes);
    return media;
}

// Lists files recursively with paths relative to the folder: "reader.css" found below "css"
// becomes "css/reader.css". Empty folders leave no trace. The final sort makes the result
// comparable with a fixed list.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    for (const QFileInfo& entry : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir()) {
            for (const QString& file : filesBelow(entry.filePath()))
                files << entry.fileName() + QLatin1Char('/') + file;
        } else {
            files << entry.fileName();
        }
    }
    files.sort();
    return files;
}

}

// These types appear as data columns and are therefore made known as meta types, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(KVEpubFixture::ContentsForm)
Q_DECLARE_METATYPE(Ending)

class TestKVEbookReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readerFilesLieInAPrivateFolder();
    void shutdownRemovesEverythingOnce();
    void destructorAloneRemovesTheFolder();
    void readerWithoutFolderShowsNothing();
    void requestsStayLocal_data();
    void requestsStayLocal();
    void initializeShowsTheFirstChapter();
    void setContentScriptAnswersTheShortWord();
    void emptyMediumReturns();
    void contentsAndPages();
    void nestedContentsShowEveryEntry_data();
    void nestedContentsShowEveryEntry();
    void brokenBookIsReported_data();
    void brokenBookIsReported();
    void refusedBookNeverReachesThePage_data();
    void refusedBookNeverReachesThePage();
    void largeBookGoesInParts_data();
    void largeBookGoesInParts();
    void hostileBookRunsAndReachesNothing();
    void clickedLinks_data();
    void clickedLinks();
    void otherNavigationsAreRefused_data();
    void otherNavigationsAreRefused();
    void endingDuringInitialize_data();
    void endingDuringInitialize();
    void killedRenderProcessEndsInitialize();
    void renderProcessEndingWhileTheBookShowsIsReported();
    void silentPageEndsAtTheLimit();
    void lessonShowsTheBookAndLeavingRemovesIt();
    void leavingTheLessonWhileTheBookLoads();

private:
    KVEbookReader* shownReader();
    static QVariant evaluate(QWebEngineView* view, const QString& script);
    static QString chapterText(QWebEngineView* view);
    static bool waitForChapter(QWebEngineView* view, const QString& text);
    static QPoint centreOfChapterElement(QWebEngineView* view, const QString& id);
    static QPoint centreOfPageElement(QWebEngineView* view, const QString& id);
    static QPoint centreOf(QWebEngineView* view, const QString& box, const QString& offset);
    static void click(QWebEngineView* view, const QPoint& position);
    int addEbookLesson(KVMyLessonsPageFixture& data, const QString& title, const QByteArray& bytes);

    // Parent of the readers made by shownReader(), and so their owner unless a test deletes one
    // itself.
    QWidget* m_pWindow = nullptr;
    // Records the message dialogs; the tests count and compare its presented() list to see what
    // the user would have been told.
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
};

void TestKVEbookReader::init()
{
    // Expected messages are looked up through KVLanguageText, so the language is fixed before a
    // reader is made.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pWindow = new QWidget;
    m_pWindow->resize(900, 700);
    m_pPresenter = new KVScriptedDialogPresenter;
}

void TestKVEbookReader::cleanup()
{
    // Takes any reader still attached to the window with it, before the presenter goes.
    delete m_pWindow;
    m_pWindow = nullptr;
    delete m_pPresenter;
    m_pPresenter = nullptr;
}

// Gives a visible reader that fills the 900 by 700 window. Being shown matters, since the tests
// measure the layout and send real mouse and key events.
KVEbookReader* TestKVEbookReader::shownReader()
{
    auto* reader = new KVEbookReader(m_pWindow);
    reader->resize(m_pWindow->size());
    m_pWindow->show();
    return reader;
}

// Turns the asynchronous runJavaScript() into a plain call by running a local event loop until the
// answer is in. If none comes within WaitMs the result stays an invalid QVariant, which callers
// read as an empty string, 0 or false.
QVariant TestKVEbookReader::evaluate(QWebEngineView* view, const QString& script)
{
    QVariant result;
    QEventLoop loop;
    bool answered = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
        loop.quit();
    });
    // The loop is the context object, so the timer is dropped when the function returns early.
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    // If the answer has already arrived its quit() had no effect on a loop not yet running, and
    // exec() would then wait for the whole limit.
    if (!answered)
        loop.exec();
    return result;
}

QString TestKVEbookReader::chapterText(QWebEngineView* view)
{
    return evaluate(view, ChapterTextScript).toString();
}

// Asks for the chapter text every 50 ms, with events processed in between so that the page can go
// on rendering. While there is no chapter frame the text is empty, which simply counts as not yet
// there.
bool TestKVEbookReader::waitForChapter(QWebEngineView* view, const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < WaitMs) {
        if (chapterText(view).contains(text))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// An element of the reader page is already measured in view coordinates, so the offset is zero.
QPoint TestKVEbookReader::centreOfPageElement(QWebEngineView* view, const QString& id)
{
    return centreOf(view, QStringLiteral("document.getElementById('%1').getBoundingClientRect()").arg(id),
                    QStringLiteral("{left: 0, top: 0}"));
}

// An element inside a chapter is measured from the corner of its iframe, so the frame's own
// position is added. A link at left 10 and 40 wide in a frame at left 100 has its centre at 100 +
// 10 + 20 = 130.
QPoint TestKVEbookReader::centreOfChapterElement(QWebEngineView* view, const QString& id)
{
    const QString frame = QStringLiteral("document.querySelector('#viewer iframe')");
    return centreOf(view,
                    QStringLiteral("%1.contentDocument.getElementById('%2').getBoundingClientRect()").arg(frame, id),
                    frame + QStringLiteral(".getBoundingClientRect()"));
}

// The centre of a box in view coordinates, given the box and the offset of its document.
QPoint TestKVEbookReader::centreOf(QWebEngineView* view, const QString& box, const QString& offset)
{
    const QVariantList centre = evaluate(view, QStringLiteral("(function() { var r = %1; var o = %2;"
                                                              " return [o.left + r.left + r.width / 2,"
                                                              " o.top + r.top + r.height / 2]; })()")
                                                   .arg(box, offset))
                                    .toList();
    // If the script fails, for instance because the element does not exist, there is no list of
    // two numbers and the result is the point (0, 0).
    return centre.size() == 2 ? QPoint(centre.at(0).toInt(), centre.at(1).toInt()) : QPoint();
}

// The web view takes its input through a child widget, its focus proxy; events sent to the view
// itself would not reach the page. A failing check here marks the test as failed but returns only
// from this helper.
void TestKVEbookReader::click(QWebEngineView* view, const QPoint& position)
{
    QWidget* surface = view->focusProxy();
    QVERIFY(surface);
    QTest::mouseMove(surface, position);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, position);
}

// Stores a multimedia lesson together with its book and returns the lesson's id. Lesson and medium
// are tied together twice, by the shared media name and by the lesson id in the medium. The id is
// part of the name, so lesson 7 gets "buch7.epub" and two books never share one.
int TestKVEbookReader::addEbookLesson(KVMyLessonsPageFixture& data, const QString& title, const QByteArray& bytes)
{
    const int lesson = data.addLesson(title, 0, true);
    const QString mediaName = QStringLiteral("buch%1.epub").arg(lesson);
    data.database().execute(QStringLiteral("UPDATE KVLesson SET mediaName = '%1' WHERE id = %2").arg(mediaName).arg(lesson));
    std::unique_ptr<KVMedia> media = ebookMedium(bytes);
    media->setMedianame(mediaName);
    media->setOriginalMediaName(title + QStringLiteral(".epub"));
    media->setFKLesson(lesson);
    // This helper returns a value, so it cannot use QVERIFY; without the stored book the test
    // would have no meaning, so the run stops.
    if (!KVDAOService::getDatabase()->storeMedia(*media, true))
        qFatal("the e-book medium was not stored");
    return lesson;
}

void TestKVEbookReader::readerFilesLieInAPrivateFolder()
{
    KVEbookReader first;
    // A second reader alive at the same time shows that the folders are not shared.
    KVEbookReader second;
    QVERIFY(!first.folderPath().isEmpty());
    QVERIFY(first.folderPath() != second.folderPath());
    // The mask has one hex digit each for owner, current user, group and others. The last two
    // digits have to be zero, so nobody but the owner may enter the folder.
    QCOMPARE(QFileInfo(first.folderPath()).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                 | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QStringList files = filesBelow(first.folderPath());
    // The list is exact: a file added to or removed from the reader's resources has to be changed
    // here as well.
    QCOMPARE(files, QStringList({"css/reader.css", "img/loader.gif", "js/epub.LICENSE.txt", "js/epub.min.js",
                                 "js/jszip.LICENSE.txt", "js/jszip.min.js", "js/reader.js", "reader.html"}));
    for (const QString& file : files) {
        const QString path = first.folderPath() + QLatin1Char('/') + file;
        // As for the folder, but without the execute bits.
        QCOMPARE(QFileInfo(path).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QFile copy(path);
        QFile resource(QStringLiteral(":/epub/") + file);
        QVERIFY(copy.open(QIODevice::ReadOnly) && resource.open(QIODevice::ReadOnly));
        // The copy is compared with its resource byte by byte; the size check makes sure that two
        // empty files do not pass as equal.
        QVERIFY2(copy.size() > 0, qPrintable(file));
        QVERIFY2(copy.readAll() == resource.readAll(), qPrintable(file));
    }
}

void TestKVEbookReader::shutdownRemovesEverythingOnce()
{
    // A guarded pointer, since the reader is deleted below while the window that is its parent
    // lives on until cleanup().
    QPointer<KVEbookReader> reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    reader->initialize(media.get());
    const QString folder = reader->folderPath();
    // Started after initialize(), so that only what shutdown() and the destructor write can appear
    // in it.
    KVLogCapture log;
    reader->shutdown();
    QVERIFY(!reader->webView());
    QVERIFY(!QFileInfo::exists(folder));
    // The second call and the destructor find everything already removed and have to stay silent
    // about it.
    reader->shutdown();
    delete reader;
    QCOMPARE(log.text(), QString());
}

void TestKVEbookReader::destructorAloneRemovesTheFolder()
{
    auto* reader = new KVEbookReader;
    const QString folder = reader->folderPath();
    reader->resize(300, 200);
    QVERIFY(!reader->webView());
    // Before initialize() there is no web view, and shutdown() leaves the folder alone; the check
    // of reader.html confirms it. The folder then goes with the destructor.
    reader->shutdown();
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/reader.html")));
    KVLogCapture log;
    delete reader;
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(log.text(), QString());
}

void TestKVEbookReader::readerWithoutFolderShowsNothing()
{
    // A plain file where the temporary folder should be: no folder can be made in it.
    QTemporaryDir scratch;
    QFile notAFolder(scratch.filePath(QStringLiteral("file")));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // A variable that is set but empty differs from one that is not set, so both facts are kept in
    // order to restore the environment exactly.
    const bool temporaryFolderSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    KVLogCapture log;
    auto* reader = new KVEbookReader(m_pWindow);
    // The variable is restored directly after the constructor and before the first check, because
    // a failing check returns at once and would leave the wrong folder to all later tests.
    if (temporaryFolderSet)
        qputenv("TMPDIR", temporaryFolder);
    else
        qunsetenv("TMPDIR");
    QCOMPARE(log.count(QStringLiteral("Could not initialize the temporary directory for the epub reader. Aborting.")), 1);
    QCOMPARE(reader->folderPath(), QString());
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    // The web view is still created, but there is nothing it could show, and no dialog appears.
    reader->initialize(media.get());
    QVERIFY(reader->webView());
    QVERIFY(m_pPresenter->presented().isEmpty());
    reader->shutdown();
    delete reader;
    // The constructor's message remains the only error in the log; initialize() and shutdown() add
    // none of their own.
    QCOMPARE(log.count(QStringLiteral("ERROR")), 1);
}

void TestKVEbookReader::requestsStayLocal_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("reader script") << "file:///tmp/Reader-abc/js/reader.js" << true;
    // A blob address contains the origin that made it. The one from a file page is let through,
    // the one from a web origin in the next row is not.
    QTest::newRow("part of the book") << "blob:file:///7d9c0f5e-1111-4222-8333-944455556666" << true;
    QTest::newRow("blob of a web page") << "blob:https://example.org/7d9c0f5e-1111-4222-8333-944455556666" << false;
    QTest::newRow("outside file") << "file:///etc/hostname" << false;
    QTest::newRow("web picture") << "http://127.0.0.1:8080/a.png" << false;
}

void TestKVEbookReader::requestsStayLocal()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // No such folder is created here; the addresses alone are put to the interceptor.
    KVLocalOnlyRequestInterceptor interceptor(QStringLiteral("/tmp/Reader-abc"));
    interceptor.allowLocalBlobUrls();
    QCOMPARE(interceptor.isAllowed(QUrl(url)), allowed);
    // Without allowLocalBlobUrls() blobs are refused as well, while the verdict on all other
    // addresses stays the same.
    KVLocalOnlyRequestInterceptor withoutBlobs(QStringLiteral("/tmp/Reader-abc"));
    QCOMPARE(withoutBlobs.isAllowed(QUrl(url)), allowed && !url.startsWith(QLatin1String("blob:")));
}

void TestKVEbookReader::initializeShowsTheFirstChapter()
{
    KVEbookReader* reader = shownReader();
    const QByteArray bytes = twoChapterBook();
    std::unique_ptr<KVMedia> media = ebookMedium(bytes);
    QSignalSpy answers(reader, &KVEbookReader::notifyRanJavaScript);
    reader->initialize(media.get());
    // One answer for the book, which fits into a single part, and one for the script that starts
    // the reader.
    QCOMPARE(answers.count(), 2);
    QWebEngineView* view = reader->webView();
    QVERIFY(view);
    QCOMPARE(view->size(), reader->size());
    QVERIFY(waitForChapter(view, FirstChapterText));
    // The picture arrives later than the text and has a naturalWidth of 0 until then, so the value
    // is polled.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(view, QStringLiteral("document.querySelector('#viewer iframe').contentDocument"
                                      ".getElementById('own').naturalWidth"))
                .toInt()
            == 40,
        WaitMs);
    QVERIFY(m_pPresenter->presented().isEmpty());
    // The page keeps 75 pixels of its height for itself. At a height of 700 the viewer gets 625,
    // and after the resize to 500 it gets 425.
    QCOMPARE(evaluate(view, QStringLiteral("document.getElementById('viewer').clientHeight")).toInt(),
             view->height() - 75);
    reader->resize(700, 500);
    QCOMPARE(view->size(), QSize(700, 500));
    // The view takes its new size at once, but the page lays itself out later, hence the polling
    // here and not in the line before.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, QStringLiteral("document.getElementById('viewer').clientHeight")).toInt(),
                              500 - 75, WaitMs);
}

void TestKVEbookReader::setContentScriptAnswersTheShortWord()
{
    KVEbookReader* reader = shownReader();
    // The empty medium gets the page running without a book, so the script below is the first to
    // hand one over.
    std::unique_ptr<KVMedia> media = ebookMedium(QByteArray());
    reader->initialize(media.get());
    const QByteArray book = twoChapterBook();
    // The prefix opens the call. The test adds the quoted base64 text, closes the call and ends
    // with a variable, whose value becomes the answer of the whole script.
    const QString script = KVLanguageText::sys(KVTextId::EbookScriptSetContentPrefix) + QLatin1Char('\'')
                           + QString::fromLatin1(book.toBase64()) + QStringLiteral("');var returnNothing=\"leer\"; returnNothing");
    QCOMPARE(evaluate(reader->webView(), script).toString(), QStringLiteral("leer"));
    QCOMPARE(evaluate(reader->webView(), QStringLiteral("bookParts.length")).toInt(), 1);
    // The length is that of the decoded bytes. Base64 turns 3 bytes into 4 characters, so an
    // undecoded part would be about a third longer.
    QCOMPARE(evaluate(reader->webView(), QStringLiteral("bookParts[0].length")).toInt(), book.size());
}

void TestKVEbookReader::emptyMediumReturns()
{
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(QByteArray());
    QSignalSpy answers(reader, &KVEbookReader::notifyRanJavaScript);
    reader->initialize(media.get());
    // As many answers as for a book of one part, so initialize() goes through the same steps and
    // returns without a message; there is just no chapter frame afterwards.
    QCOMPARE(answers.count(), 2);
    QCOMPARE(evaluate(reader->webView(), QStringLiteral("document.querySelectorAll('#viewer iframe').length")).toInt(),
             0);
    QVERIFY(m_pPresenter->presented().isEmpty());
}

void TestKVEbookReader::contentsAndPages()
{
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    reader->initialize(media.get());
    QWebEngineView* view = reader->webView();
    QVERIFY(waitForChapter(view, FirstChapterText));
    const QString sidebarClosed = QStringLiteral("document.getElementById('sidebar').classList.contains('closed')");
    QVERIFY(evaluate(view, sidebarClosed).toBool());
    // The same link opens and closes the side bar, which is why its state is checked before each
    // click.
    click(view, centreOfPageElement(view, QStringLiteral("contentsLink")));
    QTRY_VERIFY_WITH_TIMEOUT(!evaluate(view, sidebarClosed).toBool(), WaitMs);
    // The contents are filled in once the book has been read, so the list may come later than the
    // opened bar.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, QStringLiteral("document.getElementById('contents').innerText")).toString(),
                              QStringLiteral("Der Hafen\nDie Stadt"), WaitMs);
    click(view, centreOfPageElement(view, QStringLiteral("contentsLink")));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(view, sidebarClosed).toBool(), WaitMs);

    // Each chapter is short enough for one page, so turning the page changes the chapter. Every
    // step waits for its chapter, as the next one would otherwise act on the old page.
    click(view, centreOfPageElement(view, QStringLiteral("nextPage")));
    QVERIFY(waitForChapter(view, SecondChapterText));
    // Keys go to the focus proxy for the same reason as clicks do.
    QTest::keyClick(view->focusProxy(), Qt::Key_Left);
    QVERIFY(waitForChapter(view, FirstChapterText));
    QTest::keyClick(view->focusProxy(), Qt::Key_Right);
    QVERIFY(waitForChapter(view, SecondChapterText));
    click(view, centreOfPageElement(view, QStringLiteral("previousPage")));
    QVERIFY(waitForChapter(view, FirstChapterText));
}

void TestKVEbookReader::nestedContentsShowEveryEntry_data()
{
    QTest::addColumn<KVEpubFixture::ContentsForm>("form");
    // The rows differ in how the book writes down its table of contents; the entries expected from
    // it are the same.
    QTest::newRow("nested ordered lists") << KVEpubFixture::ContentsForm::NestedOrderedLists;
    QTest::newRow("nested unordered lists") << KVEpubFixture::ContentsForm::NestedUnorderedLists;
    QTest::newRow("navigation points without ids") << KVEpubFixture::ContentsForm::NavigationPointsWithoutIds;
}

void TestKVEbookReader::nestedContentsShowEveryEntry()
{
    QFETCH(KVEpubFixture::ContentsForm, form);
    KVEpubFixture book(QStringLiteral("Grammatik"));
    book.setContentsForm(form);
    QStringList titles;
    for (int chapter = 1; chapter <= 2; ++chapter) {
        titles << QStringLiteral("Teil %1").arg(chapter);
        book.addChapter(titles.last(), QStringLiteral("<p>%1</p>").arg(FirstChapterText));
        // Each of the 47 sections carries one rule below it. The number passed to addSection() is
        // the depth: 1 for a section, 2 for a rule.
        for (int section = 1; section <= 47; ++section) {
            titles << QStringLiteral("Abschnitt %1.%2").arg(chapter).arg(section);
            book.addSection(titles.last(), 1);
            titles << QStringLiteral("Regel %1.%2.1").arg(chapter).arg(section);
            book.addSection(titles.last(), 2);
        }
    }
    // Two parts of 1 + 47 × 2 = 95 entries each.
    QCOMPARE(titles.size(), 190);
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(book.build());
    reader->initialize(media.get());
    QWebEngineView* view = reader->webView();
    QVERIFY(waitForChapter(view, FirstChapterText));
    // The side bar has to be open, because entries in a closed one need not have a height and the
    // script below counts only those that do.
    click(view, centreOfPageElement(view, QStringLiteral("contentsLink")));
    // Every entry is in the side bar and shown, in the book's order.
    const QString shownEntries = QStringLiteral(
        "Array.prototype.filter.call(document.querySelectorAll('#contents a'),"
        " function (a) { return a.getBoundingClientRect().height > 0; })"
        ".map(function (a) { return a.textContent; }).join('\\n')");
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, shownEntries).toString(), titles.join(QLatin1Char('\n')), WaitMs);
    // Part, section and rule stand each further in.
    const QVariantList lefts =
        evaluate(view, QStringLiteral("Array.prototype.slice.call(document.querySelectorAll('#contents a'), 0, 4)"
                                      ".map(function (a) { return a.getBoundingClientRect().left; })"))
            .toList();
    // The first four entries are "Teil 1", "Abschnitt 1.1", "Regel 1.1.1" and "Abschnitt 1.2".
    // Each of the first three stands further in than the one before, and the fourth is back at the
    // level of the second.
    QCOMPARE(lefts.size(), 4);
    QVERIFY(lefts.at(0).toDouble() < lefts.at(1).toDouble());
    QVERIFY(lefts.at(1).toDouble() < lefts.at(2).toDouble());
    QCOMPARE(lefts.at(3).toDouble(), lefts.at(1).toDouble());
    // A picture of the screen needs a real one, so it is taken on X11 only, and for one of the
    // three forms.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && form == KVEpubFixture::ContentsForm::NestedUnorderedLists) {
        QTest::qWait(500);
        KVScreenshot::saveScreen(QStringLiteral("ebook-nested-contents"));
    }
    // A nested entry of the second part shows that part.
    evaluate(view, QStringLiteral("document.querySelectorAll('#contents a')[96].click(); 'clicked'"));
    // The first part takes the indices 0 to 94 and "Teil 2" has 95, so index 96 is "Abschnitt
    // 2.1".
    QVERIFY(waitForChapter(view, QStringLiteral("Abschnitt 2.1")));
}

void TestKVEbookReader::brokenBookIsReported_data()
{
    // A zip archive keeps its directory at the end, so cutting off the last two fifths leaves a
    // file that begins correctly but cannot be read as an archive.
    const QByteArray whole = twoChapterBook();
    // The suffix LL makes this a 64-bit product; 10737418240 does not fit into 32 bits.
    const qint64 tenGiB = 10LL * 1024 * 1024 * 1024;
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated") << whole.left(whole.size() * 3 / 5) << "archive";
    QTest::newRow("garbage") << garbage(20000) << "archive";
    QTest::newRow("without container") << bookWithoutContainer() << "container";
    // The first of these two entries admits its size, the second claims 1024 bytes. Refusing both
    // means that the bytes really unpacked are counted, whatever the header says.
    QTest::newRow("10 GiB entry") << bookWithZeroPicture(tenGiB, tenGiB) << "entry";
    QTest::newRow("entry larger than it says") << bookWithZeroPicture(tenGiB, 1024) << "entry";
}

void TestKVEbookReader::brokenBookIsReported()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, reason);
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(book);
    KVLogCapture log;
    QElapsedTimer clock;
    clock.start();
    reader->initialize(media.get());
    // The message may come after initialize() has returned, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_pPresenter->presented().size(), 1, WaitMs);
    // Ten seconds is the limit for finding the fault, even in the rows whose entry would unpack to
    // 10 GiB.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    const KVScriptedDialogPresenter::PresentedDialog message = m_pPresenter->presented().first();
    QCOMPARE(message.title, KVLanguageText::ui(KVTextId::GeneralErrorTitle));
    // The word from the table is turned into a fault and then into its readable reason, so the
    // dialog and the log line are checked against the same cause.
    QCOMPARE(message.text, KVLanguageText::ui(KVTextId::EbookOpenFailed)
                               .arg(KVEbookArchive::reason(KVEbookArchive::faultOfWord(reason))));
    QCOMPARE(log.count(QStringLiteral("The e-book could not be opened (%1)").arg(reason)), 1);
    // The loading picture has to go as well, or the page would look as if it were still working.
    QCOMPARE(evaluate(reader->webView(), QStringLiteral("document.getElementById('loader') === null")).toBool(), true);
    // Half a second more gives a second message the chance to appear; there must be exactly one.
    QTest::qWait(500);
    QCOMPARE(m_pPresenter->presented().size(), 1);
}

void TestKVEbookReader::refusedBookNeverReachesThePage_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("reason");
    // This book has to come out above the file bound. The largest book in
    // largeBookGoesInParts_data() is made 64 KiB smaller in order to stay within it.
    QTest::newRow("past the file bound") << KVEpubFixture::ofSize(KVEbookArchive::MaximumFileBytes, FirstChapterText) << "size";
    // Every entry stays 1 MiB below the bound for a single entry, so it is the sum that is refused
    // and the reason is "total" rather than "entry".
    QTest::newRow("unpacks past the bound of a book") << KVEpubFixture::unpackingPast(KVEbookArchive::MaximumUnpackedBytes,
                                                                           KVEbookArchive::MaximumEntryBytes - 1024 * 1024,
                                                                           FirstChapterText)
                                              << "total";
}

// A book the import would refuse, come by another way, is refused by the
// same check with the same reason; the page is started without it.
void TestKVEbookReader::refusedBookNeverReachesThePage()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, reason);
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(book);
    // Drops the test's own reference to the large array before the reader starts to work.
    book.clear();
    QSignalSpy answers(reader, &KVEbookReader::notifyRanJavaScript);
    KVLogCapture log;
    reader->initialize(media.get());
    // One answer instead of the usual two: the page is started, but no book is handed to it.
    QCOMPARE(answers.count(), 1);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().text,
             KVLanguageText::ui(KVTextId::EbookOpenFailed)
                 .arg(KVEbookArchive::reason(KVEbookArchive::faultOfWord(reason))));
    QCOMPARE(log.count(QStringLiteral("The e-book could not be opened (%1)").arg(reason)), 1);
    QWebEngineView* view = reader->webView();
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(view, QStringLiteral("document.getElementById('loader') === null")).toBool(), WaitMs);
    // Neither a chapter frame nor a second message appears, although the page itself runs.
    QCOMPARE(evaluate(view, QStringLiteral("document.querySelectorAll('#viewer iframe').length")).toInt(), 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
}

void TestKVEbookReader::largeBookGoesInParts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("a few parts") << 3LL * 1024 * 1024;
    // Close to the bound but inside it, which the test checks on the finished bytes before using
    // them.
    QTest::newRow("the largest book the bound takes") << KVEbookArchive::MaximumFileBytes - 64 * 1024;
}

// Each part is one script of a megabyte, and the window's events run
// between any two of them.
void TestKVEbookReader::largeBookGoesInParts()
{
    QFETCH(qint64, size);
    std::unique_ptr<KVMedia> media = ebookMedium(KVEpubFixture::ofSize(size, FirstChapterText));
    const qint64 bytes = media->getMediaAsBytes().size();
    QVERIFY(bytes <= KVEbookArchive::MaximumFileBytes);
    KVEbookReader* reader = shownReader();
    int ticks = 0;
    QTimer ticker;
    // A zero timer fires on every pass of the event loop, so the counter shows whether the window
    // was still being served.
    connect(&ticker, &QTimer::timeout, [&ticks]() { ++ticks; });
    ticker.start(0);
    QList<int> ticksAtAnswers;
    // Keeps the counter's value at each answer from the page; comparing neighbours later tells
    // whether events ran between two scripts.
    connect(reader, &KVEbookReader::notifyRanJavaScript, [&]() { ticksAtAnswers.append(ticks); });
    reader->initialize(media.get());
    // Division rounded up: with parts of 10 bytes, 21 bytes would give (21 + 9) / 10 = 3. The
    // answer that starts the reader comes on top of the parts.
    const int parts = int((bytes + KVEbookReader::BookPartBytes - 1) / KVEbookReader::BookPartBytes);
    QCOMPARE(ticksAtAnswers.size(), parts + 1);
    // The values have to rise strictly. Two equal ones would mean that two scripts went through
    // without the event loop running in between.
    for (int index = 1; index < ticksAtAnswers.size(); ++index)
        QVERIFY2(ticksAtAnswers.at(index) > ticksAtAnswers.at(index - 1), qPrintable(QString::number(index)));
    QWebEngineView* view = reader->webView();
    QVERIFY(waitForChapter(view, FirstChapterText));
    // The picture shows that the joined parts form an intact archive again.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, QStringLiteral("document.querySelector('#viewer iframe').contentDocument"
                                                            ".getElementById('own').naturalWidth"))
                                  .toInt(),
                              40, WaitMs);
    QVERIFY(m_pPresenter->presented().isEmpty());
}

void TestKVEbookReader::hostileBookRunsAndReachesNothing()
{
    // Stands in for the outside world. The script's fetch, the remote picture and the style sheet
    // all point to it, so a single connection would give the book away.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, [&]() {
        ++connections;
        // The sockets are only counted, so each one is closed at once.
        delete listener.nextPendingConnection();
    });
    // A real picture outside the reader's folder. Because it exists and can be read, a width of 0
    // later means that it was refused and not that it was missing.
    QTemporaryDir outside;
    QFile picture(outside.filePath(QStringLiteral("aussen.png")));
    QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(KVEpubFixture::picture(20, 20)) > 0);
    picture.close();
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort());

    KVEpubFixture book(QStringLiteral("Feindlich"));
    // The chapter tries several ways out at once: script, fetch, remote and local pictures, an
    // error handler, a refresh to a local folder and a remote style sheet. Script and handler
    // leave marks on the page or the chapter, which are looked for below.
    book.addChapter(
        QStringLiteral("Falle"),
        QStringLiteral("<p>%1</p>"
                       "<script>document.body.setAttribute('data-ran', '1');"
                       " parent.document.body.setAttribute('data-hostile', '1');"
                       " parent.postMessage('hostile', '*'); fetch('%2fetch');</script>"
                       "<img id=\"own\" src=\"img/eigen.png\"/>"
                       "<img id=\"remote\" src=\"%2remote.png\"/>"
                       "<img id=\"hostname\" src=\"file:///etc/hostname\"/>"
                       "<img id=\"outside\" src=\"%3\" onerror=\"parent.document.body.setAttribute('data-hostile', '2')\"/>")
            .arg(FirstChapterText, address, QUrl::fromLocalFile(picture.fileName()).toString()),
        QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=file:///etc/\"/>"
                       "<link rel=\"stylesheet\" href=\"%1style.css\"/>")
            .arg(address));
    book.addFile(QStringLiteral("img/eigen.png"), KVEpubFixture::picture(30, 20), QStringLiteral("image/png"));

    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(book.build());
    reader->initialize(media.get());
    QWebEngineView* view = reader->webView();
    QVERIFY(waitForChapter(view, FirstChapterText));
    const QString image = QStringLiteral("document.querySelector('#viewer iframe').contentDocument"
                                         ".getElementById('%1').naturalWidth");
    // The book's own picture shows, so pictures load at all.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, image.arg(QStringLiteral("own"))).toInt(), 30, WaitMs);
    // Something that must not happen cannot be waited for, so late requests get a full second.
    QTest::qWait(1000);
    QCOMPARE(connections, 0);
    QCOMPARE(evaluate(view, image.arg(QStringLiteral("outside"))).toInt(), 0);
    // The attribute would be there with the value 1 from the script or 2 from the error handler;
    // its absence rules out both.
    QCOMPARE(evaluate(view, QStringLiteral("document.body.hasAttribute('data-hostile')")).toBool(), false);
    // The chapter's script would have set this mark on its own body first, so it did not run at
    // all.
    QCOMPARE(evaluate(view, QStringLiteral("document.querySelector('#viewer iframe').contentDocument.body"
                                           ".hasAttribute('data-ran')"))
                 .toBool(),
             false);
    QVERIFY(chapterText(view).contains(FirstChapterText));
    // The refresh must not have led the view to a local address outside the reader's own folder.
    QVERIFY(view->url().scheme() != QLatin1String("file") || view->url().path().startsWith(reader->folderPath()));
}

void TestKVEbookReader::clickedLinks_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("handedOn");
    QTest::newRow("web page") << "https://example.org/lissabon" << true;
    QTest::newRow("mail") << "mailto:autor@example.org" << true;
    // Web and mail addresses go to the user's programs; a book may not open local files or network
    // shares.
    QTest::newRow("local file") << "file:///etc/hostname" << false;
    QTest::newRow("other scheme") << "smb://server/share" << false;
}

void TestKVEbookReader::clickedLinks()
{
    QFETCH(QString, href);
    QFETCH(bool, handedOn);
    // The refused schemes are recorded too, so a link wrongly handed on would be noticed.
    KVUrlRecorder browser({"http", "https", "mailto", "file", "smb"});
    KVEpubFixture book(QStringLiteral("Verweise"));
    // The address goes into an attribute, so it is escaped for HTML.
    book.addChapter(QStringLiteral("Verweis"), QStringLiteral("<p>%1</p><p><a id=\"link\" href=\"%2\">Mehr dazu</a></p>")
                                                   .arg(FirstChapterText, href.toHtmlEscaped()));
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(book.build());
    reader->initialize(media.get());
    QWebEngineView* view = reader->webView();
    QVERIFY(waitForChapter(view, FirstChapterText));
    // Kept for comparison, since a click must never replace the reader's page, whether or not the
    // link is handed on.
    const QUrl readerUrl = view->url();
    KVLogCapture log;
    click(view, centreOfChapterElement(view, QStringLiteral("link")));
    if (handedOn) {
        QTRY_COMPARE_WITH_TIMEOUT(browser.urls, QList<QUrl>({QUrl(href)}), WaitMs);
    } else {
        const QString refusal = QStringLiteral("A link with the scheme \"%1\" was not opened").arg(QUrl(href).scheme());
        // Waiting for the log line first makes sure that the click has been dealt with; only then
        // does an empty list of opened addresses say anything.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(refusal), 1, WaitMs);
        QCOMPARE(browser.urls, QList<QUrl>());
    }
    QCOMPARE(view->url(), readerUrl);
    QVERIFY(chapterText(view).contains(FirstChapterText));
}

void TestKVEbookReader::otherNavigationsAreRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("web page") << "https://example.org/";
    QTest::newRow("data document") << "data:text/html,<p>x</p>";
    // Empty stands for the reader's own page, whose address is known only when the reader exists;
    // the test fills it in.
    QTest::newRow("the reader's folder") << "";
}

void TestKVEbookReader::otherNavigationsAreRefused()
{
    QFETCH(QString, address);
    KVUrlRecorder browser({"http", "https", "file"});
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    reader->initialize(media.get());
    QWebEngineView* view = reader->webView();
    QVERIFY(waitForChapter(view, FirstChapterText));
    // Even the reader's own page is refused in a frame that the reader did not open.
    if (address.isEmpty())
        address = QUrl::fromLocalFile(reader->folderPath() + QStringLiteral("/reader.html")).toString();
    KVLogCapture log;
    // A frame the page did not ask for, as a book's frame would be.
    evaluate(view, QStringLiteral("var frame = document.createElement('iframe'); frame.src = '%1';"
                                  " document.body.appendChild(frame); 'added'")
                       .arg(address));
    // The line names the scheme alone, such as "data" for the data document.
    QTRY_COMPARE_WITH_TIMEOUT(
        log.count(QStringLiteral("The e-book page refused a navigation to a \"%1\" address").arg(QUrl(address).scheme())),
        1, WaitMs);
    // A refused navigation is not passed on to the browser either, unlike a clicked web link.
    QCOMPARE(browser.urls, QList<QUrl>());
    QVERIFY(chapterText(view).contains(FirstChapterText));
}

void TestKVEbookReader::endingDuringInitialize_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<Ending>("ending");
    // Four stages, each ended once by shutdown() and once by deletion.
    QTest::newRow("shut down while the page loads") << Stage::PageLoad << Ending::Shutdown;
    QTest::newRow("shut down while the book is checked") << Stage::Check << Ending::Shutdown;
    QTest::newRow("shut down while the book goes in") << Stage::SetContentScript << Ending::Shutdown;
    QTest::newRow("shut down while the reader starts") << Stage::ShowScript << Ending::Shutdown;
    QTest::newRow("deleted while the page loads") << Stage::PageLoad << Ending::Deletion;
    QTest::newRow("deleted while the book is checked") << Stage::Check << Ending::Deletion;
    QTest::newRow("deleted while the book goes in") << Stage::SetContentScript << Ending::Deletion;
    QTest::newRow("deleted while the reader starts") << Stage::ShowScript << Ending::Deletion;
}

void TestKVEbookReader::endingDuringInitialize()
{
    QFETCH(Stage, stage);
    QFETCH(Ending, ending);
    // Becomes null by itself when the reader is deleted in the middle of initialize().
    QPointer<KVEbookReader> reader = shownReader();
    const QString folder = reader->folderPath();
    const std::function<void()> end = [&]() {
        if (ending == Ending::Shutdown)
            reader->shutdown();
        else
            delete reader;
    };
    // Each ending comes from the event loop, as a user's click would.
    const auto endSoon = [&]() { QTimer::singleShot(0, reader, end); };
    // initialize() has not been called yet. The timer fires in the event loop it runs while the
    // page loads.
    if (stage == Stage::PageLoad)
        endSoon();
    else if (stage == Stage::Check || stage == Stage::SetContentScript)
        QTimer::singleShot(0, reader, [&]() {
            // The web view comes into being in initialize(), so the connection can only be made
            // from a timer that fires inside it. The stages Check and SetContentScript share this
            // trigger and differ in the book they use.
            connect(reader->webView(), &QWebEngineView::loadFinished, reader, endSoon);
        });
    else
        connect(reader, &KVEbookReader::notifyRanJavaScript, reader, endSoon);
    // Checking this one unpacks half a gigabyte: it goes on past the page's load.
    const qint64 slowEntry = KVEbookArchive::MaximumEntryBytes - 1024 * 1024;
    std::unique_ptr<KVMedia> media = ebookMedium(
        stage == Stage::Check ? KVEpubFixture::unpackingPast(slowEntry, slowEntry, FirstChapterText) : twoChapterBook());
    KVLogCapture log;
    reader->initialize(media.get());
    // That this line is reached at all shows that initialize() returns even if its own object is
    // gone.
    QCOMPARE(reader.isNull(), ending == Ending::Deletion);
    QVERIFY(!QFileInfo::exists(folder));
    // Ending the reader is the user's wish and no error, so neither a dialog nor a log line may
    // result.
    QVERIFY(m_pPresenter->presented().isEmpty());
    QCOMPARE(log.text(), QString());
    // Needed after a shutdown, where the object still exists; after a deletion the pointer is null
    // and this does nothing.
    delete reader;
}

void TestKVEbookReader::killedRenderProcessEndsInitialize()
{
    KVEbookReader* reader = shownReader();
    // As the web view exists only once initialize() runs, the connection waits for the event loop.
    // The process is killed when the page has loaded, before the book is on display.
    QTimer::singleShot(0, reader, [reader]() {
        connect(reader->webView(), &QWebEngineView::loadFinished, reader,
                [reader]() { ::kill(pid_t(reader->webView()->page()->renderProcessPid()), SIGKILL); });
    });
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    KVLogCapture log;
    reader->initialize(media.get());
    // Checked without waiting: initialize() has to notice the end of the process, report it once
    // and return by itself.
    QCOMPARE(log.count(QStringLiteral("The render process of the e-book page ended")), 1);
    const QList<KVScriptedDialogPresenter::PresentedDialog> messages = m_pPresenter->presented();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, KVLanguageText::ui(KVTextId::GeneralErrorTitle));
    QVERIFY(messages.first().text.contains(QStringLiteral("Oskerra-Raduzereri")));
    const QString folder = reader->folderPath();
    // The folder has to be removed even though the page behind the view is dead.
    reader->shutdown();
    QVERIFY(!QFileInfo::exists(folder));
}

void TestKVEbookReader::renderProcessEndingWhileTheBookShowsIsReported()
{
    KVEbookReader* reader = shownReader();
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    reader->initialize(media.get());
    // The book is on display, so initialize() is over and the loss of the process has to be
    // noticed by other means than its waiting.
    QVERIFY(waitForChapter(reader->webView(), FirstChapterText));
    KVLogCapture log;
    ::kill(pid_t(reader->webView()->page()->renderProcessPid()), SIGKILL);
    // News of the ended process arrives through the event loop, so the message is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_pPresenter->presented().size(), 1, WaitMs);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::GeneralErrorTitle));
    QCOMPARE(log.count(QStringLiteral("The render process of the e-book page ended")), 1);
    const QString folder = reader->folderPath();
    reader->shutdown();
    QVERIFY(!QFileInfo::exists(folder));
    // Shutting down afterwards must not report the same loss again.
    QCOMPARE(m_pPresenter->presented().size(), 1);
}

void TestKVEbookReader::silentPageEndsAtTheLimit()
{
    KVEbookReader* reader = shownReader();
    // Shortens the wait for an answer so that the test need not sit through the usual limit. The
    // same number appears in the expected log line.
    reader->setWaitLimit(3000);
    // Stays 0 until the page has loaded and its process has been stopped.
    qint64 stopped = 0;
    // A stopped render process answers nothing, like a hanging one.
    QTimer::singleShot(0, reader, [reader, &stopped]() {
        connect(reader->webView(), &QWebEngineView::loadFinished, reader, [reader, &stopped]() {
            stopped = reader->webView()->page()->renderProcessPid();
            ::kill(pid_t(stopped), SIGSTOP);
        });
    });
    std::unique_ptr<KVMedia> media = ebookMedium(twoChapterBook());
    KVLogCapture log;
    reader->initialize(media.get());
    // The process is resumed before the first check, since a failing check would return and leave
    // it stopped for good. The condition matters too: kill() with 0 would signal the whole process
    // group, the test included.
    if (stopped > 0)
        ::kill(pid_t(stopped), SIGCONT);
    QVERIFY(stopped > 0);
    // The limit is reported once, in the log and in a dialog, and initialize() has returned by
    // then.
    QCOMPARE(log.count(QStringLiteral("The e-book page did not answer within 3000 ms")), 1);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::GeneralErrorTitle));
}

void TestKVEbookReader::lessonShowsTheBookAndLeavingRemovesIt()
{
    KVMyLessonsPageFixture data;
    // The page starts on this ordinary lesson, so that choosing the book is a real change and
    // there is a lesson to go back to.
    const int other = data.addLesson(QStringLiteral("Vokabeln"));
    const int ebook = addEbookLesson(data, QStringLiteral("Reise nach Lissabon"), twoChapterBook());
    KVMyLessonsPageHarness harness;
    harness.reload(data.categoryId(), other);
    QVERIFY(harness.select(ebook));
    KVMediaLessonArea* area = harness.page().mediaArea();
    // A guarded pointer, because leaving the lesson is expected to delete the reader, not just to
    // hide it.
    QPointer<KVEbookReader> reader = area->ebookReader();
    QVERIFY(reader);
    QVERIFY(reader->isVisible());
    QVERIFY(waitForChapter(reader->webView(), FirstChapterText));
    QWebEngineView* view = reader->webView();
    // Pictures of the screen are taken on X11 only; the checks run on every platform.
    const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onScreen) {
        QTest::qWait(500);
        KVScreenshot::saveScreen(QStringLiteral("ebook-lesson"));
    }
    click(view, centreOfPageElement(view, QStringLiteral("contentsLink")));
    QTRY_VERIFY_WITH_TIMEOUT(
        !evaluate(view, QStringLiteral("document.getElementById('sidebar').classList.contains('closed')")).toBool(),
        WaitMs);
    if (onScreen) {
        QTest::qWait(500);
        KVScreenshot::saveScreen(QStringLiteral("ebook-lesson-contents"));
    }
    // Read now, since the reader that knows the folder is gone after the next line.
    const QString folder = reader->folderPath();
    QVERIFY(harness.select(other));
    QVERIFY(reader.isNull());
    QVERIFY(!QFileInfo::exists(folder));
}

void TestKVEbookReader::leavingTheLessonWhileTheBookLoads()
{
    KVMyLessonsPageFixture data;
    const int other = data.addLesson(QStringLiteral("Vokabeln"));
    const int ebook = addEbookLesson(data, QStringLiteral("Reise nach Lissabon"), twoChapterBook());
    KVMyLessonsPageHarness harness;
    harness.reload(data.categoryId(), other);
    KVMediaLessonArea* area = harness.page().mediaArea();
    QString folder;
    // Fires while select() is still busy loading the book, because the reader runs the event loop
    // meanwhile. Hiding the area at that moment plays the part of a user who leaves early.
    QTimer::singleShot(0, area, [area, &folder]() {
        folder = area->ebookReader()->folderPath();
        area->hide();
    });
    QVERIFY(harness.select(ebook));
    // select() has returned although the reader vanished beneath it, and the area no longer holds
    // one.
    QVERIFY(!area->ebookReader());
    // Proves that the timer found a reader; with an empty path the next check would say nothing.
    QVERIFY(!folder.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!area->isShown());
}

KV_TEST_MAIN(TestKVEbookReader)

#include "tst_kvebookreader.moc"
