// kv-test: allow-warnings (the offscreen platform warns that it cannot pass on the size hints of the debug windows)
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include "KVAdministratorCommand.h"
#include "KVDevTools.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVPeakMemory.h"
#include "KVStopWatch.h"
#include "KVTestMain.h"
#include "KVZipReader.h"

namespace {
using Entries = QList<QPair<QString, QByteArray>>;

// Stores the entries in the given order and passes their names on as they are, so a test can also
// ask for names that lead out of the target folder. A short write counts as a failure.
bool writeArchive(const QString& path, const Entries& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& entry : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)) || file.write(entry.second) != entry.second.size())
            return false;
        file.close();
    }
    zip.close();
    // Closing writes the archive's directory, so the error state is only conclusive afterwards.
    return zip.getZipError() == 0;
}

// One entry of the given size written in pieces, each filled with one letter;
// returns the digest of the entry's bytes, empty when writing failed.
QByteArray writeLargeArchive(const QString& path, const QString& name, qint64 bytes)
{
    // Only one piece is held in memory at a time, however large the entry is.
    constexpr qint64 PieceBytes = 1024 * 1024;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return QByteArray();
    for (qint64 written = 0; written < bytes; written += PieceBytes) {
        // The last piece is cut to what is left. For 48 MiB the letters run from a to z and then
        // from a to v (47 % 26 = 21). Neighbouring pieces differ, so swapping two of them would
        // change the digest.
        const QByteArray piece(int(qMin(PieceBytes, bytes - written)), char('a' + (written / PieceBytes) % 26));
        if (file.write(piece) != piece.size())
            return QByteArray();
        digest.addData(piece);
    }
    file.close();
    zip.close();
    return zip.getZipError() == 0 ? digest.result() : QByteArray();
}

// Gives an empty array when the file cannot be read. The large-entry test first checks that its
// expected digest is not empty, so a missing file cannot match it.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && digest.addData(&file) ? digest.result() : QByteArray();
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one in a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
}

class TestKVDevUtilities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void zipEntriesStayInsideTheTarget_data();
    void zipEntriesStayInsideTheTarget();
    void zipEntryThroughALinkInsideTheTargetIsSkipped_data();
    void zipEntryThroughALinkInsideTheTargetIsSkipped();
    void unreadableArchiveExtractsNothing();
    void largeEntriesAreCopiedInPiecesUpToTheLimit_data();
    void largeEntriesAreCopiedInPiecesUpToTheLimit();
    void administratorCommandRunsNothingHere();
    void dumpsAreAppended();
    void loadFileReadsWholeOrEmpty();
    void logWindowsCollectMessagesByName();
    void stopWatchResultsAndReset();
};

