#pragma once

#include <QObject>
#include <QString>

#include "KVConnection.h"
#include "KVServerAccountData.h"

// The server account the requests run under: e-mail and password for the
// credentials of every request, the user's cloud id for the request paths and
// the registration id of this installation. The password lives in memory only.
class KVCommunicationUserService : public QObject
{
    Q_OBJECT

public:
    static KVCommunicationUserService* getInstance();

    KVServerAccountData getAccountData() const;
    QString getEmail() const;
    void setEmail(const QString& email);
    QString getPassword() const;
    void setPassword(const QString& password);
    QString getUserCloudID() const;
    void setUserCloudID(const QString& cloudId);
    QString getRegistrationID() const;
    void setRegistrationID(const QString& registrationId);
    void setEmailVerificationToken(const QString& token);
    KVConnection::KVObjectStatus getActivationStatus() const;
    void setActivationStatus(KVConnection::KVObjectStatus status);
    void clear();

public slots:
    // Nothing happens when either text is empty.
    void setAccountData(QString email, QString pwHash);
    void setAccountData(KVServerAccountData accountData);

signals:
    void signalAccountDataSet();

private:
    KVCommunicationUserService();

    static KVCommunicationUserService* m_pInstance;
    KVServerAccountData m_accountData;
};
