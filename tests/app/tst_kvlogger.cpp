// kv-test: allow-warnings (the logger reports its own failures as Qt warnings)
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "KVLogger.h"
#include "KVTestMain.h"

// Drives KVLogger through its public calls and judges it by the bytes it leaves below the home
// folder. The private helpers read the disk anew on every call, so the tests share no state of
// their own except that folder. QTest runs init() before each data row, which is why a test may
// assert on the whole log content. A changed HOME has to be put back by the test itself.
class TestKVLogger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lineHasTimeTagAndCrLf();
    void levelThresholdAndTags_data();
    void levelThresholdAndTags();
    void rotatesAboveTheLimit_data();
    void rotatesAboveTheLimit();
    void rotationPicksAFreeNameWithinOneMillisecond();
    void qtMessagesBecomeLogLines_data();
    void qtMessagesBecomeLogLines();
    void unwritableFolderFallsBackToStdout();

private:
    QString logFilePath() const;
    QByteArray logContent() const;
    QStringList rotatedFiles() const;
    void padLogFileTo(qint64 size) const;
};

QString TestKVLogger::logFilePath() const
{
    return QDir::homePath() + "/.Oskerra-Raduzereri/Oskerra-Raduzereri.log";
}

// Yields an empty array both for an empty log and for one that cannot be opened, so the isEmpty()
// checks also hold when no log file exists.
QByteArray TestKVLogger::logContent() const
{
    QFile file(logFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestKVLogger::rotatedFiles() const
{
    return QDir(QDir::homePath() + "/.Oskerra-Raduzereri").entryList({"log_*.log"}, QDir::Files);
}

// A failing QVERIFY leaves only this helper: the calling test is marked as failed but carries on.
void TestKVLogger::padLogFileTo(qint64 size) const
{
    QFile file(logFilePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(size));
}

void TestKVLogger::init()
{
    // Empty the log in place: the process-wide logger may hold it open.
    QDir folder(QDir::homePath() + "/.Oskerra-Raduzereri");
    for (const QString& rotated : rotatedFiles())
        folder.remove(rotated);
    if (QFile::exists(logFilePath()))
        QFile(logFilePath()).resize(0);
}

void TestKVLogger::lineHasTimeTagAndCrLf()
{
    KVLogger logger;
    logger.logError(QStringLiteral("Karteikarte ä"));
    const QString content = QString::fromLocal8Bit(logContent());
    // Without the multiline option the anchors span the whole content, so a second log line would
    // fail the match.
    const QRegularExpression line(R"(^\[(\d\d/\d\d/\d{4} @ \d\d:\d\d:\d\d\.\d{3})\]\[ERROR \]: Karteikarte ä\r\n$)");
    const auto match = line.match(content);
    QVERIFY2(match.hasMatch(), qPrintable(content));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), "dd/MM/yyyy @ hh:mm:ss.zzz");
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
}

// A line is written when its level is at least the threshold: at 2 a warning (3) passes and a
// notice (1) is dropped. An empty tag stands for no output at all.
void TestKVLogger::levelThresholdAndTags_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expectedTag");
    QTest::newRow("information at 0") << 0 << 0 << "[INFO  ]";
    QTest::newRow("notice at 0") << 0 << 1 << "[NOTICE]";
    QTest::newRow("debug by default") << 2 << 2 << "[DEBUG ]";
    QTest::newRow("warning at 2") << 2 << 3 << "[WARN  ]";
    QTest::newRow("notice below 2") << 2 << 1 << QString();
    QTest::newRow("only errors at 4") << 4 << 3 << QString();
    QTest::newRow("error at 4") << 4 << 4 << "[ERROR ]";
    QTest::newRow("unknown level") << 0 << 7 << "[UNDEF ]";
}

void TestKVLogger::levelThresholdAndTags()
{
    QFETCH(int, threshold);
    QFETCH(int, level);
    QFETCH(QString, expectedTag);
    KVLogger logger;
    logger.setLogLevel(KVLogger::KVLogLevel(threshold));
    logger.log(KVLogger::KVLogLevel(level), QStringLiteral("text"));
    const QByteArray content = logContent();
    if (expectedTag.isEmpty())
        QVERIFY(content.isEmpty());
    else
        QVERIFY2(content.contains(expectedTag.toLatin1() + ": text\r\n"), content.constData());
}

void TestKVLogger::rotatesAboveTheLimit_data()
{
    QTest::addColumn<qint64>("sizeBefore");
    QTest::addColumn<bool>("rotated");
    // The size before the write decides, not the size after it: at 1,048,575 bytes the next line
    // takes the file past 1 MiB and still goes into it.
    QTest::newRow("1,048,575 bytes stay") << qint64(1048575) << false;
    QTest::newRow("1,048,576 bytes rotate") << qint64(1048576) << true;
}

