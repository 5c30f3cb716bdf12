/*
 * Shows hints by writing them into the document itself, so two flags record whether the content is
 * a hint or real text. One hint invites input; the other names the category, lesson or filecard
 * that is not selected yet. setPlaceHolderActive() reads the selection and decides between them,
 * and both kinds are written by showInDocument(). Reading plain text while a hint shows gives an
 * empty string.
 */
#include "KVPlaceHolderTextEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextDocument>

#include "KVMyLessonsGuiState.h"

KVPlaceHolderTextEdit::KVPlaceHolderTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

KVPlaceHolderTextEdit::~KVPlaceHolderTextEdit() = default;

void KVPlaceHolderTextEdit::setPlaceHolderText(const QString& text)
{
    m_placeHolderText = text;
    if (isDocumentEmpty())
        setPlaceHolderActive(true);
}

void KVPlaceHolderTextEdit::setPlaceHolderTextSelectCategory(const QString& text)
{
    m_selectCategoryText = text;
}

void KVPlaceHolderTextEdit::setPlaceHolderTextSelectLesson(const QString& text)
{
    m_selectLessonText = text;
}

void KVPlaceHolderTextEdit::setPlaceHolderTextSelectFilecard(const QString& text)
{
    m_selectFilecardText = text;
}

void KVPlaceHolderTextEdit::changePlaceHolderLanguage(const QString& text)
{
    m_placeHolderText = text;
    // Clearing the flag makes the next call count as a change; otherwise it would return early and
    // leave the old language on display.
    m_placeHolderShown = false;
    setPlaceHolderActive(true);
    update();
}

void KVPlaceHolderTextEdit::setPlaceHolderActive(bool show)
{
    refreshSelectionFlags();
    if (m_noCategory || m_noLesson || m_noFilecard) {
        setPlaceHolderNotEditableActive(show);
        return;
    }
    m_notEditablePlaceHolderShown = false;
    // An empty editor that has the focus gets no hint, since the text would appear around the
    // user's cursor.
    if (show && !m_placeHolderShown && hasFocus())
        return;
    if (show == m_placeHolderShown)
        return;
    m_placeHolderShown = show;
    showInDocument(show ? m_placeHolderText : QString(), !show);
}

// Relies on the flags from the last refreshSelectionFlags(). The two methods call each other, but
// this one hands over only while m_noFilecard is false, and the other hands back only after a
// refresh that made it true, so the calls end.
void KVPlaceHolderTextEdit::setPlaceHolderNotEditableActive(bool show)
{
    if (!m_noFilecard) {
        setPlaceHolderActive(show);
        return;
    }
    m_placeHolderShown = false;
    if (show == m_notEditablePlaceHolderShown)
        return;
    m_notEditablePlaceHolderShown = show;
    showInDocument(missingSelectionText(), !show);
}

bool KVPlaceHolderTextEdit::isPlaceHolderActive() const
{
    return m_placeHolderShown;
}

bool KVPlaceHolderTextEdit::isPlaceHolderNotEditableActive() const
{
    return m_notEditablePlaceHolderShown;
}

QString KVPlaceHolderTextEdit::toPlainText() const
{
    if (m_placeHolderShown || m_notEditablePlaceHolderShown)
        return QString();
    return QTextEdit::toPlainText();
}

QString KVPlaceHolderTextEdit::toHtml() const
{
    if (m_placeHolderShown)
        return QTextDocument().toHtml();
    return QTextEdit::toHtml();
}

void KVPlaceHolderTextEdit::setPlainText(const QString& text)
{
    if (text.isEmpty()) {
        setPlaceHolderActive(true);
        return;
    }
    // Hiding a hint writes an empty text into the document, so it has to happen before the new
    // text is set.
    hideHints();
    QTextEdit::setPlainText(text);
}

void KVPlaceHolderTextEdit::setHtml(const QString& html)
{
    hideHints();
    QTextEdit::setHtml(html);
    if (isDocumentEmpty())
        setPlaceHolderActive(true);
}

void KVPlaceHolderTextEdit::clear()
{
    hideHints();
    QTextEdit::clear();
    setPlaceHolderActive(true);
}

void KVPlaceHolderTextEdit::focusInEvent(QFocusEvent* event)
{
    // A read-only editor keeps its hint on focus, as nothing can be typed there.
    if (!isReadOnly())
        setPlaceHolderActive(false);
    // Setting the cursor again forgets a format chosen for what is typed
    // next, as a font and a size picked from lists before typing: it stays.
    const QTextCharFormat typingFormat = currentCharFormat();
    QTextEdit::focusInEvent(event);
    moveCursor(QTextCursor::NoMove, QTextCursor::MoveAnchor);
    // Next to an image the current format can be the image's own, which is not meant for typed
    // text and is not put back.
    if (!typingFormat.isImageFormat() && currentCharFormat() != typingFormat)
        setCurrentCharFormat(typingFormat);
}

void KVPlaceHolderTextEdit::focusOutEvent(QFocusEvent* event)
{
    // A list opened from the toolbar gives the focus back when it closes: a
    // format chosen for the text to come must not go with a placeholder.
    if (!QApplication::activePopupWidget() && isDocumentEmpty())
        setPlaceHolderActive(true);
    QTextEdit::focusOutEvent(event);
}

void KVPlaceHolderTextEdit::dropEvent(QDropEvent* event)
{
    // The hint goes first, so that dropped content does not land in the middle of it.
    hideHints();
    QTextEdit::dropEvent(event);
}

void KVPlaceHolderTextEdit::refreshSelectionFlags()
{
    const KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    m_noCategory = state->isCurrentCategoryNull();
    // Each missing level implies the ones below it: without a category, all three flags are true.
    // Testing m_noFilecard alone therefore covers every case.
    m_noLesson = m_noCategory || state->isCurrentLessonNull();
    m_noFilecard = m_noLesson || state->isCurrentFilecardNull();
}

bool KVPlaceHolderTextEdit::isDocumentEmpty() const
{
    // Asks the document directly, because the class's own toPlainText() reports a hint as empty.
    // An image counts as one character, so a document holding only an image is not empty.
    return document()->toPlainText().isEmpty();
}

QString KVPlaceHolderTextEdit::missingSelectionText() const
{
    if (m_noCategory)
        return m_selectCategoryText;
    if (m_noLesson)
        return m_selectLessonText;
    return m_selectFilecardText;
}

void KVPlaceHolderTextEdit::showInDocument(const QString& text, bool hiding)
{
    // Bold or a font chosen while the hint showed is meant for the text to come.
    const QTextCharFormat typingFormat = currentCharFormat();
    document()->setPlainText(text);
    style()->unpolish(this);
    style()->polish(this);
    // Swapping a hint is not an edit by the user, so the document must not count as modified.
    document()->setModified(false);
    if (!hiding)
        return;
    if (currentCharFormat() != typingFormat)
        setCurrentCharFormat(typingFormat);
    // Sent even if the format is the same as before, so listeners match the text that now begins.
    emit currentCharFormatChanged(currentCharFormat());
}

void KVPlaceHolderTextEdit::hideHints()
{
    setPlaceHolderActive(false);
    setPlaceHolderNotEditableActive(false);
}
