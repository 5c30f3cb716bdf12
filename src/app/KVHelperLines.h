#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The line protocol between the program and its helper programs: one
// message a line, its fields separated by blanks, text fields
// percent-encoded. Bytes read from a pipe come in as they arrive and leave
// as whole lines; a line longer than the bound is dropped, so that a peer
// that never ends its line cannot make the reader hold more. Depends on Qt
// Core alone, so that the helpers carry the same rules.
class KVHelperLines
{
public:
    explicit KVHelperLines(int maxLineBytes);

    void append(const QByteArray& bytes);
    // The next whole line without its end, false while there is none.
    bool takeLine(QByteArray& line);
    // A line grew past the bound since the last clear().
    bool overflowed() const;
    void clear();

    static QByteArray line(const QByteArrayList& fields);
    static QByteArray encoded(const QString& text);
    static QByteArray encoded(const QByteArray& bytes);
    static QString decodedText(const QByteArray& field);

private:
    int m_maxLineBytes;
    QByteArray m_pending;
    // Where the search for the next line end goes on.
    int m_searchedBytes = 0;
    bool m_overflowed = false;
    // The start of an overlong line was dropped; its end is still to come.
    bool m_discarding = false;
};
