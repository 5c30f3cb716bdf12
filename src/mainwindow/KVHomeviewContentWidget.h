#pragma once

#include <QRect>
#include <QWidget>

class KVNewsPopup;
class Ui_KVHomeviewContentWidget;

// One row of a home page column: a news item (title with date above a
// shortened body; a left click opens the full news in the row's own popup)
// or a to-do item (a day and the cards due on it, in one line).
class KVHomeviewContentWidget : public QWidget
{
    Q_OBJECT

public:
    enum ContentMode { ContentModeNews = 0, ContentModeTodo = 1 };

    KVHomeviewContentWidget(QWidget* parent, const QString& title, const QString& body);
    ~KVHomeviewContentWidget() override;

    void setMode(ContentMode mode);
    ContentMode mode() const;
    void setStyleMode(const QString& styleMode);
    void setAsDummyItem();
    bool isRealItem() const;
    void alignBodyCenter();
    void initTitleLabel(const QString& text);
    void initBodyLabel(const QString& text);
    QString titleText() const;
    QString bodyText() const;
    void setFullNewsText(const QString& html);
    void setNewsTitle(const QString& title);
    void setBusy(bool busy);
    bool isBusy() const;
    bool newspopupIsVisible() const;
    // Null until the row's first click made it.
    KVNewsPopup* newsPopup() const;
    QFont getBodyFont() const;
    QFont getTitleFont() const;
    QSize getWidgetSize() const;
    void setColor(const QColor& color);
    void applyWindowCenterGeometry();
    QRect popupGeometry() const;

    static const char* const ModePropertyName;
    static const char* const ModePropertyFirstColor;
    static const char* const ModePropertySecondColor;

signals:
    void signalBusy();
    void signalIdle();

public slots:
    void slotNewsPopupClosed();
    void slotHideAnimationFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool opensPopupOn(QObject* watched, QEvent* event) const;
    void openNewsPopup();
    KVNewsPopup* ensureNewsPopup();

    ContentMode m_contentMode = ContentModeNews;
    Ui_KVHomeviewContentWidget* m_pUi;
    KVNewsPopup* m_pNewsPopup = nullptr;
    QRect m_popupGeometry;
    QString m_fullNewsText;
    QString m_newsTitle;
    bool m_realItem = true;
    bool m_busy = false;
};
