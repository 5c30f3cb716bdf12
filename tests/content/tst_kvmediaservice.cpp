/*
 * Exercises the media service from outside: files are copied encrypted into the media folder, read
 * back out, classified by suffix, freed of their tags, and cleaned up after failures. A stored
 * copy passes through a worker that signals its end, then waits under a temporary name until it is
 * published or discarded, and the tests look at the folder at each of these stages. They share one
 * scratch folder for sources and exports and one media folder, which is emptied before each test
 * row so that whole listings can be compared. Success is judged by three things together: the
 * reported result, the bytes on disk and the names left behind. Cases that need a full disk or a
 * file changing during a read are skipped where the platform does not permit them.
 */
#include <cerrno>
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>

#include "KVChangingFile.h"
#include "KVOffThreadRead.h"
#include "KVProgressDialog.h"
#include "KVProgressPresenter.h"
#include "KVTaggedZeros.h"
#include "KVFileModes.h"
#include "KVFullDiskFile.h"
#include "KVFixedPlatformIdentity.h"
#include "KVIODevice.h"
#include "KVLanguageText.h"
#include "KVMediaService.h"
#include "KVMediaStoreFiles.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/app.h"
#include "texts/editor-input.h"

// kv-test: allow-warnings

Q_DECLARE_METATYPE(KVMediaStoreFiles::RowLookup)

