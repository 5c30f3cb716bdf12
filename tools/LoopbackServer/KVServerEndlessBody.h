#pragma once

#include <QByteArray>
#include <QIODevice>

// A reply body that never ends: the given bytes over and over, for the fault
// that shows how a client bounds a body announced without a length.
class KVServerEndlessBody : public QIODevice
{
public:
    explicit KVServerEndlessBody(const QByteArray& pattern);

    bool isSequential() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_pattern;
    int m_offset = 0;
};
