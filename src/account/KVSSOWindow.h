#pragma once

#include <QWidget>

// The top-level window that holds the portal. Closing it only asks the
// single-sign-on controller to reset the portal.
class KVSSOWindow : public QWidget
{
    Q_OBJECT

public:
    explicit KVSSOWindow(QWidget* parent = nullptr);

signals:
    void signalHideSSOWindowClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
};
