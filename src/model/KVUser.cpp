/*
 * Holds the local account's data and manages the categories that belong to it. Categories enter
 * through createCategory, which makes the title unique and passes on the user's cloud id, and
 * leave through removeCategory or clear. Two lists point to the same category objects, so both
 * must be changed together. The plain setters store their value and leave the modified flag alone.
 */
#include "KVUser.h"

#include <QCryptographicHash>

#include "KVCategory.h"

// The last sync try starts at the epoch, so an account that has not tried yet reports 0
// milliseconds.
KVUser::KVUser(QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_categories(this)
    , m_lastSyncTry(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    setModified(false);
}

// Inside a destructor the virtual call resolves to KVUser::clear, even when a subclass object is
// being destroyed.
KVUser::~KVUser()
{
    clear();
}

QString KVUser::getName() const
{
    return m_name;
}

void KVUser::setName(const QString& name)
{
    m_name = name;
}

QString KVUser::getPasswordHash() const
{
    return m_passwordHash;
}

void KVUser::setPasswordMd5(const QString& passwordHash)
{
    m_passwordHash = passwordHash;
}

QUuid KVUser::getUuid() const
{
    return m_uuid;
}

void KVUser::setUuid(const QUuid& uuid)
{
    m_uuid = uuid;
}

QString KVUser::getUserCloudID() const
{
    return m_userCloudID;
}

void KVUser::setUserCloudID(const QString& userCloudID)
{
    m_userCloudID = userCloudID;
}

bool KVUser::isConfirmed() const
{
    return m_confirmed;
}

void KVUser::setConfirmed(bool confirmed)
{
    m_confirmed = confirmed;
}

void KVUser::getFirstAndLastName(QString& firstName, QString& lastName) const
{
    firstName = m_firstName;
    lastName = m_lastName;
}

void KVUser::setFirstAndLastName(const QString& firstName, const QString& lastName)
{
    m_firstName = firstName;
    m_lastName = lastName;
}

void KVUser::setLastSyncTry(const QDateTime& lastSyncTry)
{
    m_lastSyncTry = lastSyncTry;
}

qint64 KVUser::getLastSyncTryMSecondsSince1970() const
{
    return m_lastSyncTry.toMSecsSinceEpoch();
}

// The number is read as UTC: 86400000 becomes 2 January 1970, 00:00, and the getter returns
// 86400000 again.
void KVUser::setLastSyncTryMSecondsSince1970(qint64 milliseconds)
{
    m_lastSyncTry = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

KVBusinessLogicObjectList<KVCategory>& KVUser::getCategorys()
{
    return m_categories;
}

QList<KVCategory*> KVUser::getCategoryList() const
{
    return QList<KVCategory*>(m_categories);
}

bool KVUser::hasNoCategories() const
{
    return m_categories.isEmpty();
}

// The id is converted to unsigned for the lookup, so -1 searches for 4294967295.
KVCategory* KVUser::getCategory(const int& id) const
{
    return m_categories.getById(uint(id));
}

// The comparison is exact, including case. A caller that needs a real match must compare the title
// of the result, because the fallback looks the same as a hit.
KVCategory* KVUser::getCategory(const QString& title) const
{
    for (KVCategory* category : m_categories) {
        if (category->getTitle() == title)
            return category;
    }
    return m_categories.isEmpty() ? nullptr : m_categories.first();
}

KVCategory* KVUser::createCategory(const QString& title, int isDeletable)
{
    auto* category = new KVCategory(this);
    category->setCategoryIsDeletable(isDeletable);
    // The title is settled before the category joins m_categories, so the list handed over holds
    // only its siblings.
    renameBusinessObjectUnique(category, title, m_categories, 0);
    // Passes on the id the user has now; a later setUserCloudID does not update existing
    // categories.
    category->setUserCloudID(m_userCloudID);
    m_categories.add(category);
    m_createdCategories.append(category);
    return category;
}

void KVUser::removeCategory(KVCategory* category)
{
    // Both lists drop the category before it is emptied, so neither still offers it at that point.
    // It must not be null.
    m_categories.remove(category);
    m_createdCategories.removeAll(category);
    category->clear();
}

// Matches only when the stored value has the form passwordDigest produces; a digest stored as 32
// hexadecimal characters would never match.
bool KVUser::checkPasswordPlainText(const QString& password) const
{
    return passwordDigest(password) == m_passwordHash;
}

QString KVUser::passwordDigest(const QString& password)
{
    // The stored form: the 16 digest bytes read as Latin-1 characters, not hexadecimal.
    return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5));
}

// Empties the categories only: name, password digest, ids and sync time stay. The second list
// holds bare pointers to the same objects, so it is emptied along with the first.
void KVUser::clear()
{
    m_categories.deleteAll();
    m_createdCategories.clear();
    setModified(false);
}
