#pragma once

#include <functional>

#include <QObject>

class QWidget;

// Runs a function once, after a window has painted for the first time: work
// that may wait lets the user see the window first.
class KVFirstPaintCall : public QObject
{
    Q_OBJECT

public:
    // The call goes with the window when the window goes before painting.
    static void after(QWidget& window, std::function<void()> call);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KVFirstPaintCall(QWidget& window, std::function<void()> call);

    std::function<void()> m_call;
};
