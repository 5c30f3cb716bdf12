/*
 * Exercises the six-box learning logic: how a random number maps to a box, where an answer sends a
 * card, which cards of box 1 become active and which card is handed out next. Tests build a
 * KVLearnBoxes from six chances, a buffer size and a KVRandomSource, fill it with add() and then
 * draw. A draw gives back a box and an index, and record() turns that pair into the card whose id
 * is checked. Seeds are fixed, so a run repeats exactly, and the statistical tests either hold or
 * fail for good until the code changes. No state is shared between test methods; each makes its
 * own source and boxes.
 */
#include <utility>

#include <QSet>
#include <QTest>

#include "KVExceptionCode.h"
#include "KVLearnBoxes.h"
#include "KVRandomSource.h"
#include "KVTestMain.h"

namespace {

// Percentages for boxes 1 to 6. They add up to 100, and the running sums 50, 80, 90, 95, 98 and
// 100 are the box limits that the range test relies on.
const QVector<int> DefaultChances{50, 30, 10, 5, 3, 2};

// Cards start inactive unless a test asks otherwise, so that activation in box 1 is left to the
// engine. The date is null, as no test here depends on it.
KVFilecardRepresentation card(unsigned int id, int box, bool active = false)
{
    return KVFilecardRepresentation(id, box, 1, QDateTime(), active);
}

}

class TestKVLearnEngine : public QObject
{
    Q_OBJECT

private slots:
    void boxRangesOfTheDefaultChances_data();
    void boxRangesOfTheDefaultChances();
    void boxMoves_data();
    void boxMoves();
    void chancesMustAddUpToHundred_data();
    void chancesMustAddUpToHundred();
    void negativeRangeIsRefused();
    void emptyBoxesFallBackToTheFirstFilledBox();
    void activationBufferLimitsBoxOne();
    void activationAndPickAreUniform();
    void activationTakesTheShuffledInactiveRecords_data();
    void activationTakesTheShuffledInactiveRecords();
    void noCardTwiceInARowWhileAnotherCanBeDrawn();
    void recentCardsComeBackLast_data();
    void recentCardsComeBackLast();
    void theOnlyCardComesEveryTime();
    void unreachableOtherCardsAreTakenAfterTheRedraws();
    void sameSeedReplaysTheSession();
    void locateTakesTheLastMatchAndMovesToTheEnd();
};

// Takes the first and the last number of each box, where an off-by-one would show. Box 2 starts at
// 50 and has 30 numbers, so 79 still belongs to it and 80 is the first of box 3.
void TestKVLearnEngine::boxRangesOfTheDefaultChances_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("box");
    const int rows[][2] = {{0, 1}, {49, 1}, {50, 2}, {79, 2}, {80, 3}, {89, 3}, {90, 4},
                           {94, 4}, {95, 5}, {97, 5}, {98, 6}, {99, 6}};
    for (const auto& row : rows)
        QTest::addRow("r=%d", row[0]) << row[0] << row[1];
}

void TestKVLearnEngine::boxRangesOfTheDefaultChances()
{
    QFETCH(int, number);
    QFETCH(int, box);
    QCOMPARE(KVLearnBoxes::boxOfNumber(DefaultChances, number), box);
}

// A right answer moves a card up one box, with two exceptions: a card never activated jumps from 1
// to 3, and box 6 is the ceiling. A wrong answer moves it down one box, but from 6 it falls to 3,
// and box 1 is the floor.
void TestKVLearnEngine::boxMoves_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("everActivated");
    QTest::addColumn<int>("newBox");
    QTest::newRow("right, new card in 1") << true << 1 << false << 3;
    QTest::newRow("right, 1") << true << 1 << true << 2;
    for (int box = 2; box <= 5; ++box)
        QTest::addRow("right, %d", box) << true << box << true << box + 1;
    QTest::newRow("right, 6") << true << 6 << true << 6;
    QTest::newRow("wrong, new card in 1") << false << 1 << false << 1;
    QTest::newRow("wrong, 1") << false << 1 << true << 1;
    for (int box = 2; box <= 5; ++box)
        QTest::addRow("wrong, %d", box) << false << box << true << box - 1;
    QTest::newRow("wrong, 6") << false << 6 << true << 3;
}

