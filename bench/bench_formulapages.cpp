// Formulas typeset by MathJax, way by way, each in child processes until the
// renders are done; the figures are the renders that end in a crash of the
// child (the program), the renders a second and the time a formula.
//   click    the renderer's way before: a new page content per formula
//            (setHtml), its end told by a link click, the SVG by
//            runJavaScript; Qt only, with the page of that time
//   console  the same with the end told by a console message
//   onepage  our renderer in the process: one page for many formulas
//   helper   our renderer in the formula helper, asked by the program's side
//   program  the program's own formula step as a sync's download runs it
//            (dirtyupCleanHtml, findAndConvertFormulasForLocalUse), one
//            formula a card side, through the helper
// The first two are the baseline on the raw library. Run the crash figures
// while every core is busy: the crashes come under load.
//   bench_formulapages [renders [minutes [ways...]]]

#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "KVFileCard.h"
#include "KVFormulaMediaStore.h"
#include "KVFormulaRendererFiles.h"
#include "KVFormulaRendererProcess.h"
#include "KVHtmlProcessor.h"
#include "KVLatexSvgRenderer.h"
#include "KVMedia.h"

#include "KVWholeOwner.h"

namespace {

const int StallMilliseconds = 60000;

// The formula page of the click way, as the renderer loaded it per formula.
const QString ClickPage = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script type=\"text/x-mathjax-config\">"
    "MathJax.Hub.Config({jax: ['input/TeX', 'output/SVG'], extensions: ['tex2jax.js', 'Safe.js'],"
    " TeX: {extensions: ['AMSmath.js', 'AMSsymbols.js', 'noErrors.js', 'noUndefined.js']},"
    " tex2jax: {inlineMath: [], displayMath: [['$$', '$$']], processEscapes: false}, SVG: {useGlobalCache: false},"
    " showMathMenu: false, showProcessingMessages: false, messageStyle: 'none'});"
    "MathJax.Hub.Register.StartupHook('End', function () { %1 });"
    "</script><script type=\"text/javascript\" src=\"MathJax.js?config=TeX-AMS_SVG\"></script></head>"
    "<body><div id=\"formula\">$$%2$$</div></body></html>");
const QString ClickEnd = QStringLiteral(
    "var done = document.createElement('a'); done.setAttribute('href', 'svg-rendering-finished');"
    " document.body.appendChild(done); done.click();");
const QString ConsoleEnd = QStringLiteral("console.log('svg-rendering-finished');");

QString formulaNumber(int number)
{
    return QStringLiteral("\\frac{%1}{x_{%2}} + \\sqrt{y^{%1}} \\int_0^{%1} e^{-t} dt").arg(number).arg(number % 7);
}

// Counts what a child renders and tells its parent every ten formulas.
class KVBenchRenders
{
public:
    explicit KVBenchRenders(int renders) : m_renders(renders)
    {
        m_stall.setSingleShot(true);
        QObject::connect(&m_stall, &QTimer::timeout, [] { QApplication::exit(2); });
    }
    // The next formula's number, 0 when all are done.
    int next()
    {
        if (++m_rendered > m_renders)
            return 0;
        m_stall.start(StallMilliseconds);
        return m_rendered;
    }
    void rendered(bool svg)
    {
        if (!svg)
            std::fprintf(stderr, "no svg at %d\n", m_rendered);
        if (m_rendered % 10 == 0)
            std::printf("rendered %d\n", m_rendered), std::fflush(stdout);
    }

private:
    int m_renders;
    int m_rendered = 0;
    QTimer m_stall;
};

// The way before: setHtml per formula, the end by a link click or a console message.
class KVBenchPagePerFormula : public QWebEnginePage
{
public:
    KVBenchPagePerFormula(bool byClick, int renders)
        : QWebEnginePage(new QWebEngineProfile)
        , m_byClick(byClick)
        , m_files(KVFormulaRendererFiles::installed())
        , m_renders(renders)
    {
        profile()->setParent(this);
        profile()->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_view.setPage(this);
    }
    ~KVBenchPagePerFormula() override { m_view.setPage(nullptr); }
    void next()
    {
        const int number = m_renders.next();
        if (number == 0)
            return QApplication::exit(0);
        m_number = number;
        setHtml(ClickPage.arg(m_byClick ? ClickEnd : ConsoleEnd, formulaNumber(number)),
                QUrl::fromLocalFile(m_files.folder));
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            if (isMainFrame && url.fileName() == QLatin1String("svg-rendering-finished"))
                extract();
            return false;
        }
        return isMainFrame && type == NavigationTypeTyped && url.scheme() == QLatin1String("data");
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        if (!m_byClick && message == QLatin1String("svg-rendering-finished"))
            extract();
    }

private:
    void extract()
    {
        const int number = m_number;
        runJavaScript(m_files.extractionScript, QWebEngineScript::ApplicationWorld,
                      [page = m_whole.pointer(), number](const QVariant& svg) {
                          if (!page || number != page->m_number)
                              return;
                          page->m_renders.rendered(svg.toString().startsWith(QLatin1String("<svg")));
                          QTimer::singleShot(0, page.get(), [page] { page->next(); });
                      });
    }

    bool m_byClick;
    KVFormulaRendererFiles m_files;
    KVBenchRenders m_renders;
    QWebEngineView m_view;
    int m_number = 0;
    // Last: the page answers a pending extraction as its base goes, at the end.
    KVWholeOwner<KVBenchPagePerFormula> m_whole{this};
};

