#pragma once

#include <QString>

// Notes come down from the server as HTML; before the editor shows one, this
// takes out everything that could run: script elements, event-handler
// attributes and javascript: addresses.
class KVNoteHtmlCleaner
{
public:
    static QString clean(const QString& html);
};
