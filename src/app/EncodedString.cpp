/*
 * Turns text into a storable string and back with a key; both directions share XOR_BA, since a
 * second XOR with the same key restores the bytes. An empty key leaves only the Base64 step.
 */
#include "EncodedString.h"

EncodedString::EncodedString(const QString& stored)
    : m_stored(stored)
{
}

QString EncodedString::decode(const QString& key) const
{
    QByteArray data = QByteArray::fromBase64(m_stored.toLatin1());
    XOR_BA(data, key.toLatin1());
    return QString::fromUtf8(data);
}

const QString& EncodedString::storedForm() const
{
    return m_stored;
}

EncodedString EncodedString::encode(const QString& plain, const QString& key)
{
    QByteArray data = plain.toUtf8();
    XOR_BA(data, key.toLatin1());
    return EncodedString(QString::fromLatin1(data.toBase64()));
}

void EncodedString::XOR_BA(QByteArray& data, const QByteArray& key)
{
    if (key.isEmpty())
        return;
    char* bytes = data.data();
    const int keySize = key.size();
    for (int dataIndex = 0, keyIndex = 0; dataIndex < data.size(); ++dataIndex) {
        // With a three-byte key, data bytes 0, 1, 2 and 3 meet key bytes 0, 1, 2 and 0.
        bytes[dataIndex] = char(bytes[dataIndex] ^ key.at(keyIndex));
        if (++keyIndex == keySize)
            keyIndex = 0;
    }
}
