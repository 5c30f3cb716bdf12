/*
 * Shows one e-book in a web page whose files lie in a temporary folder. The constructor makes the
 * folder and fills it; initialize() builds the view, loads the page, waits for the check of the
 * book, hands the book over in parts and runs the show script. Each of these waits is a nested
 * event loop in waitFor(), and all share one deadline. The reader can be shut down or deleted
 * while such a loop runs, so waitCarriesOn() decides after each wait whether members may still be
 * used. shutdown() ends a wait and removes view and files; the destructor removes the rest.
 */
#include "KVEbookReader.h"

#include <algorithm>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "EbookReaderQWebEnginePage.h"
#include "KVApplicationName.h"
#include "KVAsyncJavascriptResultEbookreader.h"
#include "KVEbookArchive.h"
#include "KVEbookCheck.h"
#include "KVErrorObj.h"
#include "KVExternalLinkWebPage.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLocalOnlyRequestInterceptor.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "Ui_KVEbookReader.h"
#include "texts/account-signin.h"
#include "texts/media-ebook.h"
#include "texts/media.h"

namespace {

struct ReaderFolder
{
    // Starts and ends with a slash, because paths are put together by plain concatenation.
    QString destination;
    QStringList resources;
};

// The reader page's files besides "reader.html", by folder, in copy order.
const QList<ReaderFolder>& readerFiles()
{
    // The one list behind making the folders, copying the files and removing them; a file added
    // here is covered by all three.
    static const QList<ReaderFolder> files = {
        {QStringLiteral("/css/"), {QStringLiteral(":/epub/css/reader.css")}},
        {QStringLiteral("/img/"), {QStringLiteral(":/epub/img/loader.gif")}},
        {QStringLiteral("/js/"),
         {QStringLiteral(":/epub/js/jszip.min.js"), QStringLiteral(":/epub/js/jszip.LICENSE.txt"),
          QStringLiteral(":/epub/js/epub.min.js"), QStringLiteral(":/epub/js/epub.LICENSE.txt"),
          QStringLiteral(":/epub/js/reader.js")}},
    };
    return files;
}

const QString ReaderPage = QStringLiteral("/reader.html");
const QString ReaderPageResource = QStringLiteral(":/epub/reader.html");
// Closes the set-content call; the script's value is this short word, not the book.
const QString SetContentTail = QStringLiteral("');var returnNothing=\"leer\"; returnNothing");
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}

// Thirty seconds for the whole of loadEbook(), not for each of its waits.
const int KVEbookReader::DefaultWaitLimitMs = 30000;
// Whole groups of three bytes: the parts' Base64 texts join to the book's.
const qint64 KVEbookReader::BookPartBytes = 3 * 256 * 1024;

KVEbookReader::KVEbookReader(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_KVEbookReader)
    , m_waitLimitMs(DefaultWaitLimitMs)
{
    ui->setupUi(this);
    initializeTemporaryDirectory();
    // Without its folders each copy would fail and be logged separately, so a failed setup skips
    // the copying.
    if (m_failure == 0)
        extractReader();
}

KVEbookReader::~KVEbookReader()
{
    // Deletes the view before the page it shows. The page in turn has to go before its profile,
    // which is a child of this widget and is deleted only after this body has run.
    shutdown();
    if (m_pPage) {
        // The page calls the scripts still pending back as it goes: those
        // are no results to announce.
        disconnect(this, SIGNAL(notifyRanJavaScript()), nullptr, nullptr);
        // Keeps signals the page sends while it is being deleted from reaching a half-destroyed
        // reader.
        disconnect(m_pPage, nullptr, this, nullptr);
        delete m_pPage;
    }
    delete m_pTemporaryDirectory;
    // shutdown() returns early when no view was made, so the folder of a reader without a book is
    // still there. After a full shutdown() it is normally gone and exists() skips the removal.
    if (!m_sFolderPath.isEmpty()) {
        QDir folder(m_sFolderPath);
        if (folder.exists() && !folder.removeRecursively())
            KVLogger::instance()->logError(QStringLiteral("Could not delete the whole temporary directory!"));
    }
    delete ui;
}

