// Opening a 20 MB EPUB: the e-book reader's initialize until its show script
// has answered and the first chapter is in the page, beside a bare web view
// page holding only the EPUB reader and archive scripts, given the same
// Base64 in one script that decodes it with the browser's decoder, as the
// reader page does, and opens, renders and displays the book. Each run
// is a child process of its own, so that each peak resident memory (this
// process and the page's render process) is that run's alone.
//
//   bench_ebook [rounds]

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVector>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "KVBenchWait.h"
#include "KVEbookReader.h"
#include "KVEpubFixture.h"
#include "KVMedia.h"
#include "KVPeakMemory.h"

namespace {

// In milliseconds. The limit holds for each wait on a page and also for a whole child process.
const int Wait = 120000;
const QSize ViewSize(1000, 700);
// Ten pictures of 2 MiB make 20,971,520 bytes; the chapters add only a little text to that.
const int PictureCount = 10;
const int PictureBytes = 2 * 1024 * 1024;
// Has to match the sentence that twentyMegabyteBook() writes. The word after the number keeps
// later chapters out: "Kapitel 10 beginnt" does not contain this text.
const QString FirstChapterMarker = QStringLiteral("Kapitel 1 beginnt");
// Gives the empty string until the frame and its body exist, so it can be asked at any moment
// during loading. Both pages must keep their book in an element with the ID "viewer".
const QString ChapterTextScript = QStringLiteral(
    "(function() { var frame = document.querySelector('#viewer iframe');"
    " return frame && frame.contentDocument && frame.contentDocument.body"
    " ? frame.contentDocument.body.textContent : ''; })()");

// What a child measures and prints, in this order. The zeros remain when a child yields no
// figures.
struct Run
{
    double ms = 0;
    qint64 programPeak = 0;
    qint64 pagePeak = 0;
};

// About 20 MB: thirty chapters of text and ten pictures that do not compress.
QByteArray twentyMegabyteBook()
{
    KVEpubFixture book(QStringLiteral("Ein langes Buch"));
    // A fixed seed, so that every start of the benchmark builds pictures of the same bytes.
    QRandomGenerator random(20);
    for (int chapter = 1; chapter <= 30; ++chapter) {
        QString body = QStringLiteral("<h1>Kapitel %1</h1><p>Kapitel %1 beginnt.</p>").arg(chapter);
        for (int paragraph = 0; paragraph < 40; ++paragraph)
            body += QStringLiteral("<p>Absatz %1 des Kapitels %2: Die Straßen am Hafen waren still, "
                                   "nur das Wasser schlug gegen die Mauern.</p>")
                        .arg(paragraph)
                        .arg(chapter);
        book.addChapter(QStringLiteral("Kapitel %1").arg(chapter), body);
    }
    for (int picture = 0; picture < PictureCount; ++picture) {
        // Left uninitialised because fillRange() overwrites all of it. It counts in 32-bit words,
        // 2,097,152 / 4 = 524,288, so the size must stay a multiple of four.
        QByteArray bytes(PictureBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), PictureBytes / 4);
        // Random bytes under an image type. No chapter refers to them, so they add weight to the
        // archive without having to be decoded for display.
        book.addFile(QStringLiteral("img/bild%1.jpg").arg(picture), bytes, QStringLiteral("image/jpeg"));
    }
    return book.build();
}

// Makes a blocking call of runJavaScript(), whose answer arrives later through the event loop. The
// callback writes to this function's locals, so the wait has to stay between the call and the
// return.
QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool answered = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    kvBenchWaitFor([&answered]() { return answered; }, Wait);
    return result;
}

bool firstChapterShown(QWebEnginePage* page)
{
    // Asks the page again and again rather than trusting a load signal, so the same test fits the
    // reader and the bare page. An empty answer just means another try.
    return kvBenchWaitFor(
        [page]() { return evaluate(page, ChapterTextScript).toString().contains(FirstChapterMarker); }, Wait);
}

