/*
 * Sends 50 MB of generated data through the REST client to a loopback server process and back,
 * then compares files and checks how far peak memory rose. The setup starts the server, creates
 * the account there and signs the client in with the same credentials, so both tests depend on it
 * having succeeded. Either test seeds a server object, uploads a pattern file under that object's
 * id and reads the data back, once as a medium and once inside a full export. One transfer helper
 * serves both tests, and its error text, chunk count and progress are read after the call they
 * belong to.
 */
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVMediaTransfer.h"
#include "KVPeakMemory.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"

// kv-test: bounds-memory

namespace {
const QString Email = QStringLiteral("large@example.org");
const QString Password = QStringLiteral("large-secret");
const QString RegistrationId = QStringLiteral("registration-large");
const qint64 FiftyMegabytes = 50LL * 1024 * 1024;
// Far below the size of what travels: neither side of the client holds it.
const qint64 PeakGrowthLimit = FiftyMegabytes / 10;

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}
}

// A 50 MB medium and a 50 MB cloud export through the REST client and the
// loopback program, up and down, byte for byte and in pieces.
class TestKVRestLargeTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mediumRoundTripsByteForByte();
    void cloudExportRoundTripsByteForByte();

private:
    // Upload receives the KVMedia without a path, so the pattern file has to lie in the default
    // media directory under the name given to setMedianame.
    QString mediaPath(const QString& name) const;

    KVLoopbackServerProcess m_server;
    // Removed with its contents on destruction, which clears the downloaded medium and both
    // exports; files under mediaPath lie elsewhere and need their own remove.
    QTemporaryDir m_files;
    KVMediaTransfer m_transfer;
};

void TestKVRestLargeTransfers::initTestCase()
{
    QSettings().clear();
    KVTestAccount::installFixedMachine();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // The server hands out the id that signIn needs, so the account must exist first; a failed
    // check here keeps the tests from running.
    const qint64 id = m_server.createAccount(Email, Password, RegistrationId);
    QVERIFY(id > 0);
    KVTestAccount::signIn(Email, Password, RegistrationId, QString::number(id));
    client()->setBaseUrl(m_server.baseUrl());
    client()->setSecurityEnabled(true);
}

QString TestKVRestLargeTransfers::mediaPath(const QString& name) const
{
    return KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + name;
}

// Up as the store's encrypted blocks, decrypted by the server; down again
// encrypted by the server into the same stored form.
void TestKVRestLargeTransfers::mediumRoundTripsByteForByte()
{
    const QString name = QStringLiteral("large.mp3");
    QVERIFY(KVMediaTransfer::writePatternFile(mediaPath(name), FiftyMegabytes, true));
    KVMedia media;
    media.setMediaCloudID(m_server.seedObject(Email, QStringLiteral("Media"),
                                              QJsonObject{{"media", QJsonObject{{"type", "AUDIO"}}}}));
    media.setType(KVConnection::KVMediaTypeAudio);
    media.setMedianame(name);

    // Measuring starts after the pattern file is written and ends before the comparison, so the
    // growth covers upload and download alone.
    KVPeakMemory memory;
    memory.start();
    QVERIFY2(m_transfer.upload(&media, 16400), qPrintable(m_transfer.errorText));
    const QString downloaded = m_files.filePath(QStringLiteral("downloaded.mp3"));
    QVERIFY2(m_transfer.download(media.getMediaCloudID(), 16384, downloaded), qPrintable(m_transfer.errorText));
    const qint64 growth = memory.growth();

    QVERIFY(m_transfer.chunksBeforeEnd > 10);
    QVERIFY(KVMediaTransfer::sameFiles(mediaPath(name), downloaded));
    QVERIFY2(growth < PeakGrowthLimit, qPrintable(QString::number(growth)));
    QFile::remove(mediaPath(name));
}

// The export of an account holding a 50 MB attachment, imported again over
// the same objects, exports to the same bytes.
void TestKVRestLargeTransfers::cloudExportRoundTripsByteForByte()
{
    const QString name = QStringLiteral("large.zip");
    QVERIFY(KVMediaTransfer::writePatternFile(mediaPath(name), FiftyMegabytes, false));
    KVMedia media;
    media.setMediaCloudID(m_server.seedObject(Email, QStringLiteral("Media"),
                                              QJsonObject{{"media", QJsonObject{{"type", "ATTACHMENT"}}}}));
    media.setType(KVConnection::KVMediaTypeAttachment);
    media.setMedianame(name);
    QVERIFY2(m_transfer.upload(&media, 0), qPrintable(m_transfer.errorText));
    // With the local copy gone before the export, the 50 MB in it have to come from what was
    // uploaded.
    QFile::remove(mediaPath(name));

    KVPeakMemory memory;
    memory.start();
    const QString first = m_files.filePath(QStringLiteral("first.xml"));
    QVERIFY2(m_transfer.exportAll(16384, first), qPrintable(m_transfer.errorText));
    // Checked before the helper is used for the next transfer, so the count belongs to the first
    // export.
    QVERIFY(m_transfer.chunksBeforeEnd > 10);
    QVERIFY2(m_transfer.importRoot(first, 16384, true), qPrintable(m_transfer.errorText));
    // The last progress reported by the import must equal the full byte size of the export file.
    QCOMPARE(m_transfer.lastProgress, QFileInfo(first).size());
    const QString second = m_files.filePath(QStringLiteral("second.xml"));
    QVERIFY2(m_transfer.exportAll(16384, second), qPrintable(m_transfer.errorText));
    const qint64 growth = memory.growth();

    // An export that left out the attachment could still match its repetition, so the size check
    // shows that the payload is really in there.
    QVERIFY(QFileInfo(first).size() > FiftyMegabytes);
    QVERIFY(KVMediaTransfer::sameFiles(first, second));
    QVERIFY2(growth < PeakGrowthLimit, qPrintable(QString::number(growth)));
}

KV_TEST_MAIN(TestKVRestLargeTransfers)
#include "tst_kvrestlargetransfers.moc"
