#include "KVServerRequestLog.h"

const int KVServerRequestLog::DefaultBodyLimit = 1024 * 1024;

KVServerRequestLog::KVServerRequestLog(int bodyLimit)
    : m_bodyLimit(bodyLimit)
{
}

int KVServerRequestLog::append(const KVLoopbackRequest& request)
{
    Entry entry;
    entry.method = request.method;
    entry.target = request.target;
    entry.headers = headersAsJson(request);
    entry.body = logged(request.body);
    m_entries.append(entry);
    return m_entries.size() - 1;
}

void KVServerRequestLog::setDecryptedBody(int index, const QByteArray& body)
{
    Entry& entry = m_entries[index];
    entry.decrypted = true;
    entry.decryptedBody = logged(body);
}

QJsonArray KVServerRequestLog::toJson() const
{
    QJsonArray log;
    for (const Entry& entry : m_entries) {
        QJsonObject object{{QStringLiteral("method"), QString::fromLatin1(entry.method)},
                           {QStringLiteral("target"), QString::fromUtf8(entry.target)},
                           {QStringLiteral("headers"), entry.headers}};
        insertBody(object, QStringLiteral("body"), entry.body);
        if (entry.decrypted)
            insertBody(object, QStringLiteral("decryptedBody"), entry.decryptedBody);
        log.append(object);
    }
    return log;
}

void KVServerRequestLog::clear()
{
    m_entries.clear();
}

QJsonObject KVServerRequestLog::headersAsJson(const KVLoopbackRequest& request)
{
    QJsonObject headers;
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header)
        headers.insert(QString::fromLatin1(header.key()), QString::fromUtf8(header.value()));
    return headers;
}

bool KVServerRequestLog::keepsWhole(int size) const
{
    return m_bodyLimit < 0 || size <= m_bodyLimit;
}

KVServerRequestLog::LoggedBody KVServerRequestLog::logged(const QByteArray& body) const
{
    LoggedBody logged;
    logged.size = body.size();
    if (keepsWhole(body.size()))
        logged.bytes = body;
    return logged;
}

void KVServerRequestLog::insertBody(QJsonObject& entry, const QString& name, const LoggedBody& body) const
{
    if (keepsWhole(body.size))
        entry.insert(name, QString::fromLatin1(body.bytes.toBase64()));
    else
        entry.insert(name + QStringLiteral("Size"), body.size);
}
