/*
 * Takes a share request from the menu entry to the delivery of the token. slotShareLesson() notes
 * the target, checks the stored lesson, puts up the wait dialog, connects the answer slots and
 * then asks the server. The answer arrives later as a signal: a token or an error ends the waiting
 * and removes the connections again. The target stays in m_iShareTarget during that time and
 * decides whether the token goes to the browser, to the mail program or into a read-only field.
 */
#include "KVLessonSharing.h"

#include <memory>

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "KVApplicationName.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVFileCard.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMyLessonsGuiState.h"
#include "KVRestfulCommunicationService.h"
#include "KVSettingsService.h"
#include "KVShareDialog.h"
#include "KVShopDialogHandler.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

const double WaitOpacity = 0.7;
const QString HandlerName = QStringLiteral("KVMyLessonsView");

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

KVErrorService* errorService()
{
    return KVErrorService::getInstance();
}

// A value of a URL query, so that no character of it ends the value or adds a field.
QString queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Knows three program languages, "DE" giving de_DE for example. Any other code gives an empty
// string, which facebookAddress() puts into the address as an empty value.
QString localeOf(const QString& language)
{
    if (language == QLatin1String("DE"))
        return QStringLiteral("de_DE");
    if (language == QLatin1String("PT"))
        return QStringLiteral("pt_BR");
    if (language == QLatin1String("EN"))
        return QStringLiteral("en_US");
    return QString();
}

}

KVLessonSharing::KVLessonSharing(QWidget& page)
    : QObject(&page)
    , m_page(page)
{
}

// The wait dialog is created without a parent, so nothing else frees it when the page goes while a
// request is still open.
KVLessonSharing::~KVLessonSharing()
{
    delete m_pShareDialog;
}

int KVLessonSharing::shareTarget() const
{
    return m_iShareTarget;
}

bool KVLessonSharing::isAllowedToShare(const KVLesson* lesson)
{
    return lesson && isAllowedToShare(lesson->getID());
}

// Checks the lesson, then its cards, then calls itself for each lesson directly below, which
// covers the whole tree. A server id below 1 or a pending change found on the way makes the answer
// false, and so does a lesson that cannot be loaded.
bool KVLessonSharing::isAllowedToShare(int lessonId)
{
    // Copies from the database: the page's objects may hold unsaved edits or
    // not have their cards loaded.
    KVDatabase* database = KVDAOService::getDatabase();
    KVLesson copy;
    if (!database->loadLesson(nullptr, lessonId, copy, true))
        return false;
    database->loadAllFilecardsForLesson(&copy, false, true);
    if (copy.getLessonCloudID() < 1 || copy.isModified())
        return false;
    for (const KVFileCard* card : copy.getFileCards()) {
        if (card->getFilecardCloudID() <= 0 || card->isModified())
            return false;
    }
    QList<KVLesson*> below;
    database->loadSublessons(below, copy.getCategoryForeignKey(), copy.getID());
    // After the first sub-lesson that fails, the && spares the database reads for the others. The
    // loop has no early return, so qDeleteAll() still frees the loaded lessons.
    bool allowed = true;
    for (const KVLesson* sublesson : below)
        allowed = allowed && isAllowedToShare(sublesson->getID());
    qDeleteAll(below);
    return allowed;
}

void KVLessonSharing::slotShareLesson(QAction* action)
{
    if (guiState()->isCurrentCategoryNull() || guiState()->isCurrentLessonNull() || !action)
        return;
    // The target is found by the exact text of the menu entry, so these three words have to stay
    // as they are in the menu; a translated entry would not match.
    const QString way = action->text();
    if (way == QLatin1String("Facebook"))
        m_iShareTarget = ShareToFacebook;
    else if (way == QLatin1String("Email"))
        m_iShareTarget = ShareToEmail;
    else if (way == QLatin1String("Link"))
        m_iShareTarget = ShareLinkOnly;
    KVLesson* lesson = guiState()->getCurrentLesson();
    if (!isAllowedToShare(lesson)) {
        showMessage(KVTextId::ShareNoteTitle, KVLanguageText::ui(KVTextId::ShareNotPossible));
        return;
    }
    // The dialog stands and the slots are connected before the request goes out, so even an answer
    // that comes at once finds both.
    showWaitDialog();
    connectRequest();
    client()->createLessonSharingToken(lesson->getLessonCloudID());
}

