/*
 * Takes in, sends out and streams the bytes of media objects, which lie plain in the store and are
 * encrypted only on the way. Uploads pass the ownership check, decryption and the quota before
 * they are written. Downloads find the file through ownedMediaFile, and the media type in the
 * object's record decides how it is encrypted. Streaming takes two calls: streamingAddress checks
 * the owner and notes a token in m_streams, and stream then serves whoever brings that token,
 * whole or in part.
 */
#include "KVServerMediaModule.h"

#include <memory>

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerEncryptingFile.h"
#include "KVServerFileSlice.h"
#include "KVServerErrors.h"
#include "KVServerQuota.h"

namespace {
const QString MediaType = QStringLiteral("Media");
const QByteArray OctetStream = "application/octet-stream";
// What the program's media store writes: 16,384 plain bytes per block, 16,400 stored.
const qint64 StoredFilePlainBlock = 16384;
// A full plain block gains a whole cipher block of padding: (16384 / 16 + 1) × 16 = 16,400.
const int StoredFileBlock = 16400;
const int CipherBlockSize = 16;
}

void KVServerMediaModule::registerCalls(KVServerCallTable& table)
{
    // The second group is the media id, which the methods read as pathId(2); another group before
    // it would shift that number.
    const QString data = QStringLiteral("/User/(\\d+)/Media/(\\d+)/");
    table.add("PUT", data + QStringLiteral("data"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return storeData(call, Upload::Encrypted); });
    table.add("PUT", data + QStringLiteral("unencrypted_data"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return storeData(call, Upload::Plain); });
    table.add("GET", data + QStringLiteral("data"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return sendData(call); });
    table.add("GET", data + QStringLiteral("stream"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return streamingAddress(call); });
    // The pattern takes lower-case hex digits only, the form in which streamingAddress writes its
    // tokens.
    table.add("GET", QStringLiteral("/Stream/([0-9a-f]+)"), KVServerCallTable::Portal,
              [this](KVServerCall& call) { return stream(call); });
}

// The key material comes from the request's own headers, so an answer can be opened only with the
// values the requester sent.
KVServerCipher KVServerMediaModule::requesterCipher(const KVServerCall& call)
{
    return KVServerCipher(QString::fromUtf8(call.request.headers.value("hardwareid")),
                          QString::fromUtf8(call.request.headers.value("registration_id")));
}

// A body marked as one message was decrypted before it got here; a stream
// of stored blocks is decrypted block by block.
KVLoopbackReply KVServerMediaModule::storeData(KVServerCall& call, Upload upload)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    if (!m_server.store().owns(call.account.id, MediaType, call.pathId(2)))
        return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
    QByteArray plain = call.body;
    const bool markedMessage = call.request.headers.value("kvencryptiontype") == "message-body";
    // Three cases: a plain upload and a marked body are taken as they are; the rest is decrypted
    // here.
    if (upload == Upload::Encrypted && !markedMessage) {
        const QString readBlockSize = call.request.queryValue(QStringLiteral("readblocksize"));
        const int blockSize = readBlockSize.isEmpty() ? StoredFileBlock : readBlockSize.toInt();
        // A text that is no number reads as 0 and is refused here too. That matters, because
        // decryptBlocks steps by this size and would never end with 0.
        if (blockSize < CipherBlockSize || blockSize % CipherBlockSize != 0)
            return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
        if (!decryptBlocks(call.body, blockSize, requesterCipher(call), &plain))
            return KVServerErrors::reply(QStringLiteral("ENCRYPTION_FAILED"));
    }
    KVServerQuota quota(m_server.store(), call.account.id);
    // Only data in use counts against the quota, so only such data is given back.
    const qint64 replaced = m_server.store().objectIdsInUse(call.account.id, MediaType).contains(call.pathId(2))
                                ? QFileInfo(m_server.store().mediaDataPath(call.pathId(2))).size()
                                : 0;
    // The old data makes room for the new: with a quota of 100, 90 used and 30 of that being
    // replaced, up to 40 bytes fit. The plain size counts, not the size sent.
    if (quota.quotaUsed() - replaced + plain.size() > quota.quota())
        return KVServerErrors::reply(QStringLiteral("QUOTA_EXCEEDED"));
    if (!m_server.store().writeMediaData(call.pathId(2), plain))
        return KVServerErrors::reply(QStringLiteral("DEFAULT_MASKED_ERROR_MESSAGE"));
    return KVLoopbackReply::status(200);
}

// Each block is a message of its own with its own padding, so the size must be the one used for
// writing. A body of 20,000 bytes in blocks of 16,400 is opened as 16,400 and 3,600. On failure
// plain may hold the blocks before the bad one, so callers must not use it.
bool KVServerMediaModule::decryptBlocks(const QByteArray& body, int blockSize, const KVServerCipher& cipher,
                                        QByteArray* plain)
{
    plain->clear();
    plain->reserve(body.size());
    for (int offset = 0; offset < body.size(); offset += blockSize) {
        bool ok = false;
        const int length = qMin(blockSize, body.size() - offset);
        // fromRawData only points into body, which saves a copy and holds because body outlives
        // the call.
        plain->append(cipher.decrypt(QByteArray::fromRawData(body.constData() + offset, length), &ok));
        if (!ok)
            return false;
    }
    return true;
}

// Returns an empty path exactly when the caller must send the refusal instead.
QString KVServerMediaModule::ownedMediaFile(const KVServerCall& call, KVLoopbackReply* refusal)
{
    if (!KVServerAccountModule::ownsPath(call, refusal))
        return QString();
    const QString path = m_server.store().mediaDataPath(call.pathId(2));
    // An object can exist before its data is uploaded, so the file is checked as well as the
    // owner; both cases give the same error.
    if (!m_server.store().owns(call.account.id, MediaType, call.pathId(2)) || !QFileInfo::exists(path)) {
        *refusal = KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
        return QString();
    }
    return path;
}

