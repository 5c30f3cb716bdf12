#pragma once

#include <QIcon>

class QString;

// Icons of PNG resources whose names carry no suffix. Told no format, Qt asks
// the MIME database and loads every image plugin to learn a picture's format,
// which the first window of the program would wait for.
class KVPngIcon
{
public:
    // A null icon when the resource is missing or no PNG picture.
    static QIcon fromResource(const QString& resource);
};
