#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The server's own log, one line per request, bounded: past its size the
// file becomes the one older file beside it (".1", replacing the one before)
// and a new file starts.
class KVServerLogFile
{
public:
    // False with errorText() when the file cannot be opened.
    bool open(const QString& path, qint64 maxBytes);
    QString errorText() const;
    void write(const QByteArray& line);

    static const qint64 DefaultMaxBytes;

private:
    bool rotate();

    QFile m_file;
    qint64 m_maxBytes = DefaultMaxBytes;
};
