/*
 * Builds reply descriptions as plain values: the factories fill in fields and headers, and nothing
 * is opened or sent here.
 */
#include "KVLoopbackReply.h"

KVLoopbackReply KVLoopbackReply::ok(const QByteArray& body, const QByteArray& contentType, Delivery delivery)
{
    // The status code is not set here, so it keeps the default of a new reply; file() and device()
    // inherit that through this method.
    KVLoopbackReply reply;
    reply.body = body;
    reply.addHeader("Content-Type", contentType);
    reply.delivery = delivery;
    return reply;
}

KVLoopbackReply KVLoopbackReply::status(int statusCode, const QByteArray& body)
{
    KVLoopbackReply reply;
    reply.statusCode = statusCode;
    reply.body = body;
    return reply;
}

KVLoopbackReply KVLoopbackReply::redirect(const QByteArray& location)
{
    KVLoopbackReply reply = status(302, "moved");
    // Goes out beside the Content-Type-less "moved" body, since status() adds no header.
    reply.addHeader("Location", location);
    return reply;
}

KVLoopbackReply KVLoopbackReply::file(const QString& path, const QByteArray& contentType, Delivery delivery)
{
    KVLoopbackReply reply = ok(QByteArray(), contentType, delivery);
    // Only the path is recorded, so a missing file does not show here.
    reply.bodyFilePath = path;
    return reply;
}

void KVLoopbackReply::addHeader(const QByteArray& name, const QByteArray& value)
{
    // Appends without looking for the name: adding one twice keeps both entries, in call order.
    headers.append(qMakePair(name, value));
}

KVLoopbackReply KVLoopbackReply::device(const std::shared_ptr<QIODevice>& device, const QByteArray& contentType,
                                        Delivery delivery)
{
    KVLoopbackReply reply = ok(QByteArray(), contentType, delivery);
    // Shares ownership, so the device lives at least as long as this reply holds it.
    reply.bodyDevice = device;
    return reply;
}
