#include "KVSaveFile.h"

#include <QFileInfo>

#include "KVDiskFull.h"
#include "KVFileRefusal.h"

namespace {

// As deep as the save file follows a chain of links.
const int MaximumLinkDepth = 128;

}

KVSaveFile::KVSaveFile(const QString& name, QObject* parent)
    : QSaveFile(name, parent)
{
}

bool KVSaveFile::open(OpenMode mode)
{
    m_replacedPath = linkTarget(fileName());
    return QSaveFile::open(mode);
}

// Followed as the save file follows it: link by link, and a chain too long
// to follow leaves the name itself.
QString KVSaveFile::linkTarget(const QString& name)
{
    QFileInfo entry(name);
    if (!entry.isSymLink())
        return name;
    int depth = MaximumLinkDepth;
    while (--depth && entry.isSymLink())
        entry.setFile(entry.symLinkTarget());
    return depth > 0 ? entry.filePath() : name;
}

// The rest of a short write is offered again: the disk then tells why it took
// no more, and the save file keeps that error for its commit.
qint64 KVSaveFile::writeData(const char* data, qint64 length)
{
    qint64 taken = 0;
    while (taken < length) {
        const qint64 piece = QSaveFile::writeData(data + taken, length - taken);
        if (piece <= 0) {
            m_cutShort = true;
            return -1;
        }
        taken += piece;
    }
    return taken;
}

bool KVSaveFile::commit(QString* error)
{
    // The rename goes by name: whatever lies there now is replaced.
    const QString refusal = KVFileRefusal::ofTarget(m_replacedPath.isEmpty() ? fileName() : m_replacedPath);
    m_targetRefused = !refusal.isEmpty();
    if (!m_targetRefused && !m_cutShort && flush() && QSaveFile::commit())
        return true;
    if (error)
        *error = m_targetRefused ? refusal : failure();
    discard();
    return false;
}

bool KVSaveFile::targetRefused() const
{
    return m_targetRefused;
}

QString KVSaveFile::failure()
{
    if (error() == QFileDevice::NoError)
        return QStringLiteral("the file was cut short");
    return KVDiskFull::reasonOf(*this);
}

// After a failed flush QSaveFile::commit() would still rename the file: it is thrown away instead.
void KVSaveFile::discard()
{
    if (!isOpen())
        return;
    cancelWriting();
    QSaveFile::commit();
}
