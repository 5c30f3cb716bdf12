/*
 * Checks the card clipboard and the deletion of lessons through the database layer. initTestCase
 * creates a user and a category, the store helpers put lessons and cards below that category, and
 * cardCount reads back what is left. The last test closes the shared connection and has to open it
 * again, because its own count and any later database access depend on it.
 */
#include <memory>

#include <QSettings>
#include <QTest>

#include "KVCategory.h"
#include "KVCopyPasteService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLesson.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserService.h"

namespace {
// The user created in initTestCase; failingDeletionIsReported opens the database again under the
// same name.
const QString Anna = QStringLiteral("anna@example.org");
const QString Password = QStringLiteral("Geheim-1");

// The caller owns the card. It is not stored, since the clipboard test needs nothing but its id.
KVFileCard* card(int id)
{
    auto* created = new KVFileCard();
    created->setID(id);
    return created;
}

// Asks through a fresh lesson that carries only the id, so the count does not depend on lesson
// objects a test has built.
int cardCount(int lessonId)
{
    KVLesson lesson;
    lesson.setID(lessonId);
    KVDAOService::getDatabase()->loadAllFilecardsForLesson(&lesson, false, false);
    return lesson.getFileCards().size();
}
}

class TestKVDAOService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clipboardHoldsCardIds();
    void freshClipboardAfterDestroy();
    void forbiddenMediaTypes_data();
    void forbiddenMediaTypes();
    void pastedCardsAreFreshCopiesOfCardsThatStillExist();
    void lessonsGoWithTheirCardsAndSublessons();
    void failingDeletionIsReported();

private:
    // Both store helpers return the new id, or 0 when storing fails, so a caller can test for
    // success with > 0.
    int storeLesson(const QString& title, int parentLessonId = 0);
    int storeCard(int lessonId, const QString& question);

    int m_categoryId = 0;
};

void TestKVDAOService::initTestCase()
{
    // Installed first, so that the steps below work with fixed values instead of those of the
    // machine.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    QSettings().setValue(QStringLiteral("pomel"), 1);
    KVUserService::createUser(Anna, Password);
    KVUser owner;
    // This counts on the user just created having id 1, so the database must not hold earlier
    // users.
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, owner));
    KVCategory category;
    category.setTitle(QStringLiteral("Sprachen"));
    QVERIFY(KVDAOService::getDatabase()->storeCategory(&category, owner.getID()));
    m_categoryId = category.getID();
}

void TestKVDAOService::cleanupTestCase()
{
    KVCopyPasteService::destroy();
    KVDAOService::getDatabase()->closeDatabaseConnection();
}

int TestKVDAOService::storeLesson(const QString& title, int parentLessonId)
{
    KVLesson lesson;
    lesson.setTitle(title);
    // The id is read from the object only after storeLesson has succeeded.
    return KVDAOService::getDatabase()->storeLesson(&lesson, m_categoryId, parentLessonId) ? lesson.getID() : 0;
}

int TestKVDAOService::storeCard(int lessonId, const QString& question)
{
    KVFileCard card;
    card.setQuestion(question);
    return KVDAOService::getDatabase()->storeFilecard(&card, lessonId) ? card.getID() : 0;
}

void TestKVDAOService::clipboardHoldsCardIds()
{
    KVCopyPasteService clipboard(nullptr);
    QVERIFY(clipboard.filecardBufferIsEmpty());
    // The test keeps ownership of the cards, and both outlive their use by the clipboard.
    std::unique_ptr<KVFileCard> first(card(3));
    std::unique_ptr<KVFileCard> second(card(5));
    clipboard.addFilecard(first.get());
    clipboard.addFilecard(second.get());
    clipboard.addFilecard(first.get());
    // The buffer holds 3, 5, 3 here, since a repeated card is kept. Removing card 3 takes out its
    // first occurrence only, which leaves 5, 3.
    clipboard.removeFilecard(first.get());
    QCOMPARE(clipboard.getFilecardIds(), (QList<unsigned int>{5, 3}));
    // Replaces the buffer instead of adding to it, and keeps the order and the repeat as given.
    clipboard.setFilecards({second.get(), first.get(), second.get()});
    QCOMPARE(clipboard.getFilecardIds(), (QList<unsigned int>{5, 3, 5}));
    clipboard.clearFilecards();
    QVERIFY(clipboard.filecardBufferIsEmpty());
}

void TestKVDAOService::freshClipboardAfterDestroy()
{
    // The ids go into the shared instance; the one created after destroy() must not know them.
    KVCopyPasteService::instance()->setFilecardIds({1, 2});
    KVCopyPasteService::destroy();
    QVERIFY(KVCopyPasteService::instance()->filecardBufferIsEmpty());
}

