/*
 * Runs an editing session for one card note, from picking the note to storing what the page holds.
 * setCurrentFilecard must come before show, which loads the cleaned note, waits for it and makes
 * it editable. While the user writes, the text lives only in the page; saveChanges reads it back
 * by script, and a callback later stores it and either closes the window or brings it back. Card
 * and dialog may be gone by then, so that callback works with guarded pointers and a copy of the
 * note.
 */
#include "KVNoteEditor.h"

#include <memory>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegExp>
#include <QSizeGrip>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFullWatch.h"
#include "KVExternalLinkPolicy.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVNoteHtmlCleaner.h"
#include "KVNotePage.h"
#include "Ui_KVNoteEditor.h"
#include "texts/cardedit-note.h"

const QString KVNoteEditor::DefaultNotePage =
    QStringLiteral("<html><head></head><body style=\"word-wrap: break-word\"></body></html>");

namespace {

const int AnimationMilliseconds = 250;

// The doctype is serialised separately because outerHTML of the root element leaves it out. The
// value of the last expression is what runJavaScript hands to its callback.
const QString SavingScript = QStringLiteral("var ret_string=\"\";"
                                            "if (document.doctype!=null) {"
                                            "    ret_string=new XMLSerializer().serializeToString(document.doctype);"
                                            "}"
                                            "ret_string+document.querySelector(\"*\").outerHTML");

const QString EditableScript = QStringLiteral("document.documentElement.contentEditable = true");

QPropertyAnimation* createOpacityAnimation(QWidget* target, int from, int to)
{
    auto* animation = new QPropertyAnimation(target, "windowOpacity");
    animation->setDuration(AnimationMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

}

KVNoteEditor::KVNoteEditor(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , ui(new Ui_KVNoteEditor)
{
    ui->setupUi(this);
    // The page is a child of the view and goes with it, while the profile belongs to the dialog;
    // the destructor relies on that split.
    m_pPage = new KVNotePage(KVNotePage::createProfile(this), ui->webView);
    ui->webView->setPage(m_pPage);
    setAttribute(Qt::WA_QuitOnClose, true);
    initUIObjects();
    initLayout();
    initConnections();
    setObjectName(QStringLiteral("noteInput"));
    m_pHideAnimation = createOpacityAnimation(this, 1, 0);
    m_pShowAnimation = createOpacityAnimation(this, 0, 1);
    connect(m_pHideAnimation, &QPropertyAnimation::finished, this, &KVNoteEditor::slotHideAnimationFinished);
    setStyleSheet(readStyleSheet());
    for (QPushButton* button : {ui->pushButtonRemoveNotice, ui->pushButtonFinishedNoteInput, ui->pushButtonCreateLink})
        button->setCursor(Qt::PointingHandCursor);
    connect(ui->pushButtonCreateLink, &QPushButton::clicked, this, &KVNoteEditor::slotShowLinkInput);
    // Inserting links is not offered yet.
    ui->pushButtonCreateLink->hide();
}

KVNoteEditor::~KVNoteEditor()
{
    delete m_pShowAnimation;
    delete m_pHideAnimation;
    // The page goes before its profile, which is a child of this dialog.
    delete ui->webView;
    delete m_pSizeGrip;
    delete ui;
}

void KVNoteEditor::initUIObjects()
{
}

void KVNoteEditor::initLayout()
{
    // A frameless window has no border to drag, so the grip lets the user resize it.
    m_pSizeGrip = new QSizeGrip(this);
    m_pSizeGrip->setStyleSheet(QStringLiteral(
        "border:none;image: url(:/images/recources/img/assets/sizegrip.png);width: 16px;height: 16px;"));
    ui->horizontalLayout_3->addWidget(m_pSizeGrip, 0, Qt::AlignBottom | Qt::AlignRight);
}

void KVNoteEditor::initConnections()
{
    connect(ui->pushButtonRemoveNotice, &QPushButton::clicked, this, &KVNoteEditor::slotRemoveNotice);
    connect(ui->pushButtonFinishedNoteInput, &QPushButton::clicked, this, &KVNoteEditor::slotHideNotice);
}

QString KVNoteEditor::readStyleSheet()
{
    QFile file(KVLanguageText::sys(KVTextId::NoteEditorStyleSheet));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

Ui_KVNoteEditor* KVNoteEditor::form() const
{
    return ui;
}

void KVNoteEditor::setCurrentFilecard(KVFileCard* card)
{
    KVFilecardUserdata* userdata = card->getFilecardUserdata();
    // A card without notes gets one at once, stored before anything is written in it. If that
    // fails the note is marked, so the next save stores it even with unchanged text.
    if (userdata->getFilecardUserdataNotes().isEmpty()) {
        KVFilecardUserdataNote* note = userdata->createFilecardUserdataNote();
        note->setOrderID(0);
        storeOrMarkUnstored(note);
    }
    m_pCurrentNote = userdata->getFilecardUserdataNotes().first();
    // A note removed earlier is taken up again rather than replaced, and its new status is stored
    // right away.
    if (m_pCurrentNote->getStatus() == KVConnection::KVObjectStatusRemoved) {
        m_pCurrentNote->setStatus(KVConnection::KVObjectStatusActive);
        storeCurrentNotice();
    }
    m_pCurrentCard = card;
}

void KVNoteEditor::show()
{
    retranslateUi();
    installEventFilter(this);
    const QString text = m_pCurrentNote->getNoteText();
    loadPageAndWait(text.isEmpty() ? DefaultNotePage : KVNoteHtmlCleaner::clean(text));
    QWidget::show();
    m_pShowAnimation->start();
    raise();
    // Editability belongs to the loaded document, so this has to follow the load; a later setHtml
    // brings a fresh document without it.
    m_pPage->runJavaScript(EditableScript, QWebEngineScript::ApplicationWorld);
}

void KVNoteEditor::loadPageAndWait(const QString& html)
{
    // The load is asynchronous, so a nested loop waits for it. Connecting before setHtml means the
    // signal cannot be missed, and loadFinished also comes after a failed load, which ends the
    // loop too. Other events are handled meanwhile.
    QEventLoop loop;
    connect(ui->webView, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    m_pPage->setHtml(html, QUrl());
    loop.exec();
    disconnect(ui->webView, &QWebEngineView::loadFinished, nullptr, nullptr);
}

void KVNoteEditor::saveChanges()
{
    if (!m_pCurrentNote)
        return;
    QPointer<KVFilecardUserdataNote> noteAtStart = m_pCurrentNote;
    // Stopping learning may free the card before the page answers; the copy
    // still reaches the note's row.
    auto snapshot = std::make_shared<KVFilecardUserdataNote>(*m_pCurrentNote);
    // Returns at once; the lambda runs when the page answers. It uses ApplicationWorld because
    // KVNotePage switches JavaScript off for the page's own world. The shared pointer keeps the
    // copy alive as long as the callback.
    m_pPage->runJavaScript(SavingScript, QWebEngineScript::ApplicationWorld,
                           [editor = m_whole.pointer(), noteAtStart, snapshot](const QVariant& result) {
                               // A page that goes away answers with nothing;
                               // that is no empty note.
                               if (!result.isValid())
                                   return;
                               KVFilecardUserdataNote* note = noteAtStart ? noteAtStart.data() : snapshot.get();
                               const bool stored = storeReadBackPage(result.toString(), note, editor.get());
                               if (!editor)
                                   return;
                               // The window comes back only if the failed note is still the one
                               // being edited; after clear or a change of card it closes.
                               if (!stored && editor->m_pCurrentNote == note)
                                   editor->stayOpen();
                               else
                                   editor->finishSaving();
                           });
}

// The page goes to the note the script read, even when the view has cleared
// the editor meanwhile: stopping learning does so at once. A note whose last
// store failed is stored again even when its text did not change since.
bool KVNoteEditor::storeReadBackPage(const QString& page, KVFilecardUserdataNote* note, KVNoteEditor* editor)
{
    const bool unstored = editor && editor->m_unstoredNotes.contains(note);
    // Skipping the store needs all three: same text, no failed store outstanding and a status
    // other than removed. A deleted note may read back unchanged, yet its status still has to
    // reach the database.
    if (page == note->getNoteText() && !unstored && note->getStatus() != KVConnection::KVObjectStatusRemoved)
        return true;
    note->setNoteText(page);
    const KVDiskFullWatch storeWatch;
    // Without an editor there is no list of unstored notes to keep, so the note goes straight to
    // the database.
    const bool stored = editor ? editor->storeOrMarkUnstored(note) : storeNote(note);
    if (stored)
        return true;
    KVInputDialog::showMessage(editor, KVLanguageText::ui(KVTextId::NoteEditorNotStoredTitle),
                               storeWatch.messageOr(KVLanguageText::ui(KVTextId::NoteEditorNotStored),
                                                    KVDAOService::getDatabase()->connectionName()),
                               KVLanguageText::ui(KVTextId::NoteEditorOk), KVErrorObj());
    return false;
}

// What the user wrote stays on the page until it is stored.
void KVNoteEditor::stayOpen()
{
    // Stopping midway does not emit finished, so slotHideAnimationFinished will not hide the
    // window again. If the fade had already ended, the show below brings the window back.
    m_pHideAnimation->stop();
    setWindowOpacity(1);
    QWidget::show();
    raise();
}

void KVNoteEditor::finishSaving()
{
    removeEventFilter(this);
    // The note is read now, not when the save began, so receivers get null if clear ran in
    // between.
    emit signalNoticeEditorFinished(m_pCurrentNote);
    m_pHideAnimation->start();
}

void KVNoteEditor::clear()
{
    m_pCurrentNote = nullptr;
    m_pPage->setHtml(DefaultNotePage, QUrl());
}

KVFilecardUserdataNote* KVNoteEditor::getCurrentFilecardNotice() const
{
    return m_pCurrentNote;
}

void KVNoteEditor::slotHideNotice()
{
    // The fade starts without waiting for the page's answer; if storing then fails, stayOpen
    // undoes it.
    saveChanges();
    m_pHideAnimation->start();
}

void KVNoteEditor::slotRemoveNotice()
{
    // The page is blanked first because the save reads its text from there. The removed status
    // then makes storeReadBackPage write the note even if the text is the same.
    loadPageAndWait(DefaultNotePage);
    if (m_pCurrentNote)
        m_pCurrentNote->setStatus(KVConnection::KVObjectStatusRemoved);
    slotHideNotice();
}

void KVNoteEditor::slotHideAnimationFinished()
{
    QWidget::hide();
}

void KVNoteEditor::slotOpenLink(QUrl url)
{
    KVExternalLinkPolicy::open(url, KVExternalLinkPolicy::CardLinks);
}

void KVNoteEditor::slotShowLinkInput()
{
    // Lets eventFilter pass on the deactivation that the input dialog causes.
    m_linkInputOpen = true;
    bool confirmed = false;
    const QString answer = KVInputDialog::getText(this, KVLanguageText::ui(KVTextId::NoteEditorCreateLink),
                                                  KVLanguageText::ui(KVTextId::NoteEditorLinkAddress), QString(),
                                                  &confirmed, Qt::DefaultContextMenu);
    // An empty answer becomes the bare http prefix, so it is the pattern that turns it down: it
    // wants at least one character after the slashes.
    const QString address = completeLinkAddress(answer);
    static const QRegExp linkPattern(QStringLiteral("((mailto\\:|(news|(ht|f)tp(s?))\\://){1}\\S+)"));
    const bool accepted = confirmed && !address.isEmpty() && linkPattern.indexIn(address) != -1;
    const QUrl url = accepted ? QUrl(address, QUrl::TolerantMode) : QUrl();
    if (!url.isValid()) {
        m_linkInputOpen = false;
        return;
    }
    insertLink(url.toString());
}

QString KVNoteEditor::completeLinkAddress(const QString& address)
{
    for (const char* start : {"http://", "https://", "ftp://", "mailto", "news"}) {
        if (address.startsWith(QLatin1String(start)))
            return address;
    }
    return QStringLiteral("http://") + address;
}

void KVNoteEditor::insertLink(const QString& url)
{
    Q_UNUSED(url);
}

void KVNoteEditor::retranslateUi()
{
    ui->pushButtonRemoveNotice->setText(KVLanguageText::ui(KVTextId::NoteEditorRemove));
    ui->pushButtonFinishedNoteInput->setText(KVLanguageText::ui(KVTextId::NoteEditorFinished));
    ui->pushButtonCreateLink->setText(KVLanguageText::ui(KVTextId::NoteEditorCreateLink));
}

void KVNoteEditor::storeCurrentNotice()
{
    storeOrMarkUnstored(m_pCurrentNote);
}

// A note that is not stored now goes to its row at the next "Fertig".
bool KVNoteEditor::storeOrMarkUnstored(KVFilecardUserdataNote* note)
{
    // Entries of deleted notes have turned null and are dropped here. Taking the note out before
    // the attempt keeps it listed at most once and clears its mark on success.
    m_unstoredNotes.removeAll(nullptr);
    m_unstoredNotes.removeAll(note);
    if (storeNote(note))
        return true;
    m_unstoredNotes.append(note);
    return false;
}

// The database layer logs a failed store.
bool KVNoteEditor::storeNote(KVFilecardUserdataNote* note)
{
    note->setModified(true);
    return KVDAOService::getDatabase()->storeFilecardUserdataNote(note);
}

bool KVNoteEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog filters its own events from show until finishSaving or closeEvent ends it. On
    // deactivation it raises itself again.
    if (event->type() == QEvent::WindowDeactivate) {
        raise();
        if (!m_linkInputOpen)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void KVNoteEditor::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
}

void KVNoteEditor::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
}

void KVNoteEditor::mouseMoveEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
}

void KVNoteEditor::closeEvent(QCloseEvent* event)
{
    // Replaces QDialog's handling, which would reject the dialog. This path does not call
    // saveChanges.
    removeEventFilter(this);
    QWidget::hide();
    event->accept();
}
