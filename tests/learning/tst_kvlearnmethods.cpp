/*
 * Checks the three learning methods, random, long-time and sequence, against a test database.
 * Tests add cards with a given box and learning date, let the factory build an engine for them,
 * then draw and answer cards, comparing the engine's own counts with the stored boxes and
 * statistics. Cards and options must be in place before the engine is built, because it takes up
 * its selection then; rows removed later serve to provoke failures. An engine reports through
 * exceptions, with code 37 when it cannot be built and 38 when no card can be drawn, whereas an
 * answer it does not accept just returns false.
 */
#include <time.h>

#include <memory>

#include <QSet>
#include <QTest>

#include "KVDatabase.h"
#include "KVExceptionCode.h"
#include "KVFakeClock.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLearnEngine.h"
#include "KVLearnEngineFactory.h"
#include "KVLearnFixture.h"
#include "KVLogCapture.h"
#include "KVLogger.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "KVTestMain.h"
#include "texts/database.h"

namespace {

// These numbers serve twice: as the factory's engine type and as the learning method id of the
// stored rows.
const int Random = 0;
const int LongTime = 1;
const int Sequence = 2;
const QDateTime NeverLearned = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

// The result is in local time, so what instant it names depends on the zone set in initTestCase().
QDateTime local(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

}

class TestKVLearnMethods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxMovesAreStored_data();
    void boxMovesAreStored();
    void factoryRefusesWhatCannotRun_data();
    void factoryRefusesWhatCannotRun();
    void activationBufferOption_data();
    void activationBufferOption();

    void randomSessionMovesCardsUpTheBoxes();
    void longTimeSessionAsksEveryDueCardOnce();
    void sequencePassesAskTheWrongCardsAgain();
    void sequenceInLessonOrder();

    void longTimeDueByLocalDate_data();
    void longTimeDueByLocalDate();
    void longTimeDailyLimit_data();
    void longTimeDailyLimit();

    void secondAnswerWithoutDrawIsRefused_data();
    void secondAnswerWithoutDrawIsRefused();
    void boxesOutsideTheRangeAreLeftOut_data();
    void boxesOutsideTheRangeAreLeftOut();
    void sequenceSkipsACardThatCannotBeLoaded();
    void drawnCardThatCannotBeLoadedEndsTheDraw_data();
    void drawnCardThatCannotBeLoadedEndsTheDraw();
    void randomAnswerForACardOutsideTheSelection();
    void answerWithoutStatisticsOfThisComputer_data();
    void answerWithoutStatisticsOfThisComputer();

private:
    std::unique_ptr<KVLearnEngine> engine(int method, const QList<int>& lessons = {1});
    static bool answer(KVLearnEngine& engine, KVFileCard& card, bool right);
    static void setOption(qint64 keyId, const QString& value);

    std::unique_ptr<KVLearnFixture> m_pFixture;
};