void TestKVDAOService::forbiddenMediaTypes_data()
{
    QTest::addColumn<int>("type");
    // True for the two video kinds only. The other five rows guard against a check that forbids
    // too much.
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("video") << int(KVConnection::KVMediaTypeVideo) << true;
    QTest::newRow("streaming video") << int(KVConnection::KVMediaTypeStreamingVideo) << true;
    QTest::newRow("image") << int(KVConnection::KVMediaTypeImage) << false;
    QTest::newRow("audio") << int(KVConnection::KVMediaTypeAudio) << false;
    QTest::newRow("font") << int(KVConnection::KVMediaTypeFont) << false;
    QTest::newRow("epub") << int(KVConnection::KVMediaTypeEpub) << false;
    QTest::newRow("attachment") << int(KVConnection::KVMediaTypeAttachment) << false;
}

void TestKVDAOService::forbiddenMediaTypes()
{
    QFETCH(int, type);
    QFETCH(bool, forbidden);
    QCOMPARE(KVCopyPasteService::instance()->isForbiddenType(static_cast<KVConnection::KVMediaType>(type)), forbidden);
}

void TestKVDAOService::pastedCardsAreFreshCopiesOfCardsThatStillExist()
{
    const int lessonId = storeLesson(QStringLiteral("Vokabeln"));
    const int first = storeCard(lessonId, QStringLiteral("Haus"));
    const int second = storeCard(lessonId, QStringLiteral("Baum"));
    QVERIFY(first > 0 && second > 0);
    KVCopyPasteService clipboard(nullptr);
    // No card with id 99999 is stored, so it plays the part of a card deleted after it was copied.
    clipboard.setFilecardIds({unsigned(first), 99999, unsigned(second)});
    KVFileCard existing;
    // The list already holds a card, so the test sees that getFilecards appends: one existing and
    // two found make 3, with the missing id left out.
    QList<KVFileCard*> pasted{&existing};
    clipboard.getFilecards(pasted);
    QCOMPARE(pasted.size(), 3);
    QCOMPARE(pasted.at(1)->getID(), first);
    QCOMPARE(pasted.at(2)->getID(), second);
    QList<KVFileCard*> again;
    clipboard.getFilecards(again);
    QCOMPARE(again.size(), 2);
    // Each call builds new objects, so both lists can be deleted independently.
    QVERIFY(again.first() != pasted.at(1));
    // The missing id is skipped in the result but stays in the clipboard.
    QCOMPARE(clipboard.getFilecardIds().size(), 3);
    // Leaves out the first element, which lives on the stack and must not be deleted.
    qDeleteAll(pasted.mid(1));
    qDeleteAll(again);
}

void TestKVDAOService::lessonsGoWithTheirCardsAndSublessons()
{
    const int doomed = storeLesson(QStringLiteral("Alt"));
    const int sub = storeLesson(QStringLiteral("Alt, Teil 2"), doomed);
    const int kept = storeLesson(QStringLiteral("Neu"));
    // Two cards go to the doomed lesson and one each to its sublesson and to the kept lesson, so
    // the counts below start from 2, 1 and 1.
    for (int lessonId : {doomed, doomed, sub, kept})
        QVERIFY(storeCard(lessonId, QStringLiteral("Frage")) > 0);

    KVBusinessLogicObjectList<KVLesson> lessons;
    // The objects carry only ids, so the deletion has to work without titles or loaded cards.
    auto* lesson = new KVLesson();
    lesson->setID(doomed);
    auto* subLesson = new KVLesson();
    subLesson->setID(sub);
    lesson->getSubLessons().add(subLesson);
    lessons.append(lesson);
    QVERIFY(KVDAOService::deleteLessonsAndAttachedObjects(lessons));
    // The caller's list keeps its lesson; the deletion shows in the database only.
    QCOMPARE(lessons.size(), 1);
    QCOMPARE(cardCount(doomed), 0);
    QCOMPARE(cardCount(sub), 0);
    QCOMPARE(cardCount(kept), 1);
}

void TestKVDAOService::failingDeletionIsReported()
{
    const int lessonId = storeLesson(QStringLiteral("Bleibt"));
    QVERIFY(storeCard(lessonId, QStringLiteral("Frage")) > 0);
    // Without a connection the deletion cannot work, and it must say so by returning false.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    KVBusinessLogicObjectList<KVLesson> lessons;
    auto* lesson = new KVLesson();
    lesson->setID(lessonId);
    lessons.append(lesson);
    QVERIFY(!KVDAOService::deleteLessonsAndAttachedObjects(lessons));
    // cardCount needs the connection again. A count of 1 then shows that the failed deletion left
    // the card in place.
    KVDAOService::getDatabase()->initDatabaseConnection(Anna);
    QCOMPARE(cardCount(lessonId), 1);
}

KV_TEST_MAIN(TestKVDAOService)
#include "tst_kvdaoservice.moc"
