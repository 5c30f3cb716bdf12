/*
 * Carries the data of one account between its users, mostly through plain getters and setters. A
 * new object already holds this program's build number and client type, while the remaining texts
 * start empty. Copy construction and assignment share copy(), and clear() empties the object for
 * reuse without bringing back the constructor's values. The status is the one value kept by the
 * base class, so it is read and written through its accessors.
 */
#include "KVServerAccountData.h"

#include "KVLanguageText.h"
#include "texts/model.h"

// Initialised at program start like other namespace-level objects, so static objects in other
// source files cannot rely on it in their own constructors.
const QString KVServerAccountData::BuildNumber = QStringLiteral("5132");

KVServerAccountData::KVServerAccountData(QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_buildNumber(BuildNumber)
    , m_clientType(KVLanguageText::sys(KVTextId::ServerAccountClientType))
{
}

// Delegating first gives every member its default, including those copy() leaves out. The new
// object has no parent, whatever the parent of the source, so its owner must delete it or give it
// one.
KVServerAccountData::KVServerAccountData(const KVServerAccountData& other)
    : KVServerAccountData(nullptr)
{
    copy(other);
}

KVServerAccountData& KVServerAccountData::operator=(const KVServerAccountData& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVServerAccountData::~KVServerAccountData() = default;

// The two confirmations are not carried over: a copy-constructed account starts with both false,
// and an assigned one keeps the values it had. The parent stays unchanged too.
void KVServerAccountData::copy(const KVServerAccountData& other)
{
    m_email = other.m_email;
    m_password = other.m_password;
    m_userCloudID = other.m_userCloudID;
    m_registrationID = other.m_registrationID;
    setStatus(other.getStatus());
    m_isOnlineAccount = other.m_isOnlineAccount;
    m_firstname = other.m_firstname;
    m_lastname = other.m_lastname;
    m_emailVerificationToken = other.m_emailVerificationToken;
    // Overwrites the build number the constructor filled in, so a copy of a cleared account has an
    // empty one as well.
    m_buildNumber = other.m_buildNumber;
    m_clientType = other.m_clientType;
    m_belongsTo = other.m_belongsTo;
}

QString KVServerAccountData::getEmail() const
{
    return m_email;
}

void KVServerAccountData::setEmail(const QString& email)
{
    m_email = email;
}

QString KVServerAccountData::getPassword() const
{
    return m_password;
}

void KVServerAccountData::setPassword(const QString& password)
{
    m_password = password;
}

QString KVServerAccountData::getUserCloudID() const
{
    return m_userCloudID;
}

void KVServerAccountData::setUserCloudID(const QString& userCloudID)
{
    m_userCloudID = userCloudID;
}

QString KVServerAccountData::getRegistrationID() const
{
    return m_registrationID;
}

void KVServerAccountData::setRegistrationID(const QString& registrationID)
{
    m_registrationID = registrationID;
}

QString KVServerAccountData::getKvBuildNumberForServerStatistics() const
{
    return m_buildNumber;
}

void KVServerAccountData::setKvBuildNumberForServerStatistics(const QString& buildNumber)
{
    m_buildNumber = buildNumber;
}

QString KVServerAccountData::getKvClientTyp() const
{
    return m_clientType;
}

void KVServerAccountData::setKvClientTyp(const QString& clientType)
{
    m_clientType = clientType;
}

QString KVServerAccountData::getBelongsTo() const
{
    return m_belongsTo;
}

void KVServerAccountData::setBelongsTo(const QString& belongsTo)
{
    m_belongsTo = belongsTo;
}

QString KVServerAccountData::getFirstname() const
{
    return m_firstname;
}

void KVServerAccountData::setFirstname(const QString& firstname)
{
    m_firstname = firstname;
}

QString KVServerAccountData::getLastname() const
{
    return m_lastname;
}

void KVServerAccountData::setLastname(const QString& lastname)
{
    m_lastname = lastname;
}

QString KVServerAccountData::getEmailVerificationToken() const
{
    return m_emailVerificationToken;
}

void KVServerAccountData::setEmailVerificationToken(const QString& token)
{
    m_emailVerificationToken = token;
}

bool KVServerAccountData::isPrivacyPolicyConfirmed() const
{
    return m_privacyPolicyConfirmed;
}

void KVServerAccountData::setPrivacyPolicyConfirmed(bool confirmed)
{
    m_privacyPolicyConfirmed = confirmed;
}

bool KVServerAccountData::areGeneralTermsAndConditionsConfirmed() const
{
    return m_generalTermsConfirmed;
}

void KVServerAccountData::setGeneralTermsAndConditionsConfirmed(bool confirmed)
{
    m_generalTermsConfirmed = confirmed;
}

bool KVServerAccountData::isOnlineAccount() const
{
    return m_isOnlineAccount;
}

void KVServerAccountData::setIsOnlineAccount(bool online)
{
    m_isOnlineAccount = online;
}

// A cleared account differs from a new one: build number and client type end up empty instead of
// holding the constructor's values. Code that needs them afterwards must set them or copy them
// from another account.
void KVServerAccountData::clear()
{
    m_email.clear();
    m_password.clear();
    m_userCloudID.clear();
    m_registrationID.clear();
    m_firstname.clear();
    m_lastname.clear();
    m_buildNumber.clear();
    m_clientType.clear();
    m_belongsTo.clear();
    setStatus(KVConnection::KVObjectStatusActive);
    // The opposite of the member's initial value, so after clear() the account counts as offline
    // until setIsOnlineAccount(true) or a copy from an online account.
    m_isOnlineAccount = false;
}
