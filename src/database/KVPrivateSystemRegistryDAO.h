#pragma once

#include <memory>

#include <QVector>

#include "KVSystemRegistryDAO.h"

class KVOpenSslAes;

// The settings store of encrypted values: byte arrays only, stored as the
// Base64 text of their AES encryption under a key bound to this computer.
class KVPrivateSystemRegistryDAO : public KVSystemRegistryDAO
{
    Q_OBJECT

public:
    // A store without a key, in place of one that could not be set up: it reads
    // empty byte arrays and refuses every write.
    explicit KVPrivateSystemRegistryDAO(QObject* parent);
    // Throws KVException when the identifier has fewer than 40 characters or
    // the cipher cannot be set up.
    KVPrivateSystemRegistryDAO(QObject* parent, QString systemIdentifier);
    ~KVPrivateSystemRegistryDAO() override;

    bool writeToSystemRegistry(const QString& key, const QVariant& value) override;
    QVariant readFromSystemRegistry(const QString& key, QVariant defaultValue) override;

    static const int SystemIdentifierLength;

private:
    static QVector<unsigned char> latin1Bytes(const QString& text);
    QByteArray decryptStoredValue(const QString& key, const QByteArray& storedValue);

    std::unique_ptr<KVOpenSslAes> m_pOpenSslAesCryptoObject;
};
