/*
 * Runs work piece by piece on the calling thread, first in a plain loop and, once the delay is
 * over, from a timer inside the modal dialog. waitFor turns waiting for another thread into such
 * pieces, so both share one handling of progress, cancel and end.
 */
#include "KVProgressDialog.h"

#include <exception>

#include <QElapsedTimer>
#include <QLayout>
#include <QThread>
#include <QTimer>

#include "KVDialogPresenter.h"
#include "ui_KVProgressDialog.h"

namespace {

const int DefaultShowDelayMs = 500;
// How long one slice waits for work on another thread.
const int WaitSliceMs = 10;

}

int KVProgressDialog::s_showDelay = DefaultShowDelayMs;

KVProgressDialog::KVProgressDialog(const QString& title, const QString& text, const QString& cancelText,
                                   QWidget* parent)
    : QDialog(parent)
    , m_pUi(new Ui_KVProgressDialog)
    , m_showDelay(s_showDelay)
{
    m_pUi->setupUi(this);
    setWindowTitle(title);
    m_pUi->text->setText(text);
    m_pUi->cancel->setText(cancelText);
    // A text that wraps, such as one with a long file name, gets the room it needs at the dialog's width.
    if (layout()->hasHeightForWidth())
        resize(width(), qMax(height(), layout()->heightForWidth(width())));
    connect(m_pUi->cancel, &QPushButton::clicked, this, &QDialog::reject);
}

KVProgressDialog::~KVProgressDialog()
{
    delete m_pUi;
}

void KVProgressDialog::setProgress(int thousandths)
{
    // A range of 1000 ends the bar's to-and-fro; a value of 1200 is held to 1000, one of -5 to 0.
    m_pUi->progress->setMaximum(1000);
    m_pUi->progress->setValue(qBound(0, thousandths, 1000));
}

bool KVProgressDialog::runInSlices(const Slice& slice, const Share& share)
{
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // With a delay of 0 no slice runs here and the dialog shows at once. An exception thrown here
    // goes straight to the caller, as no event loop stands between.
    while (!done && clock.elapsed() < m_showDelay)
        done = slice();
    if (done)
        return true;
    // Nothing may be thrown through the event loop: the failure waits here.
    std::exception_ptr failure;
    QTimer next;
    connect(&next, &QTimer::timeout, this, [&]() {
        try {
            done = slice();
        } catch (...) {
            failure = std::current_exception();
        }
        setProgress(share());
        if (done || failure)
            accept();
    });
    setProgress(share());
    // An interval of 0 fires each time the event loop has handled its waiting events, so painting
    // and the cancel button get their turn between slices.
    next.start(0);
    KVDialogPresenter::active()->present(*this);
    next.stop();
    if (failure)
        std::rethrow_exception(failure);
    return done;
}

bool KVProgressDialog::waitFor(const Slice& finished, const Share& share)
{
    return runInSlices(
        [&finished]() {
            // Asked before the sleep so that ended work costs no wait; the sleep keeps the zero
            // timer from spinning the processor.
            if (finished())
                return true;
            QThread::msleep(WaitSliceMs);
            return finished();
        },
        share);
}

void KVProgressDialog::setShowDelay(int milliseconds)
{
    s_showDelay = milliseconds;
}

int KVProgressDialog::defaultShowDelay()
{
    return DefaultShowDelayMs;
}

void KVProgressDialog::setOwnShowDelay(int milliseconds)
{
    m_showDelay = milliseconds;
}
