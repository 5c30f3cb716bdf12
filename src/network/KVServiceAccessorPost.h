/*
 * Declares the POST variant of the accessor. Both sendRequest forms hand over to the base class,
 * which builds the request and wires the reply.
 */
#pragma once

#include "KVServiceAccessor.h"

// A POST request; its device form uploads a cloud import.
class KVServiceAccessorPost : public KVServiceAccessor
{
    Q_OBJECT

public:
    explicit KVServiceAccessorPost(QObject* parent = nullptr);

    void sendRequest(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                     QHash<QString, QString> params, QHash<QString, QString> headers, QByteArray body) override;
    void sendRequest(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                     QHash<QString, QString> params, QHash<QString, QString> headers, QIODevice* body) override;
    void printType() override;

protected:
    // True just for the cloud import range; the base class's default covers no function type.
    bool sendsDevice(KVConnection::KVFunctionType functionType) const override;
};
