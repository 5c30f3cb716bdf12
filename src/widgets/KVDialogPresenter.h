#pragma once

#include "KVSeam.h"

class QDialog;

// The one place where the program's modal dialogs are run. The default runs
// the dialog modally; tests install a presenter that answers without a window,
// so that flows which ask the user something run headless.
class KVDialogPresenter : public KVSeam<KVDialogPresenter>
{
public:
    virtual ~KVDialogPresenter();

    // Runs the dialog in front of the window the user works in, with the
    // focus, and returns its result (QDialog::Accepted or Rejected).
    virtual int present(QDialog& dialog);
};
