#pragma once

#include <QFile>
#include <QIODevice>

// A byte range of a file, read while it is sent: the body of a partial
// answer to a request with a Range header.
class KVServerFileSlice : public QIODevice
{
public:
    KVServerFileSlice(const QString& path, qint64 offset, qint64 length);

    bool open(QIODevice::OpenMode mode) override;
    void close() override;
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
};
