#pragma once

#include <functional>

#include <QObject>

class QWidget;

// Runs a function once, after a window or page has painted for the first
// time: work that may wait lets the user see it first.
class KVFirstPaintCall : public QObject
{
    Q_OBJECT

public:
    // The call goes with the widget when the widget goes before painting.
    static void after(QWidget& window, std::function<void()> call);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KVFirstPaintCall(QWidget& window, std::function<void()> call);

    std::function<void()> m_call;
};
