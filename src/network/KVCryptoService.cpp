#include "KVCryptoService.h"

#include <QCryptographicHash>
#include <QVariant>

#include "KVException.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"

const int KVCryptoService::KeyTextLength = 40;

KVCryptoService::KVCryptoService() = default;

KVCryptoService::~KVCryptoService() = default;

KVCryptoService* KVCryptoService::instance()
{
    static KVCryptoService service;
    return &service;
}

QByteArray KVCryptoService::getEncryptionKey(const QString& userName)
{
    return getEncryptionKey(registrationIdOf(userName),
                            KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
}

QByteArray KVCryptoService::getEncryptionKey(const QString& registrationId, const QString& systemIdentifier)
{
    if (registrationId.isEmpty())
        return QByteArray();
    const QByteArray identifier = systemIdentifier.toLatin1();
    const QByteArray registration = registrationId.toLatin1();
    QByteArray interleaved;
    interleaved.reserve(2 * identifier.size() * registration.size());
    for (const char identifierByte : identifier) {
        for (const char registrationByte : registration) {
            interleaved.append(identifierByte);
            interleaved.append(registrationByte);
        }
    }
    return QCryptographicHash::hash(interleaved, QCryptographicHash::Sha1).toHex().toUpper();
}

QVector<unsigned char> KVCryptoService::calculateEightByteSaltData(const QByteArray& keyText)
{
    return bytesOf(keyText, 0, 8);
}

QVector<unsigned char> KVCryptoService::calculateThirtyTwoByteKeyData(const QByteArray& keyText)
{
    return bytesOf(keyText, 8, 32);
}

QVector<unsigned char> KVCryptoService::bytesOf(const QByteArray& keyText, int from, int count)
{
    QVector<unsigned char> bytes;
    if (keyText.size() < KeyTextLength)
        return bytes;
    bytes.reserve(count);
    for (int index = from; index < from + count; ++index)
        bytes.append(static_cast<unsigned char>(keyText.at(index)));
    return bytes;
}

// The registration id lives in the account's profile group of the private store.
QString KVCryptoService::registrationIdOf(const QString& userName)
{
    try {
        const QString key = KVSettingsService::TagUsersGroupName + QLatin1Char('/')
                            + KVSettingsService::getUserUuidByName(userName) + QLatin1Char('/')
                            + KVSettingsService::TagRegId;
        return KVRegistryDAOAccessor::instance()
            ->getSystemRegistryDAO(PRIVATE_REGISTRY)
            ->readFromSystemRegistry(key, QVariant())
            .toString();
    } catch (const KVException&) {
        return QString();
    }
}
