#pragma once

#include <QByteArray>
#include <QString>

#include "KVSaveFile.h"

// The file a downloaded medium's data go into. The data are written beside
// the medium's file and take its place only once they are complete, so a cut
// download leaves the old file as it was. Attachments come as encrypted
// messages of 16,400 bytes each (16,384 plain bytes) and are decrypted message
// by message, however the network cuts them.
class KVMediaDownloadFile
{
public:
    KVMediaDownloadFile(const QString& path, bool decryptMessages, const QString& userName);
    ~KVMediaDownloadFile();
    KVMediaDownloadFile(const KVMediaDownloadFile&) = delete;
    KVMediaDownloadFile& operator=(const KVMediaDownloadFile&) = delete;

    bool open();
    bool write(const QByteArray& piece);
    // Writes the bytes that came with the end and puts the file in place.
    bool finish(const QByteArray& lastBytes);
    // Whether the failed write found the disk full.
    bool diskFull() const;

    static const int EncryptedMessageSize;

private:
    bool writePlain(const QByteArray& bytes);
    bool decryptAndWrite(const QByteArray& message);
    void noteWriteFailure();

    KVSaveFile m_file;
    bool m_decryptMessages;
    QString m_userName;
    QByteArray m_pending;
    bool m_failed = false;
    bool m_diskFull = false;
};
