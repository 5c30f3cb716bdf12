/*
 * Places two buttons inside a line edit and turns typing into delayed render requests. Every text
 * change, typed, inserted or cleared, reaches updateCloseButton, which emits signalDisableOkButton
 * and restarts the timer. When the timer runs out, or on Return, slotTimedOut sends the current
 * text out for rendering.
 */
#include "KvLatexFormulaLineEdit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

KvLatexFormulaLineEdit::KvLatexFormulaLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_pClearButton(createButton(this, QStringLiteral(":/images/recources/img/assets/toolbar/clear.png"),
                                  QStringLiteral("QToolButton { border: none; padding: 0px;margin-right:2px; }")))
    , m_pFormulaButton(createButton(this, QStringLiteral(":/images/recources/img/assets/toolbar/formula.png"),
                                    QStringLiteral("QToolButton { border: none; padding: 0px;margin-left:5px; }")))
    , m_frameWidth(style()->pixelMetric(QStyle::PM_DefaultFrameWidth))
{
    // The field starts empty and no textChanged has come yet to hide it.
    m_pClearButton->hide();
    connect(m_pFormulaButton, SIGNAL(clicked()), this, SLOT(openFormulas()));
    connect(m_pClearButton, SIGNAL(clicked()), this, SLOT(clear()));
    connect(this, SIGNAL(textChanged(const QString&)), this, SLOT(updateCloseButton(const QString&)));
    connect(&m_typingTimer, SIGNAL(timeout()), this, SLOT(slotTimedOut()));
    setStyleSheet(QStringLiteral("QLineEdit {padding-left: 25px; padding-right: 15px;}"));
    // With a button hint 20 high and a frame of 1 this gives 20 + 2 + 2 = 24, the least width and
    // height of the field.
    const int buttonRoom = m_pClearButton->sizeHint().height() + 2 * m_frameWidth + 2;
    const QSize hint = minimumSizeHint();
    setMinimumSize(qMax(hint.width(), buttonRoom), qMax(hint.height(), buttonRoom));
    m_typingTimer.setInterval(TypingDelay);
}

QToolButton* KvLatexFormulaLineEdit::createButton(QWidget* parent, const QString& iconFile,
                                                  const QString& styleSheet)
{
    QPixmap pixmap(iconFile);
    // At a ratio of 2, an image 32 pixels wide is drawn 16 units wide and stays sharp.
    pixmap.setDevicePixelRatio(QGuiApplication::primaryScreen()->devicePixelRatio());
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(pixmap));
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(styleSheet);
    // Not in a layout: the size it would take there places it.
    button->resize(button->sizeHint());
    return button;
}

void KvLatexFormulaLineEdit::slotInsertFormula(QString formula)
{
    emit signalCloseExpandedButton();
    // Replaces the selection, or inserts at the cursor.
    insert(formula);
}

void KvLatexFormulaLineEdit::updateCloseButton(const QString& text)
{
    emit signalDisableOkButton();
    m_pClearButton->setVisible(!text.isEmpty());
    // Starting a running timer begins its wait anew: keys at 0, 400 and 900 ms lead to one request
    // at 1900 ms.
    m_typingTimer.start();
}

void KvLatexFormulaLineEdit::slotTimedOut()
{
    // The timer repeats by default, so it would ask every second unless stopped; after Return this
    // also cancels the pending request.
    m_typingTimer.stop();
    emit signalRenderFormulaAfterTyping(text());
}

void KvLatexFormulaLineEdit::openFormulas()
{
    emit signalOpenFormulas();
}

void KvLatexFormulaLineEdit::resizeEvent(QResizeEvent* event)
{
    const QSize clearSize = m_pClearButton->sizeHint();
    // right() is the width less one: a field 200 wide, a frame of 1 and a button 16 wide give x =
    // 199 - 1 - 16 = 182.
    m_pClearButton->move(rect().right() - m_frameWidth - clearSize.width(),
                         (rect().bottom() + 1 - clearSize.height()) / 2);
    m_pFormulaButton->move(0, rect().height() / 2 - m_pFormulaButton->height() / 2);
    QLineEdit::resizeEvent(event);
}

void KvLatexFormulaLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Only the main Return key renders at once; the keypad's Enter does not.
    if (event->key() == Qt::Key_Return)
        slotTimedOut();
    QLineEdit::keyPressEvent(event);
}

// Left empty so that the line edit's standard menu does not open.
void KvLatexFormulaLineEdit::contextMenuEvent(QContextMenuEvent*)
{
}
