#pragma once

#include <QString>

// The start page of the single-sign-on portal, from which every portal
// address derives: a setting of the public store with a built-in default.
// Only an absolute address ending with "/" that the server address policy
// accepts is taken; anything else falls back to the default.
class KVSSOPortalUrl
{
public:
    static QString get();
    static void set(const QString& url);
    static bool isAcceptable(const QString& url);
};
