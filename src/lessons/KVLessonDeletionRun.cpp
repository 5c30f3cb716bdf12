/*
 * Runs a lesson's deletion inside one transaction and turns the result into an outcome. The
 * transaction opens before the deletion is planned, runSteps then drives the steps under the write
 * hold, and run() commits only after the last step has succeeded.
 */
#include "KVLessonDeletionRun.h"

#include <QSqlDatabase>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonDeletion.h"
#include "KVLogger.h"
#include "KVProgressDialog.h"
#include "KVTransactionScope.h"
#include "KVWriteHold.h"
#include "texts/lessons-views.h"

namespace {

const int DefaultProgressDelayMs = 1000;

// False when the user cancelled; failed tells a statement's failure.
bool runSteps(KVLessonDeletion& deletion, const QSqlDatabase& database, QWidget* dialogParent, int showDelay,
              bool& failed)
{
    KVProgressDialog progress(KVLanguageText::ui(KVTextId::LessonDeleteTitle),
                              KVLanguageText::ui(KVTextId::LessonDeleteProgressText),
                              KVLanguageText::ui(KVTextId::LessonDeleteProgressCancel), dialogParent);
    progress.setOwnShowDelay(showDelay);
    KVWriteHold hold(database);
    return progress.runInSlices(
        [&]() {
            // A failed step also returns true to end the loop, so the result of runInSlices alone
            // does not mean success; run() has to look at failed as well.
            failed = !hold.step([&]() { return deletion.runStep(); });
            return failed || deletion.isFinished();
        },
        [&]() { return deletion.doneThousandths(); });
}

}

int KVLessonDeletionRun::s_progressDelay = DefaultProgressDelayMs;

KVLessonDeletionRun::Outcome KVLessonDeletionRun::run(KVLesson& lesson, QWidget* dialogParent)
{
    const QString connection = KVDAOService::getDatabase()->connectionName();
    // The false keeps Qt from opening the connection if it is closed.
    const QSqlDatabase database = QSqlDatabase::database(connection, false);
    KVTransactionScope scope(database);
    const std::unique_ptr<KVLessonDeletion> deletion = KVDAOService::getDatabase()->createLessonDeletion(lesson);
    if (!scope.isOpen() || !deletion->plan())
        return Outcome::Failed;
    bool failed = false;
    const bool finished = runSteps(*deletion, database, dialogParent, s_progressDelay, failed);
    // A commit that fails falls through to the rollback. As finished is true by then, it is
    // reported as Failed and not as Cancelled.
    if (finished && !failed && scope.commit()) {
        KVDAOService::getDatabase()->returnFreePagesWhenIdle();
        return Outcome::Deleted;
    }
    scope.rollback();
    if (failed || finished)
        return Outcome::Failed;
    KVLogger::instance()->logInformation(
        QStringLiteral("KVLessonDeletionRun: the deletion of the lesson %1 was cancelled; nothing was deleted.")
            .arg(lesson.getID()));
    return Outcome::Cancelled;
}

// Applies to later runs too, since the delay is static; defaultProgressDelay() gives the value to
// restore.
void KVLessonDeletionRun::setProgressDelay(int milliseconds)
{
    s_progressDelay = milliseconds;
}

int KVLessonDeletionRun::defaultProgressDelay()
{
    return DefaultProgressDelayMs;
}
