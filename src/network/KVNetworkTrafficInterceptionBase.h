#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "KVConnection.h"

// Works on a message body before it is sent or after it arrived. False when
// the body could not be worked on: then it must be neither sent nor read.
class KVNetworkTrafficInterceptionBase : public QObject
{
    Q_OBJECT

public:
    explicit KVNetworkTrafficInterceptionBase(QObject* parent = nullptr);
    ~KVNetworkTrafficInterceptionBase() override;

    virtual bool interceptAndPurify2(QByteArray& body, KVConnection::KVFunctionType functionType,
                                     QHash<QString, QString>& headers) = 0;

protected:
    // The signed-in user, whose key the bodies travel under.
    static QString currentUserName();
};