// The peak resident memory of another process, in bytes.
qint64 processPeak(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has ended, or a system without /proc, counts as 0.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // VmHWM is the kernel's high-water mark of resident memory, given in kB. From "VmHWM:
        // 123456 kB" the six characters of the label are cut, the first field is 123456, and times
        // 1024 that is 126,418,944 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

Run readerRun(const QByteArray& bytes)
{
    Run run;
    // Declared before the reader, so that it outlives the reader that is given its address.
    KVMedia media;
    media.setType(KVConnection::KVMediaTypeEpub);
    media.setData(bytes);
    KVEbookReader reader;
    reader.resize(ViewSize);
    // Shown before the clock and the memory count start, as in bareRun(), so neither run is
    // charged for its window.
    reader.show();
    KVPeakMemory memory;
    memory.start();
    QElapsedTimer timer;
    timer.start();
    reader.initialize(&media);
    QWebEnginePage* page = reader.webView()->page();
    if (!firstChapterShown(page))
        std::fprintf(stderr, "the reader never showed the first chapter\n");
    run.ms = timer.nsecsElapsed() / 1e6;
    run.programPeak = memory.growth();
    // Read while the page is still up: once its render process has ended, /proc has no entry for
    // it. That is why shutdown() comes last.
    run.pagePeak = processPeak(page->renderProcessPid());
    reader.shutdown();
    return run;
}

Run bareRun(const QByteArray& bytes)
{
    Run run;
    QTemporaryDir folder;
    // The page below loads both scripts by relative name, so they have to lie as plain files in
    // the folder that serves as its base.
    for (const QString& script : {QStringLiteral("jszip.min.js"), QStringLiteral("epub.min.js")})
        QFile::copy(QStringLiteral(":/epub/js/") + script, folder.filePath(script));
    // Declared before the view, which owns the page: the page is destroyed with the view, and a
    // profile has to outlive its pages.
    QWebEngineProfile profile;
    QWebEngineView view;
    auto* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    view.resize(ViewSize);
    view.show();
    KVPeakMemory memory;
    memory.start();
    QElapsedTimer timer;
    timer.start();
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&loaded]() { loaded = true; });
    // The slash at the end of the base URL matters. Without it the folder's own name would be
    // taken for a file and replaced when "jszip.min.js" is resolved.
    page->setHtml(QStringLiteral("<!DOCTYPE html><html><body><div id=\"viewer\"></div>"
                                 "<script src=\"jszip.min.js\"></script><script src=\"epub.min.js\"></script>"
                                 "</body></html>"),
                  QUrl::fromLocalFile(folder.path() + QLatin1Char('/')));
    // The scripts are part of the page's load, so ePub() is defined once this wait succeeds.
    // Running the next script earlier could find it missing.
    kvBenchWaitFor([&loaded]() { return loaded; }, Wait);
    // Base64 contains neither quotes nor backslashes and so needs no escaping in the literal. The
    // arg() call belongs to the last string alone and does not search the book's text for place
    // markers; it fills in the height, 700 - 75 = 625.
    page->runJavaScript(QStringLiteral("var text = '") + QString::fromLatin1(bytes.toBase64())
                        + QStringLiteral("'; var binary = atob(text); var bytes = new Uint8Array(binary.length);"
                                         " for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);"
                                         " var book = ePub(bytes.buffer); book.renderTo(\"viewer\", "
                                         "{width: \"100%\", height: %1}).display(); \"ok\"")
                              .arg(ViewSize.height() - 75));
    if (!firstChapterShown(page))
        std::fprintf(stderr, "the bare page never showed the first chapter\n");
    run.ms = timer.nsecsElapsed() / 1e6;
    run.programPeak = memory.growth();
    run.pagePeak = processPeak(page->renderProcessPid());
    return run;
}

