#pragma once

#include <atomic>

#include <QByteArray>
#include <QString>

// An e-book's archive as the reader page unpacks it, checked by the same
// rules before a book is stored: a book the reader would refuse is refused
// at its import with the reason. The reader page reports its own refusals by
// the same words, so both tell the user the same.
class KVEbookArchive
{
public:
    enum class Fault { None, Archive, Container, Entry, Total, FileSize, Cancelled, Book, Unknown };

    // No part of a book unpacks to more than this (the reader page's bound).
    static const qint64 MaximumEntryBytes;
    // All of a book unpacks to no more than this, so that checking or opening
    // one takes seconds at most (the reader page's bound too).
    static const qint64 MaximumUnpackedBytes;
    // No book file is larger: ten times the largest illustrated books, and
    // its bytes go into the database and, as text, into the reader page.
    static const qint64 MaximumFileBytes;

    // A check's progress, read on another thread, and its cancel.
    struct Progress
    {
        std::atomic<qint64> unpackedBytes{0};
        std::atomic<qint64> declaredBytes{0};
        std::atomic<bool> cancelled{false};
    };

    // A book past MaximumFileBytes is refused unread; otherwise every entry
    // is unpacked once, kept nowhere, up to the first fault.
    static Fault check(const QByteArray& book, Progress* progress = nullptr);
    // The word the reader page reports a fault with; Unknown for any other.
    static Fault faultOfWord(const QString& word);
    static QString word(Fault fault);
    // Why the book cannot be read, for the user.
    static QString reason(Fault fault);
};
