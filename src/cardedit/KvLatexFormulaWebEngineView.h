#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineView>

#include "KVWholeOwner.h"

// The view in which the formula renderer page runs: it knows the folder of
// the renderer files, sets the page's web settings and takes the typeset
// formula out of the page as standalone SVG.
class KvLatexFormulaWebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit KvLatexFormulaWebEngineView(QWidget* parent = nullptr);

    // The renderer folder, ending in "/" (KVResourceFolder::formulaRenderer).
    QString getBasePath();
    void initWebViewSettings();
    void getFormulaGraphicsFromWebView();
    QByteArray getFormulaGraphics() const;

signals:
    void signalFormulaGraphicsReceived();

public slots:
    void newWindowFinished(bool ok);

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    QByteArray m_formulaGraphics;
    // Last: a page of its own, deleted after it, answers into a view no longer whole.
    KVWholeOwner<KvLatexFormulaWebEngineView> m_whole{this};
};
