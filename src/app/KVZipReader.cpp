/*
 * Walks the entries of an archive in order and writes each below the target folder, carrying on
 * with the next when one fails. A name must first pass checkedTargetPath; then extractCurrentEntry
 * makes the parent folder and hands the opened entry to writeEntry, which copies and commits it.
 * The QuaZip object's current entry is the one being read, so it must not move on before the copy
 * has ended.
 */
#include "KVZipReader.h"

#include <QDir>
#include <QFileInfo>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include "KVLogger.h"
#include "KVSaveFile.h"

KVZipReader::KVZipReader(QObject* parent)
    : QObject(parent)
{
}

KVZipReader::~KVZipReader() = default;

QStringList KVZipReader::decompressDirectory(const QString& archive, const QString& targetFolder)
{
    QStringList extracted;
    QuaZip zip(archive);
    // The folder has to exist before the loop, because checkedTargetPath resolves its real path
    // and refuses every entry when there is none.
    if (!QDir().mkpath(targetFolder) || !zip.open(QuaZip::mdUnzip)) {
        KVLogger::instance()->logError(QStringLiteral("KVZipReader: Could not open %1 for extraction into %2.")
                                           .arg(archive, targetFolder));
        return extracted;
    }
    const QDir target(targetFolder);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        const QString path = checkedTargetPath(target, name);
        if (path.isEmpty()) {
            KVLogger::instance()->logWarning(
                QStringLiteral("KVZipReader: The entry %1 would lie outside %2; it is skipped.").arg(name, targetFolder));
            continue;
        }
        // A trailing slash marks a folder entry. It is created, so that empty folders are kept,
        // but not listed among the extracted files.
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        const EntryResult result = extractCurrentEntry(zip, path);
        if (result == EntryResult::TooLarge)
            KVLogger::instance()->logError(QStringLiteral("KVZipReader: The entry %1 is larger than %2 bytes; it is skipped.")
                                               .arg(name)
                                               .arg(MaxEntryBytes));
        else if (result == EntryResult::Failed)
            KVLogger::instance()->logError(QStringLiteral("KVZipReader: Could not extract the entry %1.").arg(name));
        else
            extracted.append(path);
    }
    return extracted;
}

QString KVZipReader::checkedTargetPath(const QDir& target, const QString& entryName)
{
    if (entryName.isEmpty() || QDir::isAbsolutePath(entryName))
        return QString();
    const QString root = QDir::cleanPath(target.absolutePath());
    const QString path = QDir::cleanPath(target.absoluteFilePath(entryName));
    // The added slash matters: with the target /data/out, the entry ../out2/x cleans to
    // /data/out2/x, which starts with /data/out but not with /data/out/.
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    // Any folder or file already inside the target may be a link to somewhere
    // else, so the deepest part that exists must resolve inside the target
    // before anything is created; the parts below it are plain new names.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalExisting = QFileInfo(deepestExistingPart(path)).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalExisting.isEmpty())
        return QString();
    // Both paths are equal when nothing of the entry exists below the target yet.
    if (canonicalExisting != canonicalRoot && !canonicalExisting.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    return path;
}

QString KVZipReader::deepestExistingPart(const QString& path)
{
    // With only /data/out present, /data/out/a/b.txt is shortened to /data/out/a and then to
    // /data/out. A dangling link ends the walk too; its canonical path is empty, so the caller
    // refuses the entry.
    QString part = path;
    // A dangling link does not "exist" but would still be written through.
    while (!QFileInfo::exists(part) && !QFileInfo(part).isSymLink() && part != QDir::rootPath())
        part = QFileInfo(part).absolutePath();
    return part;
}

KVZipReader::EntryResult KVZipReader::extractCurrentEntry(QuaZip& zip, const QString& path)
{
    QuaZipFileInfo64 info;
    // Turns an entry down before any folder is made for it. If the header cannot be read the copy
    // still goes ahead, since writeEntry enforces the limit itself.
    if (zip.getCurrentFileInfo(&info) && info.uncompressedSize > quint64(MaxEntryBytes))
        return EntryResult::TooLarge;
    QuaZipFile entry(&zip);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !entry.open(QIODevice::ReadOnly))
        return EntryResult::Failed;
    return writeEntry(path, entry);
}

// The size in the entry's header may lie: the bytes are counted as they come.
KVZipReader::EntryResult KVZipReader::writeEntry(const QString& path, QuaZipFile& entry)
{
    constexpr qint64 PieceBytes = 64 * 1024;
    KVSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return EntryResult::Failed;
    QByteArray piece(PieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 read = entry.read(piece.data(), PieceBytes); read != 0; read = entry.read(piece.data(), PieceBytes)) {
        total += read;
        // A read error gives -1 and must be caught before the write. The limit is 4096 full
        // pieces: an entry of exactly that size passes, and one more byte makes it TooLarge before
        // that piece is written.
        if (read < 0 || total > MaxEntryBytes || file.write(piece.constData(), read) != read) {
            file.cancelWriting();
            return read >= 0 && total > MaxEntryBytes ? EntryResult::TooLarge : EntryResult::Failed;
        }
    }
    // Closing comes first because it is what reports a checksum mismatch to getZipError; commit()
    // then runs only for an intact entry.
    entry.close();
    // A damaged entry fails its checksum only at its end.
    return entry.getZipError() == 0 && file.commit() ? EntryResult::Written : EntryResult::Failed;
}