void KVLessonSharing::showWaitDialog()
{
    // A dialog left from an earlier request that never ended goes first.
    delete m_pShareDialog;
    m_pShareDialog = new KVShareDialog();
    QString explanation = KVLanguageText::ui(KVTextId::ShareWaitText).arg(KVApplicationName);
    m_pShareDialog->setExplanation(explanation);
    m_pShareDialog->setButtonsVisible(false);
    m_pShareDialog->setWindowModality(Qt::ApplicationModal);
    KVShopDialogHandler::getInstance()->slotShowOverlay(WaitOpacity, KVConnection::KVOverlayTypePlain);
    m_pShareDialog->hide();
    m_pShareDialog->show();
    // Unlike exec(), open() returns at once, so slotShareLesson() can go on and send the request
    // while the dialog blocks input.
    m_pShareDialog->open();
}

// Each answer that ends a request comes through here first, so that a message shown afterwards
// does not sit behind the modal wait dialog. The window opacity is restored even when no dialog is
// left.
void KVLessonSharing::endWaiting()
{
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    if (!m_pShareDialog)
        return;
    // Released with its request: a hidden share dialog is never shown again.
    m_pShareDialog->hide();
    // Deletion waits for the event loop, since this runs inside a signal delivery. The pointer is
    // cleared at once, so neither the destructor nor the next request deletes the dialog a second
    // time.
    m_pShareDialog->deleteLater();
    m_pShareDialog = nullptr;
}

// The error service reports errors through one shared signal, so the page listens only while a
// request is open; otherwise a foreign error would be shown as a failed share. Qt calls slots in
// the order of connection, which puts slotReceivingLessonTokenFailed() first. Unique connections
// keep a repeated request from being answered twice.
void KVLessonSharing::connectRequest()
{
    connect(client(), &KVRestfulCommunicationService::signalReceivedLessonSharingCode, this,
            &KVLessonSharing::slotReceivedLessonToken, Qt::UniqueConnection);
    connect(errorService(), &KVErrorService::signalErrorOccured, this,
            &KVLessonSharing::slotReceivingLessonTokenFailed, Qt::UniqueConnection);
    connect(errorService(), &KVErrorService::signalErrorOccured, this, &KVLessonSharing::slotLessonShareFailed,
            Qt::UniqueConnection);
}

void KVLessonSharing::disconnectRequest()
{
    disconnect(client(), &KVRestfulCommunicationService::signalReceivedLessonSharingCode, this,
               &KVLessonSharing::slotReceivedLessonToken);
    disconnectErrorHandlers();
}

void KVLessonSharing::disconnectErrorHandlers()
{
    disconnect(errorService(), &KVErrorService::signalErrorOccured, this,
               &KVLessonSharing::slotReceivingLessonTokenFailed);
    disconnect(errorService(), &KVErrorService::signalErrorOccured, this, &KVLessonSharing::slotLessonShareFailed);
}

