#include "KVFileCardsTableModel.h"

#include <algorithm>
#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFileCardSortKey.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVModelMimeData.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVReportedWrite.h"
#include "KVTableViewItem.h"
#include "texts/lessons-views.h"

const QString KVFileCardsTableModel::FilecardMimeType = QStringLiteral("application/filecard");

namespace {

const int CentredInCell = Qt::AlignHCenter | Qt::AlignVCenter;

}

KVFileCardsTableModel::KVFileCardsTableModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_learningMethod(KVLearningMethod::instanceLongTime())
    , m_textCardIcon(QStringLiteral(":/images/recources/img/assets/tableview/qa.png"))
    , m_multipleChoiceIcon(QStringLiteral(":/images/recources/img/assets/tableview/mc.png"))
{
}

KVFileCardsTableModel::~KVFileCardsTableModel()
{
    qDeleteAll(m_tableViewItems);
    qDeleteAll(m_takenOutItems);
    qDeleteAll(m_searchResultCards);
}

// Filling

void KVFileCardsTableModel::releaseRows()
{
    qDeleteAll(m_tableViewItems);
    m_tableViewItems.clear();
    invalidateCaches();
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    if (m_searchResultCards.contains(state->getCurrentFilecard()))
        state->setCurrentFilecard(nullptr);
    qDeleteAll(m_searchResultCards);
    m_searchResultCards.clear();
}

void KVFileCardsTableModel::appendItemsFor(const QList<KVFileCard*>& cards)
{
    for (KVFileCard* card : cards)
        m_tableViewItems.append(new KVTableViewItem(card));
}

void KVFileCardsTableModel::fillWithLesson(KVLesson* lesson)
{
    m_lessonMode = true;
    if (!lesson)
        return;
    beginResetModel();
    releaseRows();
    QList<KVFileCard*> cards;
    for (KVFileCard* card : lesson->getFileCards()) {
        card->setOrderId(cards.size());
        cards.append(card);
    }
    appendItemsFor(cards);
    listStatesOfShownMethod();
    endResetModel();
    if (cards.isEmpty())
        KVMyLessonsGuiState::getInstance()->setCurrentFilecard(nullptr);
    triggerUpdate();
}

void KVFileCardsTableModel::fillWithSearchResults(QString text, QFlags<KVMainviewNamespace::SearchFilter> filter)
{
    m_lessonMode = false;
    QList<KVFileCard*> cards;
    KVDAOService::getDatabase()->loadFilecardsBySearch(text, &cards, filter);
    beginResetModel();
    releaseRows();
    m_searchResultCards = cards;
    appendItemsFor(cards);
    endResetModel();
    triggerUpdate();
}

void KVFileCardsTableModel::clear()
{
    beginResetModel();
    releaseRows();
    endResetModel();
    triggerUpdate();
}

// Rows

const QVector<int>& KVFileCardsTableModel::favouritePositions() const
{
    if (!m_favouritePositionsValid) {
        m_favouritePositions.clear();
        for (int position = 0; position < m_tableViewItems.size(); ++position) {
            KVFileCard* card = m_tableViewItems.at(position)->getFileCard();
            if (card && card->isFavourite())
                m_favouritePositions.append(position);
        }
        m_favouritePositionsValid = true;
    }
    return m_favouritePositions;
}

const QVector<int>& KVFileCardsTableModel::boxDays() const
{
    if (m_boxDays.isEmpty()) {
        int days[6] = {0, 0, 0, 0, 0, 0};
        KVOptionController::getDay(days[0], days[1], days[2], days[3], days[4], days[5]);
        m_boxDays = QVector<int>(days, days + 6);
    }
    return m_boxDays;
}

void KVFileCardsTableModel::invalidateCaches()
{
    m_favouritePositionsValid = false;
    m_boxDays.clear();
}

int KVFileCardsTableModel::viewRowOfPosition(int position) const
{
    if (position < 0 || position >= m_tableViewItems.size())
        return -1;
    if (m_currentModelMode != KVMainviewNamespace::FavouriteFilecards)
        return position;
    const QVector<int>& favourites = favouritePositions();
    const auto found = std::lower_bound(favourites.cbegin(), favourites.cend(), position);
    return (found != favourites.cend() && *found == position) ? int(found - favourites.cbegin()) : -1;
}

