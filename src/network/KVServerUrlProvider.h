#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVConnection.h"

// Turns a request into its URL: the server base URL followed by the path of
// the service and function type, filled from the request's parameters.
// Every value is percent-encoded, so an address or token holding "&", "?",
// "+", "/" or "%" arrives at the server as it was given.
class KVServerUrlProvider : public QObject
{
    Q_OBJECT

public:
    static KVServerUrlProvider* instance();

    void setBaseUrl(const QString& baseUrl);
    QString getBaseUrl() const;

    QString getUrlForRequest(KVConnection::KVRequestServiceType serviceType,
                             KVConnection::KVFunctionType functionType, QHash<QString, QString> params) const;

    QString provideUserServiceUrl(KVConnection::KVFunctionType functionType, QHash<QString, QString> params) const;
    QString provideBaseServiceUrl(KVConnection::KVFunctionType functionType, QHash<QString, QString> params) const;
    QString provideNewsServiceUrl(KVConnection::KVFunctionType functionType, QHash<QString, QString> params) const;
    QString provideSharingServiceUrl(KVConnection::KVFunctionType functionType, QHash<QString, QString> params) const;

    static const QString ParamUserId;
    static const QString ParamBlockSize;

private:
    KVServerUrlProvider();
    ~KVServerUrlProvider() override;

    // A template of the text table and the parameters that fill its places.
    struct PathTemplate
    {
        qint64 textId = 0;
        QStringList params;
    };

    static PathTemplate userServiceTemplate(KVConnection::KVFunctionType functionType,
                                            const QHash<QString, QString>& params);
    static QString fill(qint64 textId, const QStringList& values);
    static QStringList encodedValues(const QStringList& names, const QHash<QString, QString>& params);
    static QString encoded(const QString& value);

    QString m_baseUrl;
};
