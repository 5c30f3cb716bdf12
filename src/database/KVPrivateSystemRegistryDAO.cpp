/*
 * Encrypts byte arrays on their way into the settings and decrypts them on the way out. The cipher
 * is built once, in the constructor that takes an identifier; without it writes fail and reads are
 * empty, each with an error in the log. A value that cannot be decrypted reads as empty too, so
 * callers have to treat an empty array as no value.
 */
#include "KVPrivateSystemRegistryDAO.h"

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVOpenSslAes.h"
#include "texts/database-registry.h"

const int KVPrivateSystemRegistryDAO::SystemIdentifierLength = 40;

namespace {
// The 40 characters of the identifier split into 8 for the salt and 32 for the key data, one byte
// each. Another split gives another key, and values stored before could no longer be decrypted.
const int SaltLength = 8;
}

KVPrivateSystemRegistryDAO::KVPrivateSystemRegistryDAO(QObject* parent)
    : KVSystemRegistryDAO(parent)
{
}

KVPrivateSystemRegistryDAO::KVPrivateSystemRegistryDAO(QObject* parent, QString systemIdentifier)
    : KVSystemRegistryDAO(parent)
{
    if (systemIdentifier.size() < SystemIdentifierLength)
        throw KVException(KVLanguageText::ui(KVTextId::RegistrySystemIdentifierTooShort), KVException::NoSpecificError);
    // The key is rebuilt from the identifier on every start; characters after
    // the 40th do not take part.
    const QVector<unsigned char> salt = latin1Bytes(systemIdentifier.left(SaltLength));
    const QVector<unsigned char> keyData =
        latin1Bytes(systemIdentifier.mid(SaltLength, SystemIdentifierLength - SaltLength));
    m_pOpenSslAesCryptoObject = std::make_unique<KVOpenSslAes>(keyData, salt);
    if (!m_pOpenSslAesCryptoObject->isValid())
        throw KVException(KVLanguageText::ui(KVTextId::RegistryCipherNotReady), KVException::NoSpecificError);
}

KVPrivateSystemRegistryDAO::~KVPrivateSystemRegistryDAO() = default;

bool KVPrivateSystemRegistryDAO::writeToSystemRegistry(const QString& key, const QVariant& value)
{
    if (!m_pOpenSslAesCryptoObject) {
        KVLogger::instance()->logError(QStringLiteral("KVPrivateSystemRegistryDAO::writeToSystemRegistry: Failed to write key ")
                                       + key + QStringLiteral(". The private registry is not available!"));
        return false;
    }
    // Other types are refused even where QVariant could convert them, because a read gives back a
    // byte array and the original type would be lost.
    if (value.userType() != QMetaType::QByteArray) {
        KVLogger::instance()->logError(QStringLiteral("KVPrivateSystemRegistryDAO::writeToSystemRegistry: Failed to write key ")
                                       + key + QStringLiteral(". No valid QByteArray!"));
        return false;
    }
    const QByteArray cipherBytes = m_pOpenSslAesCryptoObject->encryptBytes(value.toByteArray());
    // Base64 is plain ASCII, so the trip through a string changes no byte.
    m_settings.setValue(key, QString::fromLatin1(cipherBytes.toBase64()));
    saveUnlessGrouped();
    return true;
}

QVariant KVPrivateSystemRegistryDAO::readFromSystemRegistry(const QString& key, QVariant defaultValue)
{
    if (!m_pOpenSslAesCryptoObject) {
        KVLogger::instance()->logError(QStringLiteral("KVPrivateSystemRegistryDAO::readFromSystemRegistry: Key ") + key
                                       + QStringLiteral(" reads empty. The private registry is not available!"));
        return QVariant(QByteArray());
    }
    // The default takes the same path as a stored value and is decoded and decrypted as well; an
    // empty one comes back as an empty array.
    const QByteArray storedValue = m_settings.value(key, defaultValue).toByteArray();
    return QVariant(decryptStoredValue(key, storedValue));
}

QByteArray KVPrivateSystemRegistryDAO::decryptStoredValue(const QString& key, const QByteArray& storedValue)
{
    const QByteArray cipherBytes = QByteArray::fromBase64(storedValue);
    // A missing value ends here without a warning; only bytes that are present and fail to decrypt
    // are logged.
    if (cipherBytes.isEmpty())
        return QByteArray();
    bool decrypted = false;
    const QByteArray plainBytes = m_pOpenSslAesCryptoObject->decryptBytes(cipherBytes, &decrypted);
    if (decrypted)
        return plainBytes;
    // Damaged, or encrypted on another computer: never hand on such bytes.
    KVLogger::instance()->logWarning(QStringLiteral("KVPrivateSystemRegistryDAO::readFromSystemRegistry: The value of key ")
                                     + key + QStringLiteral(" could not be decrypted; it reads empty."));
    return QByteArray();
}

// Gives exactly one byte per character, which keeps salt and key data at their lengths: A becomes
// 0x41, and a character above 0xFF, such as the euro sign U+20AC, becomes 0. This mapping is part
// of the key, so it must stay as it is.
QVector<unsigned char> KVPrivateSystemRegistryDAO::latin1Bytes(const QString& text)
{
    QVector<unsigned char> bytes;
    bytes.reserve(text.size());
    for (const QChar character : text)
        bytes.append(character.unicode() > 0xFF ? 0 : static_cast<unsigned char>(character.unicode()));
    return bytes;
}
