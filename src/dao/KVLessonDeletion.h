#pragma once

#include <QList>
#include <QString>

#include "KVGenericDao.h"

class KVLesson;
class KVLessonDao;

// Deletes a lesson with its loaded sub-lessons and everything attached to
// them, inside the caller's transaction, in steps: each step runs the card
// statements over one range of at most stepCards() of a lesson's card ids, a
// last step per lesson what hangs on the lesson itself. Sub-lessons go before
// their parent, in list order. Between two steps the caller may keep the
// window alive; the in-memory lessons are never changed.
class KVLessonDeletion : public KVGenericDao
{
    Q_OBJECT

public:
    KVLessonDeletion(QString connectionName, KVLessonDao& lessons, KVLesson& lesson);
    ~KVLessonDeletion() override;

    // Reads the card ids of the whole sub-tree; false when they could not be read.
    bool plan();
    // The next step; false when one of its statements failed (logged) and the
    // caller's transaction has to be rolled back.
    bool runStep();
    bool isFinished() const;
    // How much of the planned work is done, in thousandths.
    int doneThousandths() const;
    // plan() and every step.
    bool run();

    // Tests make small lessons take several steps.
    static void setStepCards(int cards);
    static int defaultStepCards();
    static int stepCards();

private:
    struct Step
    {
        int lessonId;
        // The range of card ids; an empty range is the lesson's own last step.
        int firstCardId;
        int lastCardId;
        int cards;
    };

    bool planLesson(KVLesson& lesson);
    bool runCardStatements(const Step& step);
    bool runRemovals(const Step& step);
    bool setSecureDelete(bool on);
    bool runLessonStatements(int lessonId);

    KVLessonDao& m_lessons;
    KVLesson& m_lesson;
    QList<Step> m_steps;
    int m_nextStep = 0;
    qint64 m_plannedWork = 0;
    qint64 m_doneWork = 0;
    bool m_freedPagesReturned = false;
    static int s_stepCards;
};