namespace {
const QString Anna = QStringLiteral("anna@example.org");
// Upper bound for one copy in copy(). It is far above what these sizes need, so reaching it means
// that the end signal never came, not that the disk was slow.
const int CopyWaitMs = 60000;

// A repeatable pattern: byte 0 is 0, byte 1 is 131, byte 2 is 262 % 256 = 6. The i / 251 term
// breaks the period of 256. Without it all blocks of 16384 bytes would be equal, and a copy that
// swapped or repeated blocks would pass; with it the second block starts with 65 instead of 0. The
// product stays within int up to about 16 million bytes.
QByteArray plainBytes(int size)
{
    // The loop assigns each byte, so filling the array first would be wasted.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) % 256);
    return bytes;
}

// An existing file is truncated by the WriteOnly open, which the tests rely on when they write a
// shorter content under a name used before. The file is closed when the function returns, so its
// bytes can be read right after.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file. Where the expected
// content may be empty, check first that the file exists or that the copy succeeded.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What this process has read through read(2) and its kin, from every file.
qint64 bytesReadSoFar()
{
    // The counters of /proc are a Linux matter. Where they cannot be read the result is -1, which
    // callers must check before they take a difference.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // Reading the counters goes through read(2) too and so adds a little to the next result. The
    // limits in the tests are wide enough for that.
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The prefix has six characters, so "rchar: 1234" leaves " 1234", which is trimmed and
        // converted. The count includes reads answered from memory and from holes, so sparse files
        // are counted at their full length.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Frames of MPEG-1 layer III at 128 kbit/s and 44.1 kHz, 417 bytes each.
QByteArray mpegFrames(int count)
{
    // The length follows from the rates: 144 * 128000 / 44100 is 417.9, cut to 417 for a frame
    // without a padding byte. The four header bytes must agree with it, or a parser would not find
    // the next frame where this one ends.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    return frame.repeated(count);
}

// The length is passed along, so zero bytes inside a tag do not end it early. The bytes are
// copied, which matters because callers pass the temporary result of render().
QByteArray bytesOf(const TagLib::ByteVector& bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

// An ID3v2 tag of the one frame, as TagLib writes it (with its padding).
QByteArray id3v2TagOf(TagLib::ID3v2::Frame* frame)
{
    // The tag takes ownership of the frame and deletes it at the end of this function. Callers
    // hand over a frame made with new and must neither delete it nor use it afterwards.
    TagLib::ID3v2::Tag tag;
    tag.addFrame(frame);
    return bytesOf(tag.render());
}

// Builds a 44-byte header and 800 bytes of silence: 400 samples of 16 bits, 50 ms at 8000 Hz. It
// is a valid sound that is no MP3, for the case in which tag removal has nothing to do.
QByteArray waveFile()
{
    QByteArray samples(800, '\0');
    QByteArray header("RIFF");
    // RIFF numbers are little-endian whatever the host is, hence the byte-by-byte shifts: 836 is
    // 0x344 and is written as 44 03 00 00.
    auto append32 = [&header](quint32 value) {
        for (int i = 0; i < 4; ++i)
            header.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    auto append16 = [&header](quint16 value) {
        header.append(static_cast<char>(value & 0xFF));
        header.append(static_cast<char>(value >> 8));
    };
    // The RIFF size leaves out its own eight bytes: 36 + 800 = 836 for a file of 844 bytes.
    append32(36 + samples.size());
    header.append("WAVEfmt ");
    // The format block has 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a sample, 16 bits. The derived values must change with the others: 16000 is
    // 8000 * 2.
    append32(16);
    append16(1);
    append16(1);
    append32(8000);
    append32(16000);
    append16(2);
    append16(16);
    header.append("data");
    append32(samples.size());
    return header + samples;
}
}

// Qt Test runs the private slots in the order of their declaration, once for each row that the
// slot of the same name with _data adds. initTestCase() runs once at the start and init() before
// each row, so a row can rely on an empty media folder but not on an empty scratch folder.
class TestKVMediaService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void progressSignals_data();
    void progressSignals();
    void missingSourceThrowsNamingTheFile();
    void classification_data();
    void classification();
    void sizeLimit_data();
    void sizeLimit();
    void tagStrip_data();
    void tagStrip();
    void tagsThatSayNothingAreLeftOut_data();
    void tagsThatSayNothingAreLeftOut();
    void tagPartsAFlagClaimsAreCutOnlyWhereThere_data();
    void tagPartsAFlagClaimsAreCutOnlyWhereThere();
    void tagProbeReadsTheTagAreasAlone_data();
    void tagProbeReadsTheTagAreasAlone();
    void tagFreeCopyLeavesOutTheTagAreasOffTheWindow_data();
    void tagFreeCopyLeavesOutTheTagAreasOffTheWindow();
    void refusesNamesOutsideTheMediaFolder_data();
    void refusesNamesOutsideTheMediaFolder();
    void plainVideoCopyIsTheUsersAlone();
    void damagedStoredFileEndsAsFailure_data();
    void damagedStoredFileEndsAsFailure();
    void unwritableDestinationIsReported();
    void abandonedFinishedCopyLeavesNoFile();
    void copyWaitsUnderATemporaryName_data();
    void copyWaitsUnderATemporaryName();
    void sweepSettlesLeftovers_data();
    void sweepSettlesLeftovers();
    void fullDiskFailsTheCopyWithTheFilesError();
    void nearlyFullDiskFailsTheCopyWithTheFilesError_data();
    void nearlyFullDiskFailsTheCopyWithTheFilesError();
    void encryptedCopyTakesTheSourceAsOpened_data();
    void encryptedCopyTakesTheSourceAsOpened();
    void sourcePastTheBoundIsRefusedUnread();

private:
    QString path(const QString& name) const;
    // Runs one copy to its end; false when it did not end in time.
    bool copy(KVMediaService& service, const QString& source, const QString& destination,
              KVMediaService::StoringDirectoryMode mode);
    // Returns the full path of the stored file, or an empty string when the copy or its publishing
    // failed; callers check for that before they go on.
    QString storeEncrypted(const QByteArray& plain, const QString& mediaName);
    // The tag-free copy of the tags around the audio holds the audio alone.
    void verifyCopyIsTheAudio(const QByteArray& head, const QByteArray& tail);

    // Holds sources and exports and goes with the test object. Nothing empties it between rows, so
    // a file here may come from an earlier test; each test writes its source anew before using it.
    QTemporaryDir m_folder;
    // Set in initTestCase() and constant from then on. init() deletes everything below it.
    QString m_mediaFolder;
};

void TestKVMediaService::initTestCase()
{
    // The fixed identity has to be installed before reloadSysId() is called, so that the results
    // do not depend on the machine the tests run on.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // Cleared before the user is added: settings of an earlier run must not reach this one, and
    // clearing later would take the new user's entries along.
    QSettings().clear();
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVUserSettingsService::setRegId(Anna, QStringLiteral("registration-1"));
    KVUserController::instance()->getCurrentUser()->setName(Anna);
    m_mediaFolder = KVSettingsService::getDefaultMediaDir();
}

// Many tests compare the complete listing of the media folder, so one leftover of an earlier row,
// even of a failed one, would fail the next.
void TestKVMediaService::init()
{
    QDir media(m_mediaFolder);
    // NoDotAndDotDot is essential here: without it ".." would count as a folder and
    // removeRecursively() would delete the parent. Hidden brings in names that start with a dot,
    // which a plain listing leaves out.
    for (const QFileInfo& entry : media.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QString TestKVMediaService::path(const QString& name) const
{
    return m_folder.filePath(name);
}

bool TestKVMediaService::copy(KVMediaService& service, const QString& source, const QString& destination,
                              KVMediaService::StoringDirectoryMode mode)
{
    // The loop hears the worker's signal queued, so it cannot miss it.
    QEventLoop loop;
    QTimer timeout;
    // The result depends on this: a repeating timer would still be active after running out, and a
    // copy that never ended would be taken for one that did.
    timeout.setSingleShot(true);
    connect(&service, SIGNAL(signalFilesaved()), &loop, SLOT(quit()));
    connect(&timeout, SIGNAL(timeout()), &loop, SLOT(quit()));
    // Throws std::runtime_error for a source or name it refuses. The exception leaves copy()
    // before anything is started, so tests of a refusal call this step directly.
    service.setFilenamesAndInitialize(source, destination, mode);
    service.processSaving();
    timeout.start(CopyWaitMs);
    loop.exec();
    // The timer is still running only if the service's signal ended the loop. True therefore says
    // that the copy ended, not that it worked: a failed copy sends the same signal, and callers
    // ask lastCopySucceeded() for the outcome.
    return timeout.isActive();
}

// Makes a finished stored medium for tests that need one as their source. It goes through the same
// steps as a real one: copy under the temporary name, check the result, then publish under the
// final name.
QString TestKVMediaService::storeEncrypted(const QByteArray& plain, const QString& mediaName)
{
    const QString source = path(QStringLiteral("plain-source.bin"));
    writeFile(source, plain);
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    // The order counts: publishing comes last and is not tried after a copy that hung or failed.
    // Without it the file would stay under its temporary name and the path returned below would
    // not exist.
    if (!copy(service, source, mediaName, KVMediaService::DirectoryModeMediaFolder) || !service.lastCopySucceeded()
        || !service.publishStoredFile(mediaName))
        return QString();
    return m_mediaFolder + QLatin1Char('/') + mediaName;
}

// The copy works in blocks of 16384 bytes, so the sizes lie just below, at and just above one
// block. The empty file has no block at all, and the last row, 49159 bytes, ends with a short
// block after three full ones.
void TestKVMediaService::roundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("1 byte") << 1;
    QTest::newRow("16,383 bytes") << 16383;
    QTest::newRow("16,384 bytes") << 16384;
    QTest::newRow("16,385 bytes") << 16385;
    QTest::newRow("3 blocks and 7 bytes") << 3 * 16384 + 7;
}

// Checks the stored form from two sides: the device must report the plain size and the decrypting
// copy must return the plain bytes. The check that the stored bytes differ needs at least one byte
// of content.
void TestKVMediaService::roundTrip()
{
    QFETCH(int, size);
    const QByteArray plain = plainBytes(size);
    const QString stored = storeEncrypted(plain, QStringLiteral("medium.mp3"));
    QVERIFY(!stored.isEmpty());
    if (size > 0)
        QVERIFY(readFile(stored) != plain);
    // size() has to give the plain length although the file on disk is longer: a full block of
    // 16384 bytes takes 16400 when stored.
    KVIODevice device(stored, nullptr, KVIODevice::EncryptedMode);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(device.size(), qint64(size));
    device.close();

    KVMediaService service(KVMediaService::StoringModeDecrypt);
    const QString exported = path(QStringLiteral("exported.mp3"));
    QVERIFY(copy(service, stored, exported, KVMediaService::DirectoryModeFullPath));
    QVERIFY(service.lastCopySucceeded());
    QCOMPARE(readFile(exported), plain);
}

// The two directions report differently. Encrypting sends the total once and then a running count,
// 16384 and 16385. Decrypting sends no total and reports 16384 for each of the two blocks,
// although the second holds a single byte. An empty file gives a total of 0 and no progress.
void TestKVMediaService::progressSignals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("totals");
    QTest::addColumn<QList<int>>("processed");
    QTest::newRow("encrypting two blocks") << int(KVMediaService::StoringModeEncrypt) << 16385 << QList<int>{16385}
                                           << QList<int>{16384, 16385};
    QTest::newRow("decrypting two blocks") << int(KVMediaService::StoringModeDecrypt) << 16385 << QList<int>()
                                           << QList<int>{16384, 16384};
    QTest::newRow("encrypting an empty file") << int(KVMediaService::StoringModeEncrypt) << 0 << QList<int>{0}
                                              << QList<int>();
}

void TestKVMediaService::progressSignals()
{
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(QList<int>, totals);
    QFETCH(QList<int>, processed);
    QString source = path(QStringLiteral("progress.bin"));
    QString destination = QStringLiteral("progress.mp3");
    auto directoryMode = KVMediaService::DirectoryModeMediaFolder;
    // Decrypting needs a stored medium as its source. storeEncrypted() uses a service of its own,
    // so the signals of that first copy do not reach the spies set up below.
    if (mode == KVMediaService::StoringModeDecrypt) {
        source = storeEncrypted(plainBytes(size), QStringLiteral("stored.mp3"));
        destination = path(QStringLiteral("progress-out.bin"));
        directoryMode = KVMediaService::DirectoryModeFullPath;
    } else {
        QVERIFY(writeFile(source, plainBytes(size)));
    }
    KVMediaService service(static_cast<KVMediaService::StoringMode>(mode));
    // The spies must be in place before the copy starts, since they record only what is sent after
    // their creation.
    QSignalSpy totalSpy(&service, SIGNAL(signalBytesTotal(int)));
    QSignalSpy processedSpy(&service, SIGNAL(signalBytesProcessed(int)));
    QVERIFY(copy(service, source, destination, directoryMode));
    QList<int> seenTotals;
    for (const QList<QVariant>& arguments : totalSpy)
        seenTotals << arguments.at(0).toInt();
    QList<int> seenProcessed;
    for (const QList<QVariant>& arguments : processedSpy)
        seenProcessed << arguments.at(0).toInt();
    // Whole lists are compared, so a missing, doubled or reordered signal fails the test just as a
    // wrong value does.
    QCOMPARE(seenTotals, totals);
    QCOMPARE(seenProcessed, processed);
}

// A missing source is reported by an exception from the set-up, before a copy exists. Hence no end
// signal may come and no file may appear.
void TestKVMediaService::missingSourceThrowsNamingTheFile()
{
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QSignalSpy saved(&service, SIGNAL(signalFilesaved()));
    const QString missing = path(QStringLiteral("missing-recording.wav"));
    try {
        service.setFilenamesAndInitialize(missing, QStringLiteral("x.wav"), KVMediaService::DirectoryModeMediaFolder);
        // QFAIL leaves the test by itself and is not caught below, so a set-up that accepts the
        // missing file cannot pass.
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        // The message is to name the file but not the folder it lies in.
        const QString message = QString::fromStdString(error.what());
        QVERIFY(message.contains(QStringLiteral("missing-recording.wav")));
        QVERIFY(!message.contains(m_folder.path()));
    }
    QCOMPARE(saved.count(), 0);
    QVERIFY(!QFileInfo::exists(m_mediaFolder + QStringLiteral("/x.wav")));
}

// Upper and lower case count the same. The suffixes ogg, wma and mka are expected as video, not as
// audio. For an unsupported suffix the type has to stay as the caller set it, which the last two
// rows show with the font type.
void TestKVMediaService::classification_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("type");
    QTest::newRow("mp3") << "mp3" << true << int(KVConnection::KVMediaTypeAudio);
    QTest::newRow("MP3") << "MP3" << true << int(KVConnection::KVMediaTypeAudio);
    QTest::newRow("aiff") << "aiff" << true << int(KVConnection::KVMediaTypeAudio);
    QTest::newRow("EPUB") << "EPUB" << true << int(KVConnection::KVMediaTypeEpub);
    QTest::newRow("ogg") << "ogg" << true << int(KVConnection::KVMediaTypeVideo);
    QTest::newRow("wma") << "wma" << true << int(KVConnection::KVMediaTypeVideo);
    QTest::newRow("mka") << "mka" << true << int(KVConnection::KVMediaTypeVideo);
    QTest::newRow("Mp4") << "Mp4" << true << int(KVConnection::KVMediaTypeVideo);
    QTest::newRow("pdf") << "pdf" << true << int(KVConnection::KVMediaTypeAttachment);
    QTest::newRow("md") << "md" << true << int(KVConnection::KVMediaTypeAttachment);
    QTest::newRow("png leaves the type") << "png" << false << int(KVConnection::KVMediaTypeFont);
    QTest::newRow("empty leaves the type") << "" << false << int(KVConnection::KVMediaTypeFont);
}

void TestKVMediaService::classification()
{
    QFETCH(QString, suffix);
    QFETCH(bool, supported);
    QFETCH(int, type);
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    // Starts as the opposite of what is expected, so a call that does not set it at all is
    // noticed. The font type below serves the same end: no supported row expects it.
    bool isSupported = !supported;
    KVConnection::KVMediaType mediaType = KVConnection::KVMediaTypeFont;
    service.checkIfMimetypeIsSupported(isSupported, mediaType, suffix);
    QCOMPARE(isSupported, supported);
    QCOMPARE(int(mediaType), type);
}

// The limit itself is still allowed: 500 * 1024 * 1024 = 524288000 passes and one byte more does
// not. The casts are needed because Qt Test checks each value's type against its column, and a
// plain int would not match qint64.
void TestKVMediaService::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("exactly 500 MiB") << qint64(524288000) << false;
    QTest::newRow("one byte more") << qint64(524288001) << true;
}

