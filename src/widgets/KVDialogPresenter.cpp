#include "KVDialogPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWindow>

namespace {

// Brings the dialog to the front while it is shown: a dialog of no window of
// ours belongs to the one the user works in, so that a window manager stacks
// it above that window; once the window system shows it, it is raised and
// takes the focus (a window manager that keeps the focus where it was may
// otherwise put it beneath). Once it is closed, the window it stood over
// takes the focus back: without a window manager the window system gives it
// to the screen, and the keys the user types go nowhere.
class KVDialogToFront : public QObject
{
public:
    explicit KVDialogToFront(QDialog& dialog) : m_dialog(dialog), m_pActive(QApplication::activeWindow())
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* window = m_dialog.windowHandle();
        if (watched == &m_dialog && event->type() == QEvent::Show && window) {
            keepAboveActiveWindow(*window);
            window->installEventFilter(this);
        } else if (watched == window && event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            // The offscreen platform has no stacking to change.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                m_dialog.raise();
            m_dialog.activateWindow();
        }
        return QObject::eventFilter(watched, event);
    }

    void giveFocusBack()
    {
        const QWidget* active = QApplication::activeWindow();
        const bool focusTaken = active && active != &m_dialog && active->isVisible();
        if (m_pActive && m_pActive != &m_dialog && m_pActive->isVisible() && !focusTaken)
            m_pActive->activateWindow();
    }

private:
    void keepAboveActiveWindow(QWindow& window)
    {
        if (!m_dialog.parentWidget() && m_pActive && m_pActive != &m_dialog && !window.transientParent())
            window.setTransientParent(m_pActive->windowHandle());
    }

    QDialog& m_dialog;
    QPointer<QWidget> m_pActive;
};

}

KVDialogPresenter::~KVDialogPresenter() = default;

int KVDialogPresenter::present(QDialog& dialog)
{
    KVDialogToFront front(dialog);
    const int result = dialog.exec();
    front.giveFocusBack();
    return result;
}
