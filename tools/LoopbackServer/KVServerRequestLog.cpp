/*
 * Records requests for later inspection, with credentials masked and large bodies reduced to their
 * size unless set otherwise. append() returns a running number by which the decrypted body can be
 * added later. That number stays valid while older entries are dropped, since m_firstNumber moves
 * along with the front of the list. m_keptBodyBytes must match the bytes held in the entries after
 * each change, as the dropping relies on it.
 */
#include "KVServerRequestLog.h"

const int KVServerRequestLog::DefaultBodyLimit = 1024 * 1024;
const int KVServerRequestLog::KeptEntries = 1000;
const qint64 KVServerRequestLog::KeptBodyBytes = 64 * 1024 * 1024;

namespace {
const QByteArray Mask = "***";
}

KVServerRequestLog::KVServerRequestLog(int bodyLimit, bool keepsCredentials)
    : m_bodyLimit(bodyLimit)
    , m_keepsCredentials(keepsCredentials)
{
}

qint64 KVServerRequestLog::append(const KVLoopbackRequest& request, bool bodyCarriesPassword)
{
    Entry entry;
    entry.method = request.method;
    entry.target = request.target;
    entry.headers = headersAsJson(request);
    entry.sizesOnly = bodyCarriesPassword && !m_keepsCredentials;
    entry.body = logged(request.body, entry.sizesOnly);
    m_keptBodyBytes += entry.body.bytes.size();
    m_entries.append(entry);
    dropOldest();
    // With m_firstNumber 5 and three entries, the newest has number 7; setDecryptedBody() turns 7
    // back into index 2.
    return m_firstNumber + m_entries.size() - 1;
}

void KVServerRequestLog::setDecryptedBody(qint64 number, const QByteArray& body)
{
    // The entry was dropped or cleared in the meantime, so there is nothing left to complete.
    if (number < m_firstNumber)
        return;
    Entry& entry = m_entries[int(number - m_firstNumber)];
    // Takes off an earlier decrypted body first, so that a second call for the same entry does not
    // count twice.
    m_keptBodyBytes -= entry.decryptedBody.bytes.size();
    entry.decrypted = true;
    // The entry's sizesOnly holds here too, or a password masked in the raw body would appear in
    // the decrypted one.
    entry.decryptedBody = logged(body, entry.sizesOnly);
    m_keptBodyBytes += entry.decryptedBody.bytes.size();
    dropOldest();
}

// A negative body limit switches off both the size limit for bodies and the dropping of entries.
bool KVServerRequestLog::isBounded() const
{
    return m_bodyLimit >= 0;
}

// The newest entry stays whatever its bodies weigh.
void KVServerRequestLog::dropOldest()
{
    if (!isBounded())
        return;
    while (m_entries.size() > KeptEntries || (m_entries.size() > 1 && m_keptBodyBytes > KeptBodyBytes)) {
        const Entry& oldest = m_entries.first();
        // The size must be taken off before removeFirst(), which ends the life of the entry
        // referred to.
        m_keptBodyBytes -= oldest.body.bytes.size() + oldest.decryptedBody.bytes.size();
        m_entries.removeFirst();
        ++m_firstNumber;
    }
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
    // Numbers go on counting after a clear, so a late setDecryptedBody() for a cleared entry
    // cannot hit a new one.
    m_firstNumber += m_entries.size();
    m_entries.clear();
    m_keptBodyBytes = 0;
}

QJsonObject KVServerRequestLog::headersAsJson(const KVLoopbackRequest& request) const
{
    QJsonObject headers;
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header) {
        const QByteArray value = m_keepsCredentials ? header.value() : masked(header.key(), header.value());
        headers.insert(QString::fromLatin1(header.key()), QString::fromUtf8(value));
    }
    return headers;
}

// The scheme of a credential and the names of cookies stay, to show what came.
QByteArray KVServerRequestLog::masked(const QByteArray& name, const QByteArray& value)
{
    // "Basic abc" becomes "Basic ***". Without a space indexOf() gives -1, so nothing is kept and
    // only the mask remains. The names are compared in lower case.
    if (name == "authorization" || name == "proxy-authorization")
        return value.left(value.indexOf(' ') + 1) + Mask;
    if (name != "cookie")
        return value;
    // "a=1; b=2" becomes "a=***; b=***"; a part without "=" is masked whole.
    QList<QByteArray> cookies = value.split(';');
    for (QByteArray& cookie : cookies)
        cookie = cookie.left(cookie.indexOf('=') + 1).trimmed() + Mask;
    return cookies.join("; ");
}

bool KVServerRequestLog::keepsWhole(int size) const
{
    return !isBounded() || size <= m_bodyLimit;
}

KVServerRequestLog::LoggedBody KVServerRequestLog::logged(const QByteArray& body, bool sizeOnly) const
{
    LoggedBody logged;
    logged.size = body.size();
    logged.whole = !sizeOnly && keepsWhole(body.size());
    if (logged.whole)
        logged.bytes = body;
    return logged;
}

// A whole body appears in Base64 under its name, any other as a byte count, such as "bodySize".
void KVServerRequestLog::insertBody(QJsonObject& entry, const QString& name, const LoggedBody& body)
{
    if (body.whole)
        entry.insert(name, QString::fromLatin1(body.bytes.toBase64()));
    else
        entry.insert(name + QStringLiteral("Size"), body.size);
}
