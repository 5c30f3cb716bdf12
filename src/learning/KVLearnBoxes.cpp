/*
 * Sorts card records into numbered boxes and draws from them by weighted chance. pickAvoiding()
 * passes ever shorter lists of recent cards to pickOutside(), which calls pick() for a box and a
 * card in it. Box 1 gives out only active cards, topped up by activateFilecardsBox1().
 * m_activeInBoxOne lists their positions in ascending order and must match the flags in box 1, so
 * records enter and leave through add() and take(). A box and index found earlier may be wrong
 * after take() or move().
 */
#include "KVLearnBoxes.h"

#include <algorithm>
#include <numeric>

#include <QHash>
#include <QSet>

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLearnEngine.h"
#include "texts/learning.h"

namespace {

const int PercentTotal = 100;

}

// A buffer size below 1 becomes 1, so that pick() finds an active card whenever box 1 holds any.
KVLearnBoxes::KVLearnBoxes(QVector<int> probabilities, int activationBufferSize, KVRandomSource* random)
    : m_probabilities(std::move(probabilities))
    , m_activationBufferSize(qMax(1, activationBufferSize))
    , m_pRandom(random)
{
    // Sums the member, as the parameter has been moved from. The total has to match the numbers 0
    // to 99 that generateRandomBoxNr() draws.
    if (std::accumulate(m_probabilities.cbegin(), m_probabilities.cend(), 0) != PercentTotal)
        throw KVException(KVLanguageText::ui(KVTextId::LearnEngineProbabilitiesNotHundred),
                          KVException::LearnEngineNotCreated);
}

void KVLearnBoxes::add(const KVFilecardRepresentation& record)
{
    KVLearnBoxRecords& box = m_boxes[record.getBoxNr()];
    // The size before appending is the new record's position. It is the highest so far, which
    // keeps the list ascending.
    if (record.getBoxNr() == 1 && record.getActive())
        m_activeInBoxOne.append(box.size());
    box.append(record);
}

void KVLearnBoxes::clear()
{
    m_boxes.clear();
    m_activeInBoxOne.clear();
}

QMap<int, QVector<KVFilecardRepresentation>> KVLearnBoxes::getData() const
{
    QMap<int, QVector<KVFilecardRepresentation>> data;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        data.insert(it.key(), it.value().toVector());
    return data;
}

const KVLearnBoxRecords& KVLearnBoxes::recordsOf(int box) const
{
    // A missing box reads as this empty one, without adding an entry to the map.
    static const KVLearnBoxRecords none;
    const auto found = m_boxes.constFind(box);
    return found == m_boxes.cend() ? none : found.value();
}

int KVLearnBoxes::sizeOfBox(int box) const
{
    return recordsOf(box).size();
}

int KVLearnBoxes::getLearnNumberOfCards() const
{
    int count = 0;
    for (int box = 1; box <= BoxCount; ++box)
        count += recordsOf(box).size();
    return count;
}

QList<int> KVLearnBoxes::getNumberOfCardsPerBox() const
{
    QList<int> counts;
    for (int box = 1; box <= m_probabilities.size(); ++box)
        counts.append(recordsOf(box).size());
    return counts;
}

int KVLearnBoxes::getRandomNr(int min, int max)
{
    if (min < 0 || max < 0)
        throw KVException(KVLanguageText::ui(KVTextId::LearnEngineNegativeRange), KVException::InvalidRandomRange);
    // Both ends are included; max must not be below min, or the divisor could become 0.
    return min + m_pRandom->nextNonNegative() % (max - min + 1);
}

int KVLearnBoxes::generateRandomBoxNr()
{
    return boxOfNumber(m_probabilities, getRandomNr(0, PercentTotal - 1));
}

