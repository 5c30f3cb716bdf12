#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVHelperLines.h"

class QFileDevice;
class QProcess;
struct _xmlError;

// Runs the user's style sheet over an exchange file in the helper program
// beside ours, so that the run is bounded in time, memory and result size
// and can be ended at once: a style sheet can ask for more than the machine
// has. When the run takes longer than a moment a progress dialog offers to
// cancel it. The result is written into a file the caller owns.
class KVXslTransformProcess : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Transformed, Refused, TimeLimit, MemoryLimit, ResultLimit, Cancelled, Failed };
    struct Limits
    {
        int milliseconds;
        qint64 memoryBytes;
        qint64 resultBytes;
    };

    KVXslTransformProcess();
    ~KVXslTransformProcess() override;

    static Limits limits();
    // Tests shorten the bounds; the defaults come back with defaultLimits().
    static void setLimits(const Limits& limits);
    static Limits defaultLimits();

    // The folders are all the style sheet may read.
    Outcome run(const QString& stylePath, const QString& documentPath, const QStringList& readableFolders,
                QFileDevice& result);

    // The text for the user of a run that did not transform, empty when the
    // helper's library error speaks for it (or nothing went wrong).
    QString message() const;
    // The library error pending in the helper at its end, null when none.
    const _xmlError* carriedError() const;

private slots:
    void slotResultArrived();
    void slotMessagesArrived();

private:
    void stop(Outcome reason);
    // The progress dialog while the helper runs past the first moment.
    void waitWithProgress(QProcess& process);
    void waitForTheEnd(QProcess& process);
    void handleMessage(const QByteArray& line);
    void carryError(const QByteArrayList& fields);
    Outcome outcomeOf(const QProcess& process) const;

    QProcess* m_pProcess = nullptr;
    QFileDevice* m_pResult = nullptr;
    qint64 m_resultBytes = 0;
    bool m_stopped = false;
    Outcome m_outcome = Outcome::Failed;
    KVHelperLines m_messages;
    int m_loggedLines = 0;
    QString m_refusal;
    QString m_refusalArgument;
    // The carried error and the texts its fields point into.
    std::unique_ptr<_xmlError> m_pError;
    QByteArrayList m_errorTexts;
};
