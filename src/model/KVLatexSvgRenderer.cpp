#include "KVLatexSvgRenderer.h"

#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "KVLanguageText.h"
#include "KVLocalOnlyRequestInterceptor.h"
#include "KVLogger.h"
#include "KVScriptLiteral.h"
#include "KvLatexFormulaWebEngineView.h"
#include "texts/content.h"

namespace {

const QString PlaceHolder = QStringLiteral("latexPlaceHolder");
const QString FinishedSignal = QStringLiteral("svg-rendering-finished");

}

KVLatexSvgRenderer::KVLatexSvgRenderer()
    : QWebEnginePage(createProfile(), nullptr)
    , m_pView(new KvLatexFormulaWebEngineView())
    , m_formulaNumber(0)
{
    // The profile is deleted with the page's children, after the page.
    profile()->setParent(this);
    m_basePath = m_pView->getBasePath();
    profile()->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(m_basePath, profile()));
    m_pView->setPage(this);
    m_pView->initWebViewSettings();
}

KVLatexSvgRenderer::~KVLatexSvgRenderer()
{
    delete m_pView;
}

QWebEngineProfile* KVLatexSvgRenderer::createProfile()
{
    auto* profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return profile;
}

QString KVLatexSvgRenderer::readPageTemplate()
{
    QFile file(KVLanguageText::sys(KVTextId::LatexRendererPage));
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Formula page %1 missing").arg(file.fileName()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

void KVLatexSvgRenderer::setFormula(const QString& formula)
{
    ++m_formulaNumber;
    setHtml(pageForFormula(formula), QUrl::fromLocalFile(m_basePath));
}

QString KVLatexSvgRenderer::pageForFormula(const QString& formula)
{
    QString page = readPageTemplate();
    // The formula is text of the page, never markup; one pass, so a formula
    // naming the placeholder stays as it is.
    page.replace(PlaceHolder, QStringLiteral("$$") + KVScriptLiteral::escapeHtmlText(formula) + QStringLiteral("$$"));
    return page;
}

QByteArray KVLatexSvgRenderer::getSvg() const
{
    return m_svg;
}

QString KVLatexSvgRenderer::getBasePath() const
{
    return m_basePath;
}

bool KVLatexSvgRenderer::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                                 bool isMainFrame)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        if (isMainFrame && url.fileName(QUrl::FullyDecoded) == FinishedSignal)
            extractSVG();
        return false;
    }
    // Only the page's own document, which setHtml hands over as data.
    return isMainFrame && type == QWebEnginePage::NavigationTypeTyped && url.scheme() == QLatin1String("data");
}

QWebEnginePage* KVLatexSvgRenderer::createWindow(QWebEnginePage::WebWindowType)
{
    return nullptr;
}

void KVLatexSvgRenderer::extractSVG()
{
    const int formulaNumber = m_formulaNumber;
    runJavaScript(KvLatexFormulaWebEngineView::formulaGraphicsScript(), QWebEngineScript::ApplicationWorld,
                  [renderer = m_whole.pointer(), formulaNumber](const QVariant& value) {
                      if (!renderer || formulaNumber != renderer->m_formulaNumber)
                          return;
                      if (!value.isValid()) {
                          emit renderer->signalFormulaRenderingFailed();
                          return;
                      }
                      renderer->m_svg = value.toByteArray();
                      emit renderer->signalFormulaGraphicsReceived();
                  });
}
