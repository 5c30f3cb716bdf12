#include "KVFirstPaintCall.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

void KVFirstPaintCall::after(QWidget& window, std::function<void()> call)
{
    window.installEventFilter(new KVFirstPaintCall(window, std::move(call)));
}

KVFirstPaintCall::KVFirstPaintCall(QWidget& window, std::function<void()> call)
    : QObject(&window)
    , m_call(std::move(call))
{
}

// Queued, so that the painted frame reaches the screen before the call runs;
// the call may run event loops of its own.
bool KVFirstPaintCall::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> call = std::move(m_call);
            deleteLater();
            call();
        });
    }
    return QObject::eventFilter(watched, event);
}
