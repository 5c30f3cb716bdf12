#include "KVBoundedWait.h"

#include <memory>

#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

namespace {

const int PollMs = 20;

// A script's answer may come after its wait ended: it then lands here, in
// memory the late callback shares, never in a frame already gone.
struct PendingAnswer
{
    bool arrived = false;
    QVariant value;
};

QVariant evaluateBefore(QWebEnginePage* page, const QString& script, const QDeadlineTimer& deadline)
{
    auto answer = std::make_shared<PendingAnswer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page->runJavaScript(script, [answer, waiting](const QVariant& value) {
        answer->arrived = true;
        answer->value = value;
        if (waiting)
            waiting->quit();
    });
    if (!answer->arrived) {
        QTimer::singleShot(qMax<qint64>(0, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer->arrived ? answer->value : QVariant();
}

}

// Short steps: QTest::qWaitFor runs the events for as long as they keep
// coming, which with a web engine around can be seconds before it looks.
bool KVBoundedWait::until(const std::function<bool()>& done, int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(PollMs);
    }
    return true;
}

int KVBoundedWait::exec(QDialog& dialog, int boundMs)
{
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &dialog, [&dialog, boundMs]() {
        QTest::qWarn(qPrintable(QStringLiteral("%1 was still open after %2 ms")
                                    .arg(QString::fromLatin1(dialog.metaObject()->className()))
                                    .arg(boundMs)));
        dialog.done(-1);
    });
    bound.start(boundMs);
    return dialog.exec();
}

QVariant KVBoundedWait::evaluate(QWebEnginePage* page, const QString& script, int boundMs)
{
    return evaluateBefore(page, script, QDeadlineTimer(boundMs));
}

bool KVBoundedWait::untilPageSays(QWebEnginePage* page, const QString& script, const std::function<void()>& nudge,
                                  int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    while (!deadline.hasExpired()) {
        if (nudge)
            nudge();
        if (evaluateBefore(page, script, deadline).toBool())
            return true;
        QTest::qWait(PollMs);
    }
    return false;
}
