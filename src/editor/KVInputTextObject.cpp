/*
 * Keeps a line edit in step with the single character that stands for it in the document. A change
 * of its text, of the editor's format or of a highlight runs applyFormatAndAdjustSize, which
 * rebuilds the style sheet, fits the field to its content and hands the new size to the text
 * object. An event filter on the field moves the editor's cursor when the field gets the focus and
 * lets certain keys lead back into the text. A gap changes editors by disconnectWithoutDeleteLater
 * followed by reconnect.
 */
#include "KVInputTextObject.h"

#include <QFont>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "KVTextEdit.h"

namespace {
// The value of QFont::Bold on the weight scale from 0 to 99. styleString tests for equality, so a
// demi-bold font of 63 is written as normal.
const int BoldWeight = 75;
// The four 4s cut an edge of 4 pixels off the picture, so its border keeps its shape while the
// middle stretches with the field.
const QString BorderImage =
    QStringLiteral("border-image: url(:/images/recources/img/assets/border-image/%1.png) 4 4 4 4 stretch stretch;");
}

KVInputTextObject::KVInputTextObject(KVTextEdit* editor, const QString& uuid, const QString& text)
    : KVTextObject(editor)
    , m_pEdit(new KVClozeLineEdit(editor->viewport()))
    , m_uuid(uuid)
{
    // Set before reconnect makes the connections, so the first text neither styles the field nor
    // reports the editor as changed.
    m_pEdit->setText(text);
    m_pEdit->installEventFilter(this);
    setViewport(m_pEdit);
    reconnect(editor);
    m_pEdit->hide();
}

KVTextEdit* KVInputTextObject::textEdit() const
{
    // Null between disconnectWithoutDeleteLater and reconnect; nothing that styles the gap or
    // leaves it may run in that time.
    return static_cast<KVTextEdit*>(parent());
}

QString KVInputTextObject::sourceUrl() const
{
    // The uuid ab12 and the text Rome give input_ab12_Rome. Passing both values to one arg call
    // replaces them in one pass, so an answer containing %1 stays as typed.
    return QStringLiteral("input_%1_%2").arg(m_uuid, m_pEdit->text());
}

QString KVInputTextObject::uuid() const
{
    return m_uuid;
}

QString KVInputTextObject::text() const
{
    return m_pEdit->text();
}

KVClozeLineEdit* KVInputTextObject::edit() const
{
    return m_pEdit;
}

QString KVInputTextObject::pointSizeText(double pointSize)
{
    return QString::number(pointSize, 'g', 15);
}

// Lesson fonts come from synchronised media: a family must not end the CSS
// string it stands in.
QString KVInputTextObject::cssFontFamily(const QString& family)
{
    // O'Neil becomes O\'Neil, and a line feed becomes \a with a space after it. That space ends
    // the escape; without it a following hex digit would be read as part of the code.
    QString quoted;
    for (const QChar character : family) {
        if (character == QLatin1Char('\\') || character == QLatin1Char('\''))
            quoted += QLatin1Char('\\') + QString(character);
        else if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            quoted += QStringLiteral("\\%1 ").arg(character.unicode(), 0, 16);
        else
            quoted += character;
    }
    return quoted;
}

QString KVInputTextObject::styleString() const
{
    QTextCursor cursor(parent()->document());
    // A cursor reports the format of the character before it, so pos() + 1 reads the object
    // character itself. characterCount includes the final paragraph mark: with the gap alone in
    // the document it is 2, and the last valid position is 1.
    cursor.setPosition(qBound(0, pos() + 1, parent()->document()->characterCount() - 1));
    const QTextCharFormat format = cursor.charFormat();
    const QFont font = format.font();
    QString style = QStringLiteral("font-size: %1pt;").arg(pointSizeText(font.pointSizeF()));
    style += QStringLiteral("font-weight: %1;").arg(font.weight() == BoldWeight ? QStringLiteral("bold")
                                                                                 : QStringLiteral("normal"));
    style += QStringLiteral("font-style: %1;").arg(font.style() == QFont::StyleItalic ? QStringLiteral("italic")
                                                                                       : QStringLiteral("normal"));
    style += QStringLiteral("font-family: '") + cssFontFamily(font.family()) + QStringLiteral("';");
    style += QStringLiteral("text-decoration: %1;").arg(font.underline() ? QStringLiteral("underline")
                                                                          : QStringLiteral("none"));
    style += QStringLiteral("color: %1;").arg(format.foreground().color().name());
    if (m_hoverHighlight)
        style += QStringLiteral("background-color: red;");
    // An answer of nothing but spaces counts as empty. The colours for a solution stand after the
    // colour of the format in the same rule and therefore win over it.
    const bool empty = m_pEdit->text().trimmed().isEmpty();
    if (m_solutionHighlight == HighlightWrong)
        style += empty ? BorderImage.arg(QStringLiteral("inputWrongEmpty"))
                       : QStringLiteral("color: rgb(207,39,31); ") + BorderImage.arg(QStringLiteral("inputWrongNotEmpty"));
    else if (m_solutionHighlight == HighlightRight)
        style += empty ? BorderImage.arg(QStringLiteral("inputRightEmpty"))
                       : QStringLiteral("color: #79ae09; ") + BorderImage.arg(QStringLiteral("inputRightNotEmpty"));
    return style;
}

