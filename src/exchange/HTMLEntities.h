#pragma once

#include <QString>

// Card text written so that nothing of it can act as markup.
class HTMLEntities
{
public:
    // Every UTF-16 unit but an ASCII letter or digit becomes a hexadecimal
    // character reference; a character beyond the BMP becomes two.
    static QString qStringToHTML(const QString& text);

private:
    HTMLEntities() = delete;
};
