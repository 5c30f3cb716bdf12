#pragma once

#include <QSaveFile>
#include <QString>

// A save file that takes its name only when every byte handed to it reached
// the file. Qt 5.15's QSaveFile reports success when the bytes still in its
// buffer fail to reach the disk, and a disk that runs full in the middle of
// a large write takes part of it without an error: a writer that does not
// look at the count (the PDF writer) then drops the rest unseen and the file
// takes its name cut off. Here a short write is a failed write.
class KVSaveFile : public QSaveFile
{
public:
    explicit KVSaveFile(const QString& name, QObject* parent = nullptr);

    // Opening resolves a symbolic link at the name, as the save file does:
    // the file it finds there is the one the commit replaces.
    bool open(OpenMode mode) override;

    // True when every byte reached the file and it took its name. Else the
    // name keeps what it held before, and error (when given) says why. A FIFO
    // or a device put meanwhile where the file is written (the name, or the
    // target its link had when opened) is refused, not replaced.
    bool commit(QString* error = nullptr);
    // The last commit met a FIFO or a device at the name; its error names it.
    bool targetRefused() const;
    // Why a write or the commit failed, as the disk tells it (a full disk names itself).
    QString failure();

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    static QString linkTarget(const QString& name);
    void discard();

    // Where the commit renames the written file to.
    QString m_replacedPath;
    bool m_cutShort = false;
    bool m_targetRefused = false;
};
