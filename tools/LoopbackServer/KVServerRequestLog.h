#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include "KVLoopbackRequest.h"

// The newest REST calls as they arrived, for the tests' checks and the
// benchmarks' baselines. Bodies are kept as received and encoded only when the
// log is read, so that a media upload does not pay for its log entry. A
// server that runs for hours keeps only the newest entries and bodies within
// a bound, the oldest dropped first. Credentials and cookies keep their
// names, their values are masked, and bodies that carry a password keep only
// their sizes, unless the log is told to keep credentials.
class KVServerRequestLog
{
public:
    // A body limit of -1 keeps every body whole and every entry, as the
    // benchmarks' baselines send them all again.
    explicit KVServerRequestLog(int bodyLimit = DefaultBodyLimit, bool keepsCredentials = false);

    static const int DefaultBodyLimit;
    static const int KeptEntries;
    static const qint64 KeptBodyBytes;

    // The new entry's number, for setDecryptedBody.
    qint64 append(const KVLoopbackRequest& request, bool bodyCarriesPassword = false);
    // The body as the server read it once the checks passed; nothing when
    // the entry was dropped meanwhile.
    void setDecryptedBody(qint64 number, const QByteArray& body);
    QJsonArray toJson() const;
    void clear();

private:
    QJsonObject headersAsJson(const KVLoopbackRequest& request) const;
    static QByteArray masked(const QByteArray& name, const QByteArray& value);

    // Media data and cloud files run to many megabytes: above the log's limit
    // an entry keeps only a body's length.
    struct LoggedBody
    {
        QByteArray bytes;
        int size = 0;
        bool whole = false;
    };

    struct Entry
    {
        QByteArray method;
        QByteArray target;
        QJsonObject headers;
        bool sizesOnly = false;
        LoggedBody body;
        bool decrypted = false;
        LoggedBody decryptedBody;
    };

    bool keepsWhole(int size) const;
    bool isBounded() const;
    void dropOldest();
    LoggedBody logged(const QByteArray& body, bool sizeOnly) const;
    static void insertBody(QJsonObject& entry, const QString& name, const LoggedBody& body);

    int m_bodyLimit;
    bool m_keepsCredentials;
    QList<Entry> m_entries;
    // The number of the first kept entry.
    qint64 m_firstNumber = 0;
    qint64 m_keptBodyBytes = 0;
};