void TestKVDevUtilities::initTestCase()
{
    // Later tests search the log for messages, so the level is set before any of them runs.
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVDevUtilities::zipEntriesStayInsideTheTarget_data()
{
    QTest::addColumn<QString>("entryName");
    // Path below the target folder, or empty when the entry must be skipped.
    QTest::addColumn<QString>("extractedAs");
    QTest::newRow("plain") << "plain.txt" << "plain.txt";
    QTest::newRow("in a folder") << "folder/inner.txt" << "folder/inner.txt";
    // Dot segments count by where they end: this name stays inside the target, while
    // folder/../../escaped.txt below climbs one level above it.
    QTest::newRow("dot segment inside") << "folder/../other.txt" << "other.txt";
    QTest::newRow("parent") << "../escaped.txt" << QString();
    QTest::newRow("parent behind a folder") << "folder/../../escaped.txt" << QString();
    // This path starts with the same letters as the target folder, so comparing bare text prefixes
    // would accept it. The comparison has to stop at a folder boundary.
    QTest::newRow("sibling with the same prefix") << "../target-sibling/escaped.txt" << QString();
    // The temporary folder is not known yet when the rows are built, so the test fills in the
    // placeholder.
    QTest::newRow("absolute") << "@ROOT@/absolute.txt" << QString();
}

void TestKVDevUtilities::zipEntriesStayInsideTheTarget()
{
    QFETCH(QString, entryName);
    QFETCH(QString, extractedAs);
    QTemporaryDir root;
    entryName.replace("@ROOT@", root.path());
    const QString archive = root.filePath("archive.zip");
    const QString target = root.filePath("target");
    // The entry under test stands between two plain ones, which shows that skipping it does not
    // end the extraction.
    QVERIFY(writeArchive(archive, {{"first.txt", "first"}, {entryName, "payload"}, {"last.txt", "last"}}));

    const KVLogMessages log;
    const QStringList extracted = KVZipReader().decompressDirectory(archive, target);

    // The lists are compared in order, so the extracted paths must be reported in the order of the
    // archive.
    QStringList expected{QDir(target).filePath("first.txt")};
    if (!extractedAs.isEmpty())
        expected << QDir(target).filePath(extractedAs);
    expected << QDir(target).filePath("last.txt");
    QCOMPARE(extracted, expected);
    QCOMPARE(fileContent(QDir(target).filePath("last.txt")), QByteArray("last"));
    // Rows whose entry is extracted end here; the checks below are for skipped entries.
    if (!extractedAs.isEmpty()) {
        QCOMPARE(fileContent(QDir(target).filePath(extractedAs)), QByteArray("payload"));
        return;
    }
    // The places the skipped rows would reach: both parent rows lead to the first, the sibling row
    // to the second and the absolute row to the third.
    QVERIFY(!QFile::exists(root.filePath("escaped.txt")));
    QVERIFY(!QFile::exists(root.filePath("target-sibling/escaped.txt")));
    QVERIFY(!QFile::exists(root.filePath("absolute.txt")));
    // The message must quote the name as it stands in the archive, not the resolved path.
    QVERIFY(log.text().contains(QStringLiteral("The entry %1 would lie outside").arg(entryName)));
}

void TestKVDevUtilities::zipEntryThroughALinkInsideTheTargetIsSkipped_data()
{
    // By their text these names all lie inside the target. Only following the links shows that
    // they lead out of it.
    QTest::addColumn<QString>("entryName");
    QTest::newRow("file in the linked folder") << "link/escaped.txt";
    // The folder new does not exist yet, so the decision has to rest on the part of the path that
    // does, and it must fall before any folder is created.
    QTest::newRow("new folder in the linked folder") << "link/new/escaped.txt";
    QTest::newRow("new folders deep in the linked folder") << "link/a/b/escaped.txt";
    // A trailing slash makes this a folder entry, which must not create a folder outside either.
    QTest::newRow("folder entry in the linked folder") << "link/new/";
    QTest::newRow("linked folder behind a dot segment") << "folder/../link/new/escaped.txt";
    QTest::newRow("file linked to a file outside") << "linked-file.txt";
    // A check that follows this link finds no file and could take the path for unused, yet writing
    // through it would create missing.txt in the outside folder.
    QTest::newRow("dangling link") << "dangling.txt";
}

void TestKVDevUtilities::zipEntryThroughALinkInsideTheTargetIsSkipped()
{
    QFETCH(QString, entryName);
    QTemporaryDir root;
    const QString target = root.filePath("target");
    const QString outside = root.filePath("outside");
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(outside));
    QFile victim(QDir(outside).filePath("victim.txt"));
    QVERIFY(victim.open(QIODevice::WriteOnly) && victim.write("untouched") == 9);
    // Flushes the text to disk, so that the later comparison reads the whole content.
    victim.close();
    // The first argument is what the link points to, the second is the link itself.
    QVERIFY(QFile::link(outside, QDir(target).filePath("link")));
    QVERIFY(QFile::link(victim.fileName(), QDir(target).filePath("linked-file.txt")));
    QVERIFY(QFile::link(QDir(outside).filePath("missing.txt"), QDir(target).filePath("dangling.txt")));
    const QString archive = root.filePath("archive.zip");
    QVERIFY(writeArchive(archive, {{entryName, "payload"}, {"last.txt", "last"}}));

    const KVLogMessages log;
    const QStringList extracted = KVZipReader().decompressDirectory(archive, target);

    QCOMPARE(extracted, QStringList{QDir(target).filePath("last.txt")});
    // QDir::System also lists broken links and special files, so more kinds of leftovers show up
    // here.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"victim.txt"});
    QCOMPARE(fileContent(victim.fileName()), QByteArray("untouched"));
    QVERIFY(log.text().contains(QStringLiteral("The entry %1 would lie outside").arg(entryName)));
}