int KVFileCardsTableModel::positionOfViewRow(int row) const
{
    if (m_currentModelMode == KVMainviewNamespace::FavouriteFilecards)
        return favouritePositions().value(row, -1);
    return (row >= 0 && row < m_tableViewItems.size()) ? row : -1;
}

KVFileCard* KVFileCardsTableModel::fileCard(const QModelIndex& index) const
{
    if (!index.isValid())
        throw KVException(KVLanguageText::ui(KVTextId::CardTableInvalidIndex), KVException::NoSpecificError);
    KVTableViewItem* item = getTableviewItemForCurrentMode(index);
    return item ? item->getFileCard() : nullptr;
}

KVTableViewItem* KVFileCardsTableModel::getTableviewItemForCurrentMode(const QModelIndex& index) const
{
    if (m_currentModelMode == KVMainviewNamespace::FavouriteFilecards)
        return getTableviewItemInFavouriteMode(index.row());
    return static_cast<KVTableViewItem*>(index.internalPointer());
}

KVTableViewItem* KVFileCardsTableModel::getTableviewItemInFavouriteMode(int row) const
{
    const int position = favouritePositions().value(row, -1);
    return position < 0 ? nullptr : m_tableViewItems.at(position);
}

QModelIndex KVFileCardsTableModel::getFilecardIndexFromList(KVFileCard* card) const
{
    for (int position = 0; position < m_tableViewItems.size(); ++position) {
        const KVFileCard* listed = m_tableViewItems.at(position)->getFileCard();
        if (!listed || listed->getID() != card->getID())
            continue;
        const int row = viewRowOfPosition(position);
        if (row >= 0)
            return index(row, 0);
    }
    return QModelIndex();
}

KVMainviewNamespace::KVSpecialFilecardFilter KVFileCardsTableModel::getCurrentModelMode() const
{
    return m_currentModelMode;
}

bool KVFileCardsTableModel::isInLessonMode() const
{
    return m_lessonMode;
}

bool KVFileCardsTableModel::isInSortMode() const
{
    return m_sortMode;
}

const QList<KVTableViewItem*>& KVFileCardsTableModel::items() const
{
    return m_tableViewItems;
}

QModelIndex KVFileCardsTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const int position = positionOfViewRow(row);
    return position < 0 ? QModelIndex() : createIndex(row, column, m_tableViewItems.at(position));
}

int KVFileCardsTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (m_currentModelMode == KVMainviewNamespace::FavouriteFilecards)
        return favouritePositions().size();
    return m_tableViewItems.size();
}

int KVFileCardsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Cells

QVariant KVFileCardsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        if (column == ColumnPosition || column == ColumnBox || column == ColumnLastLearned || column == ColumnDue)
            return CentredInCell;
        return column == ColumnOpenMarker ? QVariant(int(Qt::AlignHCenter)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole)
        return QVariant();
    KVTableViewItem* item = getTableviewItemForCurrentMode(index);
    KVFileCard* card = item ? item->getFileCard() : nullptr;
    if (!card)
        return QVariant();
    // A lesson's rows come without type and texts; only the rows drawn read them.
    if (needsRowDetails(column) && !card->rowDetailsKnown())
        KVDAOService::getDatabase()->loadFilecardRowDetails({card});
    if (role == Qt::DecorationRole) {
        if (column != ColumnCardType)
            return QVariant();
        switch (card->getFilecardType()) {
        case KVConnection::FilecardTypeMultipleChoice:
            return m_multipleChoiceIcon;
        case KVConnection::FilecardTypeCloze:
            return QIcon();
        default:
            return m_textCardIcon;
        }
    }
    if (role == Qt::ToolTipRole)
        return column == ColumnOpenMarker ? QVariant(KVLanguageText::ui(KVTextId::CardTableOpenMarkerHint)) : QVariant();
    return displayData(*card, column);
}

QVariant KVFileCardsTableModel::displayData(KVFileCard& card, int column) const
{
    switch (column) {
    case ColumnOpenMarker:
    case ColumnCardType:
        return QString();
    case ColumnPosition:
        return card.getOrderId() + 1;
    case ColumnQuestion: {
        if (card.getFilecardType() == KVConnection::FilecardTypeCloze)
            return QString();
        const QString question = card.getShortPlainTextQuestion();
        return question.isEmpty() ? KVLanguageText::ui(KVTextId::CardTableQuestionPlaceholder) : question;
    }
    case ColumnAnswer:
        return answerData(card);
    case ColumnBox:
        return card.getBoxNr(m_learningMethod);
    case ColumnLastLearned: {
        const QDateTime learned = lastLearned(card);
        return learned.date().year() > 1970 ? QVariant(learned) : QVariant(QStringLiteral("-"));
    }
    case ColumnDue:
        return dueData(card);
    default:
        return QVariant();
    }
}

