/*
 * Gives out share tokens that are computed, not stored: each is derived from the account's and the
 * lesson's ids. A control call can put a fixed text in front of that, which then answers token
 * requests before ownership is checked, until another control call lifts it.
 */
#include "KVServerSharingModule.h"

#include <QCryptographicHash>
#include <QJsonObject>

#include "KVServerApplication.h"

namespace {
const QString LessonType = QStringLiteral("Lesson");
}

void KVServerSharingModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/Sharing/createLessonSharingToken/(-?\\d+)/"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return lessonSharingToken(call); });
    table.add("POST", QStringLiteral("/control/sharing"), KVServerCallTable::Control,
              [this](KVServerCall& call) { return switchReply(call); });
}

KVLoopbackReply KVServerSharingModule::lessonSharingToken(KVServerCall& call)
{
    if (m_bFixedReply)
        return text(m_fixedReply);
    const qint64 lessonId = call.pathId(1);
    // Looks at id, account and type alone, so a lesson that is only reserved or marked removed
    // gets a token too.
    if (!m_server.store().owns(call.account.id, LessonType, lessonId))
        return text("INVALID_LESSON");
    // The same lesson of the same account always gets the same token.
    const QByteArray seed = QByteArray::number(call.account.id) + '/' + QByteArray::number(lessonId);
    return text(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16));
}

// {"reply": text} answers every token request with that text; {} gives tokens again.
KVLoopbackReply KVServerSharingModule::switchReply(KVServerCall& call)
{
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    // The flag stands beside the text because an empty text is a possible reply. A body that is no
    // JSON object reads as an empty one and lifts the fixed reply, as {} does.
    m_bFixedReply = body.contains(QStringLiteral("reply"));
    m_fixedReply = body.value(QStringLiteral("reply")).toString().toUtf8();
    return KVLoopbackReply::status(200);
}
