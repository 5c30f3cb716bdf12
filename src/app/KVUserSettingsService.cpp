/*
 * Keeps an account's values under keys built from the account's uuid and a tag. Geometries and the
 * registration id go to the private store, mostly through writePrivate and readPrivate, while the
 * first-time flag goes straight to the public one. Nothing is cached here, so each call looks up
 * the uuid and the store anew. A change of the registration id takes two calls: setPendingRegId
 * before the database is re-keyed, then settlePendingRegId with the outcome.
 */
#include "KVUserSettingsService.h"

#include "KVRegistryDAOAccessor.h"
#include "KVRegistryWriteGroup.h"
#include "KVSettingsService.h"
#include "KVSystemRegistryDAO.h"

// The tags are the last part of the stored keys, so changing one of these strings leaves values
// saved under the old one unread.
const QString KVUserSettingsService::TagWindowGeometry = QStringLiteral("Wndg");
const QString KVUserSettingsService::TagWindowState = QStringLiteral("Wnds");
const QString KVUserSettingsService::TagLatexFormulaGeometry = QStringLiteral("WndgLa");
const QString KVUserSettingsService::TagLearnViewGeometryQuestion = QStringLiteral("WndgLearnQuestion");
const QString KVUserSettingsService::TagLearnViewGeometryAnswer = QStringLiteral("WndgLearnAnswer");
const QString KVUserSettingsService::TagIsFirsttime = QStringLiteral("firsttime");
const QString KVUserSettingsService::TagPendingRegId = QStringLiteral("RegIdPending");

void KVUserSettingsService::setUserWindowOptions(const QString& name, const QByteArray& geometry,
                                                 const QByteArray& state)
{
    // Each write of the settings file waits for the disk: both values go in one.
    const KVRegistryWriteGroup oneWrite;
    writePrivate(name, TagWindowGeometry, geometry);
    writePrivate(name, TagWindowState, state);
}

QByteArray KVUserSettingsService::getWindowGeometry(const QString& name)
{
    return readPrivate(name, TagWindowGeometry);
}

QByteArray KVUserSettingsService::getWindowState(const QString& name)
{
    return readPrivate(name, TagWindowState);
}

void KVUserSettingsService::setRegId(const QString& name, const QString& regId)
{
    // Latin-1 cannot hold every character, so only an id made of Latin-1 characters comes back
    // from getRegId unchanged.
    writePrivate(name, KVSettingsService::TagRegId, regId.toLatin1());
}

QString KVUserSettingsService::getRegId(const QString& name)
{
    return QString::fromLatin1(readPrivate(name, KVSettingsService::TagRegId));
}

bool KVUserSettingsService::setPendingRegId(const QString& name, const QString& regId)
{
    // Calls the store directly because writePrivate drops the result of the write, and save() is
    // tried only once the write has succeeded.
    KVSystemRegistryDAO* store = privateRegistry();
    if (store->writeToSystemRegistry(profileKey(name, TagPendingRegId), regId.toLatin1()) && store->save())
        return true;
    // The write may have succeeded although save() failed. Without the removal, getPendingRegId
    // would go on reporting a re-key that was refused.
    store->removeKey(profileKey(name, TagPendingRegId));
    return false;
}

QString KVUserSettingsService::getPendingRegId(const QString& name)
{
    return QString::fromLatin1(readPrivate(name, TagPendingRegId));
}

void KVUserSettingsService::settlePendingRegId(const QString& name, bool databaseTookItsKey)
{
    // The group lives until the function returns, so it spans the write inside setRegId as well as
    // the removal.
    const KVRegistryWriteGroup oneWrite;
    // The pending id must be copied before its key is removed. Pass true only while one is stored:
    // otherwise getPendingRegId gives an empty string, and that would replace the registration id.
    if (databaseTookItsKey)
        setRegId(name, getPendingRegId(name));
    privateRegistry()->removeKey(profileKey(name, TagPendingRegId));
}

void KVUserSettingsService::setIsFirsttime(const QString& name, bool firstTime)
{
    publicRegistry()->writeToSystemRegistry(profileKey(name, TagIsFirsttime), firstTime);
}

bool KVUserSettingsService::getIsFirsttime(const QString& name)
{
    return publicRegistry()->readFromSystemRegistry(profileKey(name, TagIsFirsttime), QVariant(true)).toBool();
}

void KVUserSettingsService::setUserLatexFormulaGeometry(const QString& name, const QByteArray& geometry)
{
    writePrivate(name, TagLatexFormulaGeometry, geometry);
}

QByteArray KVUserSettingsService::getUserLatexFormulaGeometry(const QString& name)
{
    return readPrivate(name, TagLatexFormulaGeometry);
}

void KVUserSettingsService::setUserLearnViewGeometry(const QString& name, const QByteArray& question,
                                                     const QByteArray& answer)
{
    // Each write of the settings file waits for the disk: both values go in one.
    const KVRegistryWriteGroup oneWrite;
    writePrivate(name, TagLearnViewGeometryQuestion, question);
    writePrivate(name, TagLearnViewGeometryAnswer, answer);
}

QString KVUserSettingsService::profileKey(const QString& name, const QString& tag)
{
    // For the tag Wndg the key is the users group, the uuid and Wndg, joined by slashes. The name
    // only serves to find the uuid.
    return KVSettingsService::TagUsersGroupName + QLatin1Char('/') + KVSettingsService::getUserUuidByName(name)
           + QLatin1Char('/') + tag;
}

void KVUserSettingsService::writePrivate(const QString& name, const QString& tag, const QByteArray& value)
{
    privateRegistry()->writeToSystemRegistry(profileKey(name, tag), value);
}

QByteArray KVUserSettingsService::getUserLearnViewGeometryQuestion(const QString& name)
{
    return readPrivate(name, TagLearnViewGeometryQuestion);
}

QByteArray KVUserSettingsService::getUserLearnViewGeometryAnswer(const QString& name)
{
    return readPrivate(name, TagLearnViewGeometryAnswer);
}

QByteArray KVUserSettingsService::readPrivate(const QString& name, const QString& tag)
{
    // A missing value comes back as an invalid QVariant and becomes an empty array, so callers
    // cannot tell it from a stored empty one.
    return privateRegistry()->readFromSystemRegistry(profileKey(name, tag), QVariant()).toByteArray();
}

KVSystemRegistryDAO* KVUserSettingsService::publicRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

KVSystemRegistryDAO* KVUserSettingsService::privateRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
}