void TestKVLearnEngine::boxMoves()
{
    QFETCH(bool, right);
    QFETCH(int, box);
    QFETCH(bool, everActivated);
    QFETCH(int, newBox);
    QCOMPARE(KVLearnBoxes::newBoxAfterAnswer(right, box, everActivated), newBox);
}

// The expected code -1 stands for a constructor that throws nothing. The last row has all six
// entries but sums to 50 + 30 + 10 = 90, so it is refused for its sum and not for its length.
void TestKVLearnEngine::chancesMustAddUpToHundred_data()
{
    QTest::addColumn<QVector<int>>("chances");
    QTest::addColumn<int>("code");
    QTest::newRow("default") << DefaultChances << -1;
    QTest::newRow("99") << QVector<int>{50, 30, 10, 5, 3, 1} << 37;
    QTest::newRow("101") << QVector<int>{50, 30, 10, 5, 3, 3} << 37;
    QTest::newRow("missing box") << QVector<int>{50, 30, 10, 0, 0, 0} << 37;
}

void TestKVLearnEngine::chancesMustAddUpToHundred()
{
    QFETCH(QVector<int>, chances);
    QFETCH(int, code);
    KVRandomSource random(1);
    QCOMPARE(kvErrorCodeOf([&] { KVLearnBoxes boxes(chances, 30, &random); }), code);
}

// Either bound being negative is enough for code 39. Equal bounds are a valid range with one
// value, so 4 to 4 has to give 4 rather than be treated as empty.
void TestKVLearnEngine::negativeRangeIsRefused()
{
    KVRandomSource random(1);
    KVLearnBoxes boxes(DefaultChances, 30, &random);
    QCOMPARE(kvErrorCodeOf([&] { boxes.getRandomNr(-1, 3); }), 39);
    QCOMPARE(kvErrorCodeOf([&] { boxes.getRandomNr(0, -1); }), 39);
    QCOMPARE(boxes.getRandomNr(4, 4), 4);
}

// With nothing in any box, pick() reports false. Afterwards only box 3 is filled, which by its
// chance owns just the numbers 80 to 89; every other number lands on an empty box and has to be
// redirected. Without that, 50 draws in a row from box 3 would be practically impossible.
void TestKVLearnEngine::emptyBoxesFallBackToTheFirstFilledBox()
{
    KVRandomSource random(7);
    KVLearnBoxes boxes(DefaultChances, 30, &random);
    int box = 0;
    int index = 0;
    QVERIFY(!boxes.pick(box, index));
    boxes.add(card(1, 3));
    boxes.add(card(2, 3));
    for (int draw = 0; draw < 50; ++draw) {
        QVERIFY(boxes.pick(box, index));
        QCOMPARE(box, 3);
    }
}

void TestKVLearnEngine::activationBufferLimitsBoxOne()
{
    KVRandomSource random(11);
    // All the chance lies on box 1, so each draw goes through the activation buffer of 30.
    KVLearnBoxes boxes({100, 0, 0, 0, 0, 0}, 30, &random);
    for (unsigned int id = 1; id <= 40; ++id)
        boxes.add(card(id, 1));
    QSet<unsigned int> drawn;
    for (int draw = 0; draw < 400; ++draw) {
        int box = 0;
        int index = 0;
        QVERIFY(boxes.pick(box, index));
        // Checked at every draw, because pick() has to fill up the active set before it chooses:
        // all 40 cards were added inactive.
        QVERIFY(boxes.record(box, index).getActive());
        drawn.insert(boxes.record(box, index).getFileCardIdConst());
    }
    int active = 0;
    for (const KVFilecardRepresentation& record : boxes.getData().value(1))
        active += record.getActive() ? 1 : 0;
    QCOMPARE(active, 30);
    // Together with the count of 30 active records this shows that the active set stays the same
    // while no card leaves the box: 400 draws reach all 30 active cards and none of the other ten.
    QCOMPARE(drawn.size(), 30);
    // The expected value is 2 although 30 records are active, so this getter must not be read as
    // the number of active records.
    QCOMPARE(boxes.getActiveCardsInBoxOne(), 2);
}

