#pragma once

#include <QList>
#include <QSqlDatabase>

class KVBusinessLogicObject;
class KVCategory;
class KVCategoryDao;
class KVFileCard;
class KVFilecardDao;
class KVLesson;
class KVLessonDao;
class KVMedia;
class KVMediaDao;

// Stores the flat object list of an exchange file in bounded steps, so that
// the window's events may run between them: first the categories and lessons
// for the user (and a new lesson for loose cards when lessonID is 0), then the
// cards a batch a step, then the media with their cards' keys, and last the
// multimedia lessons' references to their cards. It opens no transaction
// over the steps: a caller that wants all or nothing holds one around them,
// and ends it before the store goes, as a rollback gives its lists back.
class KVImportStore
{
public:
    // A step stores at most this many cards and side characters, yet one card
    // at least, however large.
    static constexpr int CardsPerStep = 100;
    static constexpr int SideCharactersPerStep = 256 * 1024;
    static constexpr int MediaPerStep = 100;

    KVImportStore(const QSqlDatabase& database, KVCategoryDao& categoryDao, KVLessonDao& lessonDao,
                  KVFilecardDao& filecardDao, KVMediaDao& mediaDao, const QList<KVBusinessLogicObject*>& list,
                  int userID, int categoryID, int lessonID);

    // The next step; false when it failed, and nothing more may be stored.
    bool step();
    bool isFinished() const;
    int doneThousandths() const;

private:
    enum class Stage { Structure, Cards, Media, References, Finished };
    struct CardGroup
    {
        int lessonId;
        QList<KVFileCard*> cards;
    };

    bool storeStructure();
    bool storeNextCards();
    bool storeNextMedia();
    bool storeReferences();
    QList<KVFileCard*> takeNextCards(int& lessonId);

    QSqlDatabase m_database;
    KVCategoryDao& m_categoryDao;
    KVLessonDao& m_lessonDao;
    KVFilecardDao& m_filecardDao;
    KVMediaDao& m_mediaDao;
    const int m_userID;
    const int m_categoryID;
    const int m_lessonID;
    QList<KVCategory*> m_categories;
    QList<KVLesson*> m_lessons;
    QList<KVFileCard*> m_looseCards;
    QList<KVMedia*> m_media;
    QList<KVLesson*> m_multimediaLessons;
    QList<KVLesson*> m_lessonsWithCards;
    QList<CardGroup> m_cardGroups;
    int m_group = 0;
    int m_cardInGroup = 0;
    int m_nextMedium = 0;
    int m_cardCount = 0;
    int m_storedCards = 0;
    Stage m_stage = Stage::Structure;
};
