/*
 * Starts this program again with the current row as its argument and turns the child's end into a
 * message. A variable in the environment marks the child, so a row must ask isChild() before it
 * calls run(), or each child would start another.
 */
#include "KVChildRow.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {
const QString ChildVariable = QStringLiteral("KV_CHILD_ROW");
// A block this large or larger lies in memory of its own, which goes back to
// the system as soon as it is freed.
const int MemoryOfItsOwnBytes = 128 * 1024;
}

bool KVChildRow::isChild()
{
    return qEnvironmentVariableIsSet(qPrintable(ChildVariable));
}

QString KVChildRow::run()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, QStringLiteral("1"));
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    environment.insert(QStringLiteral("MALLOC_MMAP_THRESHOLD_"), QString::number(MemoryOfItsOwnBytes));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // QTest takes function:tag as an argument, so one data row runs without its neighbours.
    QString row = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        row += QLatin1Char(':') + QString::fromLocal8Bit(QTest::currentDataTag());
    child.start(QCoreApplication::applicationFilePath(), {row});
    if (!child.waitForFinished(180000))
        return QStringLiteral("the child did not end: ") + QString::fromLocal8Bit(child.readAll());
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Asked before the exit code, which means something only after a normal exit.
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the child crashed: ") + output;
    return child.exitCode() == 0 ? QString() : output;
}