void TestKVLearnMethods::initTestCase()
{
    // The due-date cases are written in Berlin time, which is UTC+1 in early March; tzset() makes
    // the C library take up the changed variable. Without a fixed zone the cases near midnight
    // would depend on the machine.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVLearnMethods::init()
{
    KVRandomSource::fixSeed(20240611);
    m_pFixture = std::make_unique<KVLearnFixture>();
    m_pFixture->addLesson(1);
}

void TestKVLearnMethods::cleanup()
{
    m_pFixture.reset();
    KVRandomSource::releaseSeed();
}

std::unique_ptr<KVLearnEngine> TestKVLearnMethods::engine(int method, const QList<int>& lessons)
{
    return std::unique_ptr<KVLearnEngine>(
        KVLearnEngineFactory::createNewLearnEngine(KVLearnEngineFactory::LearnEngineType(method), lessons));
}

bool TestKVLearnMethods::answer(KVLearnEngine& engine, KVFileCard& card, bool right)
{
    return right ? engine.answerRight(card) : engine.answerWrong(card);
}

void TestKVLearnMethods::setOption(qint64 keyId, const QString& value)
{
    KVOptionController::setOptionkey(KVLanguageText::sys(keyId), value);
}

void TestKVLearnMethods::boxMovesAreStored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("everActive");
    QTest::addColumn<int>("newBox");
    // Random: a card never active jumps from box 1 to 3 when right, an active one climbs a single
    // box, and box 6 is the top. A wrong answer costs one box, but from box 6 the card falls to 3.
    QTest::newRow("random right, new card") << Random << true << 1 << false << 3;
    QTest::newRow("random right, 1") << Random << true << 1 << true << 2;
    for (int box = 2; box <= 5; ++box)
        QTest::addRow("random right, %d", box) << Random << true << box << true << box + 1;
    QTest::newRow("random right, 6") << Random << true << 6 << true << 6;
    QTest::newRow("random wrong, new card") << Random << false << 1 << false << 1;
    for (int box = 2; box <= 5; ++box)
        QTest::addRow("random wrong, %d", box) << Random << false << box << true << box - 1;
    QTest::newRow("random wrong, 6") << Random << false << 6 << true << 3;
    // Both other methods move one box either way and stay within 1 to 6: box 6 right gives qMin(6,
    // 7) = 6, box 1 wrong gives qMax(1, 0) = 1.
    for (int method : {LongTime, Sequence}) {
        const char* name = method == LongTime ? "long-time" : "sequence";
        for (int box = 1; box <= 6; ++box) {
            QTest::addRow("%s right, %d", name, box) << method << true << box << false << qMin(6, box + 1);
            QTest::addRow("%s wrong, %d", name, box) << method << false << box << false << qMax(1, box - 1);
        }
    }
}

void TestKVLearnMethods::boxMovesAreStored()
{
    QFETCH(int, method);
    QFETCH(bool, right);
    QFETCH(int, box);
    QFETCH(bool, everActive);
    QFETCH(int, newBox);
    // With a single card the draw is certain. The long-time rows set no daily limit, so they count
    // on the fixture's own limit letting at least one card through.
    m_pFixture->addCards(1, 1, 1, box, NeverLearned, everActive);
    auto learnEngine = engine(method);
    KVFileCard* card = learnEngine->getNextFileCard();
    QCOMPARE(card->getID(), 1);
    QVERIFY(answer(*learnEngine, *card, right));
    QCOMPARE(m_pFixture->boxOf(1, method), newBox);
    QCOMPARE(learnEngine->getNumberOfCardsPerBox().value(newBox - 1), 1);
    QCOMPARE(m_pFixture->rightCountOf(1), right ? 1 : 0);
    QCOMPARE(m_pFixture->wrongCountOf(1), right ? 0 : 1);
    // An answer, right or wrong, makes the card active for the random method, so a new card loses
    // its jump to box 3 with its first answer.
    if (method == Random)
        QVERIFY(m_pFixture->activeOf(1, Random));
}

void TestKVLearnMethods::factoryRefusesWhatCannotRun_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("box4Chance");
    QTest::addColumn<int>("code");
    // The chances of the boxes must add up to 100: 5 for box 4 completes the sum, 4 leaves 99. The
    // code -1 means that nothing was thrown.
    QTest::newRow("random") << Random << "5" << -1;
    QTest::newRow("random, chances 99") << Random << "4" << 37;
    QTest::newRow("long-time, chances 99") << LongTime << "4" << 37;
    QTest::newRow("random, box 4 missing") << Random << QString() << 37;
    QTest::newRow("sequence ignores chances") << Sequence << "4" << -1;
    QTest::newRow("unknown type") << 3 << "5" << 37;
}

void TestKVLearnMethods::factoryRefusesWhatCannotRun()
{
    QFETCH(int, type);
    QFETCH(QString, box4Chance);
    QFETCH(int, code);
    if (box4Chance.isNull())
        QVERIFY(m_pFixture->database().execute("DELETE FROM options WHERE key = 'box_4_prob'"));
    else
        QVERIFY(m_pFixture->database().execute("UPDATE options SET value = '" + box4Chance + "' WHERE key = 'box_4_prob'"));
    QCOMPARE(kvErrorCodeOf([&] { engine(type); }), code);
}

void TestKVLearnMethods::activationBufferOption_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("buffer");
    QTest::newRow("30") << "30" << 30;
    // Zero, negative, non-numeric and missing values all end as 1, so the buffer never becomes
    // empty.
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("-3") << "-3" << 1;
    QTest::newRow("text") << "many" << 1;
    QTest::newRow("missing") << QString() << 1;
}

