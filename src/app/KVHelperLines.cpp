/*
 * Gathers pipe bytes in m_pending and cuts whole lines off its front. After each append() the
 * reader calls takeLine() until it returns false, as one read may bring several lines.
 */
#include "KVHelperLines.h"

KVHelperLines::KVHelperLines(int maxLineBytes)
    : m_maxLineBytes(maxLineBytes)
{
}

void KVHelperLines::append(const QByteArray& bytes)
{
    m_pending += bytes;
}

bool KVHelperLines::takeLine(QByteArray& line)
{
    const int end = m_pending.indexOf('\n', m_searchedBytes);
    if (end < 0) {
        // The next search starts behind the bytes already seen, so a line arriving in pieces is
        // scanned once.
        m_searchedBytes = m_pending.size();
        if (m_pending.size() > m_maxLineBytes) {
            // The rest of this line goes too, up to its end.
            m_overflowed = m_discarding = true;
            m_pending.clear();
            m_searchedBytes = 0;
        }
        return false;
    }
    m_searchedBytes = 0;
    // With a bound of 4, "abcdef" is dropped before its end has come; when "gh" and a line end
    // follow, they go too, and the next line is returned.
    if (m_discarding || end > m_maxLineBytes) {
        m_overflowed = true;
        m_discarding = false;
        m_pending.remove(0, end + 1);
        return takeLine(line);
    }
    line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    return true;
}

bool KVHelperLines::overflowed() const
{
    return m_overflowed;
}

void KVHelperLines::clear()
{
    m_pending.clear();
    m_searchedBytes = 0;
    m_overflowed = m_discarding = false;
}

QByteArray KVHelperLines::line(const QByteArrayList& fields)
{
    return fields.join(' ') + '\n';
}

QByteArray KVHelperLines::encoded(const QString& text)
{
    return encoded(text.toUtf8());
}

QByteArray KVHelperLines::encoded(const QByteArray& bytes)
{
    return bytes.toPercentEncoding();
}

QString KVHelperLines::decodedText(const QByteArray& field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}
