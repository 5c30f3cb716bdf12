#pragma once

#include <QList>
#include <QWidget>

class KVHomeviewContentWidget;
class Ui_KVHomeViewColumn;

// A column of the home page: a large image button with its caption, a
// header row with a small image and the column caption, and a list of rows.
class KVHomeViewColumn : public QWidget
{
    Q_OBJECT

public:
    KVHomeViewColumn(const QString& caption, const QString& buttonText, QWidget* parent = nullptr);
    ~KVHomeViewColumn() override;

    void setCaption(const QString& caption);
    void setButtonText(const QString& text);
    void setButtonImagePaths(const QString& hoverImagePath, const QString& normalImagePath);
    void initButtonImage(const QString& path);
    void setCaptionImage(const QString& path);
    void retranslateTooltipTodo();
    QSize getContentWidgetSize() const;
    void addContentWidget(KVHomeviewContentWidget* row);
    bool alternatingRowColors() const;
    void setAlternatingRowColors(bool alternating);
    void clear();
    bool newspopupIsVisible() const;
    QList<KVHomeviewContentWidget*> rows() const;

signals:
    void signalButtonPressed();

public slots:
    void slotNewsItemBusy();
    void slotNewsIdle();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showHover(bool hovered);
    void setRowsBusy(bool busy);

    bool m_alternatingRowColors = false;
    Ui_KVHomeViewColumn* m_pUi;
    QList<KVHomeviewContentWidget*> m_rows;
    QString m_hoverImagePath;
    QString m_normalImagePath;
};
