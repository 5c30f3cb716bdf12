/*
 * Declares a frameless-style flow of steps rather than a single submit call: public methods start
 * the steps, and private slots take the outcomes, such as the maintenance answer, a successful
 * registration, an address already in use or a bad request. Entered data and the usage choice are
 * members, so they outlast the call that reads them. Other code learns the result through two
 * signals, one for going back and one for a created user.
 */
#pragma once

#include <QList>
#include <QWidget>

#include "KVConnection.h"
#include "KVErrorObj.h"
#include "KVServerAccountData.h"
#include "KVWindowDragger.h"

class QLineEdit;
class Ui_KVRegisterForm;

// The registration window: local checks, the server's maintenance check,
// the registration request, then the local account for the new address.
class KVRegisterForm : public QWidget
{
    Q_OBJECT

public:
    explicit KVRegisterForm(QWidget* parent = nullptr);
    ~KVRegisterForm() override;

    // Hides QWidget::show(), which is not virtual: a call through a QWidget pointer runs the base
    // version instead of this one.
    void show();
    void retranslateUi();
    void clear();
    // The data comes in by non-const reference, so the method can change it as well as return the
    // problems found.
    QList<KVConnection::accountDataErrorCodes> validateInputData(KVServerAccountData& accountData);
    void visualizeErrors(QList<KVConnection::accountDataErrorCodes> errors);
    void startDialogFor(const QString& text, const QString& title);
    void checkIfServerIsMaintained();
    void registerUserOnline();
    // False when the local account could not be created; the user was told.
    bool registerUserLocally();
    void connectNecessarySignals();
    void disconnectNecessarySignals();
    void showProgressBar();
    void hideProgressBar();
    void initConnects();

signals:
    void signalBackButtonPressed();
    void signalUserCreated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // The name fits Qt's on_object_signal pattern, which connectSlotsByName() resolves at run
    // time, so renaming the slot gives no compile error.
    void on_pushButtonCancel_clicked();
    void slotPrivacyPolicyRequested(QString link);
    void slotGeneralTermsAndConditionsRequested(QString link);
    void slotWithdrawalPolicyRequested(QString link);
    void slotPrivacyPolicyToggled(bool checked);
    void slotCheckPasswordRepetition();
    void slotCheckEmailRepetition();
    void slotOnPushButtonSignUpClicked();
    void slotCreateUser(QString name, QString password);
    void slotOnlineRegistrationSuccessful();
    void slotHandleError(ErrorObject* error_obj);
    void slotOnlineRegistrationFailedUserAlreadyExists();
    void slotOnlineRegistrationBadRequest();
    void slotServerMaintenanceModeReceived(bool isInMaintenanceMode);
    void slotEmailVerificationComplete();
    void slotDeviceCreatedOnServer();
    void slotUserRegIDDownloaded();
    void slotTabChanged();
    void slotPrivateUsageToggled(bool checked);

private:
    // The default error lets callers show a plain message.
    void showMessage(const QString& title, const QString& text, const KVErrorObj& error = KVErrorObj());
    void markRepetition(QLineEdit& repetition, bool matches);
    void disconnectErrorSignal();
    void showLegalDocument(KVConnection::KVLegalDocumentType type, const QString& title);
    QString deviceName() const;

    Ui_KVRegisterForm* m_pUi;
    KVWindowDragger m_dragger;
    KVServerAccountData m_accountData;
    bool m_privateUsage = false;
};
