#pragma once

#include <QString>

// New ids for media names and gap UUIDs: a random UUID as text, without
// braces and without any other character unsafe in a file name.
class KVFreshIdText
{
public:
    static QString create();
    // Removes \ / : * ? " < > | { } from a UUID text.
    static QString withoutFileNameUnsafeCharacters(QString text);
};
