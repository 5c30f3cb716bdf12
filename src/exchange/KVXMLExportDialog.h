#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "KVTranslucentDialog.h"

class KVCategory;
class KVCloudTransferClock;
class KVLesson;
class KVMedia;
class KVSaveFile;
class KVUser;
class KVXMLWriter;
class Ui_KVXMLExportDialog;
class KVErrorObj;
typedef KVErrorObj ErrorObject;

// Exports one category or one lesson of the signed-in user: as the server's
// cloud file, received in parts, or as an XML exchange file with its media
// beside it. Every file goes through a save file, so a failed or cancelled
// export leaves an earlier file as it was and nothing under the chosen name.
// One dialog serves one export.
class KVXMLExportDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    explicit KVXMLExportDialog(QWidget* parent = nullptr);
    ~KVXMLExportDialog() override;

    void setCategory(KVCategory* category);
    void setLesson(KVLesson* lesson);
    int exec() override;
    QString getPath() const;
    // After a finished export: the file written, which for a new XML file lies
    // in a folder of its own beside the chosen path.
    QString getWrittenPath() const;
    QString getLastErrorMsg() const;
    // After a finished XML export: what the exchange file left out, empty when nothing.
    QString getLeftOutNote() const;

    // The file dialog's filter for cloud files or for XML files; the import uses it too.
    static QString exchangeFileFilter(bool cloud);
    // The whole mebibytes of a byte count, as the progress texts show them.
    static QString wholeMebibytes(qint64 bytes);

public slots:
    void accept() override;
    void reject() override;
    void slotNewExportToggled();
    void slotOldExportToggled();
    void slotFileChooserClicked();
    void slotCloudExportPartDownloaded(QByteArray bytes);
    void slotCloudExportProgress(qint64 received);
    void slotCloudExportDone();
    void slotHandleError(ErrorObject* error);

private slots:
    void slotTransferStalled();
    void slotServerWaitOver();

private:
    void retranslateUi();
    void startLocalExport();
    // The exchange file's path: in a folder of its own, noted in madeFolder, when the chosen file is new.
    QString localExportFilePath(QString* madeFolder) const;
    bool writeLocalExport(KVXMLWriter& writer, KVUser& user, QList<KVMedia*>& media);
    static bool failLocalExport(KVXMLWriter& writer, const char* step);
    // Empty failure: the export finished; else the message it ends with.
    void endLocalExport(const QString& failure, const QString& madeFolder);
    // What the user reads when the local export was not saved.
    QString localExportFailure(const KVXMLWriter& writer, const KVSaveFile& file, const QString& commitFailure) const;
    static QString leftOutNote(const KVXMLWriter& writer);
    void startCloudExport();
    void connectCloudExport(bool connected);
    void cleanUpCloudExport(bool removeFile);
    // Cancel while parts come: the request ends and nothing is left under the chosen name.
    void abortCloudExport();
    // Ends a running cloud export with a message, as the error service's errors do.
    void failCloudExport(const QString& message);
    void doneWithError(const QString& message);
    void setWorking(bool working);

    Ui_KVXMLExportDialog* m_pForm;
    bool m_bCloudExport = true;
    KVCategory* m_pCategory = nullptr;
    KVLesson* m_pLesson = nullptr;
    QString m_lastErrorMsg;
    QString m_leftOutNote;
    QString m_path;
    QString m_writtenPath;
    bool m_bBusy = false;
    KVSaveFile* m_pTargetDevice = nullptr;
    KVCloudTransferClock* m_pClock;
    bool m_bCursorOverridden = false;
};
