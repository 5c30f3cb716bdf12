/*
 * Supplies the program's version and an identifier for the computer. The identifier is hashed from
 * two values that a replaceable identity object reads, and is then cached in m_systemIdentifier.
 * An override, while it is not empty, goes before the cache and the machine.
 */
#include "KVSystemInformation.h"

#include <QCryptographicHash>

#include "KVApplicationSettings.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLinuxPlatformIdentity.h"
#include "texts/app-crypto.h"

KVSystemInformation::KVSystemInformation()
    : m_pPlatformIdentity(machinePlatformIdentity())
{
}

KVSystemInformation::~KVSystemInformation() = default;

KVSystemInformation* KVSystemInformation::instance()
{
    static KVSystemInformation systemInformation;
    return &systemInformation;
}

void KVSystemInformation::installPlatformIdentity(std::unique_ptr<KVPlatformIdentity> identity)
{
    m_pPlatformIdentity = identity ? std::move(identity) : machinePlatformIdentity();
    // Without this the identifier hashed from the previous source would still be returned. The
    // override is left alone.
    m_systemIdentifier.clear();
}

std::unique_ptr<KVPlatformIdentity> KVSystemInformation::machinePlatformIdentity()
{
    return std::make_unique<KVLinuxPlatformIdentity>();
}

QString KVSystemInformation::getProgramVersionString()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_majorVersion)
        .arg(m_minorVersion)
        .arg(m_releaseVersion)
        .arg(m_internalVersionNumber);
}

long KVSystemInformation::getProgramVersion()
{
    // The components are joined as text without dots and then read as one number: 2, 9, 2 and 5132
    // give 2925132.
    return QStringLiteral("%1%2%3%4")
        .arg(m_majorVersion)
        .arg(m_minorVersion)
        .arg(m_releaseVersion)
        .arg(m_internalVersionNumber)
        .toLong();
}

long KVSystemInformation::getInternalVersionNumber()
{
    return static_cast<long>(m_internalVersionNumber);
}

qlonglong KVSystemInformation::getDatabaseUserVersion()
{
    return KVApplicationSettings::instance()->getInternalDatabaseVersion();
}

QString KVSystemInformation::getUniqueSystemIdentifierAsString()
{
    // Tested before the cache and never written to it, so setting an empty override brings the
    // machine's own identifier back.
    if (!m_overrideIdentifier.isEmpty())
        return m_overrideIdentifier;
    // Every new card asks for it: read the machine's identity once.
    if (!m_systemIdentifier.isEmpty())
        return m_systemIdentifier;
    // Either read may throw. The cache is filled only after both have succeeded, so a failed call
    // leaves it empty and the next call reads again.
    const QString uuid = getValueFromIORegistry(KVLanguageText::sys(KVTextId::PlatformKeyUuid));
    const QString serialNumber = getValueFromIORegistry(KVLanguageText::sys(KVTextId::PlatformKeySerialNumber));
    // The order of the values, the "-" and the upper case below are all part of the identifier.
    // Changing any of them gives another result on the same computer, and data keyed with the old
    // one no longer matches. The 20 bytes of the digest become 40 hexadecimal digits.
    const QByteArray digest = QCryptographicHash::hash((uuid + "-" + serialNumber).toLatin1(),
                                                       QCryptographicHash::Sha1);
    m_systemIdentifier = QString::fromLatin1(digest.toHex().toUpper());
    return m_systemIdentifier;
}

void KVSystemInformation::overrideUniqueSystemIdentifier(QString string)
{
    m_overrideIdentifier = string;
}

QString KVSystemInformation::getValueFromIORegistry(const QString& key)
{
    QString value;
    // Starting with Missing sends a key that matches neither branch to the first exception below.
    KVPlatformIdentity::ReadResult result = KVPlatformIdentity::ReadResult::Missing;
    if (key == KVLanguageText::sys(KVTextId::PlatformKeyUuid))
        result = m_pPlatformIdentity->readPlatformUuid(&value);
    else if (key == KVLanguageText::sys(KVTextId::PlatformKeySerialNumber))
        result = m_pPlatformIdentity->readPlatformSerialNumber(&value);

    if (result == KVPlatformIdentity::ReadResult::Missing)
        throw KVException(KVLanguageText::ui(KVTextId::PlatformValueMissing).arg(key),
                          KVException::RegistryValueMissing);
    if (result == KVPlatformIdentity::ReadResult::Unreadable)
        throw KVException(KVLanguageText::ui(KVTextId::PlatformValueUnreadable).arg(key),
                          KVException::RegistryValueUnreadable);
    return value;
}
