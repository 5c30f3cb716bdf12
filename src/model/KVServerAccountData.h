/*
 * Declares the account as a QObject whose properties give part of its data names that Qt's
 * meta-object system can look up at run time. Those names differ from the accessors', for example
 * "username" for the email and "userID" for the cloud ID, so renaming a property changes what such
 * a lookup finds even though the C++ callers still compile. First and last name, verification
 * token, confirmations and online flag have no property and are reached through the C++ accessors
 * alone.
 */
#pragma once

#include <QString>

#include "KVBusinessLogicObject.h"

// The server account in use, as sign-in, registration and requests hand it
// around. The password is the typed one and lives in memory only.
class KVServerAccountData : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString username READ getEmail WRITE setEmail)
    Q_PROPERTY(QString password READ getPassword WRITE setPassword)
    Q_PROPERTY(QString userID READ getUserCloudID WRITE setUserCloudID)
    Q_PROPERTY(QString registrationID READ getRegistrationID WRITE setRegistrationID)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(QString registeredBuildNumber READ getKvBuildNumberForServerStatistics
                   WRITE setKvBuildNumberForServerStatistics)
    Q_PROPERTY(QString registeredDeviceType READ getKvClientTyp WRITE setKvClientTyp)
    Q_PROPERTY(QString belongsTo_ref READ getBelongsTo WRITE setBelongsTo)

public:
    explicit KVServerAccountData(QObject* parent = nullptr);
    KVServerAccountData(const KVServerAccountData& other);
    KVServerAccountData& operator=(const KVServerAccountData& other);
    ~KVServerAccountData() override;

    // Backs both the copy constructor and the assignment, so a member added below is carried over
    // only once it is listed there.
    void copy(const KVServerAccountData& other);

    QString getEmail() const;
    void setEmail(const QString& email);
    QString getPassword() const;
    void setPassword(const QString& password);
    QString getUserCloudID() const;
    void setUserCloudID(const QString& userCloudID);
    QString getRegistrationID() const;
    void setRegistrationID(const QString& registrationID);
    QString getKvBuildNumberForServerStatistics() const;
    void setKvBuildNumberForServerStatistics(const QString& buildNumber);
    QString getKvClientTyp() const;
    void setKvClientTyp(const QString& clientType);
    QString getBelongsTo() const;
    void setBelongsTo(const QString& belongsTo);
    QString getFirstname() const;
    void setFirstname(const QString& firstname);
    QString getLastname() const;
    void setLastname(const QString& lastname);
    QString getEmailVerificationToken() const;
    void setEmailVerificationToken(const QString& token);
    bool isPrivacyPolicyConfirmed() const;
    void setPrivacyPolicyConfirmed(bool confirmed);
    bool areGeneralTermsAndConditionsConfirmed() const;
    void setGeneralTermsAndConditionsConfirmed(bool confirmed);
    bool isOnlineAccount() const;
    void setIsOnlineAccount(bool online);

    // Keeps the verification token and the two confirmations.
    void clear() override;

    // The value each newly constructed account starts with; the setter changes the number of one
    // object, never this constant.
    static const QString BuildNumber;

private:
    QString m_email;
    QString m_password;
    QString m_userCloudID;
    QString m_registrationID;
    QString m_emailVerificationToken;
    QString m_firstname;
    QString m_lastname;
    bool m_privacyPolicyConfirmed = false;
    bool m_generalTermsConfirmed = false;
    // True from construction on, but false after clear().
    bool m_isOnlineAccount = true;
    // This and the client type get their first values in the constructor's initialiser list, which
    // follows the order of declaration here.
    QString m_buildNumber;
    QString m_clientType;
    QString m_belongsTo;
};
