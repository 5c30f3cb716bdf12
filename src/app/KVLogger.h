#pragma once

#include <QFile>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

// The program's one log: time-stamped, level-tagged lines in the per-user data
// folder, a fresh file once the current one has grown past 1 MiB.
class KVLogger : public QObject
{
    Q_OBJECT

public:
    enum KVLogLevel { Information = 0, Notice = 1, Debug = 2, Warning = 3, Error = 4 };

    explicit KVLogger(QObject* parent = nullptr);
    ~KVLogger() override;

    static KVLogger* instance();

    void logInformation(const QString& text);
    void logNotice(const QString& text);
    void logDebug(const QString& text);
    void logWarning(const QString& text);
    void logError(const QString& text);
    void log(KVLogLevel level, const QString& text);

    void setLogLevel(KVLogLevel level);
    QString logPath() const;

    static void redirectDebugOutput();
    static void stopRedirectingDebugOutput();
    static void __qt__messagehandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static const QString KVLogTagInformation;
    static const QString KVLogTagNotice;
    static const QString KVLogTagDebug;
    static const QString KVLogTagWarning;
    static const QString KVLogTagError;
    static const QString KVLogTagUndefined;
    static const QString LogFileName;
    static const qint64 MaximumLogFileSize;

private:
    bool shouldLog(KVLogLevel level) const;
    QString getLogTagForLevel(KVLogLevel level) const;
    QIODevice* getCurrentLogFile();
    bool openLogFile();
    bool moveFullLogFileAside();
    QString freeRotatedLogFileName() const;

    KVLogLevel m_logLevel = Debug;
    QFile m_logFile;
    bool m_fileLogging = true;
    bool m_rotation = true;
    // The media copy job logs from a pool thread while the GUI thread logs too.
    // Recursive, because a failed rotation logs its own warning.
    QRecursiveMutex m_mutex;
};
