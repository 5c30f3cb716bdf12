/*
 * Serves news to signed-in accounts and lets the control interface replace it. The whole list
 * lives as one compact JSON array in a single store setting, so a change rewrites everything and a
 * read parses everything. Each request goes through storedNews(), and nothing is cached in the
 * module. storeDemoNews() fills the same setting directly, without a module object.
 */
#include "KVServerNewsModule.h"

#include <algorithm>

#include <QJsonObject>

#include "KVServerApplication.h"

namespace {
const QString NewsSetting = QStringLiteral("news");

QJsonObject newsItem(qint64 id, const QString& language, const QString& title, const QString& body, qint64 created)
{
    return QJsonObject{{QStringLiteral("newsID"), id},
                       {QStringLiteral("language"), language},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("createdDate"), created}};
}
}

void KVServerNewsModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/News/all"), KVServerCallTable::ForAccount,
              [this](KVServerCall&) { return json(QJsonDocument(storedNews(m_server.store()))); });
    table.add("GET", QStringLiteral("/News/?"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return latestNews(call); });
    // [{"title","body","newsID","createdDate","language"}, ...] replaces every item.
    table.add("POST", QStringLiteral("/control/news"), KVServerCallTable::Control, [this](KVServerCall& call) {
        const QJsonDocument news = QJsonDocument::fromJson(call.body);
        // Invalid JSON gives a null document, which is no array either, so both end here with 400
        // and the stored news stays as it was. The items themselves are not checked.
        if (!news.isArray())
            return KVLoopbackReply::status(400);
        m_server.store().setSetting(NewsSetting, QString::fromUtf8(news.toJson(QJsonDocument::Compact)));
        return KVLoopbackReply::status(200);
    });
}

// A setting that was never written reads as "[]", and text that does not parse gives an empty
// array, so callers get a list in either case and need no error path.
QJsonArray KVServerNewsModule::storedNews(KVServerStore& store)
{
    return QJsonDocument::fromJson(store.setting(NewsSetting, QStringLiteral("[]")).toUtf8()).array();
}

void KVServerNewsModule::storeDemoNews(KVServerStore& store)
{
    // Keeps news that is already there. A list emptied through the control call counts as none, so
    // the demo items come back the next time this runs.
    if (!storedNews(store).isEmpty())
        return;
    const qint64 created = KVServerApplication::now();
    const QJsonArray news{
        newsItem(1, QStringLiteral("German"), QStringLiteral("Willkommen beim Testserver"),
                 QStringLiteral("<p>Dieser Server l\u00e4uft nur auf diesem Rechner. Melden Sie sich mit dem "
                                "Demokonto an und synchronisieren Sie Ihre Lektionen.</p>"),
                 created),
        newsItem(2, QStringLiteral("English"), QStringLiteral("Welcome to the test server"),
                 QStringLiteral("<p>This server runs on this machine only. Sign in with the demo account and "
                                "synchronise your lessons.</p>"),
                 created),
        newsItem(3, QStringLiteral("Portugues"), QStringLiteral("Bem-vindo ao servidor de teste"),
                 QStringLiteral("<p>Este servidor funciona apenas neste computador. Inicie sess\u00e3o com a "
                                "conta de demonstra\u00e7\u00e3o e sincronize as suas li\u00e7\u00f5es.</p>"),
                 created)};
    store.setSetting(NewsSetting, QString::fromUtf8(QJsonDocument(news).toJson(QJsonDocument::Compact)));
}

// Without an amount every item; with one, the newest of the language first.
KVLoopbackReply KVServerNewsModule::latestNews(KVServerCall& call)
{
    const QJsonArray all = storedNews(m_server.store());
    const QString amountText = call.request.queryValue(QStringLiteral("amount"));
    if (amountText.isEmpty())
        return json(QJsonDocument(all));
    const QString language = call.request.queryValue(QStringLiteral("lang"));
    QList<QJsonObject> matching;
    for (const QJsonValue& item : all) {
        if (item.toObject().value(QStringLiteral("language")).toString() == language)
            matching.append(item.toObject());
    }
    // The dates are milliseconds, which a double holds exactly. Items with the same date may come
    // out in any order, as std::sort is not stable.
    std::sort(matching.begin(), matching.end(), [](const QJsonObject& left, const QJsonObject& right) {
        return left.value(QStringLiteral("createdDate")).toDouble() > right.value(QStringLiteral("createdDate")).toDouble();
    });
    QJsonArray latest;
    // An amount above the number of matches gives them all: 5 asked with 2 matching returns 2.
    // Text that is no number converts to 0 and returns an empty list.
    for (const QJsonObject& item : matching.mid(0, amountText.toInt()))
        latest.append(item);
    return json(QJsonDocument(latest));
}
