#pragma once

#include <QString>

// Converts one rich-text side of a card or option between the local form of
// the card editor and the server form, font sizes included.
class KVCardSideForm
{
public:
    static QString toServerForm(const QString& localHtml, bool vocabulary);
    static QString toLocalForm(const QString& serverHtml, bool vocabulary);
};
