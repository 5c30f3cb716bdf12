#pragma once

#include <QString>

class QSaveFile;

// Qt 5.15's QSaveFile::commit() reports success when the bytes still in its
// buffer fail to reach the disk (a full disk): a small file then takes its
// name empty or cut off. Every save file is committed here instead.
class KVSaveFile
{
public:
    // True when every byte reached the file and it took its name. Else the
    // name keeps what it held before, and error (when given) says why.
    static bool commit(QSaveFile& file, QString* error = nullptr);
};
