#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QVector>

#include "KVLearningMethod.h"
#include "KVMainviewNamespace.h"

class KVFileCard;
class KVLesson;
class KVTableViewItem;

// The card table: a lesson's cards in their stored order, or the hits of a
// card search, in nine columns. Changes of rows are announced with Qt's row
// notifications, and refreshes move persistent indexes with their rows, so
// the view keeps its selection and current index.
class KVFileCardsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum FileCardTableColumn {
        ColumnOpenMarker = 0,
        ColumnPosition = 1,
        ColumnFavourite = 2,
        ColumnQuestion = 3,
        ColumnAnswer = 4,
        ColumnBox = 5,
        ColumnLastLearned = 6,
        ColumnDue = 7,
        ColumnCardType = 8,
        ColumnCount = 9
    };

    static const QString FilecardMimeType;

    explicit KVFileCardsTableModel(QObject* parent = nullptr);
    ~KVFileCardsTableModel() override;

    void fillWithLesson(KVLesson* lesson);
    void fillWithSearchResults(QString text, QFlags<KVMainviewNamespace::SearchFilter> filter);
    void clear();
    // Throws KVException for an invalid index.
    KVFileCard* fileCard(const QModelIndex& index) const;
    KVTableViewItem* getTableviewItemForCurrentMode(const QModelIndex& index) const;
    KVTableViewItem* getTableviewItemInFavouriteMode(int row) const;
    // The row of the card in the current mode.
    QModelIndex getFilecardIndexFromList(KVFileCard* card) const;
    KVMainviewNamespace::KVSpecialFilecardFilter getCurrentModelMode() const;
    KVFileCard* insertTableViewItemAndCreateFilecard(int row, int count, KVLesson* lesson);
    // Where a new card goes when the row selected last is selectedRow (-1
    // for none): behind that card in the lesson's list, or after the last
    // hit of a search.
    int insertionPosition(int selectedRow) const;
    // A new card at that position of the table. Search hits are not the
    // lesson's list: there the card ends the lesson.
    KVFileCard* insertNewCard(int position, KVLesson* lesson);
    bool removeRowsWithGaps(QList<int> rows);
    bool removeFileCardsFromModel(const QList<KVTableViewItem*>& items);
    void updateRow(int row, QVector<int> roles);
    void updateColumn(FileCardTableColumn column, int firstRow, int lastRow, QVector<int> roles);
    // Gives every listed card its position as order id; only the cards whose
    // order id changes are marked changed and stored, in one list store.
    void updateOrderIdsOfAllFilecards();
    // Announces the rows of cards whose learning data changed. The rows stay
    // where they are unless favourites are shown, whose rows may come or go.
    void refreshRowsOfCards(const QList<KVFileCard*>& cards);
    bool isInLessonMode() const;
    bool isInSortMode() const;
    const QList<KVTableViewItem*>& items() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public slots:
    void currentModelModeChanged(KVMainviewNamespace::KVSpecialFilecardFilter mode);
    void learningMethodChanged(KVLearningMethod newLearningMethod);
    void slotSaveSortOrder();
    void triggerUpdate();

private:
    static bool needsRowDetails(int column);
    void loadRowDetailsOfAllRows();
    void listStatesOfShownMethod();
    QHash<int, QString> storedPlainQuestionsOfRows();
    QVariant displayData(KVFileCard& card, int column) const;
    QVariant answerData(KVFileCard& card) const;
    QVariant dueData(KVFileCard& card) const;
    QDateTime lastLearned(const KVFileCard& card) const;
    // The view row of a list position; -1 when the current mode hides it.
    int viewRowOfPosition(int position) const;
    int positionOfViewRow(int row) const;
    const QVector<int>& favouritePositions() const;
    const QVector<int>& boxDays() const;
    void invalidateCaches();
    void releaseRows();
    void appendItemsFor(const QList<KVFileCard*>& cards);
    bool refuseMove(qint64 textId) const;
    bool readDraggedRows(const QMimeData* data, QList<int>& rows) const;
    void moveRows(QList<int> rows, int targetPosition);

    KVLearningMethod m_learningMethod;
    KVMainviewNamespace::KVSpecialFilecardFilter m_currentModelMode = KVMainviewNamespace::AllFilecards;
    QList<KVTableViewItem*> m_tableViewItems;
    // Rows taken out stay valid for their callers until the model goes.
    QList<KVTableViewItem*> m_takenOutItems;
    bool m_lessonMode = true;
    bool m_sortMode = false;
    // Search hits are loaded for the table, which releases them.
    QList<KVFileCard*> m_searchResultCards;
    // Rows of favourite mode and the box intervals, rebuilt after each change:
    // resolving them per cell would walk the list and read six options each time.
    mutable QVector<int> m_favouritePositions;
    mutable bool m_favouritePositionsValid = false;
    mutable QVector<int> m_boxDays;
    QIcon m_textCardIcon;
    QIcon m_multipleChoiceIcon;
};
