/*
 * Moves media files from a prefixed temporary name to their final one and settles those left
 * behind. Two pieces of process-wide state steer this: a set of held paths, guarded by a mutex,
 * and a flag for the single-instance lock. A path passed to hold is skipped by sweep until
 * publish, discard or release takes it out of the set. sweepMediaStore gets database and folder
 * from settlingStore, then hands sweep a look-up that decides between renaming and removing each
 * leftover file.
 */
#include "KVMediaStoreFiles.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVException.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVSettingsService.h"

// Hidden, and no media name of ours (a UUID with an extension) starts so.
const QLatin1String KVMediaStoreFiles::TemporaryPrefix(".kvpart-");

namespace {

// Starts false, so sweepMediaStore settles nothing until the flag has been set.
std::atomic<bool> singleInstanceLockHeld{false};

QMutex heldMutex;

// Callers must own heldMutex for as long as they use the returned reference, since the set has no
// locking of its own.
QSet<QString>& heldPaths()
{
    static QSet<QString> paths;
    return paths;
}

bool isHeld(const QString& path)
{
    QMutexLocker locker(&heldMutex);
    // Paths are cleaned on insert, removal and look-up alike, so "store//x" and "store/x" count as
    // one entry.
    return heldPaths().contains(QDir::cleanPath(path));
}

}

void KVMediaStoreFiles::setSingleInstanceLockHeld(bool held)
{
    singleInstanceLockHeld = held;
}

bool KVMediaStoreFiles::isSingleInstanceLockHeld()
{
    return singleInstanceLockHeld;
}

QString KVMediaStoreFiles::temporaryName(const QString& finalName)
{
    return TemporaryPrefix + finalName;
}

bool KVMediaStoreFiles::isTemporaryName(const QString& fileName)
{
    // The bare prefix is refused because cutting it off would leave an empty final name.
    return fileName.startsWith(TemporaryPrefix) && fileName.size() > TemporaryPrefix.size();
}

void KVMediaStoreFiles::hold(const QString& temporaryPath)
{
    QMutexLocker locker(&heldMutex);
    heldPaths().insert(QDir::cleanPath(temporaryPath));
}

void KVMediaStoreFiles::release(const QString& temporaryPath)
{
    QMutexLocker locker(&heldMutex);
    heldPaths().remove(QDir::cleanPath(temporaryPath));
}

bool KVMediaStoreFiles::publish(const QString& folder, const QString& finalName)
{
    const QString temporaryPath = folder + QLatin1Char('/') + temporaryName(finalName);
    const QString finalPath = folder + QLatin1Char('/') + finalName;
    // QFile::rename does not overwrite: if the final name is already taken it fails and the
    // temporary file stays.
    const bool renamed = QFile::rename(temporaryPath, finalPath);
    // Released even after a failed rename, otherwise sweep would skip the file for as long as this
    // process runs.
    release(temporaryPath);
    if (!renamed)
        KVLogger::instance()->logError(
            QStringLiteral("Media store: %1 could not take its final name; the next start tries again.")
                .arg(finalName));
    return renamed;
}

void KVMediaStoreFiles::discard(const QString& folder, const QString& finalName)
{
    const QString temporaryPath = folder + QLatin1Char('/') + temporaryName(finalName);
    QFile::remove(temporaryPath);
    release(temporaryPath);
}

int KVMediaStoreFiles::sweep(const QString& folder, const std::function<RowLookup(const QString&)>& lookUp)
{
    const QDir store(folder);
    const QStringList leftovers = store.entryList({TemporaryPrefix + QLatin1Char('*')},
                                                  QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    int settled = 0;
    for (const QString& name : leftovers) {
        const QString path = store.filePath(name);
        // The wildcard also matches the bare prefix and, as QDir filters ignore case by default,
        // other spellings of it; isTemporaryName drops both.
        if (!isTemporaryName(name) || isHeld(path))
            continue;
        // A folder holds a tag-free copy, which never becomes a medium itself.
        if (QFileInfo(path).isDir()) {
            settled += QDir(path).removeRecursively() ? 1 : 0;
            continue;
        }
        const QString finalName = name.mid(TemporaryPrefix.size());
        const QString finalPath = store.filePath(finalName);
        // A final file is never replaced: the leftover beside it is a spare.
        const RowLookup row = KVMedia::isPlainMediaName(finalName) && !QFile::exists(finalPath)
                                  ? lookUp(finalName)
                                  : RowLookup::Unnamed;
        // Without an answer the file may belong to a committed row, so it is neither renamed nor
        // removed.
        if (row == RowLookup::Failed) {
            KVLogger::instance()->logWarning(
                QStringLiteral("Media store: the leftover %1 stays; its row could not be looked up.").arg(name));
            continue;
        }
        const bool keep = row == RowLookup::Named;
        // A rename or removal that fails is not counted, and the file remains for a later sweep.
        if (keep ? QFile::rename(path, finalPath) : QFile::remove(path)) {
            ++settled;
            KVLogger::instance()->logInformation(QStringLiteral("Media store: the leftover %1 was %2.")
                                                     .arg(name, keep ? QStringLiteral("given its final name")
                                                                     : QStringLiteral("removed")));
        }
    }
    return settled;
}

bool KVMediaStoreFiles::settlingStore(KVDatabase*& database, QString& folder)
{
    database = KVDAOService::getDatabase();
    // The false argument keeps QSqlDatabase from opening a closed connection just to test it.
    if (!isSingleInstanceLockHeld() || !database || !QSqlDatabase::contains(database->connectionName())
        || !QSqlDatabase::database(database->connectionName(), false).isOpen())
        return false;
    try {
        folder = KVSettingsService::getDefaultMediaDir();
    } catch (const KVException&) {
        return false;
    }
    return true;
}

int KVMediaStoreFiles::sweepMediaStore()
{
    KVDatabase* database = nullptr;
    QString folder;
    if (!settlingStore(database, folder))
        return 0;
    return sweep(folder, [database](const QString& finalName) {
        bool named = false;
        if (!database->lookupMediaName(finalName, named))
            return RowLookup::Failed;
        return named ? RowLookup::Named : RowLookup::Unnamed;
    });
}
