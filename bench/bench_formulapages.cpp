// Formulas typeset by MathJax in a hidden web page, Qt only: a new page
// content per formula (setHtml) beside one page that typesets each formula
// through runJavaScript. Each way runs in child processes until the renders
// are done; the figure is how many renders end in a crash of the child.
// Run it while every core is busy: the crashes come under load.

#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "KVWholeOwner.h"

namespace {

const QString MathJaxFolder = QStringLiteral("/usr/share/javascript/mathjax/");
const QString Page = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script type=\"text/x-mathjax-config\">"
    "MathJax.Hub.Config({jax: ['input/TeX', 'output/SVG'], extensions: ['tex2jax.js'],"
    " TeX: {extensions: ['AMSmath.js', 'AMSsymbols.js', 'noErrors.js', 'noUndefined.js']},"
    " tex2jax: {inlineMath: [], displayMath: [['$$', '$$']]}, SVG: {useGlobalCache: false},"
    " showMathMenu: false, showProcessingMessages: false, messageStyle: 'none'});"
    "MathJax.Hub.processSectionDelay = 0;"
    "</script><script src=\"MathJax.js?config=TeX-AMS_SVG\"></script><script>"
    "function done() { console.log('svg-rendering-finished'); }"
    "MathJax.Hub.Register.StartupHook('End', function () { if (document.getElementById('f').textContent) done(); });"
    "function typeset(formula) { MathJax.Hub.Register.StartupHook('End', function () {"
    " var box = document.getElementById('f'); MathJax.Hub.Queue(function () {"
    " box.textContent = '$$' + formula + '$$'; }, ['Typeset', MathJax.Hub, box], done); }); }"
    "</script></head><body><div id=\"f\">%1</div></body></html>");
const QString Extraction = QStringLiteral("document.getElementsByTagName('svg')[1].outerHTML");

// Renders formula after formula; the finished marker asks for the SVG.
class FormulaPage : public QWebEnginePage
{
public:
    FormulaPage(bool onePage, int renders)
        : QWebEnginePage(new QWebEngineProfile), m_onePage(onePage), m_renders(renders) {}
    void next()
    {
        if (++m_rendered > m_renders)
            return QApplication::exit(0);
        m_stall.start(60000);
        const QString formula = QStringLiteral("\\frac{%1}{x_{%2}} + \\sqrt{y^{%1}}").arg(m_rendered).arg(m_rendered % 7);
        if (!m_onePage)
            setHtml(Page.arg(QStringLiteral("$$") + formula + QStringLiteral("$$")), QUrl::fromLocalFile(MathJaxFolder));
        else if (m_rendered == 1)
            setHtml(Page.arg(QString()), QUrl::fromLocalFile(MathJaxFolder));
        if (m_onePage) {
            const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{formula}).toJson(QJsonDocument::Compact));
            const QString call = QStringLiteral("typeset(%1[0])").arg(literal);
            // The first one waits for its page.
            if (m_rendered == 1)
                connect(this, &QWebEnginePage::loadFinished, this, [this, call]() { runJavaScript(call); });
            else
                runJavaScript(call);
        }
    }
    QTimer m_stall;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        if (message != QLatin1String("svg-rendering-finished"))
            return;
        runJavaScript(Extraction, [page = m_whole.pointer()](const QVariant& svg) {
            if (!page)
                return;
            if (!svg.toString().startsWith(QLatin1String("<svg")))
                std::fprintf(stderr, "no svg after %d renders\n", page->m_rendered);
            if (page->m_rendered % 10 == 0)
                std::printf("rendered %d\n", page->m_rendered), std::fflush(stdout);
            page->next();
        });
    }

private:
    bool m_onePage;
    int m_renders;
    int m_rendered = 0;
    // Last: the page answers a pending extraction as its base goes, at the end.
    KVWholeOwner<FormulaPage> m_whole{this};
};

int child(bool onePage, int renders)
{
    FormulaPage page(onePage, renders);
    QObject::connect(&page.m_stall, &QTimer::timeout, [] { QApplication::exit(2); });
    page.next();
    return QApplication::exec();
}

// Children render until renders are done in all; a crashed child's renders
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
            std::printf("%s: a child ended before its first report (code %d)\n", qPrintable(way), process.exitCode());
            return;
        }
        if (!ended) {
            ++crashes;
            std::printf("%s: child ended (status %d, code %d) after %d renders in all\n", qPrintable(way),
                        int(process.exitStatus()), process.exitCode(), rendered);
            std::fflush(stdout);
        }
    }
    std::printf("%-9s %d crashes in %d renders, %.1f renders/s\n", qPrintable(way), crashes, rendered,
                rendered * 1000.0 / timer.elapsed());
    std::fflush(stdout);
}

}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child"))
        return child(arguments[2] == QLatin1String("onepage"), arguments[3].toInt());
    const int renders = arguments.size() > 1 ? arguments[1].toInt() : 4000;
    const int minutes = arguments.size() > 2 ? arguments[2].toInt() : 60;
    const QStringList ways = arguments.size() > 3 ? arguments.mid(3) : QStringList{"sethtml", "onepage"};
    for (const QString& way : ways)
        parent(way, renders, minutes);
    return 0;
}
