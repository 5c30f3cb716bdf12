#pragma once

#include <QString>

// Converts one rich-text side of a card or option between the local form of
// the card editor and the server form, font sizes included.
class KVCardSideForm
{
public:
    static QString toServerForm(const QString& localHtml, bool vocabulary);
    static QString toLocalForm(const QString& serverHtml, bool vocabulary);

    // Lets the JSON mapping be measured and tested apart from the HTML
    // conversion, which has tests and a benchmark of its own.
    static void setConversionEnabled(bool enabled);

private:
    static bool m_conversionEnabled;
};
