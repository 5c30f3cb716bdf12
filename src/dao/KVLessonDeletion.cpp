/*
 * Breaks the deletion of a lesson tree into a list of small steps and runs them one at a time.
 * plan() fills m_steps from the tree; runStep() sends the step at m_nextStep either to the card
 * statements or to the statements for the lesson itself. The counters of planned and done work
 * feed the progress. plan() has to come first: without steps isFinished() is true at once and
 * runStep() does nothing.
 */
#include "KVLessonDeletion.h"

#include <algorithm>

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVFreePageReturn.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonDao.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"
#include "texts/learning-lessons.h"

namespace {

// Small enough to keep the window answering between steps, large enough
// that the statements' own cost outweighs running them once more.
const int DefaultStepCards = 250;

// Binds by position, so the values must stand in the order of the statement's placeholders.
void bindInOrder(QSqlQuery& query, const QString& text, const QVariantList& values)
{
    query.prepare(text);
    for (int position = 0; position < values.size(); ++position)
        query.bindValue(position, values.at(position));
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

}

int KVLessonDeletion::s_stepCards = DefaultStepCards;

KVLessonDeletion::KVLessonDeletion(QString connectionName, KVLessonDao& lessons, KVLesson& lesson)
    : KVGenericDao(std::move(connectionName), nullptr)
    , m_lessons(lessons)
    , m_lesson(lesson)
{
}

KVLessonDeletion::~KVLessonDeletion() = default;

bool KVLessonDeletion::plan()
{
    // Starting from an empty list and zero counters lets plan() be called again. Whether freed
    // pages go back to the file is asked once here and holds for all steps of the plan.
    m_steps.clear();
    m_nextStep = 0;
    m_plannedWork = 0;
    m_doneWork = 0;
    m_freedPagesReturned = KVFreePageReturn::fileReturnsPages(connectionName());
    return planLesson(m_lesson);
}

// Recurses before adding the lesson's own steps, which puts children first. With 600 cards and 250
// per step, the ranges cover positions 0 to 249, 250 to 499 and 500 to 599, then comes the
// lesson's own step, and the planned work grows by 601. A lesson without cards gets just its own
// step.
bool KVLessonDeletion::planLesson(KVLesson& lesson)
{
    for (KVLesson* subLesson : lesson.getSubLessons()) {
        if (!planLesson(*subLesson))
            return false;
    }
    QList<int> cardIds;
    if (!databaseIsValid() || !m_lessons.getCardIdsOfLesson(lesson.getID(), cardIds))
        return false;
    // A step keeps only its first and last id, so the ids must ascend for each range to enclose
    // its cards.
    std::sort(cardIds.begin(), cardIds.end());
    for (int first = 0; first < cardIds.size(); first += s_stepCards) {
        const int last = std::min(first + s_stepCards, int(cardIds.size())) - 1;
        m_steps.append({lesson.getID(), cardIds.at(first), cardIds.at(last), last - first + 1});
    }
    // The lesson's own step weighs as one card.
    m_steps.append({lesson.getID(), 0, -1, 1});
    m_plannedWork += cardIds.size() + 1;
    return true;
}

// The position and the done work move only after success, so a failed step is not counted and
// stays the next one.
bool KVLessonDeletion::runStep()
{
    if (isFinished())
        return true;
    const Step step = m_steps.at(m_nextStep);
    const bool ran = step.firstCardId <= step.lastCardId ? runCardStatements(step) : runLessonStatements(step.lessonId);
    if (!ran)
        return false;
    ++m_nextStep;
    m_doneWork += step.cards;
    return true;
}

bool KVLessonDeletion::runCardStatements(const Step& step)
{
    static const qint64 marks[] = {KVTextId::SqlLessonDeleteLearningStates, KVTextId::SqlLessonDeleteStatistics,
                                   KVTextId::SqlLessonDeleteNotes, KVTextId::SqlLessonDeleteUserData,
                                   KVTextId::SqlLessonDeleteCards};
    QSqlQuery query(database());
    for (qint64 mark : marks) {
        bindInOrder(query, statement(mark), {now(), step.lessonId, step.firstCardId, step.lastCardId});
        if (!executeLogged(query))
            return false;
    }
    // The pages the removals free go back to the file at idle, which writes
    // over them or cuts them off: zeroing them first only fills the journal.
    const bool zeroingSkipped = m_freedPagesReturned && setSecureDelete(false);
    // The result is held back instead of returned at once, so that zeroing is switched on again
    // after failed removals too. If it could not be switched off, the removals run with it on.
    const bool removed = runRemovals(step);
    if (zeroingSkipped)
        setSecureDelete(true);
    return removed;
}

bool KVLessonDeletion::runRemovals(const Step& step)
{
    static const qint64 removals[] = {KVTextId::SqlLessonRemoveOptions, KVTextId::SqlLessonRemoveInputItems};
    QSqlQuery query(database());
    for (qint64 removal : removals) {
        bindInOrder(query, statement(removal), {step.lessonId, step.firstCardId, step.lastCardId});
        if (!executeLogged(query))
            return false;
    }
    return true;
}

bool KVLessonDeletion::setSecureDelete(bool on)
{
    QSqlQuery query(database());
    return query.exec(KVLanguageText::sys(on ? KVTextId::SqlSetUpSecureDelete : KVTextId::SqlSkipSecureDelete));
}

// Works from the outside in: the lesson's media and learn selection links are handled first, and
// the lesson's row is marked deleted last. The first failure skips the rest.
bool KVLessonDeletion::runLessonStatements(int lessonId)
{
    QSqlQuery query(database());
    bindInOrder(query, statement(KVTextId::SqlLessonDeleteMedia), {now(), lessonId});
    if (!executeLogged(query))
        return false;
    bindInOrder(query, statement(KVTextId::SqlLearnSelectionStampHoldingLesson), {now(), lessonId});
    if (!executeLogged(query))
        return false;
    query.prepare(statement(KVTextId::SqlLearnSelectionRemoveLessonLinks));
    query.bindValue(QStringLiteral(":fk_lesson"), lessonId);
    if (!executeLogged(query))
        return false;
    bindInOrder(query, statement(KVTextId::SqlMarkRowDeleted).arg(KVLanguageText::sys(KVTextId::LessonTableName)),
                {now(), lessonId});
    return executeLogged(query);
}

bool KVLessonDeletion::isFinished() const
{
    return m_nextStep >= m_steps.size();
}

// With 250 of 601 done this gives 250000 / 601, cut to 415. Multiplying before dividing matters,
// as the integer quotient alone would stay 0 until the end.
int KVLessonDeletion::doneThousandths() const
{
    return m_plannedWork > 0 ? int(m_doneWork * 1000 / m_plannedWork) : 0;
}

bool KVLessonDeletion::run()
{
    if (!plan())
        return false;
    while (!isFinished()) {
        if (!runStep())
            return false;
    }
    return true;
}

void KVLessonDeletion::setStepCards(int cards)
{
    // At least 1, since a step of 0 cards would keep the loop in planLesson() from advancing.
    s_stepCards = std::max(1, cards);
}

int KVLessonDeletion::defaultStepCards()
{
    return DefaultStepCards;
}

int KVLessonDeletion::stepCards()
{
    return s_stepCards;
}
