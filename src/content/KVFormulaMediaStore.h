#pragma once

#include <QString>

class KVMedia;

// The two media operations of the database that formula conversion needs,
// named as the database names them, so the database can provide them.
class KVFormulaMediaStore
{
public:
    virtual ~KVFormulaMediaStore();

    virtual bool storeMedia(KVMedia* media) = 0;
    virtual bool loadMediaByMediaName(KVMedia& media, const QString& name, bool deletedAlso) = 0;
};