void TestKVLearnMethods::activationBufferOption()
{
    QFETCH(QString, value);
    QFETCH(int, buffer);
    if (value.isNull())
        QVERIFY(m_pFixture->database().execute("DELETE FROM options WHERE key = 'activation_buffer_size'"));
    else
        setOption(KVTextId::OptionActivationBufferSize, value);
    QCOMPARE(KVLearnEngineFactory::readActivationBufferSize(), buffer);
}

// Mostly right answers: the cards climb, the stored boxes follow the
// engine's, and no card comes twice in a row unless it is alone in box 1.
void TestKVLearnMethods::randomSessionMovesCardsUpTheBoxes()
{
    const int cards = 40;
    m_pFixture->addCards(1, 1, cards, 1);
    auto learnEngine = engine(Random);
    int last = 0;
    QSet<int> drawn;
    for (int cycle = 0; cycle < 400; ++cycle) {
        KVFileCard* card = learnEngine->getNextFileCard();
        // Read before the answer, which may move the card out of box 1 and change the count.
        const bool aloneInBoxOne = card->getBoxNr(KVLearningMethod::instanceRandom()) == 1
            && learnEngine->getNumberOfCardsPerBox().first() == 1;
        QVERIFY2(card->getID() != last || aloneInBoxOne, qPrintable(QString("card %1 twice in a row").arg(last)));
        last = card->getID();
        drawn.insert(last);
        // Every fourth answer is wrong: 100 of the 400, starting with the very first.
        QVERIFY(answer(*learnEngine, *card, cycle % 4 != 0));
    }
    const QMap<int, int> stored = m_pFixture->boxDistribution(Random);
    const QList<int> inEngine = learnEngine->getNumberOfCardsPerBox();
    for (int box = 1; box <= 6; ++box)
        QCOMPARE(stored.value(box), inEngine.at(box - 1));
    QCOMPARE(learnEngine->getLearnNumberOfCards(), cards);
    // Ten draws for each card on average are enough, with this seed, to reach every card and bring
    // some to box 5 or 6.
    QVERIFY(stored.value(1) < cards);
    QVERIFY(stored.value(5) + stored.value(6) > 0);
    QCOMPARE(drawn.size(), cards);
    QCOMPARE(m_pFixture->count("KVFilecardStatistics WHERE rightCount + wrongCount > 0"), cards);
}

void TestKVLearnMethods::longTimeSessionAsksEveryDueCardOnce()
{
    const QDateTime today = QDateTime::currentDateTimeUtc();
    m_pFixture->addCards(1, 1, 12, 2);
    m_pFixture->addCards(1, 13, 3, 3, today);
    // -1 lifts the daily limit, so all twelve due cards are taken.
    setOption(KVTextId::OptionFilecardsPerDayLongterm, "-1");
    auto learnEngine = engine(LongTime);
    QCOMPARE(learnEngine->getLearnNumberOfCards(), 12);
    QSet<int> asked;
    for (int draw = 0; draw < 12; ++draw) {
        KVFileCard* card = learnEngine->getNextFileCard();
        QVERIFY(!asked.contains(card->getID()));
        asked.insert(card->getID());
        QVERIFY(answer(*learnEngine, *card, card->getID() % 3 != 0));
        // An answered card leaves the session whether right or wrong: 11 remain after the first, 0
        // after the twelfth.
        QCOMPARE(learnEngine->getLearnNumberOfCards(), 11 - draw);
    }
    QCOMPARE(kvErrorCodeOf([&] { learnEngine->getNextFileCard(); }), 38);
    // Cards 3, 6, 9 and 12 were wrong and fell to box 1, the other eight rose to 3. The engine
    // counts its own twelve cards; the database adds the three that were not due, so box 3 holds 8
    // + 3 = 11 there.
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{4, 0, 8, 0, 0, 0}));
    QCOMPARE(m_pFixture->boxDistribution(LongTime), (QMap<int, int>{{1, 4}, {3, 11}}));
    QCOMPARE(m_pFixture->count("KVFilecardLearningMethod WHERE fk_learning_method_id = 1 AND "
                               "lastLearned NOT LIKE '1970%'"),
             15);
}

