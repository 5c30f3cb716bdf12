#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDir;

// Extracts a zip archive into a folder. An entry whose name would place it
// outside the folder ("../", an absolute path) is skipped: names in an
// archive come from whoever made it.
class KVZipReader : public QObject
{
    Q_OBJECT

public:
    explicit KVZipReader(QObject* parent = nullptr);
    ~KVZipReader() override;

    // The files written. Entries that cannot be extracted are logged and left out.
    QStringList decompressDirectory(const QString& archive, const QString& targetFolder);

private:
    // Where the entry goes, with its folder created; empty when outside the target.
    static QString preparedTargetPath(const QDir& target, const QString& entryName);
    static bool writeEntry(const QString& path, const QByteArray& data);
};
