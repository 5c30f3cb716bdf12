#pragma once

#include <functional>

#include <QString>
#include <QVariant>

class QDialog;
class QWebEnginePage;

// Waits on the event a row needs, by the clock and at most a minute: a check
// that itself takes long on a loaded machine cannot stretch the wait past its
// bound, and a page or helper that stops answering ends the wait, so that the
// row fails with its message instead of running into the test's time limit.
class KVBoundedWait
{
public:
    static constexpr int BoundMs = 60000;

    // Runs the events until done() holds; false when the bound passed first.
    static bool until(const std::function<bool()>& done, int boundMs = BoundMs);
    // The result of one script in the page's main world; invalid when the
    // page gave none within the bound.
    static QVariant evaluate(QWebEnginePage* page, const QString& script, int boundMs = BoundMs);
    // Runs the dialog's own loop, as exec() does; a dialog still open at the
    // bound is ended with -1, as no button of it ends it.
    static int exec(QDialog& dialog, int boundMs = BoundMs);
    // Runs the script again and again until it gives true, all within the
    // bound; nudge, when given, runs before each try: an input that may come
    // twice without harm, such as a move of the pointer.
    static bool untilPageSays(QWebEnginePage* page, const QString& script,
                              const std::function<void()>& nudge = std::function<void()>(), int boundMs = BoundMs);
};