QVariant KVFileCardsTableModel::answerData(KVFileCard& card) const
{
    QString answer;
    if (card.getFilecardType() == KVConnection::FilecardTypeMultipleChoice) {
        answer = card.getFirstOptionPlainText();
        if (answer.isNull())
            return QVariant();
    } else {
        answer = card.getShortPlainTextAnswer();
    }
    return answer.isEmpty() ? KVLanguageText::ui(KVTextId::CardTableAnswerPlaceholder) : answer;
}

QDateTime KVFileCardsTableModel::lastLearned(const KVFileCard& card) const
{
    QDateTime learned;
    card.getFilecardLearnMethodLastLearnedDate(m_learningMethod.getID(), learned);
    return learned;
}

QVariant KVFileCardsTableModel::dueData(KVFileCard& card) const
{
    const QDateTime learned = lastLearned(card);
    if (learned.date().year() <= 1970)
        return QStringLiteral("-");
    const int box = card.getBoxNr(m_learningMethod);
    if (box < 1 || box > 6)
        return QVariant();
    return learned.date().addDays(boxDays().at(box - 1));
}

QVariant KVFileCardsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole) {
        if (section == ColumnCardType)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return section == ColumnOpenMarker ? QVariant(CentredInCell) : QVariant();
    }
    if (role == Qt::ToolTipRole)
        return section == ColumnOpenMarker ? QVariant(KVLanguageText::ui(KVTextId::CardTableOpenMarkerHint)) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return (section == ColumnOpenMarker || section == ColumnCardType) ? QVariant(QIcon()) : QVariant();
    static const QHash<int, qint64> headerTexts{
        {ColumnQuestion, KVTextId::CardTableHeaderQuestion},     {ColumnAnswer, KVTextId::CardTableHeaderAnswer},
        {ColumnBox, KVTextId::CardTableHeaderBox},               {ColumnLastLearned, KVTextId::CardTableHeaderLastLearned},
        {ColumnDue, KVTextId::CardTableHeaderDue},               {ColumnCardType, KVTextId::CardTableHeaderType}};
    if (section >= ColumnOpenMarker && section <= ColumnFavourite)
        return QString();
    return headerTexts.contains(section) ? QVariant(KVLanguageText::ui(headerTexts.value(section))) : QVariant();
}

Qt::ItemFlags KVFileCardsTableModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (!index.isValid() || KVMyLessonsGuiState::getInstance()->isCurrentCategoryNull()
        || m_currentModelMode == KVMainviewNamespace::FavouriteFilecards)
        return base;
    return base | Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Changes of rows

bool KVFileCardsTableModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > m_tableViewItems.size() || count < 1)
        return false;
    // Rows without a card are no favourites: favourite mode shows none of them.
    const bool shown = m_currentModelMode != KVMainviewNamespace::FavouriteFilecards;
    if (shown)
        beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int offset = 0; offset < count; ++offset)
        m_tableViewItems.insert(row + offset, new KVTableViewItem(nullptr));
    invalidateCaches();
    if (shown)
        endInsertRows();
    return true;
}

bool KVFileCardsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    for (int removed = 0; removed < count; ++removed) {
        if (row < 0 || row >= m_tableViewItems.size())
            continue;
        const int viewRow = viewRowOfPosition(row);
        if (viewRow >= 0)
            beginRemoveRows(parent, viewRow, viewRow);
        m_takenOutItems.append(m_tableViewItems.takeAt(row));
        invalidateCaches();
        if (viewRow >= 0)
            endRemoveRows();
    }
    return true;
}

bool KVFileCardsTableModel::removeRowsWithGaps(QList<int> rows)
{
    for (int row : rows)
        removeRows(row, 1);
    return true;
}

