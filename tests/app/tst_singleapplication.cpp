/*
 * Runs this test binary again as child processes and checks how SingleApplication instances with
 * the same key and data folder find each other, hold the lock and pass messages. A test starts
 * children through start() or startIn() and reads their reports line by line from a pipe:
 * "running=" first, then "lock=", "sent=" or "message=" depending on the mode. Reading a child's
 * first line before starting the next one fixes the order, since that line is printed after the
 * instance has been constructed. cleanup() ends the children before it releases their segments and
 * drops the temporary folder.
 */
#include <cstdio>
#include <memory>

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "KVStaleSegment.h"
#include "KVTestMain.h"
#include "SingleApplication.h"

namespace {
void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Standard output is a pipe here and so fully buffered: without the flush a child waiting in
    // its event loop would keep its report, and the parent would run into its timeout.
    std::fflush(stdout);
}

// The child: "--child hold|lock|receive|send KEY DATA_FOLDER [MESSAGE...]". It
// reports whether another instance runs; "send" posts each message and ends;
// "hold", "lock" and "receive" stay until their standard input closes, "lock"
// first reporting whether it holds the lock, "receive" every message it gets.
int runInstance(int argc, char* argv[])
{
    // Five covers the program name, "--child", the mode, the key and the data folder; messages
    // start at index 5.
    if (argc < 5)
        return 2;
    const QByteArray mode = argv[2];
    const QString key = QString::fromUtf8(argv[3]);
    const QString dataFolder = QString::fromLocal8Bit(argv[4]);
    SingleApplication application(argc, argv, key, dataFolder);
    say("running=" + QByteArray::number(application.isRunning()));
    if (mode == "lock")
        say("lock=" + QByteArray::number(application.holdsLock()));
    if (mode == "send") {
        for (int i = 5; i < argc; ++i)
            say("sent=" + QByteArray::number(application.sendMessage(QString::fromUtf8(argv[i]))));
        // Leaves without entering the event loop, so a sender ends by itself and needs no closed
        // input.
        return 0;
    }
    QObject::connect(&application, &SingleApplication::messageAvailable,
                     [](const QString& message) { say("message=" + message.toUtf8()); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&application] {
        char byte;
        // End of file gives 0 and an error -1; both quit. Bytes that do arrive are read and
        // dropped, as unread ones would keep the notifier firing.
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            application.quit();
    });
    return application.exec();
}
}

// Qt Test calls init() before and cleanup() after each test function, and for a data-driven one
// around each row, so the rows share a key but not a folder.
class TestSingleApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void laterInstanceFindsTheFirstRunning();
    void instancesOfTwoDataFoldersRunSideBySide();
    void holderOfALongHeldLockStillCounts();
    void instanceLeftBySigkillDoesNotBlockTheNextStart();
    void lockFileWithoutAHolderDoesNotCount();
    void onlyTheFirstInstanceHoldsTheLock();
    void messageReachesTheFirstInstance_data();
    void messageReachesTheFirstInstance();
    void firstInstancePostsNothing();
    void laterMessageReplacesAnUncollectedOne();

private:
    QProcess* start(const QByteArray& mode, const QStringList& messages = QStringList());
    QProcess* startIn(const QString& dataFolder, const QByteArray& mode, const QStringList& messages = QStringList());
    QString dataFolder(const QString& name = QStringLiteral("home")) const;
    QString lockFilePath() const;
    static QByteArray nextLine(QProcess& process);
    static QByteArray nextMessage(QProcess& process);
    static void end(QProcess& process);

    std::unique_ptr<QTemporaryDir> m_pTemporaryFolder;
    // Owned here and deleted in cleanup(), so a test that a failed comparison leaves early still
    // has its children ended.
    QList<QProcess*> m_processes;
    QString m_key;
};

void TestSingleApplication::init()
{
    // A private temporary folder keeps the segments of parallel test runs apart.
    m_pTemporaryFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pTemporaryFolder->isValid());
    m_key = QStringLiteral("kv-single-%1").arg(QString::fromLatin1(QTest::currentTestFunction()));
}

