/*
 * Clears out card media that no card text names: their files are renamed to temporary names, their
 * rows are deleted in one call, and a sweep of the media store follows.
 */
#include "KVUnnamedCardMedia.h"

#include <QFile>
#include <QList>

#include "KVDatabase.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaStoreFiles.h"

int KVUnnamedCardMedia::settle()
{
    KVDatabase* database = nullptr;
    QString folder;
    if (!KVMediaStoreFiles::settlingStore(database, folder))
        return 0;
    QList<KVMedia*> media;
    const bool loaded = database->loadUnnamedCardMedia(media);
    QList<int> ids;
    for (const KVMedia* medium : qAsConst(media)) {
        // After a failed load no id is collected, so no file or row is touched, but the objects
        // that did arrive are still deleted below.
        if (!loaded)
            break;
        ids.append(medium->getID());
        // Under its temporary name the file goes once its row is gone, and
        // takes its name back should the row stay.
        const QString name = medium->getMediaName();
        if (QFile::exists(folder + QLatin1Char('/') + name))
            QFile::rename(folder + QLatin1Char('/') + name,
                          folder + QLatin1Char('/') + KVMediaStoreFiles::temporaryName(name));
    }
    qDeleteAll(media);
    if (ids.isEmpty())
        return 0;
    const bool removed = database->removeUnsentMedia(ids);
    KVLogger::instance()->logInformation(QStringLiteral("Media store: %1 card media that no card text names %2.")
                                             .arg(ids.size())
                                             .arg(removed ? QStringLiteral("were removed")
                                                          : QStringLiteral("could not be removed")));
    // Runs after a failed removal too, since the files already bear their temporary names by then.
    KVMediaStoreFiles::sweepMediaStore();
    return removed ? ids.size() : 0;
}
