#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include "KVLoopbackRequest.h"

// The REST calls as they arrived, for the tests' checks and the benchmarks'
// baselines. Bodies are kept as received and encoded only when the log is
// read, so that a media upload does not pay for its log entry.
class KVServerRequestLog
{
public:
    // A limit of -1 keeps every body whole, as the benchmarks' baselines send them again.
    explicit KVServerRequestLog(int bodyLimit = DefaultBodyLimit);

    static const int DefaultBodyLimit;

    // The new entry's index.
    int append(const KVLoopbackRequest& request);
    // The body as the server read it once the checks passed.
    void setDecryptedBody(int index, const QByteArray& body);
    QJsonArray toJson() const;
    void clear();

    static QJsonObject headersAsJson(const KVLoopbackRequest& request);

private:
    // Media data and cloud files run to many megabytes: above the log's limit
    // an entry keeps only a body's length.
    struct LoggedBody
    {
        QByteArray bytes;
        int size = 0;
    };

    struct Entry
    {
        QByteArray method;
        QByteArray target;
        QJsonObject headers;
        LoggedBody body;
        bool decrypted = false;
        LoggedBody decryptedBody;
    };

    bool keepsWhole(int size) const;
    LoggedBody logged(const QByteArray& body) const;
    void insertBody(QJsonObject& entry, const QString& name, const LoggedBody& body) const;

    int m_bodyLimit;
    QList<Entry> m_entries;
};
