/*
 * Turns typing into search requests: each text change shows or hides the clear button and restarts
 * one timer, and its timeout emits the text. Return takes the same path through slotTimedOut()
 * without the wait. Clearing the box is a text change too, so an empty text is also sent as a
 * search. The button and the icon are plain children placed by hand in resizeEvent().
 */
#include "KVSearchBox.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "KVTranslucentMenu.h"

namespace {
const int DebounceMs = 2000;
const QSize SearchIconSize(21, 17);
}

KVSearchBox::KVSearchBox(QWidget* parent)
    : QLineEdit(parent)
    , m_pClearButton(new QToolButton(this))
    , m_pSearchIcon(new QLabel(this))
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    QPixmap clearImage(QStringLiteral(":/images/recources/img/assets/toolbar/clear.png"));
    clearImage.setDevicePixelRatio(ratio);
    m_pClearButton->setIcon(QIcon(clearImage));
    m_pClearButton->setCursor(Qt::ArrowCursor);
    m_pClearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px;margin-right:2px; }"));
    m_pClearButton->hide();

    QPixmap magnifier(QStringLiteral(":/images/recources/img/assets/toolbar/lupe.png"));
    magnifier.setDevicePixelRatio(ratio);
    // The target is in device pixels: at ratio 2 the image is fitted into 42 by 34 and still shows
    // at 21 by 17 at most.
    magnifier = magnifier.scaled(qRound(SearchIconSize.width() * ratio), qRound(SearchIconSize.height() * ratio),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_pSearchIcon->setPixmap(magnifier);
    m_pSearchIcon->setFixedSize(SearchIconSize);

    connect(m_pClearButton, SIGNAL(clicked()), this, SLOT(clear()));
    connect(this, SIGNAL(textChanged(const QString&)), this, SLOT(updateCloseButton(const QString&)));
    connect(&m_debounceTimer, SIGNAL(timeout()), this, SLOT(slotTimedOut()));

    const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    setStyleSheet(QStringLiteral("QLineEdit {padding-left: 25px; padding-right: 15px;}"));
    const int buttonRoom = m_pClearButton->sizeHint().height() + 2 * frameWidth + 2;
    setMinimumSize(qMax(minimumSizeHint().width(), buttonRoom), qMax(minimumSizeHint().height(), buttonRoom));
    m_debounceTimer.setInterval(DebounceMs);
}

KVSearchBox::~KVSearchBox() = default;

QToolButton* KVSearchBox::clearButton() const
{
    return m_pClearButton;
}

const QTimer& KVSearchBox::debounceTimer() const
{
    return m_debounceTimer;
}

void KVSearchBox::updateCloseButton(const QString& text)
{
    m_pClearButton->setVisible(!text.isEmpty());
    m_debounceTimer.start();
}

void KVSearchBox::slotTimedOut()
{
    emit signalSearchForFileCardsWith(text());
    // The timer is not single-shot, so without this stop the same text would be emitted again
    // after each interval; after Return it also drops the pending search.
    m_debounceTimer.stop();
}

void KVSearchBox::keyPressEvent(QKeyEvent* event)
{
    // Only the main Return key searches at once; keypad Enter just types on.
    if (event->key() == Qt::Key_Return)
        slotTimedOut();
    QLineEdit::keyPressEvent(event);
}

void KVSearchBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    KVTranslucentMenu::getInstance()->apply(*menu);
    menu->exec(event->globalPos());
    // The standard menu belongs to the caller, and exec() returns once it is closed.
    delete menu;
}

void KVSearchBox::resizeEvent(QResizeEvent* event)
{
    const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QSize buttonSize = m_pClearButton->sizeHint();
    // right() is the width minus one: for width 250, frame 1 and a button 20 wide, x is 249 - 1 -
    // 20 = 228.
    m_pClearButton->move(rect().right() - frameWidth - buttonSize.width(),
                         (rect().bottom() + 1 - buttonSize.height()) / 2);
    m_pSearchIcon->move(0, height() / 2 - m_pSearchIcon->height() / 2);
    QLineEdit::resizeEvent(event);
}