void TestKVLogger::rotatesAboveTheLimit()
{
    QFETCH(qint64, sizeBefore);
    QFETCH(bool, rotated);
    KVLogger logger;
    logger.setLogLevel(KVLogger::Information);
    logger.logInformation(QStringLiteral("first"));
    // The file grows through a second handle, so the rotating row passes only if the logger looks
    // at the real file size rather than counting its own output.
    padLogFileTo(sizeBefore);
    logger.logInformation(QStringLiteral("second"));

    QCOMPARE(rotatedFiles().size(), rotated ? 1 : 0);
    const QByteArray content = logContent();
    // After a rotation the log holds just the new line, 45 bytes here; otherwise it still has more
    // than a million.
    QCOMPARE(content.size() < 100, rotated);
    QVERIFY(content.endsWith("second\r\n"));
    if (rotated) {
        const QRegularExpression name(R"(^log_\d{1,2}-\d{1,2}-\d\d_\d\d-\d\d-\d\d-\d{1,3}\.log$)");
        QVERIFY2(name.match(rotatedFiles().first()).hasMatch(), qPrintable(rotatedFiles().first()));
    }
}

void TestKVLogger::rotationPicksAFreeNameWithinOneMillisecond()
{
    KVLogger logger;
    logger.setLogLevel(KVLogger::Information);
    logger.logInformation(QStringLiteral("first"));
    // Occupy every time-stamped name of the next two seconds, as an earlier
    // rotation within the same millisecond would.
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = QDir::homePath() + "/.Oskerra-Raduzereri/";
    for (int ms = 0; ms < 2000; ++ms) {
        QFile blocker(folder + "log_" + now.addMSecs(ms).toString("d-M-yy_hh-mm-ss-z") + ".log");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const int blockers = rotatedFiles().size();

    padLogFileTo(1048576);
    logger.logInformation(QStringLiteral("second"));
    padLogFileTo(1048576);
    logger.logInformation(QStringLiteral("third"));

    // Each rotation must add a file of its own. Overwriting a blocker, or the first rotated file,
    // would leave the count short.
    QCOMPARE(rotatedFiles().size(), blockers + 2);
    QVERIFY(logContent().endsWith("third\r\n"));
    QVERIFY(logContent().size() < 100);
}

void TestKVLogger::qtMessagesBecomeLogLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("debug") << int(QtDebugMsg) << "[DEBUG ]: Debug [card.cpp line 42]: message";
    QTest::newRow("warning") << int(QtWarningMsg) << "[WARN  ]: Warning [card.cpp line 42]: message";
    QTest::newRow("critical") << int(QtCriticalMsg) << "[ERROR ]: Critical [card.cpp line 42]: message";
    QTest::newRow("info is dropped") << int(QtInfoMsg) << QString();
}

void TestKVLogger::qtMessagesBecomeLogLines()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    // The handler is called without a logger object and writes through the process-wide one, so
    // that is the threshold to lower. With Information let through, the empty log in the info row
    // is due to the handler, not to the level.
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    const QMessageLogContext context("card.cpp", 42, "function", "category");
    KVLogger::__qt__messagehandler(QtMsgType(type), context, QStringLiteral("message"));
    const QByteArray content = logContent();
    if (expected.isEmpty())
        QVERIFY(content.isEmpty());
    else
        QVERIFY2(content.contains(expected.toLatin1() + "\r\n"), content.constData());
}

void TestKVLogger::unwritableFolderFallsBackToStdout()
{
    const QByteArray home = qgetenv("HOME");
    QFile blockingFile(QDir::homePath() + "/not-a-folder");
    QVERIFY(blockingFile.open(QIODevice::WriteOnly));
    blockingFile.close();
    qputenv("HOME", QFile::encodeName(blockingFile.fileName()));
    {
        // Constructed only after HOME names a plain file, below which no folder can be created.
        // Each ignoreMessage() takes one matching warning and fails the test if it never comes.
        KVLogger logger;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not open Log File "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Logging disabled due to an error"));
        logger.logError(QStringLiteral("to stdout"));
        logger.logError(QStringLiteral("still to stdout, without a second warning"));
    }
    // HOME goes back first because logContent() builds its path from it; otherwise the check would
    // look below the blocking file and find nothing in any case.
    qputenv("HOME", home);
    QVERIFY(logContent().isEmpty());
}

KV_TEST_MAIN(TestKVLogger)
#include "tst_kvlogger.moc"
