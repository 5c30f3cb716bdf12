#pragma once

#include <QWidget>

class QLabel;

// What the stand-in players show: the media symbol beside the medium's
// original name, as plain text.
class KVMediaStill : public QWidget
{
    Q_OBJECT

public:
    KVMediaStill(const QString& name, QWidget* parent);
    void setName(const QString& name);

signals:
    void signalClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_pName;
};
