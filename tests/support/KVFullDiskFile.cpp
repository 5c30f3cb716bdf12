/*
 * Sets up a full disk in the constructor: folder, mount, earlier file, then a filler that takes
 * the rest. The test then tries its write at path() and asks changeSinceFilled whether the folder
 * differs.
 */
#include "KVFullDiskFile.h"

#include <QDir>
#include <QFile>

namespace {

const QByteArray EarlierContent("earlier");
const QString Filler = QStringLiteral("filler");

// A file that cannot be opened reads as empty, which differs from EarlierContent and so counts as
// a change.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

KVFullDiskFile::KVFullDiskFile(const QString& folder, const QString& fileName, const QString& size, qint64 leftFree)
    : m_folder(folder)
    , m_fileName(fileName)
    , m_leftFree(leftFree)
    , m_folderMade(QDir().mkpath(folder))
    , m_disk(folder, size)
{
    // The order matters: without the mount check, the filler would go to the disk that holds the
    // folder itself.
    m_full = m_folderMade && m_disk.isMounted() && writeEarlierFile() && fill();
}

bool KVFullDiskFile::cannotMount() const
{
    return m_folderMade && !m_disk.isMounted();
}

bool KVFullDiskFile::isFull() const
{
    return m_full;
}

QString KVFullDiskFile::path() const
{
    return filePath(m_fileName);
}

QString KVFullDiskFile::changeSinceFilled() const
{
    // Sorted, because entryList returns its names in sorted order.
    QStringList expected{m_fileName, Filler};
    expected.sort();
    // Hidden too: a part file left behind is a change.
    const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QByteArray earlier = contentOf(path());
    if (files == expected && earlier == EarlierContent)
        return QString();
    return QStringLiteral("the earlier file holds \"%1\"; the folder holds %2")
        .arg(QString::fromUtf8(earlier), files.join(QStringLiteral(", ")));
}

bool KVFullDiskFile::writeEarlierFile() const
{
    QFile earlier(path());
    return earlier.open(QIODevice::WriteOnly) && earlier.write(EarlierContent) == EarlierContent.size();
}

// Unbuffered, so that each write meets the full disk itself, not only the close.
bool KVFullDiskFile::fill() const
{
    QFile filler(filePath(Filler));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    while (filler.write(QByteArray(4096, 'x')) > 0) {
    }
    // Shrinks the filler to free the bytes: with leftFree 8192, a filler of 1048576 becomes
    // 1040384. A filler smaller than leftFree counts as a failure.
    return filler.size() >= m_leftFree && filler.resize(filler.size() - m_leftFree);
}

QString KVFullDiskFile::filePath(const QString& fileName) const
{
    return QDir(m_folder).filePath(fileName);
}