// If the folder cannot be made, m_sFolderPath stays empty; loadEbook(), shutdown() and the
// destructor test for that before they touch the disk.
bool KVEbookReader::initializeTemporaryDirectory()
{
    if (!m_pTemporaryDirectory) {
        // Made by mkdtemp: the folder is the user's alone (0700).
        m_pTemporaryDirectory = new QTemporaryDir();
        // Deleting the QTemporaryDir object therefore leaves the folder in place; shutdown() and
        // the destructor remove it themselves.
        m_pTemporaryDirectory->setAutoRemove(false);
        if (!m_pTemporaryDirectory->isValid()) {
            KVLogger::instance()->logError(
                QStringLiteral("Could not initialize the temporary directory for the epub reader. Aborting."));
            m_failure = 1;
            return false;
        }
        m_sFolderPath = m_pTemporaryDirectory->path();
    }
    for (const ReaderFolder& folder : readerFiles()) {
        if (!QDir().mkpath(m_sFolderPath + folder.destination)) {
            KVLogger::instance()->logError(
                QStringLiteral("Could not create the temporary directories for the epub reader. Aborting."));
            m_failure = 1;
            return false;
        }
    }
    return true;
}

void KVEbookReader::extractReader()
{
    for (const ReaderFolder& folder : readerFiles())
        writeLibrariesToDisk(folder.resources, folder.destination);
    writeLibrariesToDisk({ReaderPageResource}, QStringLiteral("/"));
}

void KVEbookReader::writeLibrariesToDisk(const QStringList& resources, const QString& destination)
{
    // QFile::copy() does not replace an existing target, so the folder must not hold the files
    // yet. A failed copy is logged and the remaining files are still tried.
    for (const QString& resource : resources) {
        const QString target = copyPath(resource, destination);
        // The copy takes the resource's read-only, world-readable permissions.
        if (!QFile::copy(resource, target) || !QFile::setPermissions(target, OwnerOnly))
            KVLogger::instance()->logError(QStringLiteral("Could not copy %1 for the epub reader").arg(resource));
    }
}

void KVEbookReader::removeLibrariesFromDisk(const QStringList& resources, const QString& destination)
{
    for (const QString& resource : resources) {
        const QString target = copyPath(resource, destination);
        // Some platforms refuse to delete a read-only file, so write permission is set first.
        QFile::setPermissions(target, OwnerOnly);
        if (!QFile::remove(target))
            KVLogger::instance()->logError(QStringLiteral("Could not remove Library from disk"));
    }
}

QString KVEbookReader::copyPath(const QString& resource, const QString& destination) const
{
    // Keeps only the file name of the resource: ":/epub/js/reader.js" with "/js/" becomes
    // "/js/reader.js" below the folder.
    return m_sFolderPath + destination + resource.section(QLatin1Char('/'), -1);
}

QUrl KVEbookReader::readerUrl() const
{
    // The closing slash marks the path as a folder. Without it, resolving "js/reader.js" against
    // this URL would replace the folder's own name instead of going below it.
    return QUrl::fromLocalFile(m_sFolderPath + QLatin1Char('/'));
}

void KVEbookReader::initialize(KVMedia* media)
{
    // m_pPage stays set after shutdown(), so a reader that has been shut down cannot be given
    // another book either; its files are gone by then.
    if (m_pPage) {
        KVLogger::instance()->logWarning(QStringLiteral("An e-book reader shows one book only"));
        return;
    }
    initializeWebview();
    loadEbook(media);
}