bool KVFileCardsTableModel::removeFileCardsFromModel(const QList<KVTableViewItem*>& items)
{
    for (KVTableViewItem* item : items) {
        const int position = m_tableViewItems.indexOf(item);
        if (position < 0) {
            triggerUpdate();
            return false;
        }
        removeRows(position, 1);
    }
    triggerUpdate();
    return true;
}

void KVFileCardsTableModel::updateRow(int row, QVector<int> roles)
{
    // A favourite switched in favourite mode adds or takes away a row.
    if (m_currentModelMode == KVMainviewNamespace::FavouriteFilecards) {
        triggerUpdate();
        return;
    }
    if (roles.isEmpty())
        roles = {Qt::DisplayRole};
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), roles);
}

void KVFileCardsTableModel::updateColumn(FileCardTableColumn column, int firstRow, int lastRow, QVector<int> roles)
{
    if (roles.isEmpty())
        roles = {Qt::DisplayRole, Qt::DecorationRole};
    emit dataChanged(index(firstRow, column), index(lastRow, column), roles);
}

// Only cards whose row holds another position are written and marked
// changed: the table's numbering in memory (a fill after a deletion, or of a
// lesson stored with gaps) counts as unstored until then.
void KVFileCardsTableModel::updateOrderIdsOfAllFilecards()
{
    if (!m_lessonMode)
        return;
    QList<KVFileCard*> renumbered;
    for (int position = 0; position < m_tableViewItems.size(); ++position) {
        KVFileCard* card = m_tableViewItems.at(position)->getFileCard();
        if (!card)
            continue;
        card->setOrderId(position);
        if (card->getStoredOrderId() == position)
            continue;
        card->setModified(true);
        // A card without a row yet gets its order with its first store.
        if (card->getID() != 0)
            renumbered.append(card);
    }
    if (!renumbered.isEmpty())
        KVReportedWrite::run(nullptr, [&] { return KVDAOService::getDatabase()->storeFilecardOrderIds(renumbered); });
}

KVFileCard* KVFileCardsTableModel::insertTableViewItemAndCreateFilecard(int row, int count, KVLesson* lesson)
{
    if (!insertRows(row, count))
        return nullptr;
    KVFileCard* card = lesson->createFileCard(KVLanguageText::ui(KVTextId::CardTableNewCardTitle), QString(), QString(),
                                              QString(), row);
    card->setOrderId(row);
    m_tableViewItems.at(row)->setFileCard(card);
    invalidateCaches();
    slotSaveSortOrder();
    return card;
}

int KVFileCardsTableModel::insertionPosition(int selectedRow) const
{
    if (selectedRow < 0)
        return m_tableViewItems.size();
    if (!m_lessonMode)
        return qMin(selectedRow + 1, m_tableViewItems.size());
    const int position = positionOfViewRow(selectedRow);
    return position < 0 ? m_tableViewItems.size() : position + 1;
}

KVFileCard* KVFileCardsTableModel::insertNewCard(int position, KVLesson* lesson)
{
    if (m_lessonMode)
        return insertTableViewItemAndCreateFilecard(position, 1, lesson);
    if (!insertRows(position, 1))
        return nullptr;
    KVFileCard* card = lesson->createFileCard(KVLanguageText::ui(KVTextId::CardTableNewCardTitle), QString(), QString(),
                                              QString(), -1);
    card->setOrderId(lesson->getFileCards().size() - 1);
    m_tableViewItems.at(position)->setFileCard(card);
    invalidateCaches();
    return card;
}