int KVLearnBoxes::boxOfNumber(const QVector<int>& probabilities, int number)
{
    int rest = number;
    for (int box = 1; box <= probabilities.size(); ++box) {
        // With 50, 30 and 20, number 60 leaves 10 after box 1 and -20 after box 2, so box 2 is
        // drawn. Number 50 leaves exactly 0 after box 1 and also goes to box 2.
        rest -= probabilities.at(box - 1);
        if (rest < 0)
            return box;
    }
    return probabilities.size();
}

// The inactive positions in ascending order are shuffled in part, the first
// ones taken being a uniform choice; the list itself is never built, as box 1
// may hold the whole collection: a slot not swapped yet holds its own position.
QVector<int> KVLearnBoxes::activateFilecardsBox1()
{
    KVLearnBoxRecords& boxOne = m_boxes[1];
    // The old positions stay fixed during the loop, since nthInactivePosition() counts against
    // them; new ones go into active only.
    const QVector<int> activeBefore = activePositionsInBoxOne();
    QVector<int> active = activeBefore;
    const int inactiveCount = boxOne.size() - activeBefore.size();
    QHash<int, int> swappedSlots;
    const auto slot = [&](int index) { return swappedSlots.value(index, nthInactivePosition(activeBefore, index)); };
    for (int taken = 0; active.size() < m_activationBufferSize && taken < inactiveCount; ++taken) {
        const int other = getRandomNr(taken, inactiveCount - 1);
        const int chosen = slot(other);
        // The chosen slot takes over the position from the front of the range, which the next
        // round no longer draws from, so no card is chosen twice. With inactive positions 0, 2, 4,
        // 5, drawing slot 2 takes position 4 and leaves 0 there.
        swappedSlots.insert(other, slot(taken));
        boxOne[chosen].setActive(true);
        active.append(chosen);
    }
    m_activeInBoxOne = active;
    // Newly drawn positions come in random order, but forgetActivePosition() and
    // nthInactivePosition() need them ascending.
    std::sort(m_activeInBoxOne.begin(), m_activeInBoxOne.end());
    return active;
}

QVector<int> KVLearnBoxes::activePositionsInBoxOne() const
{
    return m_activeInBoxOne;
}

// The records after a taken one move up by one.
void KVLearnBoxes::forgetActivePosition(int index)
{
    auto later = std::lower_bound(m_activeInBoxOne.begin(), m_activeInBoxOne.end(), index);
    // Taking position 4 from 1, 4, 6 leaves 1, 5. Taking position 2, an inactive card, gives 1, 3,
    // 5.
    if (later != m_activeInBoxOne.end() && *later == index)
        later = m_activeInBoxOne.erase(later);
    for (; later != m_activeInBoxOne.end(); ++later)
        --*later;
}

int KVLearnBoxes::nthInactivePosition(const QVector<int>& activePositions, int index)
{
    int position = index;
    for (int active : activePositions) {
        // Each active position at or before the current one pushes it on by one. With 1 and 3
        // active, index 2 goes to 3, then to 4.
        if (active > position)
            break;
        ++position;
    }
    return position;
}

int KVLearnBoxes::getActiveCardsInBoxOne() const
{
    return qMin(m_activeInBoxOne.size(), 2);
}

int KVLearnBoxes::firstFilledBox() const
{
    for (int box = 1; box <= m_probabilities.size(); ++box) {
        if (!recordsOf(box).isEmpty())
            return box;
    }
    return -1;
}

bool KVLearnBoxes::pick(int& box, int& index)
{
    box = generateRandomBoxNr();
    // A draw that hits an empty box goes to the lowest filled one; -1 means that there is no card
    // to pick.
    if (recordsOf(box).isEmpty())
        box = firstFilledBox();
    if (box < 0)
        return false;
    const int size = recordsOf(box).size();
    if (box != 1) {
        index = getRandomNr(0, size - 1);
        return true;
    }
    const QVector<int> active = activateFilecardsBox1();
    index = active.at(getRandomNr(0, active.size() - 1));
    return true;
}

