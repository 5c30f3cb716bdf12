#pragma once

#include "KVMainviewNamespace.h"

class KVCategory;
class KVFileCard;
class KVLesson;

// What is selected on the my-lessons page, process-wide. The pointers refer
// to the signed-in user's loaded data and are never deleted here.
class KVMyLessonsGuiState
{
public:
    static KVMyLessonsGuiState* getInstance();
    void destroy();

    KVCategory* getCurrentCategory() const;
    KVLesson* getCurrentLesson() const;
    KVFileCard* getCurrentFilecard() const;
    void setCurrentCategory(KVCategory* category);
    void setCurrentLesson(KVLesson* lesson);
    void setCurrentFilecard(KVFileCard* filecard);
    bool isCurrentCategoryNull() const;
    bool isCurrentLessonNull() const;
    bool isCurrentFilecardNull() const;

    KVMainviewNamespace::KVSpecialFilecardFilter getCurrentLearnselectionMode() const;
    void setCurrentLearnselectionMode(KVMainviewNamespace::KVSpecialFilecardFilter mode);
    KVMainviewNamespace::KVSpecialFilecardFilter getCurrentEditMode() const;
    void setCurrentEditMode(KVMainviewNamespace::KVSpecialFilecardFilter mode);
    bool getEditViewNeedsReload() const;
    void setEditViewNeedsReload(bool needsReload);

    // Forgets the selection; the filters and the reload flag stay.
    void reset();
    // Keeps a level only when every level above it is selected.
    void saveCurrentState();
    void setCurrentState(int categoryKey, int lessonKey, int cardKey);
    int getSavedCatPK() const;
    int getSavedLesPK() const;
    int getSavedCardPK() const;

private:
    KVMyLessonsGuiState() = default;

    static KVMyLessonsGuiState* m_pMyLessonsGuiState;

    KVCategory* m_pCurrentCategory = nullptr;
    KVLesson* m_pCurrentLesson = nullptr;
    KVFileCard* m_pCurrentFilecard = nullptr;
    KVMainviewNamespace::KVSpecialFilecardFilter m_learnselectionMode = KVMainviewNamespace::AllFilecards;
    KVMainviewNamespace::KVSpecialFilecardFilter m_editMode = KVMainviewNamespace::AllFilecards;
    bool m_editViewNeedsReload = false;
    int m_savedCategoryKey = -1;
    int m_savedLessonKey = -1;
    int m_savedCardKey = -1;
};
