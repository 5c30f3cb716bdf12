#pragma once

#include <QDialog>
#include <QPoint>
#include <QUrl>

class KVNewsPopupWebEnginePage;
class QSizeGrip;
class Ui_KVNewsPopup;

// The full text of one news item: a frameless, application-modal box with
// the title, a close button and the news HTML. Every way of leaving it only
// emits signalClosed(); its owner hides it.
class KVNewsPopup : public QDialog
{
    Q_OBJECT

public:
    explicit KVNewsPopup(QWidget* parent = nullptr);
    ~KVNewsPopup() override;

    void setNewsTitleAsDate(QString text);
    void setNewsTextAsHtml(QString html);
    void clearHtml();
    QString newsTitle() const;
    KVNewsPopupWebEnginePage* page() const;

    // The page text: the web style sheet, then the news HTML.
    static QString pageHtml(const QString& newsHtml);

signals:
    void signalClosed();

public slots:
    void on_close_clicked();
    void slotLinkClicked(QUrl url);
    void accept() override;
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_KVNewsPopup* m_pUi;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QSizeGrip* m_pSizeGrip;
    KVNewsPopupWebEnginePage* m_pPage;
};