void TestKVMediaService::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, tooLarge);
    const QString sparse = path(QStringLiteral("large.mp4"));
    {
        // Resizing makes a sparse file, so half a gigabyte costs hardly any disk. The inner block
        // closes the file before the service opens it.
        QFile file(sparse);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    bool playable = false;
    bool isTooLarge = false;
    QString error;
    // Only the size verdict is checked. The file holds nothing but zeros, so whether it can be
    // played says nothing here.
    service.testMediafile(sparse, playable, error, isTooLarge);
    QCOMPARE(isTooLarge, tooLarge);
    QFile::remove(sparse);
}

// The tags column is a bit mask, so one row can carry several tag types. Rows without a tag expect
// the path to stay the user's own, as does the WAV; "all.MP3" shows that the suffix is matched in
// either case.
void TestKVMediaService::tagStrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    // TagLib's tag types the file is saved with, 0 for none.
    QTest::addColumn<int>("tags");
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<bool>("removed");
    const int id3v2 = TagLib::MPEG::File::ID3v2;
    QTest::newRow("tagged MP3") << "song.mp3" << mpegFrames(40) << id3v2 << false << true;
    QTest::newRow("ID3v1 tag") << "old.mp3" << mpegFrames(40) << int(TagLib::MPEG::File::ID3v1) << false << true;
    QTest::newRow("APE tag") << "ape.mp3" << mpegFrames(40) << int(TagLib::MPEG::File::APE) << false << true;
    QTest::newRow("all three tags") << "all.MP3" << mpegFrames(40) << int(TagLib::MPEG::File::AllTags) << false
                                    << true;
    QTest::newRow("untagged MP3") << "plain.mp3" << mpegFrames(40) << 0 << false << false;
    QTest::newRow("WAV") << "sound.wav" << waveFile() << 0 << false << false;
    QTest::newRow("name taken in the media folder") << "clash.mp3" << mpegFrames(40) << id3v2 << true << true;
}

