#pragma once

#include <QByteArray>
#include <QString>

// An e-book's archive as the reader page unpacks it, checked by the same
// rules before a book is stored: a book the reader would refuse is refused
// at its import with the reason. The reader page reports its own refusals by
// the same words, so both tell the user the same.
class KVEbookArchive
{
public:
    enum class Fault { None, Archive, Container, Entry, Book, Unknown };

    // No part of a book unpacks to more than this (the reader page's bound).
    static const qint64 MaximumEntryBytes;

    // Unpacks every entry once, keeping none; stops at the first fault.
    static Fault check(const QByteArray& book);
    // The word the reader page reports a fault with; Unknown for any other.
    static Fault faultOfWord(const QString& word);
    static QString word(Fault fault);
    // Why the book cannot be read, for the user.
    static QString reason(Fault fault);
};