void TestSingleApplication::cleanup()
{
    // The children go first, so that none is still using a segment when it is released below.
    for (QProcess* process : qAsConst(m_processes))
        end(*process);
    qDeleteAll(m_processes);
    m_processes.clear();
    // Both folder names are released after each test, though a single test uses the second one.
    for (const QString& folder : {dataFolder(), dataFolder(QStringLiteral("other home"))})
        KVStaleSegment::release(SingleApplication::segmentKey(m_key, folder), m_pTemporaryFolder->path());
    // Comes last because dataFolder() and the release above still need the folder's path.
    m_pTemporaryFolder.reset();
}

QString TestSingleApplication::dataFolder(const QString& name) const
{
    // Builds the path without creating anything: a test that writes there before a child has run
    // must make the folder itself.
    return m_pTemporaryFolder->filePath(name + QStringLiteral("/.data"));
}

QString TestSingleApplication::lockFilePath() const
{
    return dataFolder() + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

QProcess* TestSingleApplication::start(const QByteArray& mode, const QStringList& messages)
{
    return startIn(dataFolder(), mode, messages);
}

QProcess* TestSingleApplication::startIn(const QString& dataFolder, const QByteArray& mode,
                                         const QStringList& messages)
{
    auto* process = new QProcess;
    m_processes.append(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The children put their temporary files where cleanup() looks for the segments to release.
    environment.insert(QStringLiteral("TMPDIR"), m_pTemporaryFolder->path());
    process->setProcessEnvironment(environment);
    // Returns before the child is up; callers synchronise by reading its first line.
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{QStringLiteral("--child"), QString::fromLatin1(mode), m_key, dataFolder} + messages);
    return process;
}

QByteArray TestSingleApplication::nextLine(QProcess& process)
{
    // One read may bring half a line or two lines, so the buffer is checked before waiting. A
    // timeout or the child's end stops the loop, and the result is then whatever is left, perhaps
    // empty, which fails the comparison instead of hanging.
    while (!process.canReadLine() && process.waitForReadyRead(20000)) {
    }
    return process.readLine().trimmed();
}

QByteArray TestSingleApplication::nextMessage(QProcess& process)
{
    QByteArray line = nextLine(process);
    // Drops the 8 characters of "message=". Any other line comes back with a prefix, so that it
    // can't pass for an empty message.
    return line.startsWith("message=") ? line.mid(8) : "no message but: " + line;
}

void TestSingleApplication::end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Closing the child's standard input is the signal on which runInstance() quits.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000))
        process.kill();
    // Collects a child that had to be killed; after a normal end it returns at once.
    process.waitForFinished(20000);
}

void TestSingleApplication::laterInstanceFindsTheFirstRunning()
{
    QProcess* first = start("hold");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    QProcess* second = start("hold");
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
    end(*second);
    // The second instance has ended by now, which must not have freed the claim of the first.
    QProcess* third = start("hold");
    QCOMPARE(nextLine(*third), QByteArray("running=1"));
    end(*third);
    end(*first);
    QProcess* afterwards = start("hold");
    QCOMPARE(nextLine(*afterwards), QByteArray("running=0"));
}

void TestSingleApplication::instancesOfTwoDataFoldersRunSideBySide()
{
    QProcess* first = start("receive");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    QProcess* other = startIn(dataFolder(QStringLiteral("other home")), "receive");
    QCOMPARE(nextLine(*other), QByteArray("running=0"));
    QProcess* second = start("send", {QStringLiteral("to the first")});
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
    QCOMPARE(nextLine(*second), QByteArray("sent=1"));
    QCOMPARE(nextMessage(*first), QByteArray("to the first"));
    // Two polling intervals give the other instance time to report a message that reached it by
    // mistake.
    QTest::qWait(SingleApplication::PollingIntervalMs * 2);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(other->state(), QProcess::Running);
    QCOMPARE(other->readAllStandardOutput(), QByteArray());
}

// A holder that has run for long keeps its lock: only a dead one loses it.
void TestSingleApplication::holderOfALongHeldLockStillCounts()
{
    QProcess* first = start("hold");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    QFile lock(lockFilePath());
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // Makes the lock look three days old without the wait.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    lock.close();
    QProcess* second = start("hold");
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
}