void TestKVMediaService::tagStrip()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, tags);
    QFETCH(bool, nameTaken);
    QFETCH(bool, removed);
    const QString original = path(fileName);
    QVERIFY(writeFile(original, content));
    // The mode is set by hand to 0644, so the later check for 0600 on the copy means something
    // whatever the umask of the test run is.
    QVERIFY(QFile::setPermissions(original, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
    // The TagLib file is closed at the end of this block, before the bytes are read for the
    // comparison.
    if (tags != 0) {
        TagLib::MPEG::File file(QFile::encodeName(original).constData());
        QVERIFY(file.isValid());
        // The tags get a text because the rows are about tags that say something; tags without one
        // have a test of their own.
        const auto label = [](TagLib::Tag* tag) {
            tag->setTitle("Title of the song");
            tag->setArtist("Singer");
        };
        if (tags & TagLib::MPEG::File::ID3v2)
            label(file.ID3v2Tag(true));
        if (tags & TagLib::MPEG::File::ID3v1)
            label(file.ID3v1Tag(true));
        if (tags & TagLib::MPEG::File::APE)
            label(file.APETag(true));
        // Writes the chosen types and strips the others, so the file carries exactly what its row
        // names.
        QVERIFY(file.save(tags, TagLib::File::StripOthers));
    }
    // Read after the tagging: this is the user's file as the service finds it, and it must be the
    // same afterwards.
    const QByteArray before = readFile(original);
    // A stored medium of the same name is never touched.
    const QString stored = m_mediaFolder + QLatin1Char('/') + fileName;
    if (nameTaken)
        QVERIFY(writeFile(stored, "stored medium"));

    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QString mediaPath = original;
    // mediaPath goes in as the user's file and comes out as the tag-free copy when tags were
    // removed. The user's file is never the one that is changed.
    const bool wasRemoved = service.removeID3Tags(mediaPath, nullptr) == KVMediaService::TagRemoval::Removed;
    QCOMPARE(wasRemoved, removed);
    QCOMPARE(readFile(original), before);
    if (nameTaken)
        QCOMPARE(readFile(stored), QByteArray("stored medium"));
    // Without a tag no copy is made, so there is nothing to check or to remove.
    if (!removed) {
        QCOMPARE(mediaPath, original);
        return;
    }
    // The copy keeps the file's name, in a temporary folder of the media folder.
    const QFileInfo copyFile(mediaPath);
    QCOMPARE(copyFile.fileName(), fileName);
    QVERIFY(KVMediaStoreFiles::isTemporaryName(copyFile.dir().dirName()));
    // The temporary folder lies directly in the media folder. That leaves the name inside it free,
    // so the copy can be called clash.mp3 although the media folder has a clash.mp3 already.
    QCOMPARE(QFileInfo(copyFile.absolutePath()).absolutePath(), QFileInfo(m_mediaFolder).absoluteFilePath());
    // The plain copy does not take the user's file's mode.
    QCOMPARE(KVFileModes::of(mediaPath), 0600);
    TagLib::MPEG::File copy(QFile::encodeName(mediaPath).constData());
    QVERIFY(copy.isValid());
    QVERIFY(!copy.hasID3v2Tag());
    QVERIFY(!copy.hasID3v1Tag());
    QVERIFY(!copy.hasAPETag());
    // The last 417 bytes must be a whole frame: a remaining piece of a tag at the end, or audio
    // cut off there, would show here.
    QVERIFY(readFile(mediaPath).endsWith(mpegFrames(1)));
    // Removes the temporary folder along with the file. The listing below includes folders and
    // hidden names, so an empty folder left behind would fail it.
    QVERIFY(service.removeTagFreeCopy(mediaPath));
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             nameTaken ? QStringList{fileName} : QStringList());
}

// The head goes before the audio and the tail after it. Each row holds a tag without title or
// artist, which a test for empty texts would take for no tag.
void TestKVMediaService::tagsThatSayNothingAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    // The length is given because the header contains zero bytes, which would end the literal
    // early. Sizes in ID3v2 carry seven bits a byte, so 08 00 means 8 * 128 = 1024, the number of
    // zeros appended next.
    QByteArray padding("ID3\x04\x00\x00\x00\x00\x08\x00", 10);
    padding.append(QByteArray(1024, '\0'));
    QTest::newRow("ID3v2 of padding only") << padding << QByteArray();
    // This frame and the two below are freed by the tag in id3v2TagOf().
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setMimeType("image/png");
    picture->setPicture(TagLib::ByteVector("\x89PNG\r\n\x1a\n cover", 14));
    QTest::newRow("ID3v2 with a cover picture only") << id3v2TagOf(picture) << QByteArray();
    auto* privateFrame = new TagLib::ID3v2::PrivateFrame;
    privateFrame->setOwner("tracker.example");
    privateFrame->setData(TagLib::ByteVector("listener 4711"));
    QTest::newRow("ID3v2 with a PRIV frame only") << id3v2TagOf(privateFrame) << QByteArray();
    auto* userText = new TagLib::ID3v2::UserTextIdentificationFrame;
    userText->setDescription("Notiz");
    userText->setText("nur für mich");
    QTest::newRow("ID3v2 with a TXXX frame only") << id3v2TagOf(userText) << QByteArray();
    TagLib::APE::Tag ape;
    // The value of a cover item is a file name, a zero byte and the picture data. The zero lies in
    // the middle, so the length of 14 is given; the last argument marks the item as binary.
    ape.setItem("Cover Art (Front)", TagLib::APE::Item("Cover Art (Front)", TagLib::ByteVector("cover.png\0\x89PNG", 14), true));
    QTest::newRow("APE tag with a cover only") << QByteArray() << bytesOf(ape.render());
    QTest::newRow("APE tag without an item") << QByteArray() << bytesOf(TagLib::APE::Tag().render());
    QTest::newRow("ID3v1 tag without a text") << QByteArray() << bytesOf(TagLib::ID3v1::Tag().render());
}

// What a tag holds beyond the title and its like (padding, a picture, a
// tracker's private frame) is no less the user's: every tag area is left
// out, and the copy holds the audio alone.
void TestKVMediaService::tagsThatSayNothingAreLeftOut()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    verifyCopyIsTheAudio(head, tail);
}