void KVEbookReader::initializeWebview()
{
    m_pWebView = new QWebEngineView(this);
    // Off the record: the book leaves nothing behind in a profile on disk.
    m_pProfile = new QWebEngineProfile(this);
    m_pProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_pProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto* interceptor = new KVLocalOnlyRequestInterceptor(m_sFolderPath, m_pProfile);
    interceptor->allowLocalBlobUrls();
    // Set before the page is created, so that the page's first request already passes the
    // interceptor.
    m_pProfile->setUrlRequestInterceptor(interceptor);
    // The page gets no parent, so deleting the view in shutdown() leaves it alive; the destructor
    // deletes it.
    m_pPage = new EbookReaderQWebEnginePage(m_pProfile, m_sFolderPath.isEmpty() ? QUrl() : readerUrl());
    connect(m_pPage, &QWebEnginePage::renderProcessTerminated, this, &KVEbookReader::slotRenderProcessTerminated);
    connect(m_pPage, &EbookReaderQWebEnginePage::signalBookFailed, this, &KVEbookReader::slotBookFailed);
    m_pWebView->setPage(m_pPage);
    // The settings of the program's documents, but the reader page runs its
    // own scripts and reads its own folder.
    QWebEngineSettings* settings = m_pWebView->settings();
    // Has to come first: the attributes set below override what it chose.
    KVExternalLinkWebPage::applyStaticDocumentSettings(settings);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, true);
    m_pWebView->setContextMenuPolicy(Qt::NoContextMenu);
    m_pWebView->resize(size());
    m_pWebView->show();
}

// The book is checked on a worker while the page loads; one the check
// refuses never reaches the page, which is then started without a book.
void KVEbookReader::loadEbook(KVMedia* media)
{
    if (m_sFolderPath.isEmpty())
        return;
    const QByteArray book = media->getMediaAsBytes();
    KVEbookCheck check(book);
    QFutureWatcher<KVEbookArchive::Fault> checked;
    // Starts the one time budget for all the waits below. With 30000 ms and a page that takes 2000
    // ms to load, 28000 ms remain for the check, the parts and the show script together.
    m_deadline.setRemainingTime(m_waitLimitMs);
    QByteArray html;
    QFile page(m_sFolderPath + ReaderPage);
    if (page.open(QIODevice::ReadOnly))
        html = page.readAll();
    // Closed before the first wait, since shutdown() may delete this file while the wait runs.
    page.close();
    if (!waitCarriesOn(m_pWebView, SIGNAL(loadFinished(bool)), [this, &html]() { m_pPage->loadReader(html); }))
        return;
    // The future is set only after waitFor() has connected to finished(), so a check that is
    // already done still ends the wait.
    if (!waitCarriesOn(&checked, SIGNAL(finished()), [&checked, &check]() { checked.setFuture(check.future()); }))
        return;
    // A medium without bytes holds no book to refuse: the page shows none.
    const KVEbookArchive::Fault fault = book.isEmpty() ? KVEbookArchive::Fault::None : checked.result();
    // A refused book skips handOver(), but the show script below still runs. slotBookFailed() has
    // then disconnected the page's own report, so the missing book brings no second message. When
    // handOver() returns false, carriesOn() has already dealt with the failure.
    if (fault != KVEbookArchive::Fault::None)
        slotBookFailed(KVEbookArchive::word(fault));
    else if (!handOver(book))
        return;
    // The zero timer starts the script from inside the event loop. A quit() that came before
    // exec() would be lost, and the wait would run until the deadline.
    waitCarriesOn(this, SIGNAL(notifyRanJavaScript()),
                  [this]() { QTimer::singleShot(0, this, SLOT(startScriptShowEpub())); });
}

