#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Notes the first paint of a widget, for the benchmarks' first-paint figures.
class KVBenchPaintWatcher : public QObject
{
public:
    bool painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

    void waitForPaint() const
    {
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};
