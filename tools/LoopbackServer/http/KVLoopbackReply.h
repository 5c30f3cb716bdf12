#pragma once

#include <memory>

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

// An answer of the loopback server, and how its body is delivered.
class KVLoopbackReply
{
public:
    enum Delivery {
        // With Content-Length.
        Whole,
        // With chunked transfer encoding: the client learns no total size.
        Chunked,
        // Announces the whole body, sends half and closes the connection.
        Truncated,
        // Announces the whole body, sends half and then nothing more until
        // the client gives up.
        Stalled,
        // Announces no length, sends half and closes the connection.
        TruncatedWithoutLength,
        // Sends the chunks of half the body and closes without the last chunk.
        TruncatedChunked,
        // Closes the connection without answering.
        Dropped,
        // Sends nothing and keeps the connection open until the client gives up.
        Silent,
        // Announces the whole body, sends none of it and keeps the connection
        // open until the client gives up.
        HeadOnly,
        // Announces the whole body and sends it in a few pieces with pauses
        // between them: slow, but never still for long.
        Trickled
    };

    static KVLoopbackReply ok(const QByteArray& body, const QByteArray& contentType = "application/octet-stream",
                              Delivery delivery = Whole);
    static KVLoopbackReply status(int statusCode, const QByteArray& body = QByteArray());
    static KVLoopbackReply redirect(const QByteArray& location);
    // The body is read from the file while it is sent, in pieces.
    static KVLoopbackReply file(const QString& path, const QByteArray& contentType, Delivery delivery = Whole);
    // The body is read from the device, opened for reading here if it is not
    // yet, while it is sent; its size() gives the length of a whole body.
    static KVLoopbackReply device(const std::shared_ptr<QIODevice>& device, const QByteArray& contentType,
                                  Delivery delivery = Whole);

    void addHeader(const QByteArray& name, const QByteArray& value);

    int statusCode = 200;
    QByteArray body;
    QString bodyFilePath;
    std::shared_ptr<QIODevice> bodyDevice;
    QList<QPair<QByteArray, QByteArray>> headers;
    Delivery delivery = Whole;
};