// Three cards, the second answered wrong: its pass comes after the end of
// the first, and once it is right every draw ends the sequence.
void TestKVLearnMethods::sequencePassesAskTheWrongCardsAgain()
{
    m_pFixture->addCards(1, 1, 3, 2);
    auto learnEngine = engine(Sequence);
    for (int id = 1; id <= 3; ++id) {
        KVFileCard* card = learnEngine->getNextFileCard();
        QCOMPARE(card->getID(), id);
        QVERIFY(answer(*learnEngine, *card, id != 2));
        QCOMPARE(learnEngine->getLearnNumberOfCards(), 3);
        QCOMPARE(learnEngine->getNumberOfWrongCards(), id >= 2 ? 1 : 0);
    }
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{1, 0, 2, 0, 0, 0}));
    // This exception closes the first pass and at the same time prepares the next from the wrong
    // cards, so the following call draws again. A caller must not take the first 38 as the end
    // while wrong cards are left.
    QCOMPARE(kvErrorCodeOf([&] { learnEngine->getNextFileCard(); }), 38);
    KVFileCard* again = learnEngine->getNextFileCard();
    QCOMPARE(again->getID(), 2);
    // The counts now cover the second pass alone: one card, in box 1, with the number of wrong
    // cards back at 0.
    QCOMPARE(learnEngine->getLearnNumberOfCards(), 1);
    QCOMPARE(learnEngine->getNumberOfWrongCards(), 0);
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{1, 0, 0, 0, 0, 0}));
    QVERIFY(learnEngine->answerRight(*again));
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{0, 1, 0, 0, 0, 0}));
    for (int draw = 0; draw < 3; ++draw)
        QCOMPARE(kvErrorCodeOf([&] { learnEngine->getNextFileCard(); }), 38);
    QCOMPARE(m_pFixture->boxDistribution(Sequence), (QMap<int, int>{{2, 1}, {3, 2}}));
}

void TestKVLearnMethods::sequenceInLessonOrder()
{
    m_pFixture->addLesson(2);
    m_pFixture->addCards(2, 1, 2, 1);
    m_pFixture->addCards(1, 3, 2, 1);
    auto learnEngine = engine(Sequence, {2, 1});
    QList<int> order;
    for (int draw = 0; draw < 4; ++draw)
        order.append(learnEngine->getNextFileCard()->getID());
    // Lesson 2 is named first and holds cards 1 and 2; going by lesson number would give 3, 4, 1,
    // 2. No answer is needed between the draws of a sequence.
    QCOMPARE(order, (QList<int>{1, 2, 3, 4}));
}

void TestKVLearnMethods::longTimeDueByLocalDate_data()
{
    QTest::addColumn<QDateTime>("learned");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");
    const QDateTime lateOnTheFirst = local(2026, 3, 1, 23, 0);
    // For a card in box 2 the local calendar dates have to differ by three. The 3rd at 23:59 is
    // 48:59 hours later but two dates on; the 4th at 00:01 is 49:01 hours later and three dates
    // on. In UTC that last moment is still the 3rd, 23:01, so counting UTC dates would leave the
    // card out.
    QTest::newRow("3rd, late evening") << lateOnTheFirst << local(2026, 3, 3, 23, 59) << false;
    QTest::newRow("4th, just after midnight") << lateOnTheFirst << local(2026, 3, 4, 0, 1) << true;
    QTest::newRow("5th") << lateOnTheFirst << local(2026, 3, 5, 12, 0) << true;
    QTest::newRow("never learned") << NeverLearned << local(2026, 3, 2, 12, 0) << true;
    QTest::newRow("a year before") << local(2025, 3, 1, 12, 0) << local(2026, 3, 4, 0, 1) << true;
    QTest::newRow("two days before the last day, late") << local(2026, 2, 26, 23, 30) << local(2026, 3, 3, 23, 59)
                                                        << true;
    // Learned 59 minutes after now: a date ahead of the clock leaves the card not due.
    QTest::newRow("two days after the last day's UTC end") << local(2026, 3, 4, 1, 0) << local(2026, 3, 4, 0, 1)
                                                           << false;
    QTest::newRow("a week after now") << local(2026, 3, 11, 12, 0) << local(2026, 3, 4, 12, 0) << false;
}