// Part by part, each part's script a megabyte: the window's events run
// between the parts, and no copy of the whole book's text is ever made.
bool KVEbookReader::handOver(const QByteArray& book)
{
    // A part of 786432 bytes becomes 1048576 Base64 characters. A book of 2000000 bytes goes in
    // three parts, from offsets 0, 786432 and 1572864, the last with 427136 bytes. The loop tests
    // at its end, so an empty book still sends one empty part.
    qint64 offset = 0;
    do {
        m_sSetContentScript = setContentScript(book.mid(int(offset), int(BookPartBytes)));
        offset += BookPartBytes;
        if (!waitCarriesOn(this, SIGNAL(notifyRanJavaScript()),
                           [this]() { QTimer::singleShot(0, this, SLOT(startScriptSetEpubContent())); }))
            return false;
    } while (offset < book.size());
    return true;
}

// Base64 has no quote or backslash: the part cannot end the string early.
QString KVEbookReader::setContentScript(const QByteArray& part)
{
    const QByteArray base64 = part.toBase64();
    const QString prefix = KVLanguageText::sys(KVTextId::EbookScriptSetContentPrefix);
    QString script;
    // The 1 is for the opening quote; the closing one is part of SetContentTail. Reserving the
    // full length avoids regrowing a string of about a million characters.
    script.reserve(prefix.size() + 1 + base64.size() + SetContentTail.size());
    script += prefix;
    script += QLatin1Char('\'');
    script += QLatin1String(base64);
    script += SetContentTail;
    return script;
}

// Runs start() and blocks until the signal, the deadline, a crash or shutdown() ends the loop. The
// signal is connected before start(), so a quick answer is not missed. There is one m_pWaitLoop,
// so waits must not be nested.
KVEbookReader::WaitEnd KVEbookReader::waitFor(QObject* sender, const char* signal, const std::function<void()>& start)
{
    const QPointer<KVEbookReader> alive(this);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(sender, signal, &loop, SLOT(quit()));
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_pWaitLoop = &loop;
    m_waitFailed = false;
    start();
    // An expired deadline gives 0, which lets the timer fire as soon as the loop runs.
    limit.start(int(std::max<qint64>(0, m_deadline.remainingTime())));
    loop.exec();
    // The loop, the timer and this guarded pointer are locals and outlive the reader; members may
    // be read only after this test.
    if (!alive)
        return WaitEnd::Gone;
    m_pWaitLoop = nullptr;
    // A crash and a shutdown also quit the loop with the timer still running, so both are ruled
    // out before the timer is asked.
    if (m_waitFailed)
        return WaitEnd::Crashed;
    if (!m_pWebView)
        return WaitEnd::ShutDown;
    // A single-shot timer is inactive once it has fired, so an active one means the signal came
    // first.
    return limit.isActive() ? WaitEnd::Answered : WaitEnd::TimedOut;
}

bool KVEbookReader::waitCarriesOn(QObject* sender, const char* signal, const std::function<void()>& start)
{
    const WaitEnd end = waitFor(sender, signal, start);
    // A deleted reader is not touched again, not even by a call of its own.
    return end != WaitEnd::Gone && carriesOn(end);
}

bool KVEbookReader::carriesOn(WaitEnd end)
{
    if (end == WaitEnd::Answered)
        return true;
    // Frees a part that was prepared but not yet given to the page.
    m_sSetContentScript.clear();
    if (end == WaitEnd::TimedOut)
        KVLogger::instance()->logError(QStringLiteral("The e-book page did not answer within %1 ms").arg(m_waitLimitMs));
    // After ShutDown there is no message, because the reader was closed on purpose.
    if (end == WaitEnd::TimedOut || end == WaitEnd::Crashed)
        showFailure();
    return false;
}

void KVEbookReader::showFailure(const QString& message)
{
    const QString text =
        message.isEmpty() ? KVLanguageText::ui(KVTextId::GeneralFailureMessage).arg(KVApplicationName) : message;
    // Without a parent: the reader may go while the message is open.
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::GeneralErrorTitle), text,
                               KVLanguageText::ui(KVTextId::SignInMessageButton), KVErrorObj());
}

