#include "KVSaveFile.h"

#include "KVFileRefusal.h"

KVSaveFile::KVSaveFile(const QString& name, QObject* parent)
    : QSaveFile(name, parent)
{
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
    const QString refusal = KVFileRefusal::ofTarget(fileName());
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

// A disk that takes part of a buffered write gives no reason: offered the
// rest once more, it refuses with its own error (a full disk names itself).
QString KVSaveFile::failure()
{
    if (error() == QFileDevice::NoError)
        return QStringLiteral("the file was cut short");
    if (errorString() == QIODevice::tr("Unknown error"))
        QFileDevice::flush();
    return errorString();
}

// After a failed flush QSaveFile::commit() would still rename the file: it is thrown away instead.
void KVSaveFile::discard()
{
    if (!isOpen())
        return;
    cancelWriting();
    QSaveFile::commit();
}
