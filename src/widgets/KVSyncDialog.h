#pragma once

#include <QWidget>

#include "KVConnection.h"

class QMovie;
class Ui_KVSyncDialog;

// The frameless window that shows a synchronisation run: an animation of the
// phase, the object type being worked on and a detail line, and at the end a
// finished picture that the user confirms with a left click or Return.
class KVSyncDialog : public QWidget
{
    Q_OBJECT

public:
    explicit KVSyncDialog(QWidget* parent = nullptr);
    ~KVSyncDialog() override;

    void resetView();
    void animateDownload();
    void animateUpload();
    void disableConfirmButton();
    void enableConfirmButton();
    void setAdditionInformation(QString unused, QString information);
    void syncFinishedSuccessfully();
    void syncFailed();
    void clearProgressBar();
    void setNewProgressValue(int value);
    void confirmDialog();

    QString getObjectStringRepresentationPlural(KVConnection::KVObjectType type) const;
    QString getObjectStringRepresentationSingle(KVConnection::KVObjectType type) const;
    // The running phase animation; none while finished or confirmed.
    QMovie* animation() const;

    static QString finishedPicturePath(const QString& language);

signals:
    void signalDialogConfirmed();

public slots:
    void slotObjectTypeProcessed(KVConnection::KVObjectType type);
    void slotObjectCountChanged(KVConnection::KVObjectType type, qlonglong count);
    void slotParsingFilecardProgressed(KVConnection::KVObjectType type, qlonglong count);
    void slotProvingFCIntegrity();
    void slotSwitchToUploadMode();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startAnimation(const QString& path);
    void dropAnimation();
    void showFinished(const QString& processText);
    void showCount(qint64 wordTextId, KVConnection::KVObjectType type, qlonglong count);

    Ui_KVSyncDialog* m_pUi;
    int m_progressMaximum = 16;
    QMovie* m_pAnimation = nullptr;
};
