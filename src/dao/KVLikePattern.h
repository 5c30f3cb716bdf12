#pragma once

#include <QString>

// LIKE patterns that match a text literally: "!" escapes "!", "%" and "_",
// and the statements name "!" as their ESCAPE character.
class KVLikePattern
{
public:
    static QString escaped(const QString& text);
    static QString containing(const QString& text);
    static QString startingWith(const QString& prefix);
};
