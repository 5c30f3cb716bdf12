#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "KVConnection.h"
#include "KVErrorObj.h"
#include "KVLocalUserInformation.h"
#include "KVSynchronizerUpload.h"

class QWidget;
class KVLegalsNotConfirmedController;
class KVPreSyncService;
class KVSynchronizerDownload;

// One synchronisation of the signed-in user's database with the server: the
// maintenance check, the user's server id, the pre-delete, the download, the
// upload and the refresh of today's learning history, as a chain of slots.
// The new sync mark is the server's time at the start of the run; it is
// stored only once the whole run has succeeded, so a run that fails or is cut
// off leaves the mark it started from as the newest record.
class KVSyncService : public QObject
{
    Q_OBJECT

public:
    static KVSyncService* getInstance();
    ~KVSyncService() override;

    void checkIfServerIsMaintained();
    bool checkLegalVersion();
    bool checkIfUserShouldSync(QWidget* parent);
    void prepareForFirsttimeSync();
    void unprepareForFirsttimeSync();
    bool isPreparedForFirsttimeSync() const;
    bool isActive() const;

signals:
    void signalSyncSuccessful();
    void signalSyncFailed(QString errorMessage);
    void signalDatabaseVersionInvalid();
    void signalSyncRequiresReauthentication();
    void signalDownloadProgress(qlonglong received, qlonglong total);
    void signalItemProgressed(QString item, KVConnection::KVObjectType type);
    void signalObjectTypeProcessed(KVConnection::KVObjectType type);
    void signalCurrentObjectCount(KVConnection::KVObjectType type, qlonglong count);
    void signalProvingFCIntegrity();
    void signalDLSyncSuccessful();
    void signalULSyncSuccessful();
    void signalSyncFinished();
    void signalQuotaExceeded(QString message, KVSynchronizerUpload::KVQuotaExceedType type);

public slots:
    void slotServerTimeUTCReceived(QDateTime time);
    void slotUploadSyncFailed(QString message);
    void slotUploadSyncFailedQuotaExceeded(QString message, KVSynchronizerUpload::KVQuotaExceedType type);
    void slotDatabaseVersionInvalid();
    void slotSync();
    void slotDLSyncFinishedSuccessfully();
    void slotDLSyncFailed(QString message);
    void slotUploadSyncFinishedSuccessfully();
    void slotProgressUpdated(qlonglong received, qlonglong total);
    void slotServerMaintenanceModeReceived(bool is);
    void slotHandleError(ErrorObject* error);
    void slotUserIDDownloaded();

private:
    KVSyncService();

    void chooseLastSyncTimestamp();
    void setFullSyncInstructions();
    void storeNewSyncTimestamp();
    bool storeSyncMark();
    void markFullSyncInstructionsProcessed();
    void refreshTodaysLearningHistory();
    void endRun();

    KVSynchronizerDownload* m_pDownload;
    KVSynchronizerUpload* m_pUpload;
    KVPreSyncService* m_pPreSync;
    KVLegalsNotConfirmedController* m_pLegalController;
    bool m_running = false;
    bool m_firstTimeSync = false;
    bool m_reauthenticationPending = false;
    QDateTime m_previousSyncMark;
    // The server's time at the start of the run; stored when the run has succeeded.
    QDateTime m_newSyncMark;
    QList<KVLocalUserInformation> m_fullSyncInstructions;
};
