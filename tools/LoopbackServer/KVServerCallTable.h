#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include "KVLoopbackReply.h"
#include "KVServerCall.h"

// Every route the server answers, one row each: method, path pattern, who
// may call it, whether the reply goes out encrypted, and the handler.
class KVServerCallTable
{
public:
    using Handler = std::function<KVLoopbackReply(KVServerCall&)>;

    enum Access {
        // REST calls: the program's headers are checked, credentials only for ForAccount.
        Unchecked,
        ForAccount,
        // The portal's pages, for a browser.
        Portal,
        // Files for any client, with no checks: the update feed.
        Public,
        // The control interface: the token printed at start.
        Control
    };

    struct Row
    {
        QByteArray method;
        QRegularExpression path;
        Access access = ForAccount;
        bool encryptedReply = false;
        Handler handler;
        // The request log keeps only the sizes of its bodies.
        bool bodyCarriesPassword = false;
    };

    // The new row, for its further settings.
    Row& add(const QByteArray& method, const QString& pathPattern, Access access, const Handler& handler,
             bool encryptedReply = false);
    // The row for the request and the captures of its path; null when none.
    const Row* find(const QByteArray& method, const QByteArray& path, QRegularExpressionMatch* match) const;

private:
    QList<Row> m_rows;
};
