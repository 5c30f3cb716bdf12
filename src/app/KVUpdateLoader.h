#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class KVSaveFile;
class KVUpdate;

// Reads the update feed, picks the newest entry above the running build and
// downloads its package as "Update.pkg" into the per-user data folder, where
// the installer hand-over finds it. Each phase is reported by a status signal.
class KVUpdateLoader : public QObject
{
    Q_OBJECT

public:
    enum KVUpdateLoaderType { UpdateLoaderTypeFeed = 0, UpdateLoaderTypePackage = 1 };
    Q_ENUM(KVUpdateLoaderType)
    enum KVUpdateResourcesRetrievalStatus {
        ResourcesRetrievalFailed = 1,
        ResourcesRetrievalRunning = 2,
        ResourcesRetrievalFinished = 3
    };
    Q_ENUM(KVUpdateResourcesRetrievalStatus)

    explicit KVUpdateLoader(QObject* parent = nullptr);
    ~KVUpdateLoader() override;

    // Reads the feed named by the feed address setting, else the built-in one.
    void searchForUpdatesOnline();
    void startDownloadingLatestUpdate();
    // Only https addresses are fetched (plain http from the local machine only).
    void startDownloading(const QUrl& url);
    void parseXml(const QString& text);
    // Null when no entry is newer than the running build.
    KVUpdate* getLatestUpdate();
    QList<KVUpdate*>* getFoundUpdates();
    QString& latestError();
    void setType(KVUpdateLoaderType type);
    void abortNetworkAction();

signals:
    void signalDownloadingUpdateFeedStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus status);
    void signalDownloadingUpdatePackageStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus status);
    void signalProgressChanged(int percent);

public slots:
    void slotDownloadingProgress(qint64 received, qint64 total);
    void slotDidFinishDownloading(QNetworkReply::NetworkError error);
    void slotDidFinishDownloading();

private:
    static QUrl feedUrl();
    void emitStatus(KVUpdateResourcesRetrievalStatus status);
    void fail(const QString& error);
    bool openPackageFile();
    qint64 bound() const;
    void refuseAnnouncedOversize();
    void takeArrivedBytes();
    QString oversizeText() const;
    void stopDownloading(const QString& failure);
    void finishFeed(const QByteArray& body);
    void finishPackage(KVSaveFile& packageFile);
    static QString httpStatusFailure(const QNetworkReply& reply);
    // Empty when the package arrived whole: exactly as long as announced.
    static QString packageCompletenessFailure(const QNetworkReply& reply, qint64 received);
    void releaseCurrentReply();
    void deleteFoundUpdates();

    QString m_latestError;
    QNetworkReply* m_pCurrentReply = nullptr;
    QList<KVUpdate*> m_foundUpdates;
    KVUpdateLoaderType m_type = UpdateLoaderTypeFeed;
    // What came so far of the current reply: the feed in memory, the package in its file.
    qint64 m_received = 0;
    QByteArray m_feedBody;
    std::unique_ptr<KVSaveFile> m_pPackageFile;
};
