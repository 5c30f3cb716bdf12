#pragma once

#include <QList>
#include <QStringList>

#include "KVFileDialogPresenter.h"

// Answers the program's file dialogs without a window while it lives: each
// dialog is recorded and answered by the next scripted file name; a dialog
// without one is cancelled.
class KVScriptedFileDialogPresenter : public KVFileDialogPresenter
{
public:
    KVScriptedFileDialogPresenter();
    ~KVScriptedFileDialogPresenter() override;

    // An empty name cancels the dialog.
    void answer(const QString& fileName);

    QString present(const Request& request) override;

    QList<Request> requests() const;

private:
    KVFileDialogPresenter* m_pPrevious;
    QStringList m_answers;
    QList<Request> m_requests;
};
