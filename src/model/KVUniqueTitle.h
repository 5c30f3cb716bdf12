#pragma once

#include <QString>

// The candidates a title runs through until it is unique among its siblings.
class KVUniqueTitle
{
public:
    // The title itself for number 0 or less, else the title, a blank and the
    // number. The title is never read as a pattern: "%1" in it stays as it is.
    static QString numbered(const QString& title, int number);
};
