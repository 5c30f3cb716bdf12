#pragma once

class QDialog;

// The one place where the program's modal dialogs are run. The default runs
// the dialog modally; tests install a presenter that answers without a window,
// so that flows which ask the user something run headless.
class KVDialogPresenter
{
public:
    virtual ~KVDialogPresenter();

    // Runs the dialog and returns its result (QDialog::Accepted or Rejected).
    virtual int present(QDialog& dialog);

    static KVDialogPresenter* active();
    // Makes the presenter the active one (null: the modal default) and
    // returns the one it replaces.
    static KVDialogPresenter* install(KVDialogPresenter* presenter);

private:
    static KVDialogPresenter* m_pInstalled;
};