void TestKVLearnMethods::longTimeDueByLocalDate()
{
    QFETCH(QDateTime, learned);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    // The clock must be in place before the engine is built, because the due cards are chosen
    // then.
    KVFakeClock clock(now);
    setOption(KVTextId::OptionFilecardsPerDayLongterm, "-1");
    m_pFixture->addCards(1, 1, 1, 2, learned);
    QCOMPARE(engine(LongTime)->getLearnNumberOfCards(), due ? 1 : 0);
}

void TestKVLearnMethods::longTimeDailyLimit_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QList<int>>("taken");
    // These are positions among the due cards, not card ids. A missing limit acts like 0 and takes
    // none.
    QTest::newRow("5") << "5" << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("-1") << "-1" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("0") << "0" << QList<int>{};
    QTest::newRow("missing") << QString() << QList<int>{};
}

// Due cards are taken in the store's order; the not-due card 3 counts not.
void TestKVLearnMethods::longTimeDailyLimit()
{
    QFETCH(QString, limit);
    QFETCH(QList<int>, taken);
    m_pFixture->addCards(1, 1, 9, 1);
    m_pFixture->setState(3, LongTime, 1, QDateTime::currentDateTimeUtc());
    if (limit.isNull())
        QVERIFY(m_pFixture->database().execute("DELETE FROM options WHERE key = 'filecards_per_day_longterm'"));
    else
        setOption(KVTextId::OptionFilecardsPerDayLongterm, limit);
    auto learnEngine = engine(LongTime);
    QList<int> asked;
    for (int draw = 0; draw < taken.size(); ++draw) {
        KVFileCard* card = learnEngine->getNextFileCard();
        asked.append(card->getID());
        QVERIFY(learnEngine->answerRight(*card));
    }
    QCOMPARE(kvErrorCodeOf([&] { learnEngine->getNextFileCard(); }), 38);
    // The draw order is left open, so only the set of cards is compared.
    std::sort(asked.begin(), asked.end());
    QList<int> expected;
    // Card 3 is not due, so positions from 3 on shift by one: 1, 2, 3, 4, 5 become cards 1, 2, 4,
    // 5, 6.
    for (int id : taken)
        expected.append(id >= 3 ? id + 1 : id);
    QCOMPARE(asked, expected);
}

void TestKVLearnMethods::secondAnswerWithoutDrawIsRefused_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("long-time") << LongTime;
    QTest::newRow("sequence") << Sequence;
}

void TestKVLearnMethods::secondAnswerWithoutDrawIsRefused()
{
    QFETCH(int, method);
    setOption(KVTextId::OptionFilecardsPerDayLongterm, "-1");
    m_pFixture->addCards(1, 1, 2, 3);
    auto learnEngine = engine(method);
    KVFileCard* card = learnEngine->getNextFileCard();
    QVERIFY(learnEngine->answerWrong(*card));
    // One draw allows one answer. The refused second one changes nothing: the card stays in box 2
    // instead of falling to 1, and its wrong count stays 1.
    QVERIFY(!learnEngine->answerWrong(*card));
    QCOMPARE(m_pFixture->boxOf(card->getID(), method), 2);
    QCOMPARE(m_pFixture->wrongCountOf(card->getID()), 1);
    // Only the sequence gathers wrong cards for another pass.
    QCOMPARE(learnEngine->getNumberOfWrongCards(), method == Sequence ? 1 : 0);
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{0, 1, 1, 0, 0, 0}));
}

void TestKVLearnMethods::boxesOutsideTheRangeAreLeftOut_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("long-time") << LongTime;
    QTest::newRow("sequence") << Sequence;
}

