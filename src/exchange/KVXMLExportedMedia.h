#pragma once

#include <QList>
#include <QSet>
#include <QString>

class KVBusinessLogicObject;
class KVFileCard;
class KVLesson;
class KVMedia;

// The media an export's file names. The writer leaves out multimedia lessons
// (with everything below them) and vocabulary cards; their media stay out of
// the export folder too, where no text would name them.
class KVXMLExportedMedia
{
public:
    // Of the category's or lesson's media, those of the parts the file carries.
    static QList<KVMedia*> of(const KVBusinessLogicObject& exported, const QList<KVMedia*>& media);

private:
    void visitLesson(const KVLesson& lesson, bool leftOut);
    void leaveOutLesson(const KVLesson& lesson);
    bool isLeftOut(const KVMedia& medium) const;

    QSet<int> m_leftOutLessons;
    QSet<int> m_leftOutCards;
    QSet<QString> m_leftOutNames;
};
