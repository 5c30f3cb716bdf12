#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "KVFakeClock.h"
#include "KVLearnFixture.h"
#include "KVScriptedDialogPresenter.h"

class KVLearnView;
class QPushButton;
class QTextEdit;

// A learn page over a fresh encrypted database with one lesson: a signed-in
// user with a profile, a clock that stands still, a fixed random seed,
// scripted dialogs and the answer to the page's learn-selection question.
class KVLearnViewFixture
{
public:
    // Once per test program: the machine identity and the user's profile.
    static void signInUser();

    explicit KVLearnViewFixture(quint32 seed);
    // Stops a running session without its dialogs first.
    ~KVLearnViewFixture();

    KVLearnFixture& data();
    KVFakeClock& clock();
    KVScriptedDialogPresenter& presenter();
    // The lesson ids the page gets when it asks for the learn selection.
    QList<int>& selection();

    // A page of the specified size; shown first when asked, as the main
    // window's page stack does before it starts learning.
    KVLearnView* createView(bool shown);
    KVLearnView* view() const;
    void startSession(int method);
    QPushButton* button(const QString& name) const;
    QTextEdit* pane(const QString& name) const;

    static const QString User;
    static constexpr int Lesson = 1;

private:
    KVFakeClock m_clock;
    KVLearnFixture m_data;
    KVScriptedDialogPresenter m_presenter;
    QList<int> m_selection;
    std::unique_ptr<KVLearnView> m_pView;
};