void TestKVDevUtilities::unreadableArchiveExtractsNothing()
{
    QTemporaryDir root;
    const QString archive = root.filePath("broken.zip");
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is no zip archive");
    file.close();
    QVERIFY(KVZipReader().decompressDirectory(archive, root.filePath("target")).isEmpty());
    // QDir::isEmpty is also true for a folder that does not exist, so this holds whether or not
    // the target was created.
    QVERIFY(QDir(root.filePath("target")).isEmpty());
}

void TestKVDevUtilities::largeEntriesAreCopiedInPiecesUpToTheLimit_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("extracted");
    // Three times the 16 MiB of memory growth allowed below, so holding the whole entry in memory
    // would be noticed.
    QTest::newRow("48 MiB below the limit") << qint64(48) * 1024 * 1024 << true;
    // Long runs of one letter shrink to very little, so the archive stays small and the limit has
    // to be applied to the unpacked bytes.
    QTest::newRow("highly compressible entry past the limit") << KVZipReader::MaxEntryBytes + 32 * 1024 * 1024 << false;
}

void TestKVDevUtilities::largeEntriesAreCopiedInPiecesUpToTheLimit()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, extracted);
    QTemporaryDir root;
    const QString archive = root.filePath("large.zip");
    const QByteArray digest = writeLargeArchive(archive, "large.bin", bytes);
    QVERIFY(!digest.isEmpty());
    const QString target = root.filePath("target");
    const KVLogMessages log;
    KVPeakMemory memory;
    // Measuring starts after the archive has been written, so that only the extraction counts.
    memory.start();
    const QStringList written = KVZipReader().decompressDirectory(archive, target);
    QVERIFY2(memory.growth() < 16 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    const QString path = QDir(target).filePath("large.bin");
    QCOMPARE(written, extracted ? QStringList{path} : QStringList());
    if (extracted) {
        QCOMPARE(QFileInfo(path).size(), bytes);
        QCOMPARE(fileDigest(path), digest);
    } else {
        // No part of the refused entry may stay behind. Hidden files are listed too, so a leftover
        // with a leading dot would be found.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(log.text().contains("The entry large.bin is larger than"));
    }
}

void TestKVDevUtilities::administratorCommandRunsNothingHere()
{
    QTemporaryDir root;
    const QString marker = root.filePath("ran");
    const KVLogMessages log;
    // Creating this file in the test's own folder needs no special rights, so its absence shows
    // that the command did not run, rather than that it lacked permission.
    QVERIFY(!runCommandOnMacOSWithAdminPrivileges(QStringLiteral("touch ") + marker));
    QVERIFY(!QFile::exists(marker));
    QVERIFY(log.text().contains("not available on this platform"));
    QVERIFY(log.messages().contains("Failed executing process with Admin Privileges"));
}

