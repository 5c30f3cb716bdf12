#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include "KVWholeOwner.h"

class KvLatexFormulaWebEngineView;

// Turns one LaTeX formula into SVG off screen: the formula page typesets it
// with the renderer files, reports the end by a click on
// "svg-rendering-finished", and the SVG is taken out of the page. The page
// lives in its own off-the-record profile that reaches nothing but the
// renderer folder, and follows no navigation but its own load.
class KVLatexSvgRenderer : public QWebEnginePage
{
    Q_OBJECT

public:
    KVLatexSvgRenderer();
    ~KVLatexSvgRenderer() override;

    // Starts rendering and returns at once; signalFormulaGraphicsReceived
    // reports the SVG of this formula.
    void setFormula(const QString& formula);
    QByteArray getSvg() const;
    QString getBasePath() const;

    // The renderer page holding the formula as text between "$$" and "$$".
    static QString pageForFormula(const QString& formula);
    // An off-the-record profile that keeps nothing on disk.
    static QWebEngineProfile* createProfile();

signals:
    void signalFormulaGraphicsReceived();
    // The page finished but holds no formula SVG (the formula cannot be
    // typeset), so no one need wait any longer.
    void signalFormulaRenderingFailed();

protected:
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    static QString readPageTemplate();
    void extractSVG();

    QByteArray m_svg;
    QString m_basePath;
    KvLatexFormulaWebEngineView* m_pView;
    // Counts formulas, so an extraction that answers after the next formula
    // was asked for is dropped.
    int m_formulaNumber;
    // Last: this page answers its pending scripts only as its base goes.
    KVWholeOwner<KVLatexSvgRenderer> m_whole{this};
};