void KVFileCardsTableModel::triggerUpdate()
{
    emit layoutAboutToBeChanged();
    invalidateCaches();
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        // Only the few rows the view holds on to are looked for, not every row hashed.
        QHash<const void*, int> positions;
        for (const QModelIndex& index : before)
            positions.insert(index.internalPointer(), -1);
        for (int position = 0; position < m_tableViewItems.size(); ++position) {
            const auto held = positions.find(m_tableViewItems.at(position));
            if (held != positions.end())
                *held = position;
        }
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            const int row = viewRowOfPosition(positions.value(index.internalPointer(), -1));
            after.append(row < 0 ? QModelIndex() : createIndex(row, index.column(), index.internalPointer()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}

void KVFileCardsTableModel::refreshRowsOfCards(const QList<KVFileCard*>& cards)
{
    if (m_currentModelMode == KVMainviewNamespace::FavouriteFilecards) {
        triggerUpdate();
        return;
    }
    invalidateCaches();
    const QSet<const KVFileCard*> changed(cards.cbegin(), cards.cend());
    int firstOfRun = -1;
    for (int row = 0; row <= m_tableViewItems.size(); ++row) {
        const bool isChanged = row < m_tableViewItems.size() && changed.contains(m_tableViewItems.at(row)->getFileCard());
        if (isChanged && firstOfRun < 0)
            firstOfRun = row;
        if (!isChanged && firstOfRun >= 0) {
            emit dataChanged(index(firstOfRun, 0), index(row - 1, ColumnCount - 1));
            firstOfRun = -1;
        }
    }
}

void KVFileCardsTableModel::currentModelModeChanged(KVMainviewNamespace::KVSpecialFilecardFilter mode)
{
    m_currentModelMode = mode;
    updateOrderIdsOfAllFilecards();
    triggerUpdate();
}

void KVFileCardsTableModel::learningMethodChanged(KVLearningMethod newLearningMethod)
{
    m_learningMethod = newLearningMethod;
    listStatesOfShownMethod();
}

// A large lesson's cards come with their state under one method: the table
// reads the states under the method it shows of all of them at once, not
// card by card as each row is drawn or sorted.
void KVFileCardsTableModel::listStatesOfShownMethod()
{
    QList<KVFileCard*> cards;
    cards.reserve(m_tableViewItems.size());
    for (KVTableViewItem* item : qAsConst(m_tableViewItems)) {
        if (item->getFileCard())
            cards.append(item->getFileCard());
    }
    KVDAOService::getDatabase()->loadListedLearningStates(cards, m_learningMethod);
}

void KVFileCardsTableModel::slotSaveSortOrder()
{
    updateOrderIdsOfAllFilecards();
    triggerUpdate();
}

// Sorting

bool KVFileCardsTableModel::needsRowDetails(int column)
{
    return column == ColumnQuestion || column == ColumnAnswer || column == ColumnCardType;
}

// The question sort reads the stored plain questions of the listed cards
// without texts from their lessons' index, not their rows with the sides;
// a card its lesson's index does not list gets its row details.
QHash<int, QString> KVFileCardsTableModel::storedPlainQuestionsOfRows()
{
    QSet<int> lessons;
    for (KVTableViewItem* item : qAsConst(m_tableViewItems)) {
        if (!item->getFileCard()->rowDetailsKnown())
            lessons.insert(item->getFileCard()->getLessonForeignKey());
    }
    QHash<int, QString> questions;
    if (!lessons.isEmpty())
        questions.reserve(m_tableViewItems.size());
    for (int lesson : qAsConst(lessons))
        KVDAOService::getDatabase()->loadPlainQuestionsOfLesson(lesson, questions);
    QList<KVFileCard*> unlisted;
    for (KVTableViewItem* item : qAsConst(m_tableViewItems)) {
        KVFileCard* card = item->getFileCard();
        if (!card->rowDetailsKnown() && !questions.contains(card->getID()))
            unlisted.append(card);
    }
    if (!unlisted.isEmpty())
        KVDAOService::getDatabase()->loadFilecardRowDetails(unlisted);
    return questions;
}

void KVFileCardsTableModel::loadRowDetailsOfAllRows()
{
    QList<KVFileCard*> cards;
    cards.reserve(m_tableViewItems.size());
    for (KVTableViewItem* item : qAsConst(m_tableViewItems))
        cards.append(item->getFileCard());
    KVDAOService::getDatabase()->loadFilecardRowDetails(cards);
}

void KVFileCardsTableModel::sort(int column, Qt::SortOrder order)
{
    if (m_tableViewItems.size() < 2)
        return;
    m_sortMode = true;
    const bool restoreStoredOrder = column == -2;
    if (restoreStoredOrder) {
        column = ColumnPosition;
        order = Qt::AscendingOrder;
    }
    if (column >= ColumnPosition && column <= ColumnCardType) {
        // Keys are made once per card, and equal keys keep their order.
        KVFileCardSortKey::Context context = KVFileCardSortKey::Context::fromOptions();
        QHash<int, QString> storedQuestions;
        if (column == ColumnQuestion) {
            storedQuestions = storedPlainQuestionsOfRows();
            context.storedPlainQuestions = &storedQuestions;
        } else if (needsRowDetails(column)) {
            loadRowDetailsOfAllRows();
        }
        QVector<QPair<KVFileCardSortKey, KVTableViewItem*>> keyed;
        keyed.reserve(m_tableViewItems.size());
        for (KVTableViewItem* item : m_tableViewItems)
            keyed.append({KVFileCardSortKey(*item->getFileCard(), column, context), item});
        const bool ascending = order == Qt::AscendingOrder;
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        for (int position = 0; position < keyed.size(); ++position)
            m_tableViewItems[position] = keyed.at(position).second;
    }
    if (restoreStoredOrder || column == -3)
        m_sortMode = false;
    if (restoreStoredOrder || column == -3 || (column >= ColumnPosition && column <= ColumnCardType))
        triggerUpdate();
}

// Dragging and dropping

QStringList KVFileCardsTableModel::mimeTypes() const
{
    return {QStringLiteral("text/plain"), FilecardMimeType};
}

Qt::DropActions KVFileCardsTableModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QMimeData* KVFileCardsTableModel::mimeData(const QModelIndexList& indexes) const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    QSet<int> written;
    for (const QModelIndex& index : indexes) {
        const int position = positionOfViewRow(index.row());
        if (written.contains(position))
            continue;
        written.insert(position);
        stream << qint32(position) << qint32(quint32(index.internalId()));
    }
    auto* data = new KVModelMimeData(this);
    data->setData(FilecardMimeType, payload);
    return data;
}

bool KVFileCardsTableModel::refuseMove(qint64 textId) const
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::CardTableMoveRefusedTitle),
                               KVLanguageText::ui(textId), KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
    return true;
}

