/*
 * Builds the language map of one text from its pairs of literals.
 */
#include "KVTextTableEntry.h"

#include <string>

namespace {
QString literal(const char16_t* text)
{
    // fromRawData does not copy the characters, and the length is counted up to the terminating
    // zero.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), int(std::char_traits<char16_t>::length(text)));
}
}

ZTLanguageMap<QString, EncodedString> KVTextTableEntry::text(std::initializer_list<StoredForm> forms)
{
    ZTLanguageMap<QString, EncodedString> text;
    for (const StoredForm& form : forms)
        text << qMakePair(literal(form.language), EncodedString(literal(form.stored)));
    return text;
}
