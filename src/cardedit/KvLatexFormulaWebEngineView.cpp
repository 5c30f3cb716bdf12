/*
 * Shows the formula page, fetches the finished graphics from it and deals with windows the page
 * opens. The fetch is asynchronous: getFormulaGraphics returns the new result only once
 * signalFormulaGraphicsReceived was emitted.
 */
#include "KvLatexFormulaWebEngineView.h"

#include <QWebEngineScript>

#include "KVExternalLinkPolicy.h"
#include "KVFormulaRendererFiles.h"
#include "KVLocalPageSettings.h"
#include "KVResourceFolder.h"
#include "KVWindowAddressCatcher.h"

KvLatexFormulaWebEngineView::KvLatexFormulaWebEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
}

QString KvLatexFormulaWebEngineView::getBasePath()
{
    // Asking for the path also makes the view a window of its own; changing this flag hides a
    // visible widget, so it has to be shown afterwards.
    setWindowFlag(Qt::Window);
    return KVResourceFolder::formulaRenderer();
}

void KvLatexFormulaWebEngineView::initWebViewSettings()
{
    KVLocalPageSettings::apply(settings());
    setContextMenuPolicy(Qt::NoContextMenu);
}

void KvLatexFormulaWebEngineView::getFormulaGraphicsFromWebView()
{
    page()->runJavaScript(KVFormulaRendererFiles::installedExtractionScript(), QWebEngineScript::ApplicationWorld,
                          [view = m_whole.pointer()](const QVariant& value) {
                              // The script answers later, when the view may be gone. An invalid
                              // result keeps the earlier graphics and emits nothing.
                              if (!view || !value.isValid())
                                  return;
                              view->m_formulaGraphics = value.toByteArray();
                              emit view->signalFormulaGraphicsReceived();
                          });
}

QByteArray KvLatexFormulaWebEngineView::getFormulaGraphics() const
{
    return m_formulaGraphics;
}

// A window the formula page opens loads nothing: its address goes to the
// system for the editor's link schemes only.
QWebEngineView* KvLatexFormulaWebEngineView::createWindow(QWebEnginePage::WebWindowType)
{
    auto* window = new QWebEngineView(this);
    window->setWindowFlag(Qt::Window);
    auto* catcher = new KVWindowAddressCatcher(page()->profile(), KVExternalLinkPolicy::CardLinks, window);
    window->setPage(catcher);
    connect(catcher, &KVWindowAddressCatcher::signalAddressCaught, this,
            &KvLatexFormulaWebEngineView::newWindowFinished);
    return window;
}

void KvLatexFormulaWebEngineView::newWindowFinished(bool)
{
    // The sender is the catcher page and its parent the window made for it. Deletion waits for the
    // event loop, as the catcher is still emitting its signal; a direct call has no sender and
    // does nothing.
    auto* catcher = qobject_cast<KVWindowAddressCatcher*>(sender());
    if (catcher)
        catcher->parent()->deleteLater();
}
