/*
 * Builds the stored data a page test starts from: lessons come from the lesson tree fixture and
 * are remembered by id, so that later calls can find a parent or a lesson to fill. Cards go in
 * either as objects through the database facade or as bare table rows through SQL. The two ways
 * count existing cards in different places, so their order matters when both are used on one
 * lesson.
 */
#include "KVMyLessonsPageFixture.h"

#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVUser.h"
#include "KVUserController.h"

KVMyLessonsPageFixture::KVMyLessonsPageFixture()
    : m_categoryId(m_tree.category().getID())
{
}

int KVMyLessonsPageFixture::categoryId() const
{
    return m_categoryId;
}

int KVMyLessonsPageFixture::addCategory(const QString& title)
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    KVCategory* category = user->createCategory(title, 1);
    // Without a stored category there is no usable id to return, so the program is ended here.
    if (!KVTestDatabase::facade()->storeCategory(category, 1))
        qFatal("the category was not stored");
    return category->getID();
}

int KVMyLessonsPageFixture::addLesson(const QString& title, int parentId, bool multimedia)
{
    // Parent id 0, or an id this fixture did not hand out, is not in the hash and passes a null
    // parent.
    KVLesson* lesson = m_tree.addLesson(title, m_lessons.value(parentId), multimedia);
    m_lessons.insert(lesson->getID(), lesson);
    return lesson->getID();
}

void KVMyLessonsPageFixture::addCards(int lessonId, int count)
{
    // The id must come from addLesson(); any other gives a null pointer, which the next line uses.
    KVLesson* lesson = m_lessons.value(lessonId);
    // Counted on the lesson object, which addCardRows() does not touch, so add cards first and
    // bare rows after. With 2 cards present and a count of 3, the new order ids are 2, 3 and 4.
    const int first = lesson->getFileCards().size();
    const QDateTime never = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    for (int i = first; i < first + count; ++i) {
        KVFileCard* card = lesson->createFileCard(QString::number(i), QStringLiteral("%1 q%2").arg(lesson->getTitle()).arg(i),
                                                  QStringLiteral("a%1").arg(i), QString(), -1);
        card->setOrderId(i);
        card->setLearningMethod({KVFilecardLearningMethod(1, never, KVLearningMethod::instanceRandom(), true),
                                 KVFilecardLearningMethod(1, never, KVLearningMethod::instanceLongTime(), true),
                                 KVFilecardLearningMethod(1, never, KVLearningMethod::instanceSequence(), true)});
        if (!KVTestDatabase::facade()->storeFilecard(card, lesson->getID()))
            QTest::qFail("a fixture card was not stored", __FILE__, __LINE__);
    }
}

void KVMyLessonsPageFixture::addCardRows(int lessonId, int count)
{
    QSqlDatabase connection = database().connection();
    const int first = database().scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE fk_lesson_filecard = %1")
                                            .arg(lessonId)).toInt();
    // One transaction around the loop spares a commit for each row, which counts with large
    // lessons.
    connection.transaction();
    QSqlQuery insert(connection);
    insert.prepare(QStringLiteral("INSERT INTO KVFileCard (orderID, cardType, title, question, answer, crib, "
                                  "fk_lesson_filecard, deleted, changed, object_changed_timestamp) "
                                  "VALUES (?, 0, 't', ?, 'a', '', ?, 0, 0, 1)"));
    for (int order = first; order < first + count; ++order) {
        // The values are bound by position, so these three calls must keep the order of the
        // question marks: order id, question, lesson.
        insert.addBindValue(order);
        insert.addBindValue(QStringLiteral("q%1").arg(order));
        insert.addBindValue(lessonId);
        if (!insert.exec())
            QTest::qFail("a fixture card row was not stored", __FILE__, __LINE__);
    }
    connection.commit();
}

KVTestDatabase& KVMyLessonsPageFixture::database()
{
    return m_tree.database();
}

int KVMyLessonsPageFixture::count(const QString& statement) const
{
    return const_cast<KVLessonTreeFixture&>(m_tree).database().scalar(statement).toInt();
}
