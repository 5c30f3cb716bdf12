/*
 * Keeps the account data of the running program in one shared object. Nearly every method passes
 * straight through to m_accountData, so whoever calls getInstance sees the same values. Only the
 * setAccountData slot with two texts announces a change by signal; single setters, clear and the
 * other overload work silently.
 */
#include "KVCommunicationUserService.h"

KVCommunicationUserService* KVCommunicationUserService::m_pInstance = nullptr;

KVCommunicationUserService::KVCommunicationUserService() = default;

// Created on the first call and then reused, so callers must not delete it.
KVCommunicationUserService* KVCommunicationUserService::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new KVCommunicationUserService;
    return m_pInstance;
}

KVServerAccountData KVCommunicationUserService::getAccountData() const
{
    return m_accountData;
}

QString KVCommunicationUserService::getEmail() const
{
    return m_accountData.getEmail();
}

void KVCommunicationUserService::setEmail(const QString& email)
{
    m_accountData.setEmail(email);
}

QString KVCommunicationUserService::getPassword() const
{
    return m_accountData.getPassword();
}

void KVCommunicationUserService::setPassword(const QString& password)
{
    m_accountData.setPassword(password);
}

QString KVCommunicationUserService::getUserCloudID() const
{
    return m_accountData.getUserCloudID();
}

// While this id is empty, KVCommunicationAccessorService::setUserID asks the local database
// instead.
void KVCommunicationUserService::setUserCloudID(const QString& cloudId)
{
    m_accountData.setUserCloudID(cloudId);
}

QString KVCommunicationUserService::getRegistrationID() const
{
    return m_accountData.getRegistrationID();
}

void KVCommunicationUserService::setRegistrationID(const QString& registrationId)
{
    m_accountData.setRegistrationID(registrationId);
}

void KVCommunicationUserService::setEmailVerificationToken(const QString& token)
{
    m_accountData.setEmailVerificationToken(token);
}

KVConnection::KVObjectStatus KVCommunicationUserService::getActivationStatus() const
{
    return m_accountData.getStatus();
}

void KVCommunicationUserService::setActivationStatus(KVConnection::KVObjectStatus status)
{
    m_accountData.setStatus(status);
}

// Empties the data but keeps the instance, so pointers from getInstance stay valid.
void KVCommunicationUserService::clear()
{
    m_accountData.clear();
}

// Stores pwHash unchanged as the password and leaves cloud id, registration id and status as they
// were.
void KVCommunicationUserService::setAccountData(QString email, QString pwHash)
{
    if (email.isEmpty() || pwHash.isEmpty())
        return;
    m_accountData.setEmail(email);
    m_accountData.setPassword(pwHash);
    // Emitted last, so listeners already read the new values.
    emit signalAccountDataSet();
}

// Replaces the whole account at once, empty fields included.
void KVCommunicationUserService::setAccountData(KVServerAccountData accountData)
{
    m_accountData = accountData;
}
