#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDir;
class QuaZip;
class QuaZipFile;

// Extracts a zip archive into a folder. An entry whose name would place it
// outside the folder ("../", an absolute path, a link inside the folder) is
// skipped: names in an archive come from whoever made it. So is an entry
// larger than MaxEntryBytes, whatever its header claims; entries are copied
// in pieces, never held whole.
class KVZipReader : public QObject
{
    Q_OBJECT

public:
    explicit KVZipReader(QObject* parent = nullptr);
    ~KVZipReader() override;

    static constexpr qint64 MaxEntryBytes = 256LL * 1024 * 1024;

    // The files written. Entries that cannot be extracted are logged and left out.
    QStringList decompressDirectory(const QString& archive, const QString& targetFolder);

private:
    // Where the entry goes; empty when it would lie outside the target. Creates nothing.
    static QString checkedTargetPath(const QDir& target, const QString& entryName);
    static QString deepestExistingPart(const QString& path);
    enum class EntryResult { Written, TooLarge, Failed };
    static EntryResult extractCurrentEntry(QuaZip& zip, const QString& path);
    static EntryResult writeEntry(const QString& path, QuaZipFile& entry);
};
