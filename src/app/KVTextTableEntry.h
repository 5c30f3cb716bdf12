#pragma once

#include <initializer_list>

#include <QString>

#include "EncodedString.h"
#include "ZTLanguageMap.h"

// One text of the generated table, built from its literals by one call: the
// table's static initialisation runs before main, in code that is compiled
// without optimisation.
class KVTextTableEntry
{
public:
    struct StoredForm
    {
        const char16_t* language;
        const char16_t* stored;
    };

    // The text's strings refer to the literals, which live as long as the program.
    static ZTLanguageMap<QString, EncodedString> text(std::initializer_list<StoredForm> forms);
};