// Expects "--child", the kind and the book's path as arguments 1 to 3; main() has checked the
// count. Any kind but "reader" runs the bare page.
int childMain(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QFile book(QString::fromLocal8Bit(argv[3]));
    if (!book.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = book.readAll();
    book.close();
    const Run run = qstrcmp(argv[2], "reader") == 0 ? readerRun(bytes) : bareRun(bytes);
    // The parent reads this line as three fields separated by spaces, so nothing else may go to
    // standard output. Messages belong on stderr.
    std::printf("%f %lld %lld\n", run.ms, run.programPeak, run.pagePeak);
    return 0;
}

Run childRun(const QString& program, const QString& kind, const QString& bookPath)
{
    QProcess child;
    // The child's messages go straight to our stderr and stay out of the figures read below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--child"), kind, bookPath});
    child.waitForFinished(Wait);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    Run run;
    // A child that printed nothing gives a single empty field, and the run keeps its zeros.
    if (fields.size() == 3) {
        run.ms = fields.at(0).toDouble();
        run.programPeak = fields.at(1).toLongLong();
        run.pagePeak = fields.at(2).toLongLong();
    } else {
        std::fprintf(stderr, "the %s run gave no figures\n", qPrintable(kind));
    }
    return run;
}

// Three rounds give the middle figure at index 1, an even number the upper of the two middle ones.
// At least one value is needed.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double megabytes(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // Only the parent redirects the home folder. The children inherit its environment and leave it
    // as it is, so all runs share the parent's temporary home.
    if (argc < 2 || qstrcmp(argv[1], "--child") != 0) {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    // Has to come before the application object below, because a process may have only one and the
    // child needs a QApplication for its widgets.
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);

    // The parent shows no window; it needs the object only to find its own program file and run
    // the children.
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 3;
    const QByteArray bytes = twentyMegabyteBook();
    const QString bookPath = home.filePath(QStringLiteral("book.epub"));
    QFile book(bookPath);
    if (!book.open(QIODevice::WriteOnly) || book.write(bytes) != bytes.size())
        return 1;
    // Closing writes out what is still buffered, so that the children find the whole book.
    book.close();

    QVector<double> ours;
    QVector<double> bare;
    Run oursPeak;
    Run barePeak;
    for (int round = 0; round < rounds; ++round) {
        // Alternating, so that neither gets the quieter moments.
        const Run reader = childRun(QCoreApplication::applicationFilePath(), QStringLiteral("reader"), bookPath);
        const Run raw = childRun(QCoreApplication::applicationFilePath(), QStringLiteral("bare"), bookPath);
        ours.append(reader.ms);
        bare.append(raw.ms);
        // Times are reported as a median, but memory as the highest peak of all rounds.
        oursPeak.programPeak = std::max(oursPeak.programPeak, reader.programPeak);
        oursPeak.pagePeak = std::max(oursPeak.pagePeak, reader.pagePeak);
        barePeak.programPeak = std::max(barePeak.programPeak, raw.programPeak);
        barePeak.pagePeak = std::max(barePeak.pagePeak, raw.pagePeak);
    }
    const double oursMs = median(ours);
    const double bareMs = median(bare);
    std::printf("opening a %.1f MB EPUB to its first chapter (median of %d): reader %7.1f ms   "
                "bare page %7.1f ms   ratio %.2f (goal 1.30)\n",
                megabytes(bytes.size()), rounds, oursMs, bareMs, oursMs / bareMs);
    // The divisor is at least 1, so that a bare run without measured growth does not divide by
    // zero.
    std::printf("peak resident memory growth of the program: reader %6.1f MB   bare page %6.1f MB   ratio %.2f\n",
                megabytes(oursPeak.programPeak), megabytes(barePeak.programPeak),
                double(oursPeak.programPeak) / double(std::max<qint64>(1, barePeak.programPeak)));
    std::printf("peak resident memory of the page's render process: reader %6.1f MB   bare page %6.1f MB   "
                "ratio %.2f\n",
                megabytes(oursPeak.pagePeak), megabytes(barePeak.pagePeak),
                double(oursPeak.pagePeak) / double(std::max<qint64>(1, barePeak.pagePeak)));
    return 0;
}
