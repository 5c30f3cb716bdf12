#pragma once

#include <QString>

#include "KVTranslucentDialog.h"

class KVCloudTransferClock;
class Ui_KVXMLImportDialog;
class KVErrorObj;
typedef KVErrorObj ErrorObject;

// Imports into the signed-in user's lessons: a cloud file handed to the
// server, which imports it into the content it holds, or an XML exchange
// file, optionally transformed by a style sheet, checked against our DTDs
// and stored under the target category and lesson. The page keeps one
// dialog and reuses it: every ending leaves it enabled and not busy.
class KVXMLImportDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    explicit KVXMLImportDialog(QWidget* parent = nullptr);
    ~KVXMLImportDialog() override;

    void setCategoryID(int id);
    void setLessonID(int id);
    void setCategoryCloudID(qint64 id);
    void setLessonCloudID(qint64 id);
    qint64 getCategoryCloudID() const;
    qint64 getLessonCloudID() const;

    int exec() override;
    bool isCloudImport() const;
    QString getLastErrorMsg() const;
    // After a finished XML import: what it left out of the file, empty when nothing.
    QString getLeftOutNote() const;
    void retranslateUi();

public slots:
    void accept() override;
    void reject() override;
    void slotXMLButtonClicked();
    void slotXSLButtonClicked();
    void slotExtendButtonToggled();
    void slotNewImportToggled();
    void slotOldImportToggled();
    void slotReimportStateChanged(int state);
    void slotCloudImportProgress(qint64 sent, qint64 total);
    void slotXMLCloudImportDone(bool ok);
    void slotHandleError(ErrorObject* error);

private slots:
    void slotTransferStalled();
    void slotOutcomeWaitOver();

private:
    void startLocalImport(const QString& xmlPath, const QString& xslPath);
    void startCloudImport(const QString& path);
    void connectCloudImport(bool connected);
    void cleanUpCloudImport();
    void doneWithError(const QString& message);
    void doneWithServerError(ErrorObject* error);
    void showServerMessage(qint64 titleId, qint64 textId, const ErrorObject& error);
    void setWorking(bool working);
    bool uploadComplete() const;
    static bool isConnectionLost(const ErrorObject& error);
    QString chooseFile(const QString& filter);

    int m_iBusy = 0;
    Ui_KVXMLImportDialog* m_pForm;
    int m_iCategoryId = 1;
    int m_iLessonId = 0;
    qint64 m_iCategoryCloudId = 0;
    qint64 m_iLessonCloudId = 0;
    QString m_lastErrorMsg;
    QString m_leftOutNote;
    bool m_bCloudImport = true;
    KVCloudTransferClock* m_pClock;
    bool m_bTransferRunning = false;
};
