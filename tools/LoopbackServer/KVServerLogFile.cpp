/*
 * Appends lines to a file and flushes each one; write calls rotate before a line that would pass
 * the bound.
 */
#include "KVServerLogFile.h"

const qint64 KVServerLogFile::DefaultMaxBytes = 16 * 1024 * 1024;

bool KVServerLogFile::open(const QString& path, qint64 maxBytes)
{
    m_maxBytes = maxBytes;
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

QString KVServerLogFile::errorText() const
{
    return m_file.errorString();
}

void KVServerLogFile::write(const QByteArray& line)
{
    // With a bound of 100, a file of 90 and a line of 20, the file moves aside first. An empty
    // file takes a line of any length.
    if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes && !rotate())
        return;
    m_file.write(line);
    m_file.flush();
}

// A log that cannot move aside is not written past its bound.
bool KVServerLogFile::rotate()
{
    m_file.close();
    const QString older = m_file.fileName() + QStringLiteral(".1");
    QFile::remove(older);
    const bool moved = QFile::rename(m_file.fileName(), older);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append) && moved;
}
