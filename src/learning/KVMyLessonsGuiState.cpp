/*
 * Keeps one shared record of the selected category, lesson and card, of two card filters and of a
 * reload flag. Beside the live pointers it holds three saved keys, which saveCurrentState copies
 * out of the selected objects. The keys are plain numbers, so they stay readable after those
 * objects are gone, while the pointers do not.
 */
#include "KVMyLessonsGuiState.h"

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLesson.h"

KVMyLessonsGuiState* KVMyLessonsGuiState::m_pMyLessonsGuiState = nullptr;

// Created on first use with nothing selected, both filters on AllFilecards and the saved keys at
// -1.
KVMyLessonsGuiState* KVMyLessonsGuiState::getInstance()
{
    if (!m_pMyLessonsGuiState)
        m_pMyLessonsGuiState = new KVMyLessonsGuiState();
    return m_pMyLessonsGuiState;
}

void KVMyLessonsGuiState::destroy()
{
    // The object deletes itself here, so callers must drop their pointers to it. Clearing the
    // static pointer lets the next getInstance build a fresh one.
    delete m_pMyLessonsGuiState;
    m_pMyLessonsGuiState = nullptr;
}

KVCategory* KVMyLessonsGuiState::getCurrentCategory() const
{
    return m_pCurrentCategory;
}

KVLesson* KVMyLessonsGuiState::getCurrentLesson() const
{
    return m_pCurrentLesson;
}

KVFileCard* KVMyLessonsGuiState::getCurrentFilecard() const
{
    return m_pCurrentFilecard;
}

// Leaves lesson and card untouched; whoever switches the category has to set those as well.
void KVMyLessonsGuiState::setCurrentCategory(KVCategory* category)
{
    m_pCurrentCategory = category;
}

void KVMyLessonsGuiState::setCurrentLesson(KVLesson* lesson)
{
    m_pCurrentLesson = lesson;
}

void KVMyLessonsGuiState::setCurrentFilecard(KVFileCard* filecard)
{
    m_pCurrentFilecard = filecard;
}

bool KVMyLessonsGuiState::isCurrentCategoryNull() const
{
    return !m_pCurrentCategory;
}

bool KVMyLessonsGuiState::isCurrentLessonNull() const
{
    return !m_pCurrentLesson;
}

bool KVMyLessonsGuiState::isCurrentFilecardNull() const
{
    return !m_pCurrentFilecard;
}

KVMainviewNamespace::KVSpecialFilecardFilter KVMyLessonsGuiState::getCurrentLearnselectionMode() const
{
    return m_learnselectionMode;
}

void KVMyLessonsGuiState::setCurrentLearnselectionMode(KVMainviewNamespace::KVSpecialFilecardFilter mode)
{
    m_learnselectionMode = mode;
}

KVMainviewNamespace::KVSpecialFilecardFilter KVMyLessonsGuiState::getCurrentEditMode() const
{
    return m_editMode;
}

void KVMyLessonsGuiState::setCurrentEditMode(KVMainviewNamespace::KVSpecialFilecardFilter mode)
{
    m_editMode = mode;
}

bool KVMyLessonsGuiState::getEditViewNeedsReload() const
{
    return m_editViewNeedsReload;
}

void KVMyLessonsGuiState::setEditViewNeedsReload(bool needsReload)
{
    m_editViewNeedsReload = needsReload;
}

void KVMyLessonsGuiState::reset()
{
    m_pCurrentCategory = nullptr;
    m_pCurrentLesson = nullptr;
    m_pCurrentFilecard = nullptr;
    // The saved keys go too, so they must be read before a reset if they are still needed.
    setCurrentState(-1, -1, -1);
}

void KVMyLessonsGuiState::saveCurrentState()
{
    // The pointers are followed here, so the selected objects must still be alive. With category 4
    // and a card but no lesson selected, 4, -1 and -1 are saved.
    const int categoryKey = m_pCurrentCategory ? m_pCurrentCategory->getID() : -1;
    const int lessonKey = m_pCurrentCategory && m_pCurrentLesson ? m_pCurrentLesson->getID() : -1;
    const int cardKey = m_pCurrentCategory && m_pCurrentLesson && m_pCurrentFilecard ? m_pCurrentFilecard->getID() : -1;
    setCurrentState(categoryKey, lessonKey, cardKey);
}

void KVMyLessonsGuiState::setCurrentState(int categoryKey, int lessonKey, int cardKey)
{
    m_savedCategoryKey = categoryKey;
    m_savedLessonKey = lessonKey;
    m_savedCardKey = cardKey;
}

int KVMyLessonsGuiState::getSavedCatPK() const
{
    return m_savedCategoryKey;
}

int KVMyLessonsGuiState::getSavedLesPK() const
{
    return m_savedLessonKey;
}

int KVMyLessonsGuiState::getSavedCardPK() const
{
    return m_savedCardKey;
}
