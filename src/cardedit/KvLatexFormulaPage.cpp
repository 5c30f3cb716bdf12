#include "KvLatexFormulaPage.h"

#include <QWebEngineProfile>

#include "KVLatexSvgRenderer.h"
#include "KVLocalOnlyRequestInterceptor.h"

KvLatexFormulaPage::KvLatexFormulaPage(const QString& rendererFolder, QObject* parent)
    : QWebEnginePage(KVLatexSvgRenderer::createProfile(), parent)
    , m_rendererFolder(rendererFolder)
{
    // The profile is deleted with the page's children, after the page.
    profile()->setParent(this);
    profile()->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(rendererFolder, profile()));
}

void KvLatexFormulaPage::showFormula(const QString& formula)
{
    setHtml(KVLatexSvgRenderer::pageForFormula(formula), QUrl::fromLocalFile(m_rendererFolder));
}

bool KvLatexFormulaPage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                                 bool isMainFrame)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        if (isMainFrame && url.fileName(QUrl::FullyDecoded) == QLatin1String("svg-rendering-finished"))
            emit signalSVGRenderingFinished();
        return false;
    }
    // Only the page's own document, which setHtml hands over as data.
    return isMainFrame && type == QWebEnginePage::NavigationTypeTyped && url.scheme() == QLatin1String("data");
}
