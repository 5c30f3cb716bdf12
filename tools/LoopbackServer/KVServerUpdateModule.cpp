/*
 * Answers the update request with an RSS feed that is built anew each time from the running
 * program's version string, so no feed file has to be kept in step.
 */
#include "KVServerUpdateModule.h"

#include <QStringList>

#include "KVApplicationName.h"
#include "KVSystemInformation.h"

void KVServerUpdateModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/updates/feed.xml"), KVServerCallTable::Public, [](KVServerCall&) {
        KVLoopbackReply reply = KVLoopbackReply::status(200, feed());
        reply.addHeader("Content-Type", "application/rss+xml; charset=utf-8");
        return reply;
    });
}

QByteArray KVServerUpdateModule::feed()
{
    // "major.minor.release.build"
    const QStringList version = KVSystemInformation::instance()->getProgramVersionString().split(QLatin1Char('.'));
    const QString entry =
        QStringLiteral("<item><title>%1 %2.%3.%4</title><description>Die neueste Version.</description>"
                       "<ver_major>%2</ver_major><ver_minor>%3</ver_minor><ver_release>%4</ver_release>"
                       "<ver_internal>%5</ver_internal></item>")
            .arg(KVApplicationName, version.value(0), version.value(1), version.value(2), version.value(3));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<rss><channel><os>mac</os>%1</channel></rss>")
        .arg(entry)
        .toUtf8();
}