// Which inactive cards of box 1 become active, and which active card is
// picked, is a uniform choice: over many seeds every card has its share.
void TestKVLearnEngine::activationAndPickAreUniform()
{
    const int cards = 40;
    const int sessions = 800;
    // One entry more than there are cards, so that ids from 1 to 40 serve directly as indexes;
    // entry 0 stays unused.
    QVector<int> activated(cards + 1);
    QVector<int> picked(cards + 1);
    // Each seed is a session of its own with a single pick. Longer sessions would add nothing to
    // the activation counts, since the buffer is full after the first pick.
    for (quint32 seed = 1; seed <= quint32(sessions); ++seed) {
        KVRandomSource random(seed);
        KVLearnBoxes boxes({100, 0, 0, 0, 0, 0}, 10, &random);
        for (unsigned int id = 1; id <= unsigned(cards); ++id)
            boxes.add(card(id, 1, id == 1));
        int box = 0;
        int index = 0;
        QVERIFY(boxes.pick(box, index));
        ++picked[int(boxes.record(box, index).getFileCardIdConst())];
        for (const KVFilecardRepresentation& record : boxes.getData().value(1))
            activated[int(record.getFileCardIdConst())] += record.getActive() ? 1 : 0;
    }
    // Card 1 was active already; nine of the other 39 join it each time, and
    // the pick takes one of the ten.
    QCOMPARE(activated.at(1), sessions);
    // Card 1 is picked in one of ten sessions, so 80 times are expected, and less than 28 either
    // way is accepted.
    QVERIFY2(qAbs(picked.at(1) - sessions / 10.0) < sessions / 10.0 * 0.35, qPrintable(QString::number(picked.at(1))));
    // 800 sessions with nine places for 39 cards make about 184.6 activations per card. A tenth of
    // that, about 18.5, is the expected number of picks. So small a count scatters far more in
    // proportion, hence the tolerance of 80 percent there, which lets 4 to 33 picks pass, against
    // 35 percent for activations.
    const double activeShare = sessions * 9.0 / (cards - 1);
    for (int id = 2; id <= cards; ++id) {
        QVERIFY2(qAbs(activated.at(id) - activeShare) < activeShare * 0.35, qPrintable(QString::number(activated.at(id))));
        QVERIFY2(qAbs(picked.at(id) - activeShare / 10) < activeShare / 10 * 0.8, qPrintable(QString::number(picked.at(id))));
    }
}

// The buffer counts cards that are active already: 30 records with five active and a buffer of 9
// leave room for four more. With a buffer of 20 and only eight records, all of them end up active;
// with three active and a buffer of 3, nothing is added.
void TestKVLearnEngine::activationTakesTheShuffledInactiveRecords_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("activePositions");
    QTest::addColumn<int>("buffer");
    QTest::newRow("none active") << 30 << QList<int>{} << 5;
    QTest::newRow("scattered active") << 30 << QList<int>{0, 3, 4, 17, 29} << 9;
    QTest::newRow("active at the end") << 12 << QList<int>{10, 11} << 6;
    QTest::newRow("fewer inactive than the buffer needs") << 8 << QList<int>{1, 2, 6} << 20;
    QTest::newRow("buffer full already") << 10 << QList<int>{2, 5, 7} << 3;
    QTest::newRow("one record") << 1 << QList<int>{} << 4;
}

