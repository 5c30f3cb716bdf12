#include <csignal>
#include <memory>

#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "KVChildRow.h"
#include "KVFormulaTypesetPage.h"
#include "KVLatexSvgRenderer.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"
#include "KvLatexFormulaWebEngineView.h"

namespace {

const int RenderWait = 30000;

QVariant runInPage(QWebEnginePage* page, const QString& script, quint32 world = QWebEngineScript::MainWorld)
{
    QVariant result;
    QEventLoop loop;
    page->runJavaScript(script, world, [&](const QVariant& value) {
        result = value;
        loop.quit();
    });
    loop.exec();
    return result;
}

// The first formula, after which the page has loaded.
bool renderFirstFormula(KVLatexSvgRenderer& renderer, QSignalSpy& received)
{
    renderer.setFormula(QStringLiteral("x"));
    return received.wait(RenderWait);
}

int pixelAttribute(const QString& svg, const QString& name)
{
    const QRegularExpression attribute(QStringLiteral("<svg[^>]* %1=\"(\\d+)px\"").arg(name));
    const QRegularExpressionMatch match = attribute.match(svg);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Graphics larger than this lie in memory of their own, which goes back to
// the system as soon as it is freed in a child row (KVChildRow).
const int LargeFormulaBytes = 256 * 1024;

// A formula page whose typeset formula is larger than LargeFormulaBytes.
QString largeFormulaPage()
{
    const QString path = QStringLiteral("M0 0 ").repeated(LargeFormulaBytes / 5 + 1);
    return QStringLiteral("<svg><defs></defs></svg><svg width=\"2\" height=\"1\"><path d=\"%1\"/></svg>").arg(path);
}

// Waits as it goes until the page has answered every script asked of it
// before: answers come in order.
class KVAnswersAwaitedOnDestruction : public QObject
{
public:
    KVAnswersAwaitedOnDestruction(QObject* parent, bool* answered)
        : QObject(parent)
        , m_answered(answered)
    {
    }

    ~KVAnswersAwaitedOnDestruction() override
    {
        if (!m_page)
            return;
        QEventLoop loop;
        // The page going with the view answers with no value.
        m_page->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                              [answered = m_answered, loop = QPointer<QEventLoop>(&loop)](const QVariant& value) {
                                  *answered = value.isValid();
                                  if (loop)
                                      loop->quit();
                              });
        QTimer::singleShot(RenderWait, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void watch(QWebEnginePage* page) { m_page = page; }

private:
    bool* m_answered;
    QPointer<QWebEnginePage> m_page;
};

// Reports the end of typesetting of a second formula as its page does, when
// the test chooses.
class KVRendererProbe : public KVLatexSvgRenderer
{
public:
    void reportSecondFormulaTypeset()
    {
        setFormula(QStringLiteral("y^2"));
        emit page()->signalFormulaTypeset(2);
    }
};

}

// The off-screen formula renderer with the packaged MathJax laid out beside
// the test programs, and the SVG extraction of its view.
class TestKVLatexSvgRenderer : public QObject
{
    Q_OBJECT

private slots:
    void rendersStandaloneSvg_data();
    void rendersStandaloneSvg();
    void formulaThatCannotBeTypesetFails();
    void formulasShareOnePage();
    void endedRenderProcessFailsTheFormula();
    void hungFormulaGetsANewPage();
    void hostileFormulaIsOnlyText();
    void foreignNavigationIsRefused();
    void nothingIsFetchedFromOutside();
    void extractionScales_data();
    void extractionScales();
    void extractionNeedsTwoSvgs();
    void openedWindowsReachOnlyTheWebBrowser();
    void rendererGoneRightAfterAnExtraction();
    void viewBeingDestroyedTakesNoAnswer();
};

void TestKVLatexSvgRenderer::rendersStandaloneSvg_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("power") << QStringLiteral("x^2");
    QTest::newRow("fraction") << QStringLiteral("\\frac{a}{b}");
    QTest::newRow("tall") << QStringLiteral("\\begin{pmatrix}1\\\\2\\\\3\\\\4\\end{pmatrix}");
}

void TestKVLatexSvgRenderer::rendersStandaloneSvg()
{
    QFETCH(QString, formula);
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    renderer.setFormula(formula);
    QVERIFY(received.wait(RenderWait));

    const QString svg = QString::fromUtf8(renderer.getSvg());
    QVERIFY2(svg.startsWith(QLatin1String("<svg")), qPrintable(svg.left(200)));
    QVERIFY(svg.contains(QLatin1String("xmlns=\"http://www.w3.org/2000/svg\"")));
    const int width = pixelAttribute(svg, QStringLiteral("width"));
    const int height = pixelAttribute(svg, QStringLiteral("height"));
    QCOMPARE(qMax(width, height), 1080);
    QVERIFY(qMin(width, height) > 0);

    // Standalone: every glyph it uses is defined inside it.
    QRegularExpressionMatchIterator uses
        = QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(svg);
    while (uses.hasNext()) {
        const QString id = uses.next().captured(1);
        QVERIFY2(svg.contains(QStringLiteral("id=\"%1\"").arg(id)), qPrintable(id));
    }
    const QImage image = QImage::fromData(renderer.getSvg(), "SVG");
    QCOMPARE(image.size(), QSize(width, height));
}

void TestKVLatexSvgRenderer::formulaThatCannotBeTypesetFails()
{
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    renderer.setFormula(QStringLiteral("x^2"));
    QVERIFY(received.wait(RenderWait));
    const QByteArray previous = renderer.getSvg();

    QSignalSpy failed(&renderer, &KVLatexSvgRenderer::signalFormulaRenderingFailed);
    renderer.setFormula(QStringLiteral("a & b"));
    QVERIFY(failed.wait(RenderWait));
    QCOMPARE(received.count(), 1);
    QCOMPARE(renderer.getSvg(), previous);
}

// Formula after formula on the page loaded once: no load and no navigation
// per formula, and the page still holds only the glyph store and the last
// formula.
void TestKVLatexSvgRenderer::formulasShareOnePage()
{
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    QVERIFY(renderFirstFormula(renderer, received));
    QWebEnginePage* page = renderer.page();
    QSignalSpy loads(page, &QWebEnginePage::loadStarted);
    QSignalSpy navigations(page, &QWebEnginePage::urlChanged);
    QByteArray previous = renderer.getSvg();
    for (int number = 1; number <= 30; ++number) {
        renderer.setFormula(QStringLiteral("\\frac{%1}{y}").arg(number));
        QVERIFY(received.wait(RenderWait));
        QVERIFY(renderer.getSvg() != previous);
        QVERIFY(!QImage::fromData(renderer.getSvg(), "SVG").isNull());
        previous = renderer.getSvg();
    }
    QCOMPARE(received.count(), 31);
    QCOMPARE(renderer.page(), page);
    QCOMPARE(loads.count(), 0);
    QCOMPARE(navigations.count(), 0);
    QCOMPARE(runInPage(page, QStringLiteral("document.getElementsByTagName('svg').length")).toInt(), 2);
}

// The render process ends while a formula is typeset: the formula fails at
// once, and the next one renders on the page loaded again.
void TestKVLatexSvgRenderer::endedRenderProcessFailsTheFormula()
{
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    QSignalSpy failed(&renderer, &KVLatexSvgRenderer::signalFormulaRenderingFailed);
    QVERIFY(renderFirstFormula(renderer, received));
    const qint64 renderProcess = renderer.page()->renderProcessPid();
    QVERIFY(renderProcess > 0);
    renderer.setFormula(QStringLiteral("y"));
    ::kill(pid_t(renderProcess), SIGKILL);
    QVERIFY(failed.wait(RenderWait));
    QCOMPARE(received.count(), 1);
    renderer.setFormula(QStringLiteral("z^2"));
    QVERIFY(received.wait(RenderWait));
    QCOMPARE(failed.count(), 1);
    QVERIFY(renderer.page()->renderProcessPid() != renderProcess);
}

// A formula whose typesetting never ends holds up the page's queue: the
// next formula is typeset on a new page.
void TestKVLatexSvgRenderer::hungFormulaGetsANewPage()
{
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    QVERIFY(renderFirstFormula(renderer, received));
    QWebEnginePage* hung = renderer.page();
    // A step that waits for a callback no one calls.
    runInPage(hung, QStringLiteral("MathJax.Hub.Queue(function () { return MathJax.Callback(function () {}); }); true"));
    renderer.setFormula(QStringLiteral("y"));
    QVERIFY(!received.wait(2000));
    renderer.setFormula(QStringLiteral("z"));
    QVERIFY(received.wait(RenderWait));
    QCOMPARE(received.count(), 2);
    QVERIFY(renderer.page() != hung);
}

void TestKVLatexSvgRenderer::hostileFormulaIsOnlyText()
{
    const QString formula = QStringLiteral(
        "x</div><script>document.title='pwned'</script><img src=y onerror=\"document.title='pwned'\"> \\text{&lt;}");
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    renderer.setFormula(formula);
    QVERIFY(received.wait(RenderWait));
    QVERIFY(runInPage(renderer.page(), QStringLiteral("document.title")).toString() != QLatin1String("pwned"));
    const QString typeset = runInPage(renderer.page(), QStringLiteral(
        "document.querySelector('script[type^=\"math/tex\"]').text")).toString();
    QCOMPARE(typeset, formula);
}

void TestKVLatexSvgRenderer::foreignNavigationIsRefused()
{
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    renderer.setFormula(QStringLiteral("x"));
    QVERIFY(received.wait(RenderWait));
    const QString before = runInPage(renderer.page(), QStringLiteral("location.href")).toString();

    QSignalSpy loads(renderer.page(), &QWebEnginePage::loadFinished);
    runInPage(renderer.page(), QStringLiteral("var a = document.createElement('a'); a.href = 'other.html';"
                                        "document.body.appendChild(a); a.click(); true"));
    // A refused navigation usually ends in loadFinished(false), but not always
    // under load; what counts is that the page stays where it was.
    if (loads.wait(5000))
        QCOMPARE(loads.first().first().toBool(), false);
    QCOMPARE(runInPage(renderer.page(), QStringLiteral("location.href")).toString(), before);
    QCOMPARE(received.count(), 1);
}

void TestKVLatexSvgRenderer::nothingIsFetchedFromOutside()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    KVLatexSvgRenderer renderer;
    QSignalSpy received(&renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    renderer.setFormula(QStringLiteral("x"));
    QVERIFY(received.wait(RenderWait));
    runInPage(renderer.page(), QStringLiteral("window.kvProbe = 'waiting'; var s = document.createElement('script');"
                                        "s.onload = function () { window.kvProbe = 'fetched'; };"
                                        "s.onerror = function () { window.kvProbe = 'blocked'; };"
                                        "s.src = 'http://127.0.0.1:%1/x.js'; document.head.appendChild(s); true")
                             .arg(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(runInPage(renderer.page(), QStringLiteral("window.kvProbe")).toString() != QLatin1String("waiting"),
                             RenderWait);
    QCOMPARE(runInPage(renderer.page(), QStringLiteral("window.kvProbe")).toString(), QStringLiteral("blocked"));
    QVERIFY(!server.waitForNewConnection(0));
}

void TestKVLatexSvgRenderer::extractionScales_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("scaledWidth");
    QTest::addColumn<QString>("scaledHeight");
    QTest::newRow("wide") << "20" << "5" << "1080px" << "270px";
    QTest::newRow("tall") << "3" << "6" << "540px" << "1080px";
    QTest::newRow("tall, cut to whole pixels") << "3" << "7" << "462px" << "1080px";
    QTest::newRow("units") << "7.29ex" << "4.565ex" << "1080px" << "676px";
    QTest::newRow("zero size") << "0" << "0" << "0" << "0";
    QTest::newRow("no number") << "auto" << "auto" << "auto" << "auto";
}

void TestKVLatexSvgRenderer::extractionScales()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, scaledWidth);
    QFETCH(QString, scaledHeight);
    KvLatexFormulaWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<svg><defs></defs></svg><svg width=\"%1\" height=\"%2\"><path d=\"M0 0\"/></svg>")
                     .arg(width, height));
    QVERIFY(loaded.wait(RenderWait));
    QSignalSpy received(&view, &KvLatexFormulaWebEngineView::signalFormulaGraphicsReceived);
    view.getFormulaGraphicsFromWebView();
    QVERIFY(received.wait(RenderWait));
    QCOMPARE(QString::fromUtf8(view.getFormulaGraphics()),
             QStringLiteral("<svg width=\"%1\" height=\"%2\" xmlns=\"http://www.w3.org/2000/svg\">"
                            "<path d=\"M0 0\"></path></svg>")
                 .arg(scaledWidth, scaledHeight));
}

