#pragma once

#include <QList>
#include <QSet>
#include <QString>

class KVBusinessLogicObject;
class KVCategory;
class KVFileCard;
class KVLesson;

// Finds a user id that one exchange file gives twice. The store matches
// categories, lessons and cards by these ids, so a second one of an id would
// overwrite the one stored just before it; two gaps of one uuid in a cloze
// card would both answer the same gap of its text.
class KVXMLDuplicateIds
{
public:
    // The message that names the first duplicate; empty when there is none.
    static QString messageFor(const QList<KVBusinessLogicObject*>& objects);

private:
    bool visitCategory(const KVCategory& category);
    bool visitLesson(const KVLesson& lesson);
    bool visitCard(const KVFileCard& card);
    bool take(QSet<QString>& seen, const QString& id, qint64 textId);

    QSet<QString> m_categoryIds;
    QSet<QString> m_lessonIds;
    QSet<QString> m_cardIds;
    QString m_message;
};