// The records made active are those a partial shuffle of the list of all
// inactive positions in ascending order takes first, drawn from the same
// random numbers, and come after the active ones in that order.
void TestKVLearnEngine::activationTakesTheShuffledInactiveRecords()
{
    QFETCH(int, records);
    QFETCH(QList<int>, activePositions);
    QFETCH(int, buffer);
    for (quint32 seed = 1; seed <= 50; ++seed) {
        KVRandomSource random(seed);
        KVLearnBoxes boxes({100, 0, 0, 0, 0, 0}, buffer, &random);
        QVector<int> expected;
        QVector<int> inactive;
        for (int position = 0; position < records; ++position) {
            const bool active = activePositions.contains(position);
            boxes.add(card(unsigned(position + 1), 1, active));
            if (active)
                expected.append(position);
            else
                inactive.append(position);
        }
        // A second source with the same seed replays the numbers the engine gets. This matches
        // only if neither the constructor nor add() has drawn a number before activation starts.
        KVRandomSource sameNumbers(seed);
        for (int taken = 0; expected.size() < buffer && taken < inactive.size(); ++taken) {
            // Each card taken costs exactly one random number, reduced to the part of the list not
            // yet taken. With 30 inactive cards the first swap partner is n % 30, the second 1 + n
            // % 29. Drawing more or fewer numbers in the engine, or another modulus, changes the
            // result for a given seed.
            std::swap(inactive[taken], inactive[taken + sameNumbers.nextNonNegative() % (inactive.size() - taken)]);
            expected.append(inactive.at(taken));
        }
        // Compares the order too, not just the set of positions.
        QCOMPARE(boxes.activateFilecardsBox1(), expected);
        const QVector<KVFilecardRepresentation> boxOne = boxes.getData().value(1);
        for (int position = 0; position < records; ++position)
            QCOMPARE(boxOne.at(position).getActive(), expected.contains(position));
    }
}

void TestKVLearnEngine::noCardTwiceInARowWhileAnotherCanBeDrawn()
{
    KVRandomSource random(3);
    KVLearnBoxes boxes(DefaultChances, 30, &random);
    boxes.add(card(1, 2));
    boxes.add(card(2, 2));
    // No card has id 0, so the first draw excludes nothing. From then on two cards leave a single
    // choice, and the draws must alternate.
    unsigned int last = 0;
    for (int draw = 0; draw < 200; ++draw) {
        int box = 0;
        int index = 0;
        QVERIFY(boxes.pickAvoiding({last}, box, index));
        QVERIFY(boxes.record(box, index).getFileCardIdConst() != last);
        last = boxes.record(box, index).getFileCardIdConst();
    }
}

// The sizes lie on both sides of the ten remembered cards, because the guarantee differs: with up
// to ten cards the whole set has to go round, with more the memory sets the limit.
void TestKVLearnEngine::recentCardsComeBackLast_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<quint32>("seed");
    const int sizes[] = {2, 3, 5, 8, 12, 25};
    const char* layouts[] = {"box 1", "spread", "one in box 1"};
    for (int cards : sizes) {
        for (const char* layout : layouts) {
            for (quint32 seed = 1; seed <= 3; ++seed)
                QTest::addRow("%d cards, %s, seed %u", cards, layout, seed) << cards << QString(layout) << seed;
        }
    }
}

// Handed out as the learn controller does, keeping the last ten: no card
// twice in a row, and none within the last ten when there are more than ten.
// The card alone active in box 1 is no exception while other cards are in play.
void TestKVLearnEngine::recentCardsComeBackLast()
{
    QFETCH(int, cards);
    QFETCH(QString, layout);
    QFETCH(quint32, seed);
    KVRandomSource random(seed);
    KVLearnBoxes boxes(DefaultChances, 30, &random);
    for (int id = 1; id <= cards; ++id) {
        // "spread" puts id 6 in box 1, id 1 in box 2 and so on round the boxes. The third layout
        // leaves card 1 alone in box 1, which has half the chance, and puts the rest in box 6 with
        // 2 percent.
        const int box = layout == "box 1" ? 1 : layout == "spread" ? 1 + id % 6 : (id == 1 ? 1 : 6);
        boxes.add(card(unsigned(id), box));
    }
    QList<unsigned int> recent;
    for (int draw = 0; draw < 300; ++draw) {
        int box = 0;
        int index = 0;
        QVERIFY(boxes.pickAvoiding(recent, box, index));
        const unsigned int id = boxes.record(box, index).getFileCardIdConst();
        // The cards that must not come now. With 5 cards these are the last four, so the fifth is
        // forced; with 12 they are the last ten. Early on, when fewer have been drawn, it is the
        // whole list.
        const QList<unsigned int> window = recent.mid(qMax(0, recent.size() - qMin(cards - 1, 10)));
        QVERIFY2(!window.contains(id), qPrintable(QString("card %1 again after %2 draws").arg(id).arg(recent.size() - recent.lastIndexOf(id))));
        recent.append(id);
        // Trimmed from the front, so the list stays in draw order with the previous card last.
        if (recent.size() > 10)
            recent.removeFirst();
    }
}