int pagePerFormula(bool byClick, int renders)
{
    KVBenchPagePerFormula page(byClick, renders);
    page.next();
    return QApplication::exec();
}

int onePage(int renders)
{
    KVBenchRenders counter(renders);
    KVLatexSvgRenderer renderer;
    const auto next = [&]() {
        const int number = counter.next();
        if (number == 0)
            return QApplication::exit(0);
        renderer.setFormula(formulaNumber(number));
    };
    QObject::connect(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived, [&]() {
        counter.rendered(true);
        QTimer::singleShot(0, next);
    });
    QObject::connect(&renderer, &KVLatexSvgRenderer::signalFormulaRenderingFailed, [&]() {
        counter.rendered(false);
        QTimer::singleShot(0, next);
    });
    next();
    return QApplication::exec();
}

int throughTheHelper(int renders)
{
    KVBenchRenders counter(renders);
    KVFormulaRendererProcess helper;
    int starts = 0;
    for (int number = counter.next(); number != 0; number = counter.next()) {
        QByteArray svg;
        counter.rendered(helper.render(formulaNumber(number), 30000, svg) == KVFormulaRendererProcess::Outcome::Rendered);
        // A start after the first is a helper that ended.
        if (helper.helperStarts() != starts && starts > 0)
            std::fprintf(stderr, "helper started again at render %d\n", number);
        starts = helper.helperStarts();
    }
    return 0;
}

// Keeps no medium, so that a long run does not grow.
class KVBenchCountingStore : public KVFormulaMediaStore
{
public:
    bool storeMedia(KVMedia*) override { return ++stored > 0; }
    bool loadMediaByMediaName(KVMedia&, const QString&, bool) override { return false; }
    int stored = 0;
};

int programStep(int renders)
{
    KVBenchRenders counter(renders);
    KVBenchCountingStore store;
    KVHtmlProcessor::setFormulaMediaStore(&store);
    KVFileCard card;
    for (int number = counter.next(); number != 0; number = counter.next()) {
        QString side = QStringLiteral("<div><p>Es gilt \\(%1\\).</p></div>").arg(formulaNumber(number));
        const int before = store.stored;
        const bool converted = KVHtmlProcessor::instance()->dirtyupCleanHtml(side, false, true)
            && KVHtmlProcessor::instance()->findAndConvertFormulasForLocalUse(side, &card);
        counter.rendered(converted && store.stored == before + 1);
    }
    KVHtmlProcessor::destroy();
    return 0;
}

int child(const QString& way, int renders)
{
    if (way == QLatin1String("click") || way == QLatin1String("console"))
        return pagePerFormula(way == QLatin1String("click"), renders);
    if (way == QLatin1String("onepage"))
        return onePage(renders);
    if (way == QLatin1String("helper"))
        return throughTheHelper(renders);
    return programStep(renders);
}

// Children render until the renders are done; a crashed child's renders
// count up to its last report, and a new child goes on.
void parent(const QString& way, int renders, int minutes)
{
    int rendered = 0, crashes = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = minutes * 60000LL;
    while (rendered < renders && timer.elapsed() < limit) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QApplication::applicationFilePath(), {"--child", way, QString::number(renders - rendered)});
        // At the time limit the child is stopped; its renders count up to its last report.
        const bool inTime = process.waitForFinished(int(limit - timer.elapsed()));
        if (!inTime) {
            process.kill();
            process.waitForFinished(-1);
        }
        const QStringList reports = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const bool ended = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        rendered += ended ? renders - rendered : (reports.isEmpty() ? 0 : reports.last().section(' ', 1).toInt());
        if (!inTime)
            break;
        if (!ended && reports.isEmpty()) {
            std::printf("%s: a child ended before its first report (status %d, code %d)\n", qPrintable(way),
                        int(process.exitStatus()), process.exitCode());
            ++crashes;
            continue;
        }
        if (!ended) {
            ++crashes;
            std::printf("%s: child ended (status %d, code %d) after %d renders in all\n", qPrintable(way),
                        int(process.exitStatus()), process.exitCode(), rendered);
            std::fflush(stdout);
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("%-8s %d crashes in %d renders, %.1f renders/s, %.1f ms a formula\n", qPrintable(way), crashes,
                rendered, rendered / seconds, rendered ? seconds * 1000.0 / rendered : 0.0);
    std::fflush(stdout);
}

}

int main(int argc, char* argv[])
{
    // The program's parts read their settings from a private home.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("KV_BENCH_HOME")) {
        qputenv("KV_BENCH_HOME", QFile::encodeName(home.path()));
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child"))
        return child(arguments[2], arguments[3].toInt());
    const int renders = arguments.size() > 1 ? arguments[1].toInt() : 2000;
    const int minutes = arguments.size() > 2 ? arguments[2].toInt() : 60;
    const QStringList ways =
        arguments.size() > 3 ? arguments.mid(3) : QStringList{"click", "console", "onepage", "helper", "program"};
    for (const QString& way : ways)
        parent(way, renders, minutes);
    return 0;
}
