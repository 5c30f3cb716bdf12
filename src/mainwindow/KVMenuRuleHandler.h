#pragma once

#include <QList>

// Conditions on the selection of the my-lessons page and the card clipboard
// under which a menu entry makes sense.
class KVMenuRuleHandler
{
public:
    enum KVMenuRule {
        CategorySelected,
        LessonSelected,
        LessonNotMultimedia,
        LessonInCloud,
        FilecardSelected,
        LessonHasSubLessonsOrFilecards,
        FilecardBufferNotEmpty
    };

    // True when every rule holds; an empty list always holds.
    bool checkRules(const QList<KVMenuRule>& rules) const;

private:
    static bool holds(KVMenuRule rule);
};
