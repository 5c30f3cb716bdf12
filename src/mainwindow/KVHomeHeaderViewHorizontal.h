#pragma once

#include <QWidget>

class Ui_KVHomeHeaderViewHorizontal;

// A title line between two rules with a small image on its left, for home layouts.
class KVHomeHeaderViewHorizontal : public QWidget
{
    Q_OBJECT

public:
    explicit KVHomeHeaderViewHorizontal(QWidget* parent = nullptr);
    ~KVHomeHeaderViewHorizontal() override;

    void initTitle(const QString& text);
    void initImage(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_KVHomeHeaderViewHorizontal* m_pUi;
};
