#include "KVSaveFile.h"

#include <QSaveFile>

bool KVSaveFile::commit(QSaveFile& file, QString* error)
{
    if (file.flush() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    // After a failed flush commit() would still rename the file: it is thrown away instead.
    if (file.isOpen()) {
        file.cancelWriting();
        file.commit();
    }
    return false;
}
