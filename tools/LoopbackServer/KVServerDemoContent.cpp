/*
 * Fills an account with linked sample objects by writing straight to the store, without a request.
 * store walks down from category to lessons to cards, because each child names its parent's cloud
 * id and so needs the parent stored first. storeObject does the writing for all three levels and
 * returns the id to link to. It does not look for an earlier collection, so a second call for the
 * same account stores another one.
 */
#include "KVServerDemoContent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "KVServerApplication.h"
#include "KVServerStore.h"

namespace {
struct DemoLesson
{
    QString title;
    // The first of each pair becomes the card's question, the second its answer.
    QList<QPair<QString, QString>> cards;
};

QList<DemoLesson> demoLessons()
{
    return {{QStringLiteral("Im Haus"),
             {{QStringLiteral("das Haus"), QStringLiteral("the house")},
              {QStringLiteral("die Tür"), QStringLiteral("the door")},
              {QStringLiteral("das Fenster"), QStringLiteral("the window")},
              {QStringLiteral("die Küche"), QStringLiteral("the kitchen")},
              {QStringLiteral("der Tisch"), QStringLiteral("the table")},
              {QStringLiteral("der Stuhl"), QStringLiteral("the chair")}}},
            {QStringLiteral("Farben"),
             {{QStringLiteral("rot"), QStringLiteral("red")},
              {QStringLiteral("blau"), QStringLiteral("blue")},
              {QStringLiteral("grün"), QStringLiteral("green")},
              {QStringLiteral("gelb"), QStringLiteral("yellow")},
              {QStringLiteral("schwarz"), QStringLiteral("black")}}}};
}
}

void KVServerDemoContent::store(KVServerStore& store, qint64 accountId)
{
    const QString active = QStringLiteral("ACTIVE");
    // The account id is written as a string, while the references between the objects below are
    // written as numbers.
    const qint64 categoryId =
        storeObject(store, accountId, QStringLiteral("Category"), QStringLiteral("category"),
                    {{QStringLiteral("title"), QStringLiteral("Englisch")},
                     {QStringLiteral("user_ref"), QString::number(accountId)},
                     {QStringLiteral("status"), active}});
    int lessonOrder = 0;
    for (const DemoLesson& lesson : demoLessons()) {
        const qint64 lessonId = storeObject(store, accountId, QStringLiteral("Lesson"), QStringLiteral("lesson"),
                                            {{QStringLiteral("title"), lesson.title},
                                             {QStringLiteral("category_ref"), categoryId},
                                             {QStringLiteral("orderID"), lessonOrder++},
                                             {QStringLiteral("status"), active}});
        // Starts again at 0 in each lesson: "der Stuhl" gets 5 as the sixth card of its lesson,
        // and "rot" gets 0 as the first of the next.
        int cardOrder = 0;
        for (const auto& card : lesson.cards) {
            storeObject(store, accountId, QStringLiteral("FileCard"), QStringLiteral("textCard"),
                        {{QStringLiteral("question"), card.first},
                         {QStringLiteral("answer"), card.second},
                         {QStringLiteral("type"), QStringLiteral("TEXT")},
                         {QStringLiteral("lesson_ref"), lessonId},
                         {QStringLiteral("orderID"), cardOrder++},
                         {QStringLiteral("status"), active}});
        }
    }
}

// Reserves the cloud id first: the stored body carries it, as an upload's does.
qint64 KVServerDemoContent::storeObject(KVServerStore& store, qint64 accountId, const QString& type,
                                        const QString& wrapper, QJsonObject members)
{
    // Taken once, so that lastModified in the body and the time given to the store are equal.
    const qint64 now = KVServerApplication::now();
    const qint64 cloudId = store.reserve(accountId, type, 1).value(0);
    // members is a copy, so the additions do not reach the caller.
    members.insert(QStringLiteral("cloudID"), cloudId);
    members.insert(QStringLiteral("lastModified"), now);
    // The wrapper is the single outer member of the body: a lesson is stored as {"lesson":{...}}.
    store.update(accountId, type, cloudId, QJsonDocument(QJsonObject{{wrapper, members}}).toJson(QJsonDocument::Compact),
                 now);
    return cloudId;
}
