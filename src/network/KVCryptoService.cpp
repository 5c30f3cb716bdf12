/*
 * Derives a 40-character key text for a user and encrypts or decrypts message bodies with it. A
 * body method hands the user name to cipherOf, which looks up the registration id, hashes it
 * together with the system identifier, and cuts the result into salt and key bytes for a cipher
 * used for that one call. A missing id or a failed lookup travels down the same path as an empty
 * value, until cipherOf returns null and the body method reports it. No key or cipher is kept
 * between calls.
 */
#include "KVCryptoService.h"

#include <QCryptographicHash>
#include <QVariant>

#include "KVException.h"
#include "KVOpenSslAes.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"

// A SHA-1 digest has 20 bytes, so 40 hexadecimal characters: the first 8 make the salt and the
// other 32 the key.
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
    // Without an id nothing would be interleaved, and the hash of no bytes would pass for a valid
    // key.
    if (registrationId.isEmpty())
        return QByteArray();
    const QByteArray identifier = systemIdentifier.toLatin1();
    const QByteArray registration = registrationId.toLatin1();
    QByteArray interleaved;
    interleaved.reserve(2 * identifier.size() * registration.size());
    // Pairs every identifier byte with every registration byte: "AB" and "12" give "A1A2B1B2". The
    // loop order and the upper case below are part of the key; changing either makes existing
    // ciphertexts undecryptable.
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

QByteArray KVCryptoService::encryptHTTPMessageBody(const QByteArray& body, const QString& userName)
{
    const std::unique_ptr<KVOpenSslAes> cipher = cipherOf(userName);
    return cipher ? cipher->encryptBytes(body) : QByteArray();
}

QByteArray* KVCryptoService::decryptHTTPMessageBody(const QByteArray& body, const QString& userName, bool* ok)
{
    const std::unique_ptr<KVOpenSslAes> cipher = cipherOf(userName);
    if (!cipher) {
        if (ok)
            *ok = false;
        // Even a failure returns an array on the heap, so the caller deletes the result in every
        // case.
        return new QByteArray;
    }
    return new QByteArray(cipher->decryptBytes(body, ok));
}

QByteArray* KVCryptoService::decryptJSONArray(const QByteArray& body, const QString& userName, bool* ok)
{
    const std::unique_ptr<KVOpenSslAes> cipher = cipherOf(userName);
    const QByteArray array = body.trimmed();
    bool allDecrypted = cipher && array.startsWith('[') && array.endsWith(']');
    if (!allDecrypted) {
        if (ok)
            *ok = false;
        return new QByteArray;
    }
    QList<QByteArray> plainElements;
    const QByteArray inner = array.mid(1, array.size() - 2);
    // A comma can only separate elements, as the Base64 alphabet has none.
    for (const QByteArray& element : inner.split(',')) {
        bool elementOk = false;
        // fromBase64 skips characters outside its alphabet, so quotes around an element do no
        // harm.
        plainElements.append(cipher->decryptBytes(QByteArray::fromBase64(element.trimmed()), &elementOk));
        // One failed element makes the whole result not ok, but the loop goes on, so the later
        // elements keep their positions.
        allDecrypted = allDecrypted && elementOk;
    }
    if (ok)
        *ok = allDecrypted;
    // The plain texts are joined unquoted, so each must be a JSON value itself: {"a":1} and
    // {"b":2} give [{"a":1},{"b":2}].
    return new QByteArray('[' + plainElements.join(',') + ']');
}

// Null when the user has no key here: the cipher refuses empty key material.
std::unique_ptr<KVOpenSslAes> KVCryptoService::cipherOf(const QString& userName)
{
    const QByteArray keyText = getEncryptionKey(userName);
    try {
        return std::make_unique<KVOpenSslAes>(calculateThirtyTwoByteKeyData(keyText),
                                              calculateEightByteSaltData(keyText));
    } catch (const KVException&) {
        return nullptr;
    }
}

QVector<unsigned char> KVCryptoService::bytesOf(const QByteArray& keyText, int from, int count)
{
    QVector<unsigned char> bytes;
    // Keeps at() within range: the key slice reads up to index 8 + 32 - 1 = 39.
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
        // An absent value comes back as the invalid default, whose text is empty, just like the
        // result of a failed lookup.
        return KVRegistryDAOAccessor::instance()
            ->getSystemRegistryDAO(PRIVATE_REGISTRY)
            ->readFromSystemRegistry(key, QVariant())
            .toString();
    } catch (const KVException&) {
        return QString();
    }
}