void TestKVDevUtilities::dumpsAreAppended()
{
    KVDevTools tools;
    // saveLog appends, so a file from an earlier run would shift the start that is checked below.
    QFile::remove(KVDevTools::htmlDumpFilePath());
    tools.saveLog("<p>one</p>", "first");
    tools.saveLog("<p>two</p>", "second");
    // The two literals form one string: a heading with the title, the content and a closing line.
    const QByteArray oneDump = "\n\nHTML ::::::::::::::::::::>>>>>>>>>>>>>>>>>>>>>>>>: first\n\n<p>one</p>"
                               "\n\nHTML ::::::::::::::::::::<<<<<<<<<<<<<<<<<--------------:\n\n\n";
    const QByteArray dump = fileContent(KVDevTools::htmlDumpFilePath());
    QVERIFY(dump.startsWith(oneDump));
    // The first dump still at the start and the second at the end together prove that nothing was
    // overwritten.
    QVERIFY(dump.endsWith("second\n\n<p>two</p>\n\nHTML ::::::::::::::::::::<<<<<<<<<<<<<<<<<--------------:\n\n\n"));

    tools.saveFile("a", "notes.txt");
    tools.saveFile("b", "notes.txt");
    QCOMPARE(fileContent(KVDevTools::developerFolder() + "/notes.txt"), QByteArray("ab"));
}

void TestKVDevUtilities::loadFileReadsWholeOrEmpty()
{
    KVDevTools tools;
    QTemporaryDir root;
    QFile file(root.filePath("text.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Zeile 1\nZeile 2");
    file.close();
    QCOMPARE(tools.loadFile(root.filePath("text.txt")), QStringLiteral("Zeile 1\nZeile 2"));
    // A missing file reads as an empty string, so a caller cannot tell it from an empty file.
    QCOMPARE(tools.loadFile(root.filePath("missing.txt")), QString());
}

void TestKVDevUtilities::logWindowsCollectMessagesByName()
{
    KVDevTools tools;
    // Messages with the same name share a window: three calls with two names must give two
    // windows.
    tools.logWindows("one", "sync");
    tools.logWindows("two", "sync");
    tools.logWindows("other", "learn");
    QStringList texts;
    int windows = 0;
    // logWindows hands out no window here, so the test looks through all top-level widgets and
    // passes over hidden ones and those without a text view.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* view = widget->findChild<QPlainTextEdit*>();
        if (!view || !widget->isVisible())
            continue;
        ++windows;
        texts << view->toPlainText();
        QCOMPARE(view->placeholderText(), QStringLiteral("Logmessages.."));
        QCOMPARE(widget->size(), QSize(1024, 700));
        QVERIFY(widget->findChild<QPushButton*>());
    }
    // topLevelWidgets promises no order. Sorted, "one" comes before "other", because n precedes t.
    texts.sort();
    QCOMPARE(windows, 2);
    QCOMPARE(texts, (QStringList{"one\ntwo", "other"}));
}

void TestKVDevUtilities::stopWatchResultsAndReset()
{
    KVStopWatch* watch = KVStopWatch::getInstance();
    QCOMPARE(KVStopWatch::getInstance(), watch);
    watch->startClock();
    // volatile keeps the compiler from dropping the loop, so the watch has real work to time.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 0.5;
    watch->stopClock();
    // The duration depends on the machine, so only its sign is checked, and the units are checked
    // against each other: 1500 ms would be 1.5 s and 0.025 minutes.
    QVERIFY(watch->getResultInMillis() >= 0);
    QCOMPARE(watch->getResultInSeconds(), watch->getResultInMillis() / 1000.0);
    QCOMPARE(watch->getResultInMinutes(), watch->getResultInSeconds() / 60.0);
    watch->resetClock();
    // The tolerance of QCOMPARE for doubles is relative, so against 0.0 nothing but an exact zero
    // passes.
    QCOMPARE(watch->getResultInMillis(), 0.0);
    QCOMPARE(watch->getResultInSeconds(), 0.0);
    QCOMPARE(watch->getResultInMinutes(), 0.0);
}

KV_TEST_MAIN(TestKVDevUtilities)
#include "tst_kvdevutilities.moc"