void KVInputTextObject::applyFormatAndAdjustSize()
{
    // The style comes first because the font decides how much room the content needs; only then is
    // the measured size passed on.
    m_pEdit->setStyleSheet(QStringLiteral("QLineEdit{") + styleString() + QStringLiteral("}"));
    m_pEdit->adjustSize();
    m_pEdit->slotResizeToContent();
    setSize(m_pEdit->size());
    emit textEdit()->textMustBeSaved();
}

void KVInputTextObject::highlightHoover(bool on)
{
    m_hoverHighlight = on;
    applyFormatAndAdjustSize();
}

void KVInputTextObject::highlightSolution(KVInputTextObject::HighlightSolution state)
{
    m_solutionHighlight = state;
    applyFormatAndAdjustSize();
}

KVInputTextObject::HighlightSolution KVInputTextObject::solutionHighlight() const
{
    return m_solutionHighlight;
}

void KVInputTextObject::focus(KVClozeLineEdit::PostFocusPosition where)
{
    m_pEdit->focus(where);
}

void KVInputTextObject::leaveInput(bool before)
{
    KVTextEdit* editor = textEdit();
    QTextCursor cursor = editor->textCursor();
    // The object character fills one position: for a gap at 7 the cursor goes to 7 before it or to
    // 8 behind it.
    cursor.setPosition(before ? pos() : pos() + 1);
    editor->setTextCursor(cursor);
    // Deferred to the next turn of the event loop, so the key press that led here is finished
    // before the focus moves.
    QTimer::singleShot(0, editor, SLOT(setFocus()));
}

bool KVInputTextObject::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pEdit)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        highlightHoover(true);
        return false;
    case QEvent::DragLeave:
    case QEvent::Drop:
        // No DragLeave follows a Drop, so both have to end the highlight. Returning false leaves
        // the drop itself to the line edit.
        highlightHoover(false);
        return false;
    case QEvent::FocusIn: {
        KVTextEdit* editor = textEdit();
        QTextCursor cursor = editor->textCursor();
        // Puts the editor's cursor right behind the gap and drops a selection there, since
        // setPosition moves the anchor too.
        cursor.setPosition(pos() + 1);
        editor->setTextCursor(cursor);
        emit editor->signalInputOfTexteditFocused(editor);
        return false;
    }
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool KVInputTextObject::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    // Right leaves only from the end of the text, in Rome from cursor position 4, and Left only
    // from position 0; elsewhere they move within the field. Returning true keeps the line edit
    // from handling the key as well.
    if (key == Qt::Key_Return || key == Qt::Key_Enter
        || (key == Qt::Key_Right && m_pEdit->cursorPosition() == m_pEdit->text().size())) {
        leaveInput(false);
        return true;
    }
    if (key == Qt::Key_Left && m_pEdit->cursorPosition() == 0) {
        leaveInput(true);
        return true;
    }
    return false;
}

void KVInputTextObject::disconnectWithoutDeleteLater()
{
    // The signatures must match those in reconnect, and the editor's signal has to be cut while
    // parent() still names the editor.
    disconnect(m_pEdit, SIGNAL(textChanged(QString)), this, SLOT(applyFormatAndAdjustSize()));
    disconnect(parent(), SIGNAL(formatMerged()), this, SLOT(applyFormatAndAdjustSize()));
    QObject::setParent(nullptr);
}

// A gap in the text is one of its editor's children and follows its own text
// and the editor's formatting.
void KVInputTextObject::reconnect(KVTextEdit* editor)
{
    QObject::setParent(editor);
    // UniqueConnection lets this run again for the same editor without styling the gap twice for
    // each change.
    connect(m_pEdit, SIGNAL(textChanged(QString)), this, SLOT(applyFormatAndAdjustSize()), Qt::UniqueConnection);
    connect(editor, SIGNAL(formatMerged()), this, SLOT(applyFormatAndAdjustSize()), Qt::UniqueConnection);
}

void KVInputTextObject::disconnectAndDeleteLater()
{
    // Cutting the signals first keeps them from reaching the gap while it waits, without a parent,
    // for its deletion.
    disconnectWithoutDeleteLater();
    deleteLater();
}
