#pragma once

#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

// The end point of the program-start benchmarks, the same for the program and
// the bare one-window program: once the first window that isWatched accepts
// has painted, prints "window shown" and ends the event loop. Installed on the
// application, it sees each paint before the window's own filters do.
class KVBenchFirstPaintAnnouncer : public QObject
{
public:
    explicit KVBenchFirstPaintAnnouncer(std::function<bool(QWidget&)> isWatched)
        : QObject(QCoreApplication::instance())
        , m_isWatched(std::move(isWatched))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && m_isWatched(*static_cast<QWidget*>(watched)->window())) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued, so that the frame is on the screen first.
            QTimer::singleShot(0, this, [] {
                std::printf("window shown\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QWidget&)> m_isWatched;
};