void TestKVLearnMethods::boxesOutsideTheRangeAreLeftOut()
{
    QFETCH(int, method);
    setOption(KVTextId::OptionFilecardsPerDayLongterm, "-1");
    m_pFixture->addCards(1, 1, 3, 2);
    // Boxes 7 and 0 lie just beyond both ends of 1 to 6; only card 2 remains.
    m_pFixture->setState(1, method, 7, NeverLearned);
    m_pFixture->setState(3, method, 0, NeverLearned);
    // Capturing starts before the engine is built, since the messages come while it takes up the
    // cards.
    KVLogCapture log;
    auto learnEngine = engine(method);
    QCOMPARE(log.count("lies outside the boxes"), 2);
    QCOMPARE(learnEngine->getLearnNumberOfCards(), 1);
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{0, 1, 0, 0, 0, 0}));
    QCOMPARE(learnEngine->getNextFileCard()->getID(), 2);
}

void TestKVLearnMethods::sequenceSkipsACardThatCannotBeLoaded()
{
    m_pFixture->addCards(1, 1, 3, 1);
    auto learnEngine = engine(Sequence);
    // The row goes after the engine has taken card 2 into its list, so the loss shows only at the
    // draw.
    m_pFixture->removeCardRow(2);
    KVLogCapture log;
    QCOMPARE(learnEngine->getNextFileCard()->getID(), 1);
    QCOMPARE(learnEngine->getNextFileCard()->getID(), 3);
    QCOMPARE(log.count("could not be loaded"), 1);
    QCOMPARE(kvErrorCodeOf([&] { learnEngine->getNextFileCard(); }), 38);
}

void TestKVLearnMethods::drawnCardThatCannotBeLoadedEndsTheDraw_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("random") << Random;
    QTest::newRow("long-time") << LongTime;
}

void TestKVLearnMethods::drawnCardThatCannotBeLoadedEndsTheDraw()
{
    QFETCH(int, method);
    setOption(KVTextId::OptionFilecardsPerDayLongterm, "-1");
    m_pFixture->addCards(1, 1, 1, 2);
    auto learnEngine = engine(method);
    m_pFixture->removeCardRow(1);
    // With its only card gone, the draw ends with 38 like an exhausted session instead of
    // returning an unusable card.
    QCOMPARE(kvErrorCodeOf([&] { learnEngine->getNextFileCard(); }), 38);
}

void TestKVLearnMethods::randomAnswerForACardOutsideTheSelection()
{
    m_pFixture->addLesson(2);
    m_pFixture->addCards(1, 1, 2, 2);
    m_pFixture->addCards(2, 50, 1, 2);
    auto learnEngine = engine(Random);
    KVFileCard outsider;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(50, outsider));
    // Membership in the selection decides: card 50 belongs to lesson 2, so the answer is refused
    // and its box and count stay.
    QVERIFY(!learnEngine->answerRight(outsider));
    QCOMPARE(m_pFixture->boxOf(50, Random), 2);
    QCOMPARE(m_pFixture->rightCountOf(50), 0);
    KVFileCard member;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(2, member));
    // Card 2 was loaded by the test and not drawn; the random method accepts it all the same,
    // unlike the other two, which want a draw before each answer.
    QVERIFY(learnEngine->answerRight(member));
    QCOMPARE(m_pFixture->boxOf(2, Random), 3);
    QCOMPARE(learnEngine->getNumberOfCardsPerBox(), (QList<int>{0, 1, 1, 0, 0, 0}));
}

void TestKVLearnMethods::answerWithoutStatisticsOfThisComputer_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("random") << Random;
    QTest::newRow("long-time") << LongTime;
    QTest::newRow("sequence") << Sequence;
}

void TestKVLearnMethods::answerWithoutStatisticsOfThisComputer()
{
    QFETCH(int, method);
    setOption(KVTextId::OptionFilecardsPerDayLongterm, "-1");
    m_pFixture->addCards(1, 1, 1, 2);
    // The statistics row now belongs to another computer, so the answer finds none to update.
    QVERIFY(m_pFixture->database().execute("UPDATE KVFilecardStatistics SET hardwareID = 'another computer'"));
    auto learnEngine = engine(method);
    KVFileCard* card = learnEngine->getNextFileCard();
    QVERIFY(!learnEngine->answerRight(*card));
    // The box must not move when the count cannot be written: both are stored or neither.
    QCOMPARE(m_pFixture->boxOf(1, method), 2);
    QCOMPARE(learnEngine->getNumberOfWrongCards(), 0);
}

KV_TEST_MAIN(TestKVLearnMethods)
#include "tst_kvlearnmethods.moc"
