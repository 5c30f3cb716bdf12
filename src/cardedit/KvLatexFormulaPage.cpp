#include "KvLatexFormulaPage.h"

#include <QWebEngineProfile>

#include "KVLatexSvgRenderer.h"
#include "KVLocalOnlyRequestInterceptor.h"

namespace {

// One off-the-record profile serves every preview of the program's run: with
// a profile for each dialog, the web engine freed the profile while the
// page's renderer process was still winding down, which corrupted the heap
// on a busy machine. It lives to the end of the program.
QWebEngineProfile* previewProfile(const QString& rendererFolder)
{
    static QWebEngineProfile* profile = KVLatexSvgRenderer::createProfile();
    static bool intercepted = false;
    static QString allowedFolder;
    if (!intercepted || allowedFolder != rendererFolder) {
        QObject* previous = profile->findChild<KVLocalOnlyRequestInterceptor*>(QString(), Qt::FindDirectChildrenOnly);
        profile->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(rendererFolder, profile));
        delete previous;
        intercepted = true;
        allowedFolder = rendererFolder;
    }
    return profile;
}

}

KvLatexFormulaPage::KvLatexFormulaPage(const QString& rendererFolder, QObject* parent)
    : QWebEnginePage(previewProfile(rendererFolder), parent)
    , m_rendererFolder(rendererFolder)
{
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
