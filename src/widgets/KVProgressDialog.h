#pragma once

#include <functional>

#include <QDialog>

class QString;
class Ui_KVProgressDialog;

// Shown while a long piece of work runs; its cancel button (and Escape)
// reject the dialog, which ends the work. Its bar runs to and fro until it
// is told how far the work got.
class KVProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // Does the next bit of the work; true once all of it is done.
    using Slice = std::function<bool()>;
    // How much of the work is done, in thousandths.
    using Share = std::function<int()>;

    KVProgressDialog(const QString& title, const QString& text, const QString& cancelText,
                     QWidget* parent = nullptr);
    ~KVProgressDialog() override;

    void setProgress(int thousandths);

    // Runs slice after slice on this thread: without the dialog for the first
    // moment, then in the dialog's modal loop, which keeps the windows painted
    // and takes the user's cancel between two slices. False when the user
    // cancelled. An exception of a slice ends the run and comes out of here.
    bool runInSlices(const Slice& slice, const Share& share);
    // Waits in the same way for work that runs on another thread, until
    // finished() says it has ended. False when the user cancelled.
    bool waitFor(const Slice& finished, const Share& share);

    // How long work runs before the dialog shows; tests show it at once.
    static void setShowDelay(int milliseconds);
    static int defaultShowDelay();
    // This dialog's own delay in place of the shared one.
    void setOwnShowDelay(int milliseconds);

private:
    Ui_KVProgressDialog* m_pUi;
    int m_showDelay;
    static int s_showDelay;
};
