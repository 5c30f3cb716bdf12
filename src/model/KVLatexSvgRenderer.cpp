#include "KVLatexSvgRenderer.h"

#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "KVFormulaTypesetPage.h"
#include "KVLocalOnlyRequestInterceptor.h"

KVLatexSvgRenderer::KVLatexSvgRenderer(const KVFormulaRendererFiles& files)
    : m_files(files)
    , m_pProfile(KVFormulaTypesetPage::createProfile(this))
    , m_pView(std::make_unique<QWebEngineView>())
    , m_formulaNumber(0)
    , m_rendering(false)
{
    m_pProfile->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(m_files.folder, m_pProfile));
    makePage();
}

// The view lets go of the page before the page goes, and both go before
// their profile, a child of the renderer.
KVLatexSvgRenderer::~KVLatexSvgRenderer()
{
    // The page answers its pending scripts as it goes: none may reach a
    // renderer that is going.
    m_rendering = false;
    m_pView.reset();
    m_pPage.reset();
}

void KVLatexSvgRenderer::makePage()
{
    auto page = std::make_unique<KVFormulaTypesetPage>(m_pProfile, m_files.pageTemplate, m_files.folder);
    connect(page.get(), &KVFormulaTypesetPage::signalFormulaTypeset, this, &KVLatexSvgRenderer::extractSVG);
    connect(page.get(), &KVFormulaTypesetPage::signalTypesetRefused, this, &KVLatexSvgRenderer::fail);
    connect(page.get(), &KVFormulaTypesetPage::signalRenderProcessGone, this, &KVLatexSvgRenderer::fail);
    m_pView->setPage(page.get());
    m_pPage = std::move(page);
}

void KVLatexSvgRenderer::setFormula(const QString& formula)
{
    // The hung page answers what it still owes as it goes: by then the number
    // is the new formula's and the renderer waits for none.
    const bool hung = m_rendering;
    m_rendering = false;
    ++m_formulaNumber;
    if (hung)
        makePage();
    m_rendering = true;
    m_pPage->typeset(m_formulaNumber, formula);
}

QByteArray KVLatexSvgRenderer::getSvg() const
{
    return m_svg;
}

QString KVLatexSvgRenderer::getBasePath() const
{
    return m_files.folder;
}

KVFormulaTypesetPage* KVLatexSvgRenderer::page() const
{
    return m_pPage.get();
}

void KVLatexSvgRenderer::fail(int formulaNumber)
{
    if (!m_rendering || formulaNumber != m_formulaNumber)
        return;
    m_rendering = false;
    emit signalFormulaRenderingFailed();
}

void KVLatexSvgRenderer::extractSVG(int formulaNumber)
{
    QPointer<KVLatexSvgRenderer> renderer(this);
    m_pPage->runJavaScript(m_files.extractionScript, QWebEngineScript::ApplicationWorld,
                           [renderer, formulaNumber](const QVariant& value) {
                               if (!renderer || formulaNumber != renderer->m_formulaNumber || !renderer->m_rendering)
                                   return;
                               if (!value.isValid())
                                   return renderer->fail(formulaNumber);
                               renderer->m_rendering = false;
                               renderer->m_svg = value.toByteArray();
                               emit renderer->signalFormulaGraphicsReceived();
                           });
}
