/*
 * Makes the common replies: ok leaves the status at its default, status sets code and body without
 * adding a header, and redirect builds on status with a 302 and a Location header.
 */
#include "KVLoopbackReply.h"

KVLoopbackReply KVLoopbackReply::ok(const QByteArray& body, const QByteArray& contentType, Delivery delivery)
{
    KVLoopbackReply reply;
    reply.body = body;
    reply.headers.append({"Content-Type", contentType});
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
    reply.headers.append({"Location", location});
    return reply;
}
