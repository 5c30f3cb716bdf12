/*
 * Tells whether a set of menu conditions holds by reading the my-lessons selection and the card
 * clipboard afresh on each check; nothing is cached here.
 */
#include "KVMenuRuleHandler.h"

#include <algorithm>

#include "KVCopyPasteService.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"

bool KVMenuRuleHandler::checkRules(const QList<KVMenuRule>& rules) const
{
    return std::all_of(rules.cbegin(), rules.cend(), &KVMenuRuleHandler::holds);
}

bool KVMenuRuleHandler::holds(KVMenuRule rule)
{
    const KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    // The null check comes first; without a current lesson the pointer is null and each lesson
    // rule below yields false.
    const KVLesson* lesson = state->isCurrentLessonNull() ? nullptr : state->getCurrentLesson();
    switch (rule) {
    case CategorySelected:
        return !state->isCurrentCategoryNull();
    case LessonSelected:
        return lesson;
    case LessonNotMultimedia:
        return lesson && !lesson->isMultimediaLesson();
    case LessonInCloud:
        return lesson && lesson->getLessonCloudID() > 0;
    case FilecardSelected:
        return !state->isCurrentFilecardNull();
    case LessonHasSubLessonsOrFilecards:
        return lesson && (lesson->hasLessons() || lesson->hasFilecards());
    case FilecardBufferNotEmpty:
        return !KVCopyPasteService::instance()->filecardBufferIsEmpty();
    }
    // Reached only by a value outside the enumeration.
    return false;
}