// Pairs of tags that differ in whether the part announced by a flag is really there. A copy that
// trusted the flag would cut into the audio, and one that ignored it would leave a piece of the
// tag.
void TestKVMediaService::tagPartsAFlagClaimsAreCutOnlyWhereThere_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    TagLib::APE::Tag ape;
    ape.setTitle("Title of the song");
    // TagLib writes the header, and says so in the footer's flags.
    const QByteArray apeWithHeader = bytesOf(ape.render());
    // An APE header has 32 bytes. Cutting it off leaves a footer whose flags still claim one, so
    // going by the flag would take 32 bytes of audio from before the tag.
    const QByteArray apeWithoutHeader = apeWithHeader.mid(32);
    TagLib::ID3v1::Tag id3v1;
    id3v1.setTitle("Title of the song");
    // An ID3v1 tag takes the last 128 bytes of a file, so an APE tag in front of it no longer ends
    // at the end of the file and has to be looked for before it.
    const QByteArray id3v1Tag = bytesOf(id3v1.render());
    QTest::newRow("APE footer claiming a header it lacks") << QByteArray() << apeWithoutHeader;
    QTest::newRow("APE footer claiming a header it lacks, before an ID3v1 tag")
        << QByteArray() << apeWithoutHeader + id3v1Tag;
    QTest::newRow("APE tag with its header, before an ID3v1 tag") << QByteArray() << apeWithHeader + id3v1Tag;
    // An ID3v2.4 tag of padding, its footer flag set.
    QByteArray id3v24("ID3\x04\x00\x10\x00\x00\x02\x00", 10);
    // The size bytes 02 00 mean 2 * 128 = 256, so header and padding make 266 bytes. With a real
    // footer it is 276, and the difference of ten bytes is what a wrong cut would take from the
    // audio.
    id3v24.append(QByteArray(256, '\0'));
    // The footer repeats the header with its first three letters reversed. left() makes a separate
    // array, so replacing them does not alter the header.
    QByteArray footer = id3v24.left(10);
    footer.replace(0, 3, "3DI");
    QTest::newRow("ID3v2.4 header claiming a footer it lacks") << id3v24 << QByteArray();
    QTest::newRow("ID3v2.4 tag with its footer") << id3v24 + footer << QByteArray();
    // The same bytes with version 3, which knows no footer: the bit must not lengthen the tag
    // there, and the audio starts after 266 bytes.
    QByteArray id3v23 = id3v24;
    id3v23[3] = '\x03';
    QTest::newRow("ID3v2.3 header with the footer bit set") << id3v23 << QByteArray();
}

// A writer may set the flag of a tag's header or footer and write none: the
// copy leaves out what is there, and keeps every byte of the audio.
void TestKVMediaService::tagPartsAFlagClaimsAreCutOnlyWhereThere()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    verifyCopyIsTheAudio(head, tail);
}

// Both tag tests end with this call. The check macros return from this function alone, so a caller
// that went on after it would continue even when a check had failed here.
void TestKVMediaService::verifyCopyIsTheAudio(const QByteArray& head, const QByteArray& tail)
{
    const QByteArray audio = mpegFrames(40);
    const QString original = path(QStringLiteral("quiet.mp3"));
    QVERIFY(writeFile(original, head + audio + tail));
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QString mediaPath = original;
    QCOMPARE(int(service.removeID3Tags(mediaPath, nullptr)), int(KVMediaService::TagRemoval::Removed));
    QVERIFY(mediaPath != original);
    // The size comes first because a failure then shows two numbers: more than 16680 bytes means a
    // remaining tag, fewer means lost audio.
    QCOMPARE(readFile(mediaPath).size(), audio.size());
    QCOMPARE(readFile(mediaPath), audio);
    QCOMPARE(readFile(original), head + audio + tail);
    QVERIFY(service.removeTagFreeCopy(mediaPath));
}

// A step of 0 means that the file has its final size from the start. In the other row it begins
// with 64 KiB and grows by 1 MiB at a time while it is read, up to 64 MiB.
void TestKVMediaService::tagProbeReadsTheTagAreasAlone_data()
{
    QTest::addColumn<qint64>("stepBytes");
    QTest::addColumn<qint64>("finalBytes");

    QTest::newRow("large file of zeros") << qint64(0) << qint64(64 * 1024 * 1024);
    QTest::newRow("file of zeros growing while read") << qint64(1024 * 1024) << qint64(64 * 1024 * 1024);
}