void KVLessonSharing::showMessage(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

// The two named refusals are tested before the general one: a reply like "error: INVALID_LESSON"
// holds both words and gets the more exact text. An empty reply counts as a general failure.
QString KVLessonSharing::refusalOf(const QString& token)
{
    if (token.contains(QLatin1String("INVALID_LESSON")))
        return KVLanguageText::ui(KVTextId::ShareInvalidLesson);
    if (token.contains(QLatin1String("DELETED_LESSON")))
        return KVLanguageText::ui(KVTextId::ShareDeletedLesson);
    if (token.isEmpty() || token.contains(QLatin1String("error"), Qt::CaseInsensitive))
        return KVLanguageText::ui(KVTextId::ShareGeneralFailure);
    return QString();
}

void KVLessonSharing::slotReceivedLessonToken(QString token)
{
    endWaiting();
    disconnectRequest();
    const QString refusal = refusalOf(token);
    if (!refusal.isEmpty()) {
        showMessage(KVTextId::ShareErrorTitle, refusal);
        return;
    }
    // The lesson is read again because the answer comes some time after the request. Without a
    // current lesson the token is dropped and only the target is reset.
    KVLesson* lesson = guiState()->getCurrentLesson();
    if (lesson && m_iShareTarget == ShareToFacebook)
        shareToFacebook(token, lesson);
    else if (lesson && m_iShareTarget == ShareToEmail)
        shareToEmail(token, lesson);
    else if (lesson && m_iShareTarget == ShareLinkOnly)
        shareLinkOnly(token);
    m_iShareTarget = NoShare;
}

void KVLessonSharing::slotReceivingLessonTokenFailed(ErrorObject* error_obj)
{
    endWaiting();
    // The message is shown only when a share target was chosen; the error is marked as handled in
    // either case.
    if (m_iShareTarget != NoShare)
        showMessage(KVTextId::ShareFailedTitle, KVLanguageText::ui(KVTextId::ShareNoToken).arg(KVApplicationName));
    if (error_obj)
        error_obj->setHandledBy(HandlerName, QStringLiteral("slotReceivingLessonTokenFailed"), true);
    // Removed while the error is being delivered: the second handler does not see it.
    disconnectRequest();
    m_iShareTarget = NoShare;
    KVLogger::instance()->logError(
        QStringLiteral("slotReceivingLessonTokenFailed: Didn't get the lesson token for sharing purposes."));
}

void KVLessonSharing::slotLessonShareFailed(ErrorObject* error_obj)
{
    disconnectErrorHandlers();
    if (error_obj)
        error_obj->setHandledBy(HandlerName, QStringLiteral("slotLessonShareFailed"), true);
    // The general text stands unless the error service knows the server's error as an invalid or a
    // deleted lesson.
    QString text = KVLanguageText::ui(KVTextId::ShareGeneralFailure);
    if (errorService()->isKnownServerError(KVErrorService::INVALID_LESSON))
        text = KVLanguageText::ui(KVTextId::ShareInvalidLesson);
    else if (errorService()->isKnownServerError(KVErrorService::DELETED_LESSON))
        text = KVLanguageText::ui(KVTextId::ShareDeletedLesson);
    showMessage(KVTextId::ShareErrorTitle, text);
}

QUrl KVLessonSharing::facebookAddress(const QString& token, const QString& title, const QString& language)
{
    // One pass: a "%2" in a title is not replaced again.
    return QUrl(KVLanguageText::sys(KVTextId::ShareFacebookAddress)
                    .arg(queryValue(title), queryValue(localeOf(language)), queryValue(token)));
}

QUrl KVLessonSharing::emailAddress(const QString& token, const QString& title)
{
    const QString subject = KVLanguageText::ui(KVTextId::ShareMailSubject).arg(KVApplicationName);
    const QString body = KVLanguageText::ui(KVTextId::ShareMailBody)
                             .arg(QStringLiteral("%0A"), queryValue(title), queryValue(token), KVApplicationName,
                                  KVLanguageText::ui(KVTextId::ShareMailFurtherText));
    // Subject and body go in with one arg() call. With two calls the percent escapes of the first
    // value, such as "%20", could be taken for place markers by the second.
    return QUrl(QStringLiteral("mailto:?subject=%1&body=%2").arg(queryValue(subject), body));
}

void KVLessonSharing::shareToFacebook(const QString& token, KVLesson* lesson)
{
    QDesktopServices::openUrl(facebookAddress(token, lesson->getTitle(), KVSettingsService::getProgramLanguage()));
}

void KVLessonSharing::shareToEmail(const QString& token, KVLesson* lesson)
{
    QDesktopServices::openUrl(emailAddress(token, lesson->getTitle()));
}

void KVLessonSharing::shareLinkOnly(const QString& token)
{
    KVInputDialog::showTextReadOnly(&m_page, KVLanguageText::ui(KVTextId::ShareLinkTitle),
                                    KVLanguageText::ui(KVTextId::ShareLinkLabel).arg(KVApplicationName), token,
                                    true);
}