void KVEbookReader::startScriptSetEpubContent()
{
    if (!m_pPage)
        return;
    // The callback holds a pointer that turns null with the reader, so a late result reaches
    // nobody. The text is cleared right after the call so that it does not stay in memory twice
    // for longer than needed.
    m_pPage->runJavaScript(m_sSetContentScript, KVAsyncJavascriptResultEbookreader(m_whole.pointer()));
    m_sSetContentScript.clear();
}

void KVEbookReader::startScriptShowEpub()
{
    if (m_pPage)
        m_pPage->runJavaScript(KVLanguageText::sys(KVTextId::EbookScriptShow), KVAsyncJavascriptResultEbookreader(m_whole.pointer()));
}

// Any result counts as the answer to the current wait. Trouble with the book itself arrives
// through slotBookFailed().
void KVEbookReader::onScriptEnded(const QVariant& result)
{
    Q_UNUSED(result);
    emit notifyRanJavaScript();
}

void KVEbookReader::slotRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    KVLogger::instance()->logError(QStringLiteral("The render process of the e-book page ended (status %1, exit code %2)")
                                       .arg(int(status))
                                       .arg(exitCode));
    // During a wait this only marks the crash and ends the loop; carriesOn() then shows the
    // message, so the user sees one and not two. After shutdown() there is no view and nothing is
    // shown.
    if (m_pWaitLoop) {
        m_waitFailed = true;
        m_pWaitLoop->quit();
    } else if (m_pWebView) {
        // The book is gone from the view the user still sees.
        showFailure();
    }
}

// Serves both the page's signal and a refusal by the check in loadEbook(). The log takes the short
// word; the user gets the text that belongs to its fault.
void KVEbookReader::slotBookFailed(const QString& reason)
{
    // One message per book, whatever else the page reports after it.
    disconnect(m_pPage, &EbookReaderQWebEnginePage::signalBookFailed, this, &KVEbookReader::slotBookFailed);
    KVLogger::instance()->logError(QStringLiteral("The e-book could not be opened (%1)").arg(reason));
    showFailure(KVLanguageText::ui(KVTextId::EbookOpenFailed)
                    .arg(KVEbookArchive::reason(KVEbookArchive::faultOfWord(reason))));
}

// Can be called again, since a missing view ends it at once.
void KVEbookReader::shutdown()
{
    if (!m_pWebView)
        return;
    // quit() only asks the loop to end. waitFor() goes on after this method has returned, finds
    // m_pWebView null and reports ShutDown.
    if (m_pWaitLoop)
        m_pWaitLoop->quit();
    // The page lives on until the destructor, so it is sent to a blank document and does not keep
    // the book open.
    m_pWebView->setUrl(QUrl(QStringLiteral("about:blank")));
    delete m_pWebView;
    m_pWebView = nullptr;
    if (m_sFolderPath.isEmpty())
        return;
    for (const ReaderFolder& folder : readerFiles())
        removeLibrariesFromDisk(folder.resources, folder.destination);
    QFile::setPermissions(m_sFolderPath + ReaderPage, OwnerOnly);
    QFile::remove(m_sFolderPath + ReaderPage);
    // Takes the empty subfolders and whatever else is left in the folder.
    QDir(m_sFolderPath).removeRecursively();
}

void KVEbookReader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view was sized by hand when it was made, so it has to follow the widget here.
    if (m_pWebView)
        m_pWebView->resize(event->size());
}

QString KVEbookReader::folderPath() const
{
    // Empty if the folder could not be made. After shutdown() the path is still returned, though
    // the folder has been removed.
    return m_sFolderPath;
}

QWebEngineView* KVEbookReader::webView() const
{
    // Null after shutdown(). The reader deletes the view, so callers should not keep the pointer.
    return m_pWebView;
}

void KVEbookReader::setWaitLimit(int milliseconds)
{
    // Read when loadEbook() sets the deadline, so it has to be called before initialize() to have
    // an effect.
    m_waitLimitMs = milliseconds;
}