void TestKVLatexSvgRenderer::extractionNeedsTwoSvgs()
{
    KvLatexFormulaWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<svg width=\"2\" height=\"1\"></svg>"));
    QVERIFY(loaded.wait(RenderWait));
    QSignalSpy received(&view, &KvLatexFormulaWebEngineView::signalFormulaGraphicsReceived);
    view.getFormulaGraphicsFromWebView();
    // Answers come in order: once this one is back, the extraction's is too.
    runInPage(view.page(), QStringLiteral("true"), QWebEngineScript::ApplicationWorld);
    QCOMPARE(received.count(), 0);
    QVERIFY(view.getFormulaGraphics().isEmpty());
}

KV_TEST_MAIN(TestKVLatexSvgRenderer)
void TestKVLatexSvgRenderer::openedWindowsReachOnlyTheWebBrowser()
{
    KVUrlRecorder recorder({"https", "file", "kvx"});
    KvLatexFormulaWebEngineView view;
    view.initWebViewSettings();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<p>x</p>"));
    QVERIFY(loaded.wait(RenderWait));
    view.page()->runJavaScript(QStringLiteral("window.open('kvx://somewhere/x'); window.open('file:///etc/hostname');"
                                              "window.open('https://127.0.0.1:1/away')"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.urls.size(), 1, RenderWait);
    QTest::qWait(500);
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1:1/away"))});
}

// The page answers the extraction still pending as it goes: that answer
// reaches no renderer that is going.
void TestKVLatexSvgRenderer::rendererGoneRightAfterAnExtraction()
{
    auto renderer = std::make_unique<KVRendererProbe>();
    QSignalSpy received(renderer.get(), &KVLatexSvgRenderer::signalFormulaGraphicsReceived);
    QSignalSpy failed(renderer.get(), &KVLatexSvgRenderer::signalFormulaRenderingFailed);
    renderer->setFormula(QStringLiteral("x^2"));
    QVERIFY(received.wait(RenderWait));
    renderer->reportSecondFormulaTypeset();
    renderer.reset();
    QCOMPARE(received.count(), 1);
    QCOMPARE(failed.count(), 0);
}

// A child of the view that runs the event loop as it goes lets the page
// answer a pending extraction while the view is half destroyed: that answer
// reaches it no more. Run in a child process, where a write into the
// graphics the view has freed crashes.
void TestKVLatexSvgRenderer::viewBeingDestroyedTakesNoAnswer()
{
    if (!KVChildRow::isChild()) {
        const QString failure = KVChildRow::run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    auto view = std::make_unique<KvLatexFormulaWebEngineView>();
    bool answered = false;
    // Made before the page, so that it goes first of the view's children,
    // while the page still answers.
    auto* lastAnswers = new KVAnswersAwaitedOnDestruction(view.get(), &answered);
    auto* page = new QWebEnginePage(view.get());
    view->setPage(page);
    lastAnswers->watch(page);
    QSignalSpy loaded(view.get(), &QWebEngineView::loadFinished);
    view->setHtml(largeFormulaPage());
    QVERIFY(loaded.wait(RenderWait));
    QSignalSpy received(view.get(), &KvLatexFormulaWebEngineView::signalFormulaGraphicsReceived);
    view->getFormulaGraphicsFromWebView();
    QVERIFY(received.wait(RenderWait));
    QVERIFY(view->getFormulaGraphics().size() > LargeFormulaBytes);
    // A small answer this time, which cannot take the place the large one had.
    runInPage(page, QStringLiteral("document.querySelector('path').setAttribute('d', 'M0 0'); true"));
    view->getFormulaGraphicsFromWebView();
    view.reset();
    QVERIFY2(answered, "the page did not answer while the view went");
    QCOMPARE(received.count(), 1);
}

#include "tst_kvlatexsvgrenderer.moc"
