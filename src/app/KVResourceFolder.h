#pragma once

#include <QString>

// The folders of the files the program's pages load, which lie beside the
// program as "../Resources/<name>/" unless a setting names another. Below
// every view that shows such a page and the domain objects that render in
// one.
class KVResourceFolder
{
public:
    // The formula renderer's files, ending in "/".
    static QString formulaRenderer();
    // The folder the setting names, ending in "/", else "Resources/<bundleFolder>/"
    // beside the program's folder.
    static QString path(qint64 settingsKeyTextId, const QString& bundleFolder);
};