// Reads {"media":{"type":...}} from the stored record. A missing or unreadable record yields an
// empty type, which sendData treats as plain.
QString KVServerMediaModule::mediaTypeOf(const KVServerCall& call)
{
    const QByteArray record = m_server.store().objectBody(call.account.id, MediaType, call.pathId(2));
    return QJsonDocument::fromJson(record)
        .object()
        .value(QStringLiteral("media"))
        .toObject()
        .value(QStringLiteral("type"))
        .toString();
}

// Video and audio leave as the program stores them, in blocks of 16,384
// plain bytes; an attachment as one message per requested block; images,
// fonts and e-books as one marked body the program's reply handling opens.
// Streaming videos and media without a record go plain.
KVLoopbackReply KVServerMediaModule::sendData(KVServerCall& call)
{
    KVLoopbackReply refusal;
    const QString path = ownedMediaFile(call, &refusal);
    if (path.isEmpty())
        return refusal;
    // A missing or unreadable value gives 0, and the answer then goes out whole.
    const qint64 writeBlockSize = call.request.queryValue(QStringLiteral("writeblocksize")).toLongLong();
    const KVLoopbackReply::Delivery delivery = writeBlockSize > 0 ? KVLoopbackReply::Chunked : KVLoopbackReply::Whole;
    const QString type = mediaTypeOf(call);
    // 0 stays for images, fonts and e-books, and for attachments without a block size; the
    // encrypting file then makes one message of the whole file.
    qint64 messageSize = 0;
    if (type == QLatin1String("VIDEO") || type == QLatin1String("AUDIO"))
        messageSize = StoredFilePlainBlock;
    else if (type == QLatin1String("ATTACHMENT"))
        messageSize = writeBlockSize;
    else if (type != QLatin1String("IMAGE") && type != QLatin1String("FONT") && type != QLatin1String("EPUB"))
        return KVLoopbackReply::file(path, OctetStream, delivery);
    const KVServerCipher cipher = requesterCipher(call);
    if (!cipher.isValid())
        return KVServerErrors::reply(QStringLiteral("ENCRYPTION_FAILED"));
    KVLoopbackReply reply =
        KVLoopbackReply::device(std::make_shared<KVServerEncryptingFile>(path, cipher, messageSize), OctetStream,
                                delivery);
    // The mark is set only for a single message sent whole. In chunks the same message goes
    // without it, and video and audio never carry it, as they consist of many messages.
    if (messageSize == 0 && delivery == KVLoopbackReply::Whole)
        reply.addHeader("KVEncryptionType", "message-body");
    return reply;
}

KVLoopbackReply KVServerMediaModule::streamingAddress(KVServerCall& call)
{
    KVLoopbackReply refusal;
    const QString path = ownedMediaFile(call, &refusal);
    if (path.isEmpty())
        return refusal;
    // Id128 writes 32 hex digits without braces or hyphens, as the stream route's pattern needs.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_streams.insert(token, path);
    const QByteArray scheme = m_server.isTls() ? "https://" : "http://";
    // The program appends "&res=..." to the address: it must carry a query already.
    return text(scheme + call.request.headers.value("host") + "/Stream/" + token.toLatin1()
                + "?media=" + QByteArray::number(call.pathId(2)));
}

// The token comes from the path; the portal log keeps each target with the
// resolution asked for. A Range request gets that part, so that players can seek.
KVLoopbackReply KVServerMediaModule::stream(KVServerCall& call)
{
    const QString token = call.pathValue(1);
    const QString path = m_streams.value(token);
    // An unknown token gives an empty path. The file is checked again because it may have gone
    // since the address was handed out.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return KVLoopbackReply::status(404);
    const QByteArray range = call.request.headers.value("range");
    // Accept-Ranges on the full answer tells a player that it may ask for parts.
    if (range.isEmpty()) {
        KVLoopbackReply reply = KVLoopbackReply::file(path, OctetStream);
        reply.addHeader("Accept-Ranges", "bytes");
        return reply;
    }
    return partOfFile(path, range);
}

// For a file of 1,000 bytes, "bytes=200-" gives first 200 and last 999: 800 bytes, announced as
// "bytes 200-999/1000". An end past the file is cut back, so "bytes=990-2000" ends at 999 too.
KVLoopbackReply KVServerMediaModule::partOfFile(const QString& path, const QByteArray& range)
{
    const qint64 size = QFileInfo(path).size();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^bytes=(\\d+)-(\\d*)$")).match(QString::fromLatin1(range.trimmed()));
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).isEmpty() ? size - 1 : qMin(match.captured(2).toLongLong(), size - 1);
    // The captures of a failed match read as 0, so hasMatch() must be asked before they are used.
    // An empty file always ends here, since first cannot be below 0.
    if (!match.hasMatch() || first >= size || last < first) {
        KVLoopbackReply refusal = KVLoopbackReply::status(416);
        refusal.addHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return refusal;
    }
    // Both ends are inclusive, hence the + 1: "bytes=0-0" is one byte.
    KVLoopbackReply reply =
        KVLoopbackReply::device(std::make_shared<KVServerFileSlice>(path, first, last - first + 1), OctetStream);
    reply.statusCode = 206;
    reply.addHeader("Accept-Ranges", "bytes");
    reply.addHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                         + QByteArray::number(size));
    return reply;
}
