#pragma once

#include <QByteArray>
#include <QString>

// The stored form of one text: Base64 of the UTF-8 bytes after a repeating-key XOR.
class EncodedString
{
public:
    EncodedString() = default;
    explicit EncodedString(const QString& stored);

    QString decode(const QString& key) const;
    const QString& storedForm() const;

    static EncodedString encode(const QString& plain, const QString& key);
    static void XOR_BA(QByteArray& data, const QByteArray& key);

private:
    QString m_stored;
};
