#include "KVZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <quazip.h>
#include <quazipfile.h>

#include "KVLogger.h"

KVZipReader::KVZipReader(QObject* parent)
    : QObject(parent)
{
}

KVZipReader::~KVZipReader() = default;

QStringList KVZipReader::decompressDirectory(const QString& archive, const QString& targetFolder)
{
    QStringList extracted;
    QuaZip zip(archive);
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
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        QuaZipFile entry(&zip);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !entry.open(QIODevice::ReadOnly)
            || !writeEntry(path, entry.readAll())) {
            KVLogger::instance()->logError(QStringLiteral("KVZipReader: Could not extract the entry %1.").arg(name));
            continue;
        }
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
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    // Any folder or file already inside the target may be a link to somewhere
    // else, so the deepest part that exists must resolve inside the target
    // before anything is created; the parts below it are plain new names.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalExisting = QFileInfo(deepestExistingPart(path)).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalExisting.isEmpty())
        return QString();
    if (canonicalExisting != canonicalRoot && !canonicalExisting.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    return path;
}

QString KVZipReader::deepestExistingPart(const QString& path)
{
    QString part = path;
    // A dangling link does not "exist" but would still be written through.
    while (!QFileInfo::exists(part) && !QFileInfo(part).isSymLink() && part != QDir::rootPath())
        part = QFileInfo(part).absolutePath();
    return part;
}

bool KVZipReader::writeEntry(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}