void TestKVLearnEngine::theOnlyCardComesEveryTime()
{
    KVRandomSource random(5);
    KVLearnBoxes boxes(DefaultChances, 30, &random);
    boxes.add(card(9, 4));
    for (int draw = 0; draw < 5; ++draw) {
        int box = 0;
        int index = 0;
        // Avoiding is a wish and not a filter: when the excluded card is the only one, it is
        // returned and the call still succeeds.
        QVERIFY(boxes.pickAvoiding({9}, box, index));
        QCOMPARE(boxes.record(box, index).getFileCardIdConst(), 9u);
    }
}

// The previous card is alone in box 2 and box 6 can never be drawn by its
// chance: after the redraws a card of box 6 is taken all the same.
void TestKVLearnEngine::unreachableOtherCardsAreTakenAfterTheRedraws()
{
    KVRandomSource random(5);
    // Numbers 50 to 99 hit box 2, and 0 to 49 hit the empty box 1 and fall back to box 2. Each
    // redraw therefore meets card 1 again, and only a step that ignores the chances can reach box
    // 6.
    KVLearnBoxes boxes({50, 50, 0, 0, 0, 0}, 30, &random);
    boxes.add(card(1, 2));
    boxes.add(card(2, 6));
    boxes.add(card(3, 6));
    int box = 0;
    int index = 0;
    QVERIFY(boxes.pickAvoiding({1}, box, index));
    QCOMPARE(box, 6);
}

// Source and boxes are made anew for each session, so the seed is the only thing in common. Any
// choice that depended on another source of chance, or on an unstable container order, would make
// the two lists differ.
void TestKVLearnEngine::sameSeedReplaysTheSession()
{
    QList<unsigned int> sessions[2];
    for (QList<unsigned int>& session : sessions) {
        KVRandomSource random(42);
        KVLearnBoxes boxes(DefaultChances, 5, &random);
        for (unsigned int id = 1; id <= 20; ++id)
            boxes.add(card(id, 1 + int(id % 6)));
        unsigned int last = 0;
        for (int draw = 0; draw < 30; ++draw) {
            int box = 0;
            int index = 0;
            QVERIFY(boxes.pickAvoiding({last}, box, index));
            last = boxes.record(box, index).getFileCardIdConst();
            session.append(last);
        }
    }
    QCOMPARE(sessions[0], sessions[1]);
}

void TestKVLearnEngine::locateTakesTheLastMatchAndMovesToTheEnd()
{
    KVRandomSource random(1);
    KVLearnBoxes boxes(DefaultChances, 30, &random);
    boxes.add(card(1, 2));
    boxes.add(card(2, 2));
    boxes.add(card(3, 4));
    boxes.add(card(4, 4));
    int box = 0;
    int index = 0;
    QVERIFY(!boxes.locate(99, box, index));
    QVERIFY(boxes.locate(1, box, index));
    QCOMPARE(box, 2);
    QCOMPARE(index, 0);
    // A move has to keep three things in step: the card leaves box 2, goes behind the cards
    // already in box 4, and its own box number changes. The total stays at 4.
    boxes.move(box, index, 4);
    QCOMPARE(boxes.getNumberOfCardsPerBox(), (QList<int>{0, 1, 0, 3, 0, 0}));
    QCOMPARE(boxes.getData().value(4).last().getFileCardIdConst(), 1u);
    QCOMPARE(boxes.getData().value(4).last().getBoxNr(), 4);
    QCOMPARE(boxes.getLearnNumberOfCards(), 4);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it.
KV_TEST_MAIN(TestKVLearnEngine)
#include "tst_kvlearnengine.moc"
