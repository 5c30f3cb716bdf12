/*
 * Builds a tree of lessons under one category, in memory and in the database together. The
 * constructor creates the database first, then fills the process-wide user and page state that the
 * destructor empties again. Because that state is shared, two of these fixtures must not live at
 * once.
 */
#include "KVLessonTreeFixture.h"

#include "KVDatabase.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVUser.h"
#include "KVUserController.h"

KVLessonTreeFixture::KVLessonTreeFixture()
{
    m_database.create();
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    user->setID(1);
    m_pCategory = user->createCategory(QStringLiteral("Sprachen"), 1);
    // qFatal ends the program, so no test runs on a half-built tree.
    if (!KVTestDatabase::facade()->storeCategory(m_pCategory, 1))
        qFatal("the category of the lesson tree was not stored");
    KVMyLessonsGuiState::getInstance()->reset();
    KVMyLessonsGuiState::getInstance()->setCurrentCategory(m_pCategory);
    KVMyLessonsGuiState::getInstance()->setCurrentEditMode(KVMainviewNamespace::AllFilecards);
}

KVLessonTreeFixture::~KVLessonTreeFixture()
{
    // Reset before the user is cleared, because the page state was given a category that this user
    // created.
    KVMyLessonsGuiState::getInstance()->reset();
    KVUserController::instance()->getCurrentUser()->clear();
}

KVLesson* KVLessonTreeFixture::addLesson(const QString& title, KVLesson* parent, bool multimedia)
{
    KVLesson* lesson = parent ? parent->createSubLesson(title) : m_pCategory->createLesson(title);
    lesson->setMultimediaLesson(multimedia);
    // A lesson directly under the category is stored with parent id 0.
    if (!KVTestDatabase::facade()->storeLesson(lesson, m_pCategory->getID(), parent ? parent->getID() : 0))
        qFatal("the lesson was not stored");
    return lesson;
}

KVCategory& KVLessonTreeFixture::category()
{
    return *m_pCategory;
}

KVTestDatabase& KVLessonTreeFixture::database()
{
    return m_database;
}

int KVLessonTreeFixture::storedInt(const QString& column, int lessonId) const
{
    // A NULL value becomes 0 here, so it looks the same as a stored 0.
    return m_database.scalar(QStringLiteral("SELECT %1 FROM KVLesson WHERE id = %2").arg(column).arg(lessonId)).toInt();
}

namespace {

void clearChangedFlags(KVBusinessLogicObjectList<KVLesson>& lessons)
{
    // Goes down depth first: a lesson, its sublessons, then the next lesson.
    for (KVLesson* lesson : lessons) {
        lesson->setModified(false);
        clearChangedFlags(lesson->getSubLessons());
    }
}

}

void KVLessonTreeFixture::markAllStored()
{
    clearChangedFlags(m_pCategory->getLessons());
    m_database.execute(QStringLiteral("UPDATE KVLesson SET changed = 0"));
}
