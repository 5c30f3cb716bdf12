/*
 * Fits GET into the base class's sending path by overriding its hooks. They decide which replies
 * are handed on in blocks as data arrives, and how many bytes a reply may carry. The block slots
 * pass what has arrived to the base's reportAvailableBlock.
 */
#pragma once

#include "KVServiceAccessor.h"

// A GET request; media data and cloud exports can arrive in blocks.
class KVServiceAccessorGet : public KVServiceAccessor
{
    Q_OBJECT

public:
    explicit KVServiceAccessorGet(QObject* parent = nullptr);

    void sendRequest(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                     QHash<QString, QString> params, QHash<QString, QString> headers, QByteArray body) override;
    void sendRequest(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                     QHash<QString, QString> params, QHash<QString, QString> headers, QIODevice* body) override;
    void printType() override;

protected:
    // Must pick the same function types as handsOnInBlocks, or a reply would be treated as
    // streamed with no slot reading it.
    void connectBlockReading(KVConnection::KVFunctionType functionType,
                             const QHash<QString, QString>& params) override;
    qint64 replyBodyBound(KVConnection::KVFunctionType functionType,
                          const QHash<QString, QString>& params) const override;
    bool handsOnInBlocks(KVConnection::KVFunctionType functionType,
                         const QHash<QString, QString>& params) const override;

public slots:
    void byteBlockAvailable();
    void byteBlockExportAvailable();
    // Ends media blocks only; the export connection stays.
    void disconnectByteblockAvailable();
};
