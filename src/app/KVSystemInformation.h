#pragma once

#include <memory>

#include <QObject>
#include <QString>

class KVPlatformIdentity;

// The program's version and the system identifier that names this computer: the upper-case
// hexadecimal SHA-1 of platform UUID + "-" + serial number. It keys the private settings,
// every database and every media file, so it must stay the same across starts.
class KVSystemInformation : public QObject
{
    Q_OBJECT

public:
    ~KVSystemInformation() override;

    static KVSystemInformation* instance();

    // Replaces the machine identity source (tests); nullptr restores the machine's own.
    // Unlike the override identifier, sign-in leaves it in place.
    void installPlatformIdentity(std::unique_ptr<KVPlatformIdentity> identity);

public slots:
    QString getProgramVersionString();
    long getProgramVersion();
    long getInternalVersionNumber();
    qlonglong getDatabaseUserVersion();
    QString getUniqueSystemIdentifierAsString();
    void overrideUniqueSystemIdentifier(QString string);
    // Throws KVException RegistryValueMissing for an unknown key or a missing value,
    // RegistryValueUnreadable for a value that cannot be read as text.
    QString getValueFromIORegistry(const QString& key);

private:
    KVSystemInformation();

    static std::unique_ptr<KVPlatformIdentity> machinePlatformIdentity();

    const quint64 m_majorVersion = 2;
    const quint64 m_minorVersion = 9;
    const quint64 m_releaseVersion = 2;
    const quint64 m_internalVersionNumber = 5132;
    QString m_overrideIdentifier;
    QString m_systemIdentifier;
    std::unique_ptr<KVPlatformIdentity> m_pPlatformIdentity;
};
