#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The page of the formula dialog's preview. It lives in the previews'
// off-the-record profile, which reaches only the renderer folder; it follows
// no link and turns the renderer's finished marker into a signal.
class KvLatexFormulaPage : public QWebEnginePage
{
    Q_OBJECT

public:
    KvLatexFormulaPage(const QString& rendererFolder, QObject* parent = nullptr);

    void showFormula(const QString& formula);

signals:
    void signalSVGRenderingFinished();

protected:
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;

private:
    QString m_rendererFolder;
};
