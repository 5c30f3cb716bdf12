#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "KVFormulaRendererFiles.h"

class KVFormulaTypesetPage;
class QWebEngineProfile;
class QWebEngineView;

// Turns LaTeX formulas into SVG off screen, one after another on one formula
// page, and takes each typeset formula out of the page as SVG. The page lives
// in its own off-the-record profile that reaches nothing but the renderer
// folder. A new page is made only after a formula that hung or a render
// process that ended. Depends on Qt alone: the formula helper runs it.
class KVLatexSvgRenderer : public QObject
{
    Q_OBJECT

public:
    explicit KVLatexSvgRenderer(const KVFormulaRendererFiles& files = KVFormulaRendererFiles::installed());
    ~KVLatexSvgRenderer() override;

    // Starts rendering and returns at once; signalFormulaGraphicsReceived or
    // signalFormulaRenderingFailed reports this formula. A formula asked for
    // while the previous one still renders counts that one as hung.
    void setFormula(const QString& formula);
    QByteArray getSvg() const;
    QString getBasePath() const;
    KVFormulaTypesetPage* page() const;

signals:
    void signalFormulaGraphicsReceived();
    // The formula cannot be typeset, the page holds no formula SVG, or the
    // render process ended: no one need wait any longer.
    void signalFormulaRenderingFailed();

private:
    void makePage();
    void extractSVG(int formulaNumber);
    void fail(int formulaNumber);

    KVFormulaRendererFiles m_files;
    QByteArray m_svg;
    QWebEngineProfile* m_pProfile;
    // Never shown: it only hosts the page.
    std::unique_ptr<QWebEngineView> m_pView;
    std::unique_ptr<KVFormulaTypesetPage> m_pPage;
    // Counts formulas, so an answer that comes after the next formula was
    // asked for is dropped.
    int m_formulaNumber;
    bool m_rendering;
};