// The next start comes at once, while the system may still count the killed
// holder's attachment to the segment.
void TestSingleApplication::instanceLeftBySigkillDoesNotBlockTheNextStart()
{
    QProcess* crashed = start("hold");
    QCOMPARE(nextLine(*crashed), QByteArray("running=0"));
    // SIGKILL can't be caught, so the child runs no destructors and leaves its lock file behind,
    // as checked below.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(20000));
    QCOMPARE(crashed->exitStatus(), QProcess::CrashExit);
    QVERIFY(QFile::exists(lockFilePath()));

    QProcess* next = start("hold");
    QCOMPARE(nextLine(*next), QByteArray("running=0"));
    // Shows that the successor really took over the lock, and did not merely ignore the leftover.
    QProcess* second = start("hold");
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
}

// Only a live holder counts: a lock file that names a running process of the
// same name but that nobody holds, as earlier versions wrote them, does not.
void TestSingleApplication::lockFileWithoutAHolderDoesNotCount()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    QFile lock(lockFilePath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // Names the test process itself, which is running and shares its executable with the children.
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
               + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    QProcess* first = start("hold");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    QProcess* second = start("hold");
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
}

void TestSingleApplication::messageReachesTheFirstInstance_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("received");
    QTest::newRow("text") << "hello" << "hello";
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße €") << QString::fromUtf8("Grüße €");
    // Sends 100 characters more than SegmentSize and expects SegmentSize - 2 back, so the last 102
    // are cut off. Each "x" is one byte in UTF-8, so no character is split.
    QTest::newRow("longer than the segment")
        << QString(SingleApplication::SegmentSize + 100, QLatin1Char('x'))
        << QString(SingleApplication::SegmentSize - 2, QLatin1Char('x'));
}

void TestSingleApplication::messageReachesTheFirstInstance()
{
    QFETCH(QString, message);
    QFETCH(QString, received);
    QProcess* first = start("receive");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    QProcess* second = start("send", {message});
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
    QCOMPARE(nextLine(*second), QByteArray("sent=1"));
    QCOMPARE(QString::fromUtf8(nextMessage(*first)), received);
}

// An instance whose lock can be neither taken nor tested runs unguarded,
// and holds no lock either.
void TestSingleApplication::onlyTheFirstInstanceHoldsTheLock()
{
    QProcess* first = start("lock");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    QCOMPARE(nextLine(*first), QByteArray("lock=1"));
    QProcess* second = start("lock");
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
    QCOMPARE(nextLine(*second), QByteArray("lock=0"));
    // A plain file stands where a parent folder is needed, so "blocked/.data" can't be created and
    // no lock file can be opened in it.
    const QString blocked = m_pTemporaryFolder->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess* unguarded = startIn(blocked + QStringLiteral("/.data"), "lock");
    QCOMPARE(nextLine(*unguarded), QByteArray("running=0"));
    QCOMPARE(nextLine(*unguarded), QByteArray("lock=0"));
}

void TestSingleApplication::firstInstancePostsNothing()
{
    // With no other instance to receive it, the message is refused and reported as "sent=0".
    QProcess* only = start("send", {QStringLiteral("hello")});
    QCOMPARE(nextLine(*only), QByteArray("running=0"));
    QCOMPARE(nextLine(*only), QByteArray("sent=0"));
}

void TestSingleApplication::laterMessageReplacesAnUncollectedOne()
{
    QProcess* first = start("receive");
    QCOMPARE(nextLine(*first), QByteArray("running=0"));
    const QString longer = QStringLiteral("a longer message");
    // The longer text goes first so that remains of it would show: "ab" written over its start
    // without ending the text would read "ablonger message".
    QProcess* second = start("send", {longer, QStringLiteral("ab")});
    QCOMPARE(nextLine(*second), QByteArray("running=1"));
    QCOMPARE(nextLine(*second), QByteArray("sent=1"));
    QCOMPARE(nextLine(*second), QByteArray("sent=1"));
    // Both posts land within one polling interval, unless a poll falls right between them.
    QByteArray message = nextMessage(*first);
    // A poll between the two posts collects the longer text first; the next message must then be
    // "ab".
    if (message == longer.toUtf8())
        message = nextMessage(*first);
    QCOMPARE(message, QByteArray("ab"));
}

// Takes runInstance as well because startIn() launches this same executable with "--child" as its
// first argument.
KV_TEST_MAIN_WITH_CHILD(TestSingleApplication, runInstance)
#include "tst_singleapplication.moc"
