#pragma once

class QWidget;
class KVLesson;

// Deletes a lesson with its loaded sub-lessons and everything attached in one
// transaction, in steps; once it has run longer than the progress delay, the
// steps run in a progress dialog, whose event loop keeps the windows painted
// while the write hold refuses every other writer. A cancel rolls the whole
// deletion back. The in-memory lessons stay as they are either way.
class KVLessonDeletionRun
{
public:
    enum class Outcome { Deleted, Cancelled, Failed };

    static Outcome run(KVLesson& lesson, QWidget* dialogParent);

    // Tests show the dialog at once.
    static void setProgressDelay(int milliseconds);
    static int defaultProgressDelay();

private:
    static int s_progressDelay;
};
