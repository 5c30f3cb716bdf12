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
        const QString path = preparedTargetPath(target, name);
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
        if (!entry.open(QIODevice::ReadOnly) || !writeEntry(path, entry.readAll())) {
            KVLogger::instance()->logError(QStringLiteral("KVZipReader: Could not extract the entry %1.").arg(name));
            continue;
        }
        extracted.append(path);
    }
    return extracted;
}

QString KVZipReader::preparedTargetPath(const QDir& target, const QString& entryName)
{
    if (entryName.isEmpty() || QDir::isAbsolutePath(entryName))
        return QString();
    const QString root = QDir::cleanPath(target.absolutePath());
    const QString path = QDir::cleanPath(target.absoluteFilePath(entryName));
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    // A folder inside the target may be a link to somewhere else.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return QString();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    if (canonicalParent != canonicalRoot && !canonicalParent.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    return path;
}

bool KVZipReader::writeEntry(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}