bool KVFileCardsTableModel::readDraggedRows(const QMimeData* data, QList<int>& rows) const
{
    QDataStream stream(data->data(FilecardMimeType));
    while (!stream.atEnd()) {
        qint32 row = 0;
        qint32 identifier = 0;
        stream >> row >> identifier;
        if (stream.status() != QDataStream::Ok || row < 0 || row >= m_tableViewItems.size()
            || !m_tableViewItems.at(row)->hasFileCard())
            return false;
        if (!rows.contains(row))
            rows.append(row);
    }
    return !rows.isEmpty();
}

bool KVFileCardsTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                         const QModelIndex& parent)
{
    if (!m_lessonMode)
        return refuseMove(KVTextId::CardTableMoveRefusedInSearch);
    if (m_sortMode)
        return refuseMove(KVTextId::CardTableMoveRefusedWhileSorted);
    if (action == Qt::IgnoreAction)
        return true;
    // Rows of another table, or of another program, name none of our cards.
    if (!parent.isValid() || !data->hasFormat(FilecardMimeType) || KVModelMimeData::sourceOf(data) != this)
        return false;
    KVTableViewItem* target = static_cast<KVTableViewItem*>(parent.internalPointer());
    if (!target->hasFileCard())
        return false;
    const int targetPosition = row != -1 ? row : positionOfViewRow(parent.row());
    QList<int> rows;
    if (targetPosition < 0 || targetPosition >= m_tableViewItems.size() || !readDraggedRows(data, rows))
        return false;
    moveRows(rows, targetPosition);
    return true;
}

void KVFileCardsTableModel::moveRows(QList<int> rows, int targetPosition)
{
    std::sort(rows.begin(), rows.end());
    auto* lesson = qobject_cast<KVLesson*>(m_tableViewItems.at(targetPosition)->getFileCard()->parent());
    QList<KVFileCard*> moved;
    for (int row : rows)
        moved.append(m_tableViewItems.at(row)->getFileCard());
    const int count = rows.size();
    insertRows(targetPosition, count);
    for (int offset = 0; offset < count; ++offset) {
        m_tableViewItems.at(targetPosition + offset)->setFileCard(moved.at(offset));
        if (lesson)
            lesson->insertFilecard(targetPosition + offset, moved.at(offset));
    }
    invalidateCaches();
    for (int i = count - 1; i >= 0; --i) {
        const int position = rows.at(i) >= targetPosition ? rows.at(i) + count : rows.at(i);
        removeRows(position, 1);
        if (lesson)
            lesson->removeFilecard(position);
    }
    if (lesson)
        lesson->setHasToBeReloaded(true);
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(m_tableViewItems.at(targetPosition)->getFileCard());
    updateOrderIdsOfAllFilecards();
    triggerUpdate();
}
