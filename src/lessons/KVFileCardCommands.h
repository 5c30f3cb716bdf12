#pragma once

#include <QList>

class KVFileCard;
class KVLesson;
class KVTableViewFilecards;
class KVTableViewItem;

// The card commands of the card table: add, step, remove, copy and paste
// through the process-wide card clipboard.
class KVFileCardCommands
{
public:
    explicit KVFileCardCommands(KVTableViewFilecards& table);

    void addFileCard();
    // False when there is no row that way, for the page to make a new card.
    bool stepToFilecard(bool forward);
    void removeFilecards();
    void copySelection();
    void paste();
    // Empties the clipboard when it holds a card of the lesson or below it.
    void lessonWillBeDeleted(KVLesson* lesson);

    static constexpr int CopyLimit = 1000;

private:
    int insertionPosition() const;
    bool refusedInSearchOrSortMode() const;
    // False when the deletion failed; then every card stays.
    bool deleteCards(const QList<KVTableViewItem*>& items, KVLesson* lesson);
    static bool hasForbiddenMedium(KVFileCard* card);
    static bool pasteOne(KVFileCard* source, KVFileCard* copy, KVLesson* lesson);

    KVTableViewFilecards& m_table;
};
