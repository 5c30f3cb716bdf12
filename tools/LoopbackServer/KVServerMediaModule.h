#pragma once

#include <QHash>

#include "KVServerCipher.h"
#include "KVServerModule.h"

// Media data: the bytes of a media object, stored plain as a file named by
// its id. Uploads arrive encrypted with the uploader's key (one message, or
// the stored blocks of a video or audio file) or plain; downloads leave
// encrypted with the requester's key in the form the program keeps that
// kind of medium, streamed from the file. The streaming address names a
// route that streams the plain file.
class KVServerMediaModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    enum class Upload { Encrypted, Plain };

    KVLoopbackReply storeData(KVServerCall& call, Upload upload);
    KVLoopbackReply sendData(KVServerCall& call);
    KVLoopbackReply streamingAddress(KVServerCall& call);
    KVLoopbackReply stream(KVServerCall& call);
    static KVLoopbackReply partOfFile(const QString& path, const QByteArray& range);
    // The stored media file of the call's path; empty with *refusal set when
    // the medium is not the caller's or has no data.
    QString ownedMediaFile(const KVServerCall& call, KVLoopbackReply* refusal);
    QString mediaTypeOf(const KVServerCall& call);
    static KVServerCipher requesterCipher(const KVServerCall& call);
    // The blocks of an upload stream, each one cipher message; false when one does not decrypt.
    static bool decryptBlocks(const QByteArray& body, int blockSize, const KVServerCipher& cipher, QByteArray* plain);

    // Streaming tokens to the media file they open.
    QHash<QString, QString> m_streams;
};