bool KVLearnBoxes::pickAvoiding(const QList<unsigned int>& recentCardIds, int& box, int& index)
{
    // Entries at the front of the list are let go first: 7, 8, 9 is tried whole, then 8, 9, then 9
    // alone. If even that fails, a repeat is accepted.
    for (int window = recentCardIds.size(); window > 0; --window) {
        if (pickOutside(recentCardIds.mid(recentCardIds.size() - window), box, index))
            return true;
    }
    return pick(box, index);
}

// The weighted draw first, so that the boxes keep their chances; when it keeps
// hitting avoided cards, any card in play outside them, if there is one.
bool KVLearnBoxes::pickOutside(const QList<unsigned int>& avoided, int& box, int& index)
{
    // Gives up early when the distinct avoided ids are at least as many as the cards; an id listed
    // twice counts once.
    if (getLearnNumberOfCards() <= QSet<unsigned int>(avoided.cbegin(), avoided.cend()).size())
        return false;
    for (int attempt = 0; attempt < MaximumRepeatRedraws; ++attempt) {
        if (!pick(box, index))
            return false;
        if (!avoided.contains(record(box, index).getFileCardIdConst()))
            return true;
    }
    return pickAnyInPlayOutside(avoided, box, index);
}

// In play are all cards outside box 1 and the active ones of box 1.
bool KVLearnBoxes::pickAnyInPlayOutside(const QList<unsigned int>& avoided, int& box, int& index)
{
    QVector<QPair<int, int>> candidates;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        // Boxes without a probability are never drawn by pick(), so they are left out here too.
        if (it.key() < 1 || it.key() > m_probabilities.size())
            continue;
        it.value().forEach([&](int position, const KVFilecardRepresentation& candidate) {
            if ((it.key() != 1 || candidate.getActive()) && !avoided.contains(candidate.getFileCardIdConst()))
                candidates.append({it.key(), position});
        });
    }
    if (candidates.isEmpty())
        return false;
    const QPair<int, int> chosen = candidates.at(getRandomNr(0, candidates.size() - 1));
    box = chosen.first;
    index = chosen.second;
    return true;
}

KVFilecardRepresentation KVLearnBoxes::record(int box, int index) const
{
    // A place that does not exist yields a default record with id 0.
    return has(box, index) ? recordsOf(box).at(index) : KVFilecardRepresentation();
}

bool KVLearnBoxes::has(int box, int index) const
{
    return index >= 0 && index < recordsOf(box).size();
}

KVFilecardRepresentation KVLearnBoxes::take(int box, int index)
{
    // The list of active positions has to follow, as the records behind the taken one move up. The
    // index must exist.
    if (box == 1)
        forgetActivePosition(index);
    return m_boxes[box].takeAt(index);
}

bool KVLearnBoxes::locate(unsigned int cardId, int& box, int& index) const
{
    bool found = false;
    for (int candidate = 1; candidate <= BoxCount; ++candidate) {
        recordsOf(candidate).forEach([&](int position, const KVFilecardRepresentation& record) {
            // The search does not stop at a match; were an id there twice, the last place would
            // count. Without a match box and index stay untouched.
            if (record.getFileCardIdConst() == cardId) {
                box = candidate;
                index = position;
                found = true;
            }
        });
    }
    return found;
}

void KVLearnBoxes::move(int box, int index, int newBox)
{
    KVFilecardRepresentation moved = take(box, index);
    moved.setBoxNr(newBox);
    // The card goes to the end, even when it stays in its box. Its active flag goes with it, so an
    // active card that returns to box 1 counts as active at once.
    add(moved);
}

int KVLearnBoxes::newBoxAfterAnswer(bool right, int box, bool everActivated)
{
    const int fallBackBox = 3;
    // A card known right away skips box 2, while a wrong answer in the last box drops only to box
    // 3. Other cases follow the learn engine's general rule.
    if (right && box == 1 && !everActivated)
        return fallBackBox;
    if (!right && box == BoxCount)
        return fallBackBox;
    return KVLearnEngine::boxAfterAnswer(right, box);
}
