#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "KVDialogPresenter.h"

// Runs the progress dialog of an import in its own loop, watching its bar,
// and clicks its cancel once the bar reaches cancelAt (at once for 0, never
// for -1); other dialogs are closed by their OK button. The dialog is saved
// as a screenshot of the given name when its bar passes the half.
class KVProgressPresenter : public KVDialogPresenter
{
public:
    KVProgressPresenter(int cancelAt, const std::function<int()>& storedCards, const QString& screenshotName);
    ~KVProgressPresenter() override;

    int present(QDialog& dialog) override;

    QStringList presented;
    QList<int> progress;
    int cardsAtCancel = -1;
    // Runs when the progress dialog shows, before its loop starts.
    std::function<void()> whileShown;
    // Questions (dialogs with a yes button) are answered yes instead of being closed.
    bool confirmQuestions = false;

private:
    KVDialogPresenter* m_pPrevious;
    int m_cancelAt;
    std::function<int()> m_storedCards;
    QString m_screenshotName;
};