// A sound named .mp3 that holds no MP3 data: the look for its tags reads a
// few bytes at its start and its end, however large it is or grows meanwhile.
void TestKVMediaService::tagProbeReadsTheTagAreasAlone()
{
    QFETCH(qint64, stepBytes);
    QFETCH(qint64, finalBytes);
    const QString original = path(QStringLiteral("zeros.mp3"));
    {
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Holes: a large file that costs no disk.
        QVERIFY(file.resize(stepBytes > 0 ? 64 * 1024 : finalBytes));
    }
    // Exists only in the growing row and has to outlive the call it watches; it is asked for its
    // count after that.
    std::unique_ptr<KVChangingFile> changing;
    if (stepBytes > 0) {
        changing = std::make_unique<KVChangingFile>(original, stepBytes, finalBytes);
        if (!changing->isWatching())
            QSKIP("needs root to watch the reads of a file");
    }
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QString mediaPath = original;
    // Taken directly before the call, and the difference directly after it, so that reads of the
    // test itself hardly count.
    const qint64 readBefore = bytesReadSoFar();
    QVERIFY(readBefore >= 0);
    const KVMediaService::TagRemoval removal = service.removeID3Tags(mediaPath, nullptr);
    const qint64 read = bytesReadSoFar() - readBefore;
    // Under 1 MiB of 64 MiB: enough for the tag areas at both ends, too little for a search
    // through the file.
    QVERIFY2(read < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    if (changing)
        QVERIFY2(changing->changes() <= 4, qPrintable(QStringLiteral("%1 reads").arg(changing->changes())));
    // No tag was found, so the path stays and the media folder has no copy and no temporary
    // folder.
    QVERIFY(removal == KVMediaService::TagRemoval::Untouched);
    QCOMPARE(mediaPath, original);
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The rows come from a helper, which must supply the columns tag, audioBytes and cancel under just
// these names, as the test fetches them. A negative audioBytes marks tags that claim more than the
// file holds.
void TestKVMediaService::tagFreeCopyLeavesOutTheTagAreasOffTheWindow_data()
{
    KVTaggedZeros::addRows();
}

// Zeros named .mp3 with a tag: the copy leaves out just the tag areas, on a
// worker while the window answers; tags that claim more than the file holds
// refuse it unread, and a cancel leaves nothing.
void TestKVMediaService::tagFreeCopyLeavesOutTheTagAreasOffTheWindow()
{
    QFETCH(int, tag);
    QFETCH(qint64, audioBytes);
    QFETCH(bool, cancel);
    const QString original = path(QStringLiteral("zeros.mp3"));
    QVERIFY(KVTaggedZeros::write(original, KVTaggedZeros::Tag(tag)));
    // A cancel may only be held up by the worker, never by the window's own reads.
    std::unique_ptr<KVOffThreadRead> reads;
    if (!cancel) {
        reads = std::make_unique<KVOffThreadRead>(original);
        if (!reads->isWatching())
            QSKIP("needs root to watch the reads of a file");
    }
    // Set up before the removal, which it has to accompany. In the cancelled row the dialog's show
    // delay is 0 as well, so that it does not wait for its usual time.
    KVProgressPresenter progress(cancel ? 0 : -1, []() { return 0; }, QStringLiteral("media-tag-free-copy"));
    KVProgressDialog::setShowDelay(cancel ? 0 : KVProgressDialog::defaultShowDelay());
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QString mediaPath = original;
    const qint64 readBefore = bytesReadSoFar();
    const KVMediaService::TagRemoval removal = service.removeID3Tags(mediaPath, nullptr);
    const qint64 read = bytesReadSoFar() - readBefore;
    // The delay is shared by all dialogs of the process. It is put back before the first check,
    // since a failing check returns at once and would leave the changed delay to later tests.
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
    // Cancelling decides first, whatever the file is like; then a negative audioBytes means a
    // damaged tag, and the rest must succeed.
    const KVMediaService::TagRemoval expected = cancel         ? KVMediaService::TagRemoval::Cancelled
                                                : audioBytes < 0 ? KVMediaService::TagRemoval::Damaged
                                                                 : KVMediaService::TagRemoval::Removed;
    QCOMPARE(int(removal), int(expected));
    // The window has to run during the reads of a real copy. A damaged file is refused without
    // such a read, so false is expected there.
    if (reads)
        QCOMPARE(reads->windowRanWhileRead(), expected == KVMediaService::TagRemoval::Removed);
    // Both refused and cancelled removals leave the caller with the original path and an empty
    // media folder. The limit on the bytes read holds for the refusal alone, since a cancelled
    // worker may have read more before it stopped.
    if (expected != KVMediaService::TagRemoval::Removed) {
        QCOMPARE(mediaPath, original);
        QCOMPARE(QDir(m_mediaFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        if (!cancel)
            QVERIFY2(read < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        return;
    }
    QCOMPARE(QFileInfo(mediaPath).fileName(), QStringLiteral("zeros.mp3"));
    // The size is compared ahead of the content, as the content is zeros throughout and a wrong
    // cut shows in the length alone.
    QCOMPARE(QFileInfo(mediaPath).size(), audioBytes);
    QCOMPARE(readFile(mediaPath), QByteArray(int(audioBytes), '\0'));
    QVERIFY(service.removeTagFreeCopy(mediaPath));
}

// A name is refused for the separators it contains, not for where it leads: "a/b" would stay below
// the media folder. The backslash is refused as well, though it is an ordinary character in Linux
// file names.
void TestKVMediaService::refusesNamesOutsideTheMediaFolder_data()
{
    QTest::addColumn<QString>("mediaName");
    QTest::newRow("parent folder") << "../x";
    QTest::newRow("sub-folder") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("dot dot") << "..";
}

void TestKVMediaService::refusesNamesOutsideTheMediaFolder()
{
    QFETCH(QString, mediaName);
    const QString source = path(QStringLiteral("source.mp3"));
    QVERIFY(writeFile(source, plainBytes(100)));
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    // Both ways into the media folder have to refuse the name, each in its own manner: the
    // encrypting copy throws when it is set up, the plain one returns Failed.
    QVERIFY_EXCEPTION_THROWN(
        service.setFilenamesAndInitialize(source, mediaName, KVMediaService::DirectoryModeMediaFolder),
        std::runtime_error);
    QVERIFY(service.storeStreamingVideoUnencrypted(source, mediaName, 100) == KVBackgroundCopy::Result::Failed);
    // Looks at the place that "../x" would lead to. The check below covers the media folder
    // itself.
    QVERIFY(!QFileInfo::exists(QDir(m_mediaFolder).filePath(QStringLiteral("../x"))));
    QVERIFY(QDir(m_mediaFolder).entryList(QDir::Files).isEmpty());
}

// The source can be read by everybody, 0644. The unencrypted copy in the media folder must not
// take over that mode but be 0600, and the source must keep its own.
void TestKVMediaService::plainVideoCopyIsTheUsersAlone()
{
    const QString source = path(QStringLiteral("urlaub.mp4"));
    QVERIFY(writeFile(source, plainBytes(5000)));
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QVERIFY(service.storeStreamingVideoUnencrypted(source, QStringLiteral("video-1.mp4"), 5000)
            == KVBackgroundCopy::Result::Copied);
    const QString copy = QDir(m_mediaFolder).filePath(QStringLiteral("video-1.mp4"));
    QCOMPARE(readFile(copy), readFile(source));
    QCOMPARE(KVFileModes::of(copy), 0600);
    QCOMPARE(KVFileModes::of(source), 0644);
}

// A stored block has 16400 bytes, 16384 of content and 16 of padding. The first row keeps two
// whole blocks and 100 bytes of the next, the second one block and 5000 bytes. Byte 16383 is the
// last before the first block's padding. A value of -1 leaves that kind of damage out.
void TestKVMediaService::damagedStoredFileEndsAsFailure_data()
{
    QTest::addColumn<int>("truncateTo");
    QTest::addColumn<int>("flipAt");
    QTest::newRow("truncated inside the last block") << 2 * 16400 + 100 << -1;
    QTest::newRow("truncated inside a middle block") << 16400 + 5000 << -1;
    // The byte before a stored block's padding block: the padding fails its check.
    QTest::newRow("one flipped byte in the first block") << -1 << 16383;
}

void TestKVMediaService::damagedStoredFileEndsAsFailure()
{
    QFETCH(int, truncateTo);
    QFETCH(int, flipAt);
    const QString stored = storeEncrypted(plainBytes(3 * 16384 + 7), QStringLiteral("damaged.mp3"));
    QVERIFY(!stored.isEmpty());
    QByteArray bytes = readFile(stored);
    if (truncateTo >= 0)
        bytes.truncate(truncateTo);
    // Inverting all eight bits changes the byte whatever its value is.
    if (flipAt >= 0)
        bytes[flipAt] = static_cast<char>(bytes.at(flipAt) ^ 0xFF);
    QVERIFY(writeFile(stored, bytes));

    KVMediaService service(KVMediaService::StoringModeDecrypt);
    const QString exported = path(QStringLiteral("damaged-out.mp3"));
    // Damage is found while copying, so the copy still ends with its signal. In the truncated rows
    // the first block is whole and may have been decrypted already; the last check demands that no
    // such partial export stays.
    QVERIFY(copy(service, stored, exported, KVMediaService::DirectoryModeFullPath));
    QVERIFY(!service.lastCopySucceeded());
    QVERIFY(!QFileInfo::exists(exported));
}

// The parent folder of the destination does not exist. Unlike a missing source this does not throw
// at the set-up: the copy ends with its signal and reports the failure through
// lastCopySucceeded(), in both directions.
void TestKVMediaService::unwritableDestinationIsReported()
{
    const QString source = path(QStringLiteral("for-export.mp3"));
    const QString stored = storeEncrypted(plainBytes(1000), QStringLiteral("export.mp3"));
    QVERIFY(!stored.isEmpty());
    KVMediaService service(KVMediaService::StoringModeDecrypt);
    const QString unwritable = path(QStringLiteral("no-such-folder/out.mp3"));
    QVERIFY(copy(service, stored, unwritable, KVMediaService::DirectoryModeFullPath));
    QVERIFY(!service.lastCopySucceeded());

    QVERIFY(writeFile(source, plainBytes(1000)));
    KVMediaService encrypting(KVMediaService::StoringModeEncrypt);
    QVERIFY(copy(encrypting, source, unwritable, KVMediaService::DirectoryModeFullPath));
    QVERIFY(!encrypting.lastCopySucceeded());
}

void TestKVMediaService::abandonedFinishedCopyLeavesNoFile()
{
    // The caller gave up just as the copy ended: the complete file goes too.
    const QString source = path(QStringLiteral("late.wav"));
    QVERIFY(writeFile(source, plainBytes(3 * 16384 + 7)));
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QVERIFY(copy(service, source, QStringLiteral("late.wav"), KVMediaService::DirectoryModeMediaFolder));
    QVERIFY(service.lastCopySucceeded());
    // Not published yet, so the complete file lies under its temporary name.
    const QString written = m_mediaFolder + QLatin1Char('/') + KVMediaStoreFiles::temporaryName("late.wav");
    QVERIFY(QFileInfo::exists(written));
    // Takes back a success already reported: the flag changes to false and the temporary file
    // goes, while the user's source stays.
    service.abandonCopy();
    QVERIFY(!service.lastCopySucceeded());
    QVERIFY(!QFileInfo::exists(written));
    QVERIFY(!QFileInfo::exists(m_mediaFolder + QStringLiteral("/late.wav")));
    QVERIFY(QFileInfo::exists(source));
}

// A medium takes its final name only once its row is committed: a process
// killed before that leaves no file under a name that looks stored.
void TestKVMediaService::copyWaitsUnderATemporaryName_data()
{
    QTest::addColumn<bool>("published");
    QTest::newRow("row committed") << true;
    QTest::newRow("row failed") << false;
}

void TestKVMediaService::copyWaitsUnderATemporaryName()
{
    QFETCH(bool, published);
    const QByteArray plain = plainBytes(2 * 16384 + 5);
    const QString source = path(QStringLiteral("card-sound.wav"));
    QVERIFY(writeFile(source, plain));
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QVERIFY(copy(service, source, QStringLiteral("medium.wav"), KVMediaService::DirectoryModeMediaFolder));
    QVERIFY(service.lastCopySucceeded());
    const QString finalPath = m_mediaFolder + QStringLiteral("/medium.wav");
    QVERIFY(!QFileInfo::exists(finalPath));
    // The listing holds exactly one name, the temporary one. A second file or the final name would
    // mean that the medium looked stored too early.
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::Files | QDir::Hidden),
             QStringList{KVMediaStoreFiles::temporaryName(QStringLiteral("medium.wav"))});

    // The two ways a finished copy can be settled: publishing gives it the final name, discarding
    // deletes it. In both cases the temporary name is gone afterwards.
    if (published)
        QVERIFY(service.publishStoredFile(QStringLiteral("medium.wav")));
    else
        service.discardStoredFile(QStringLiteral("medium.wav"));
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::Files | QDir::Hidden),
             published ? QStringList{QStringLiteral("medium.wav")} : QStringList());
    if (!published)
        return;
    // Reading the published file back shows that taking the final name left the content whole.
    KVMediaService decrypting(KVMediaService::StoringModeDecrypt);
    QVERIFY(copy(decrypting, finalPath, path(QStringLiteral("back.wav")), KVMediaService::DirectoryModeFullPath));
    QCOMPARE(readFile(path(QStringLiteral("back.wav"))), plain);
}

// A temporary name is settled by its row: with a row it gets its final name, without one it is
// deleted, and when the look-up fails it stays as it is. A file held by this process stays too.
// Final names are left alone even without a row. The last row puts the temporary name on a folder,
// which goes with its content.
void TestKVMediaService::sweepSettlesLeftovers_data()
{
    using Row = KVMediaStoreFiles::RowLookup;
    QTest::addColumn<QString>("name");
    QTest::addColumn<Row>("row");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QStringList>("left");
    const QString part = KVMediaStoreFiles::temporaryName(QStringLiteral("a.mp3"));
    QTest::newRow("killed after the commit") << part << Row::Named << false << QStringList{"a.mp3"};
    QTest::newRow("killed before the commit") << part << Row::Unnamed << false << QStringList();
    QTest::newRow("row look-up failed") << part << Row::Failed << false << QStringList{part};
    QTest::newRow("still written by this process") << part << Row::Unnamed << true << QStringList{part};
    QTest::newRow("final name without a row (a finished download)") << "a.mp3" << Row::Unnamed << false
                                                                    << QStringList{"a.mp3"};
    QTest::newRow("final name with a row") << "a.mp3" << Row::Named << false << QStringList{"a.mp3"};
    QTest::newRow("tag-free copy of a killed process") << KVMediaStoreFiles::temporaryName("0f8fad5b") + "/song.mp3"
                                                       << Row::Unnamed << false << QStringList();
}

void TestKVMediaService::sweepSettlesLeftovers()
{
    QFETCH(QString, name);
    QFETCH(KVMediaStoreFiles::RowLookup, row);
    QFETCH(bool, held);
    QFETCH(QStringList, left);
    const QString file = m_mediaFolder + QLatin1Char('/') + name;
    // Needed for the row whose file lies in a temporary folder, which writeFile() would not
    // create.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QVERIFY(writeFile(file, "medium"));
    if (held)
        KVMediaStoreFiles::hold(file);
    // The look-up is asked by final name: for the temporary name of a.mp3 it gets "a.mp3" and
    // answers with the row's value.
    KVMediaStoreFiles::sweep(m_mediaFolder, [row](const QString& finalName) {
        return finalName == QLatin1String("a.mp3") ? row : KVMediaStoreFiles::RowLookup::Unnamed;
    });
    // Comes before the comparison, which returns on failure: a hold left behind would keep the
    // same name from being swept in later rows.
    KVMediaStoreFiles::release(file);
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
}

// The encrypting device has no error text of its own: the file under it says
// that the disk is full, and nothing of the copy stays.
void TestKVMediaService::fullDiskFailsTheCopyWithTheFilesError()
{
    // Mounted over the media folder with room for 1 MiB. The source of 2 MiB lies in the scratch
    // folder, outside this disk, so it is the copy that fails and not the writing of the source.
    KVSmallDisk disk(m_mediaFolder, QStringLiteral("1m"));
    if (!disk.isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    const QString source = path(QStringLiteral("large.wav"));
    QVERIFY(writeFile(source, plainBytes(2 * 1024 * 1024)));
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    const bool ended = copy(service, source, QStringLiteral("large.wav"), KVMediaService::DirectoryModeMediaFolder);
    // Listed while the small disk is still mounted; after the unmount the same path shows the
    // folder beneath it. The checks wait until the disk is gone, because a failing one returns at
    // once.
    const QStringList left = QDir(m_mediaFolder).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(disk.unmount());
    QVERIFY(ended);
    QVERIFY(!service.lastCopySucceeded());
    QCOMPARE(service.lastCopyError(), qt_error_string(ENOSPC));
    QVERIFY(service.lastCopyRanOutOfSpace());
    QCOMPARE(left, QStringList());
}

void TestKVMediaService::nearlyFullDiskFailsTheCopyWithTheFilesError_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<int>("size");

    // The disk takes the first page of the buffered bytes at the close and
    // sets no error for it: only the rest, offered again, is refused.
    QTest::newRow("a sound into the media folder, 4 KiB left") << true << 12 * 1024;
    QTest::newRow("a stored sound out of the store, 4 KiB left") << false << 12 * 1024;
    QTest::newRow("a stored sound of blocks out of the store, 4 KiB left") << false << 3 * 16384 + 7;
}

// The disk's own reason reaches the copy's error, and nothing of the copy stays.
void TestKVMediaService::nearlyFullDiskFailsTheCopyWithTheFilesError()
{
    QFETCH(bool, encrypting);
    QFETCH(int, size);
    // The export rows need a medium stored in the media folder while there is still room; their
    // full disk is mounted on another folder.
    const QString stored = encrypting ? QString() : storeEncrypted(plainBytes(size), QStringLiteral("stored.wav"));
    QVERIFY(encrypting || !stored.isEmpty());
    const QString source = path(QStringLiteral("small.wav"));
    QVERIFY(writeFile(source, plainBytes(size)));
    // The full disk lies where the copy will write: over the media folder when encrypting, over a
    // folder of its own when exporting. It has 256 KiB, of which 4 KiB are left free.
    KVFullDiskFile disk(encrypting ? m_mediaFolder : path(QStringLiteral("voll")), QStringLiteral("earlier.wav"),
                        QStringLiteral("256k"), 4 * 1024);
    if (disk.cannotMount())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    QVERIFY(disk.isFull());
    KVMediaService service(encrypting ? KVMediaService::StoringModeEncrypt : KVMediaService::StoringModeDecrypt);
    const bool ended = encrypting
        ? copy(service, source, QStringLiteral("small.wav"), KVMediaService::DirectoryModeMediaFolder)
        : copy(service, stored, QFileInfo(disk.path()).absolutePath() + QStringLiteral("/small.wav"),
               KVMediaService::DirectoryModeFullPath);
    QVERIFY(ended);
    QVERIFY(!service.lastCopySucceeded());
    QCOMPARE(service.lastCopyError(), qt_error_string(ENOSPC));
    QVERIFY(service.lastCopyRanOutOfSpace());
    QCOMPARE(disk.changeSinceFilled(), QString());
    // The two files belong to the filled disk. A third would be a remainder of the failed copy.
    QCOMPARE(QDir(QFileInfo(disk.path()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The source starts with 65536 bytes, four blocks. It then grows by one block a read, jumps to 4
// MiB, or shrinks to 1000 bytes; a step of 0 means that the change happens at once.
void TestKVMediaService::encryptedCopyTakesTheSourceAsOpened_data()
{
    QTest::addColumn<qint64>("stepBytes");
    QTest::addColumn<qint64>("finalBytes");

    QTest::newRow("growing by a block a read") << qint64(16384) << qint64(1024 * 1024);
    QTest::newRow("grown at once") << qint64(0) << qint64(4 * 1024 * 1024);
    QTest::newRow("cut short") << qint64(0) << qint64(1000);
}

// A sound that another program still writes or cuts while it is copied in:
// the copy stops one block past the size it had when opened, and nothing stays.
void TestKVMediaService::encryptedCopyTakesTheSourceAsOpened()
{
    QFETCH(qint64, stepBytes);
    QFETCH(qint64, finalBytes);
    const QString source = path(QStringLiteral("growing.wav"));
    QVERIFY(writeFile(source, plainBytes(4 * 16384)));
    KVChangingFile changing(source, stepBytes, finalBytes);
    if (!changing.isWatching())
        QSKIP("needs root to watch the reads of a file");
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    QSignalSpy processed(&service, SIGNAL(signalBytesProcessed(int)));
    QVERIFY(copy(service, source, QStringLiteral("growing.wav"), KVMediaService::DirectoryModeMediaFolder));
    // Makes sure that the file did change during the copy, as otherwise the failure below would
    // have another cause.
    QVERIFY(changing.changes() > 0);
    QVERIFY(!service.lastCopySucceeded());
    QCOMPARE(service.lastCopyError(), KVLanguageText::ui(KVTextId::FileChangedWhileRead).arg(source));
    // Four blocks were there at the opening, so four reports are the most there can be: the block
    // read beyond the old size only proves the change and is not reported as progress.
    QVERIFY(processed.size() <= 4);
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A sparse file one byte past the bound: refused when it is bound to the copy.
void TestKVMediaService::sourcePastTheBoundIsRefusedUnread()
{
    const QString source = path(QStringLiteral("huge.wav"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Sparse, so that no disk space is needed. The size is one byte past the bound, the smallest
    // that must be refused.
    QVERIFY(file.resize(KVMediaService::MaximumMediaFileSize + 1));
    file.close();
    KVMediaService service(KVMediaService::StoringModeEncrypt);
    try {
        // Refused at the set-up, before processSaving() is called. The text is compared in full,
        // so that an exception for another reason, such as a missing file, does not pass.
        service.setFilenamesAndInitialize(source, QStringLiteral("huge.wav"), KVMediaService::DirectoryModeMediaFolder);
        QFAIL("the source was taken");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromStdString(error.what()), KVLanguageText::ui(KVTextId::EditorFileTooLargeText));
    }
    QCOMPARE(QDir(m_mediaFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The class has Q_OBJECT in a .cpp file, so the moc output must be included here, after the class
// definition, or its meta-object would be missing at link time.
KV_TEST_MAIN(TestKVMediaService)
#include "tst_kvmediaservice.moc"
