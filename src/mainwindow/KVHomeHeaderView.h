#pragma once

#include <QWidget>

class Ui_KVHomeHeaderView;

// A large image button above a centred title, for home layouts; the image
// changes while the pointer is over the header.
class KVHomeHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit KVHomeHeaderView(QWidget* parent = nullptr);
    ~KVHomeHeaderView() override;

    void initTitle(const QString& text);
    void initImage(const QString& path);
    void setImagePaths(const QString& hoverImagePath, const QString& normalImagePath);

signals:
    void signalButtonPressed();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showHover(bool hovered);

    Ui_KVHomeHeaderView* m_pUi;
    QString m_hoverImagePath;
    QString m_normalImagePath;
};
