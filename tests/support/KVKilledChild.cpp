/*
 * Starts the test program again with one function name as its argument, lets the test wait for a
 * condition, and kills the child on request or in the destructor.
 */
#include "KVKilledChild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

KVKilledChild::KVKilledChild(const QString& function, const char* variable, const QString& value)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    m_child.setProcessEnvironment(environment);
    m_child.start(QCoreApplication::applicationFilePath(), {function});
}

KVKilledChild::~KVKilledChild()
{
    kill();
}

bool KVKilledChild::waitForStarted()
{
    return m_child.waitForStarted();
}

// The short waits also notice a child that ended by itself.
bool KVKilledChild::waitUntil(const std::function<bool()>& ready)
{
    QDeadlineTimer deadline(60000);
    bool ended = false;
    // Polls ready() about every 5 ms; waitForFinished returns true only when the child has ended.
    while (!ready() && !deadline.hasExpired() && !ended)
        ended = m_child.waitForFinished(5);
    // A child that ended counts as a failure even if ready() holds by now.
    return !ended && ready();
}

void KVKilledChild::kill()
{
    if (m_child.state() == QProcess::NotRunning)
        return;
    m_child.kill();
    // Waits so that the child is gone before the test looks at what it left.
    m_child.waitForFinished();
}

qint64 KVKilledChild::processId() const
{
    return m_child.processId();
}
