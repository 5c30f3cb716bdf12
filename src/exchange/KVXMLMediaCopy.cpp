#include "KVXMLMediaCopy.h"

#include <QEventLoop>
#include <QTimer>

#include "KVMediaService.h"

bool KVXMLMediaCopy::run(KVMediaService& service, int timeoutMilliseconds)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool ended = false;
    QObject::connect(
        &service, &KVMediaService::signalFilesaved, &loop,
        [&ended, &loop]() {
            ended = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMilliseconds);
    service.processSaving();
    if (!ended)
        loop.exec();
    if (!ended) {
        service.abandonCopy();
        return false;
    }
    return service.lastCopySucceeded();
}
