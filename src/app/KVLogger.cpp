/*
 * Writes tagged lines to a log file and falls back to stdout when that file cannot be had. The
 * level methods funnel into log, which filters, formats and writes under one mutex; the file is
 * opened at the first line that passes the filter and is checked for its size before each write.
 * Once redirectDebugOutput has run, Qt's own messages arrive here too, including the qWarning
 * calls made below while the mutex is held.
 */
#include "KVLogger.h"

#include <cstdio>
#include <cstdlib>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include "KVPrivateFiles.h"
#include "KVSettingsService.h"

// The tags are padded to six characters so that the texts behind them line up.
const QString KVLogger::KVLogTagInformation = QStringLiteral("INFO  ");
const QString KVLogger::KVLogTagNotice = QStringLiteral("NOTICE");
const QString KVLogger::KVLogTagDebug = QStringLiteral("DEBUG ");
const QString KVLogger::KVLogTagWarning = QStringLiteral("WARN  ");
const QString KVLogger::KVLogTagError = QStringLiteral("ERROR ");
const QString KVLogger::KVLogTagUndefined = QStringLiteral("UNDEF ");
const QString KVLogger::LogFileName = QStringLiteral("Oskerra-Raduzereri.log");
// 1,048,575 bytes, so a file of exactly 1,048,576 already counts as full. The size is tested
// before a line is written, which lets a file pass the limit by its last line.
const qint64 KVLogger::MaximumLogFileSize = 0xFFFFF;

KVLogger::KVLogger(QObject* parent)
    : QObject(parent)
{
}

KVLogger::~KVLogger()
{
    if (m_logFile.isOpen()) {
        qDebug("Closing log file...");
        m_logFile.close();
        qDebug("Log file closed.");
    }
}

KVLogger* KVLogger::instance()
{
    static KVLogger logger;
    return &logger;
}

void KVLogger::logInformation(const QString& text) { log(Information, text); }
void KVLogger::logNotice(const QString& text) { log(Notice, text); }
void KVLogger::logDebug(const QString& text) { log(Debug, text); }
void KVLogger::logWarning(const QString& text) { log(Warning, text); }
void KVLogger::logError(const QString& text) { log(Error, text); }

void KVLogger::log(KVLogLevel level, const QString& text)
{
    QMutexLocker locker(&m_mutex);
    if (!shouldLog(level))
        return;
    // This form of arg fills all three markers in one pass, so a %1 inside text stays as it is.
    const QString line = QStringLiteral("[%1][%2]: %3")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy @ hh:mm:ss.zzz")),
                                  getLogTagForLevel(level), text);
    if (m_fileLogging) {
        if (QIODevice* file = getCurrentLogFile()) {
            file->write(line.toLocal8Bit() + "\r\n");
            // Flushed per line: when the process aborts right after a fatal message, that line has
            // already left the buffer.
            m_logFile.flush();
            return;
        }
        qWarning("Logging disabled due to an error when retrieving the log file object. "
                 "All information will be sent to stdout.");
        // Nothing switches this back on, so one failed open sends all later lines to stdout. The
        // current line is not lost; it is printed below.
        m_fileLogging = false;
    }
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void KVLogger::setLogLevel(KVLogLevel level)
{
    QMutexLocker locker(&m_mutex);
    m_logLevel = level;
}

bool KVLogger::shouldLog(KVLogLevel level) const
{
    // The enum's order decides, and Debug ranks above Notice: at the initial level Debug (2),
    // Information (0) and Notice (1) are dropped while Warning (3) passes.
    return level >= m_logLevel;
}

QString KVLogger::getLogTagForLevel(KVLogLevel level) const
{
    switch (level) {
    case Information: return KVLogTagInformation;
    case Notice: return KVLogTagNotice;
    case Debug: return KVLogTagDebug;
    case Warning: return KVLogTagWarning;
    case Error: return KVLogTagError;
    }
    return KVLogTagUndefined;
}

QIODevice* KVLogger::getCurrentLogFile()
{
    if (!m_logFile.isOpen() && !openLogFile())
        return nullptr;
    if (m_rotation && m_logFile.size() > MaximumLogFileSize) {
        // The full file is closed and renamed by now, so the second call opens a new one under the
        // usual name.
        if (moveFullLogFileAside())
            return getCurrentLogFile();
        // Must be cleared before the warning below: logWarning comes back into this method, and
        // with rotation still on it would try the same rename again without end. The file is
        // reopened first because the attempt closed it.
        m_rotation = false;
        if (!m_logFile.isOpen() && !openLogFile())
            return nullptr;
        logWarning(QStringLiteral("Could not rename old log file. Will continue writing to that file."));
    }
    return &m_logFile;
}

bool KVLogger::openLogFile()
{
    // Set anew on each open, since a successful rename leaves the QFile with the rotated name.
    // Append keeps the lines of earlier runs.
    m_logFile.setFileName(logPath() + LogFileName);
    if (m_logFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    qWarning("Could not open Log File %s", qPrintable(m_logFile.fileName()));
    return false;
}

bool KVLogger::moveFullLogFileAside()
{
    m_logFile.close();
    return m_logFile.rename(freeRotatedLogFileName());
}

// Two rotations within one millisecond would collide on the time-stamped name;
// a numbered suffix keeps rotation going.
QString KVLogger::freeRotatedLogFileName() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("d-M-yy_hh-mm-ss-z"));
    QString name = logPath() + QStringLiteral("log_%1.log").arg(stamp);
    for (int suffix = 1; QFileInfo::exists(name); ++suffix)
        name = logPath() + QStringLiteral("log_%1_%2.log").arg(stamp).arg(suffix);
    return name;
}

QString KVLogger::logPath() const
{
    const QString folderName = KVSettingsService::KalvorinUserDataFolderName;
    // Runs inside log while the file is being opened; makeFolder writes no log line itself, so
    // this does not re-enter the logger.
    QDir folder(QDir::homePath() + QLatin1Char('/') + folderName + QLatin1Char('/'));
    if (!folder.exists())
        KVPrivateFiles::makeFolder(folder.absolutePath());
    return folder.absolutePath() + QLatin1Char('/');
}

void KVLogger::redirectDebugOutput()
{
    qInstallMessageHandler(__qt__messagehandler);
}

void KVLogger::stopRedirectingDebugOutput()
{
    qInstallMessageHandler(nullptr);
}

void KVLogger::__qt__messagehandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt may pass a null file name, as release builds do by default; fromUtf8 turns it into an
    // empty string.
    const QString where = QStringLiteral("[%1 line %2]: %3")
                              .arg(QString::fromUtf8(context.file), QString::number(context.line), message);
    switch (type) {
    case QtDebugMsg:
        instance()->logDebug(QStringLiteral("Debug ") + where);
        break;
    case QtWarningMsg:
        instance()->logWarning(QStringLiteral("Warning ") + where);
        break;
    case QtCriticalMsg:
        instance()->logError(QStringLiteral("Critical ") + where);
        break;
    case QtFatalMsg:
        instance()->logError(QStringLiteral("Fatal Error ") + where);
        std::abort();
    // qInfo messages are dropped: they reach neither the file nor stdout while the redirection is
    // on.
    case QtInfoMsg:
        break;
    }
}
