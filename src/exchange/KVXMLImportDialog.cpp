/*
 * Lets the user choose a file and runs one import per exec(), either locally or through the
 * server. accept() checks the input and sets m_iBusy, then hands over to one of two paths. The
 * local path finishes inside that call. The cloud path only starts a request and returns, so its
 * end arrives later as a signal from the client, the error service or m_pClock, or by a cancel.
 * Each of those cloud endings calls cleanUpCloudImport() before the dialog closes, which ends the
 * connections and the busy state. The caller reads the result of exec() first and then the message
 * or the left-out note.
 */
#include "KVXMLImportDialog.h"

#include <QDebug>
#include <QNetworkReply>

#include "KVCloudTransferClock.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVFileRefusal.h"
#include "KVFileDialogHandler.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVRestfulCommunicationService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVXMLLocalImport.h"
#include "KVXMLExportDialog.h"
#include "texts/exchange-dialogs.h"
#include "texts/widgets.h"
#include "ui_KVXMLImportDialog.h"

namespace {
const qlonglong CloudBlockSize = 16384;
// Compared with the whole message of a server error in doneWithServerError(), so a text that
// merely contains it does not match.
const QString MaskedServerError = QStringLiteral("DEFAULT_MASKED_ERROR_MESSAGE");

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}
}

// The clock is a child of the dialog and goes with it, while the form is no QObject child and is
// deleted in the destructor. The radio buttons are wired through clicked, which Qt emits for the
// user's clicks but not for setChecked().
KVXMLImportDialog::KVXMLImportDialog(QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pForm(new Ui_KVXMLImportDialog)
    , m_pClock(new KVCloudTransferClock(this))
{
    m_pForm->setupUi(getContentWidget());
    connect(m_pForm->xmlFileDialogButton, &QToolButton::clicked, this, &KVXMLImportDialog::slotXMLButtonClicked);
    connect(m_pForm->xslFileDialogButton, &QToolButton::clicked, this, &KVXMLImportDialog::slotXSLButtonClicked);
    connect(m_pForm->pushButtonShowOptions, &QPushButton::clicked, this, &KVXMLImportDialog::slotExtendButtonToggled);
    connect(m_pForm->radioButtonNew, &QRadioButton::clicked, this, &KVXMLImportDialog::slotNewImportToggled);
    connect(m_pForm->radioButtonOld, &QRadioButton::clicked, this, &KVXMLImportDialog::slotOldImportToggled);
    connect(m_pForm->checkBoxReimport, &QCheckBox::stateChanged, this, &KVXMLImportDialog::slotReimportStateChanged);
    connect(m_pClock, &KVCloudTransferClock::signalStalled, this, &KVXMLImportDialog::slotTransferStalled);
    connect(m_pClock, &KVCloudTransferClock::signalServerWaitOver, this, &KVXMLImportDialog::slotOutcomeWaitOver);
    retranslateUi();
}

KVXMLImportDialog::~KVXMLImportDialog()
{
    // A running transfer has to end before the form is deleted, because cleanUpCloudImport() still
    // disables and enables widgets through setWorking().
    if (m_bTransferRunning) {
        KVRestfulCommunicationService::instance()->abortCloudTransfer();
        cleanUpCloudImport();
    }
    delete m_pForm;
}

void KVXMLImportDialog::setCategoryID(int id)
{
    m_iCategoryId = id;
}

void KVXMLImportDialog::setLessonID(int id)
{
    m_iLessonId = id;
}

void KVXMLImportDialog::setCategoryCloudID(qint64 id)
{
    m_iCategoryCloudId = id;
}

void KVXMLImportDialog::setLessonCloudID(qint64 id)
{
    m_iLessonCloudId = id;
}

qint64 KVXMLImportDialog::getCategoryCloudID() const
{
    return m_iCategoryCloudId;
}

qint64 KVXMLImportDialog::getLessonCloudID() const
{
    return m_iLessonCloudId;
}

bool KVXMLImportDialog::isCloudImport() const
{
    return m_bCloudImport;
}

QString KVXMLImportDialog::getLastErrorMsg() const
{
    return m_lastErrorMsg;
}

QString KVXMLImportDialog::getLeftOutNote() const
{
    return m_leftOutNote;
}

// Brings the reused dialog back to a fresh cloud import, whatever was chosen the last time. The
// target ids are left alone, so they must be set before this call whenever the target changes.
// Returns 0 after done(0) and QDialog::Accepted after a finished import.
int KVXMLImportDialog::exec()
{
    m_pForm->xmlLineEdit->setReadOnly(true);
    m_pForm->xslLineEdit->setReadOnly(true);
    m_pForm->cloudImportProgressLabel->hide();
    m_pForm->checkBoxReimportDelete->hide();
    m_pForm->checkBoxReimport->setChecked(false);
    m_pForm->checkBoxReimportDelete->setChecked(false);
    m_pForm->radioButtonNew->setEnabled(true);
    m_pForm->radioButtonOld->setEnabled(true);
    m_pForm->checkBoxReimport->setEnabled(true);
    m_pForm->checkBoxReimportDelete->setEnabled(true);
    // Called directly because checking the radio button in code emits no clicked signal, so the
    // slot would not run by itself.
    slotNewImportToggled();
    m_pForm->radioButtonNew->setChecked(true);
    return QDialog::exec();
}

void KVXMLImportDialog::slotNewImportToggled()
{
    // Set before retranslateUi(), which picks the file label by this flag.
    m_bCloudImport = true;
    m_pForm->pushButtonShowOptions->hide();
    m_pForm->checkBoxReimport->show();
    retranslateUi();
}

// A local import never carries the re-import options.
void KVXMLImportDialog::slotOldImportToggled()
{
    m_bCloudImport = false;
    m_pForm->pushButtonShowOptions->show();
    m_pForm->checkBoxReimport->setChecked(false);
    m_pForm->checkBoxReimport->hide();
    // Cleared here as well as in slotReimportStateChanged(), since unchecking a box that is
    // already unchecked emits no stateChanged.
    m_pForm->checkBoxReimportDelete->setChecked(false);
    m_pForm->checkBoxReimportDelete->hide();
    retranslateUi();
}

// The state is Qt::CheckState, so 0 is unchecked and 2 is checked. Taking the re-import back also
// takes back the delete choice, so a hidden box cannot stay checked and be sent along with a later
// re-import.
void KVXMLImportDialog::slotReimportStateChanged(int state)
{
    if (state > 0) {
        m_pForm->checkBoxReimportDelete->show();
        return;
    }
    m_pForm->checkBoxReimportDelete->setChecked(false);
    m_pForm->checkBoxReimportDelete->hide();
}

// Every switch of the kind empties both paths and closes the options.
void KVXMLImportDialog::retranslateUi()
{
    m_pForm->widgetExtension->hide();
    setWindowTitle(text(KVTextId::XmlImportTitle));
    m_pForm->radioButtonNew->setText(text(KVTextId::XmlOptionCloud));
    m_pForm->radioButtonOld->setText(text(KVTextId::XmlOptionXml));
    m_pForm->xmlLabel->setText(text(m_bCloudImport ? KVTextId::XmlChooseCloudFile : KVTextId::XmlChooseXmlFile));
    if (m_bCloudImport)
        m_pForm->cloudImportProgressLabel->setText(text(KVTextId::XmlWaitingForServer));
    m_pForm->checkBoxReimport->setText(text(KVTextId::XmlReimportLabel));
    m_pForm->checkBoxReimportDelete->setText(text(KVTextId::XmlReimportDeleteLabel));
    m_pForm->xslLabel->setText(text(KVTextId::XmlXslLabel));
    m_pForm->pushButtonShowOptions->setText(text(KVTextId::XmlShowOptions));
    m_pForm->xmlLineEdit->clear();
    m_pForm->xslLineEdit->clear();
    KVTranslucentDialog::retranslateUi();
}

void KVXMLImportDialog::slotExtendButtonToggled()
{
    // The button names what the next click will do: with the options closed, this click opens them
    // and the text changes to the one for hiding them.
    const bool open = !m_pForm->widgetExtension->isVisible();
    m_pForm->pushButtonShowOptions->setText(text(open ? KVTextId::XmlHideOptions : KVTextId::XmlShowOptions));
    m_pForm->widgetExtension->setVisible(open);
}

QString KVXMLImportDialog::chooseFile(const QString& filter)
{
    return KVFileDialogHandler::getOpenFileName(KVFileDialogHandler::DIALOG_IMPORT_EXPORT,
                                                text(KVTextId::XmlOpenCaption), QString(), filter, this, QString(),
                                                QFileDialog::Options());
}

void KVXMLImportDialog::slotXMLButtonClicked()
{
    const QString path = chooseFile(KVXMLExportDialog::exchangeFileFilter(m_bCloudImport));
    // An empty path means that nothing was chosen, and the earlier choice then stays in the field.
    if (!path.isEmpty())
        m_pForm->xmlLineEdit->setText(path);
}

void KVXMLImportDialog::slotXSLButtonClicked()
{
    const QString path = chooseFile(text(KVTextId::XmlFilterXslFiles) + QStringLiteral(" (*.xsl);;")
                                    + KVXMLExportDialog::exchangeFileFilter(false));
    if (!path.isEmpty())
        m_pForm->xslLineEdit->setText(path);
}

// Cancel stays usable while the upload runs; everything else waits.
void KVXMLImportDialog::setWorking(bool working)
{
    getContentWidget()->setEnabled(!working);
    setAcceptEnabled(!working);
    setCancelEnabled(true);
}

// The checks run from cheap to costly, and each failure closes the dialog through doneWithError(),
// which also takes back the busy state set here. A style sheet path matters only to the local
// import; the cloud import ignores it.
void KVXMLImportDialog::accept()
{
    // Keeps a second accept from starting another import while the first is still under way.
    if (m_iBusy == 1)
        return;
    m_iBusy = 1;
    setWorking(true);
    // A note from an earlier import must not be read as belonging to this one.
    m_leftOutNote.clear();
    const QString xmlPath = m_pForm->xmlLineEdit->text();
    const QString xslPath = m_pForm->xslLineEdit->text();
    if (xmlPath.isEmpty()) {
        doneWithError(text(KVTextId::XmlNoFileChosen));
        return;
    }
    // startLocalImport() uses the current user without asking again, so it relies on this check.
    if (!KVUserController::instance()->getCurrentUser()) {
        doneWithError(text(KVTextId::XmlNoUserSignedIn));
        return;
    }
    // The upload would wait on a FIFO as the local import's reading would.
    const QString refusal = m_bCloudImport ? KVFileRefusal::of(xmlPath) : QString();
    if (!refusal.isEmpty())
        doneWithError(refusal);
    else if (m_bCloudImport)
        startCloudImport(xmlPath);
    else
        startLocalImport(xmlPath, xslPath);
}

// Once the upload is complete the server may be importing: a cancel could not
// undo that, so only the outcome wait ends the dialog then.
void KVXMLImportDialog::reject()
{
    if (uploadComplete())
        return;
    if (m_bTransferRunning) {
        KVRestfulCommunicationService::instance()->abortCloudTransfer();
        cleanUpCloudImport();
    }
    m_lastErrorMsg.clear();
    done(0);
}

// The clock's phase counts only while a transfer runs. Once cleanUpCloudImport() has cleared the
// flag this is false, so callers that need the answer must ask before cleaning up.
bool KVXMLImportDialog::uploadComplete() const
{
    return m_bTransferRunning && m_pClock->phase() == KVCloudTransferClock::ServerWorking;
}

// Shows nothing itself: the message is kept for getLastErrorMsg(), and done(0) tells the caller
// that there is one to fetch. The dialog is made usable before it closes, because the same object
// is opened again.
void KVXMLImportDialog::doneWithError(const QString& message)
{
    setWorking(false);
    m_iBusy = 0;
    m_lastErrorMsg = message;
    qDebug().noquote() << message;
    done(0);
}

// Runs the whole import before returning, with three endings: a failure closes with a message, a
// cancel returns to this dialog, and success accepts it.
void KVXMLImportDialog::startLocalImport(const QString& xmlPath, const QString& xslPath)
{
    KVXMLLocalImport import(KVDAOService::getDatabase(), KVUserController::instance()->getCurrentUser()->getID());
    if (!import.importFile(xmlPath, xslPath, m_iCategoryId, m_iLessonId)) {
        if (!import.cancelled()) {
            doneWithError(import.errorMessage());
            return;
        }
        // A cancel in the progress dialog leaves this dialog open, the file still chosen.
        setWorking(false);
        m_iBusy = 0;
        return;
    }
    const int media = import.droppedMedia().size();
    const int lessons = import.droppedLessons().size();
    const int attributes = import.droppedAttributes().size();
    // One dropped item of any kind is enough for the note, which then names all three counts. With
    // 2 media, 0 lessons and 1 attribute the sum is 3, and the zero is listed too.
    if (media + lessons + attributes > 0)
        m_leftOutNote = text(KVTextId::XmlImportLeftOut)
                            .arg(KVLanguageText::counted(media, KVTextId::XmlCountMedium, KVTextId::XmlCountMedia),
                                 KVLanguageText::counted(lessons, KVTextId::XmlCountMultimediaLesson,
                                                         KVTextId::XmlCountMultimediaLessons),
                                 KVLanguageText::counted(attributes, KVTextId::XmlCountAttribute,
                                                         KVTextId::XmlCountAttributes));
    setWorking(false);
    m_iBusy = 0;
    // The base class is named on purpose: this class's own accept() would start another import, as
    // m_iBusy is already 0.
    QDialog::accept();
}

void KVXMLImportDialog::startCloudImport(const QString& path)
{
    int changed = 0;
    // A count that cannot be read is treated like pending changes, so the upload starts only when
    // the database positively reports 0 changed objects.
    if (!KVDAOService::getDatabase()->changedObjectsCount(changed) || changed > 0) {
        doneWithError(text(KVTextId::XmlImportSyncFirst));
        return;
    }
    // Connected before the request is made, so that a signal raised early in the request is not
    // missed.
    connectCloudImport(true);
    m_bTransferRunning = true;
    m_pForm->cloudImportProgressLabel->setText(text(KVTextId::XmlWaitingForServer));
    m_pForm->cloudImportProgressLabel->show();
    adjustSize();
    // The clock hears of movement before the first block, so it does not depend on a first
    // progress signal, which may never come.
    m_pClock->bytesMoved();
    KVRestfulCommunicationService* client = KVRestfulCommunicationService::instance();
    // Just one target is sent, and the first match wins: a re-import always goes to the root, then
    // a lesson goes before its category. With lesson 7 and category 3 set, only lesson 7 is sent.
    // An id of 0 means not set.
    if (m_pForm->checkBoxReimport->isChecked())
        client->cloudImportRoot(path, CloudBlockSize, true, m_pForm->checkBoxReimportDelete->isChecked());
    else if (m_iLessonCloudId != 0)
        client->cloudImportLesson(m_iLessonCloudId, path, CloudBlockSize);
    else if (m_iCategoryCloudId != 0)
        client->cloudImportCategory(m_iCategoryCloudId, path, CloudBlockSize);
    else
        client->cloudImportRoot(path, CloudBlockSize, false, false);
}

// The client and the error service are shared, so the dialog listens to them only during its own
// transfer. Left connected, it would take the errors of other work for its own, and a second
// import would run each slot twice.
void KVXMLImportDialog::connectCloudImport(bool connected)
{
    KVRestfulCommunicationService* client = KVRestfulCommunicationService::instance();
    KVErrorService* errors = KVErrorService::getInstance();
    if (connected) {
        connect(client, &KVRestfulCommunicationService::signalCloudImportProgress, this,
                &KVXMLImportDialog::slotCloudImportProgress);
        connect(client, &KVRestfulCommunicationService::signalCloudImportDone, this,
                &KVXMLImportDialog::slotXMLCloudImportDone);
        connect(errors, &KVErrorService::signalErrorOccured, this, &KVXMLImportDialog::slotHandleError);
        return;
    }
    disconnect(client, &KVRestfulCommunicationService::signalCloudImportProgress, this,
               &KVXMLImportDialog::slotCloudImportProgress);
    disconnect(client, &KVRestfulCommunicationService::signalCloudImportDone, this,
               &KVXMLImportDialog::slotXMLCloudImportDone);
    disconnect(errors, &KVErrorService::signalErrorOccured, this, &KVXMLImportDialog::slotHandleError);
}

void KVXMLImportDialog::slotCloudImportProgress(qint64 sent, qint64 total)
{
    // Nothing has been sent yet, so the waiting text stays. This also keeps a report of 0 of 0
    // from passing as a finished upload below.
    if (sent == 0)
        return;
    QString progress = text(KVTextId::XmlCloudImportProgress)
                           .arg(KVXMLExportDialog::wholeMebibytes(sent), KVXMLExportDialog::wholeMebibytes(total));
    if (sent != total) {
        m_pClock->bytesMoved();
    } else {
        progress += QStringLiteral("\n\n") + text(KVTextId::XmlServerProcessing);
        // Entered once per upload: a repeated final report finds uploadComplete() true and does
        // not start the server wait afresh. For a file of 40,000 bytes, a report of 16,384 counts
        // as movement, and the first report of 40,000 switches the clock to waiting. Cancel comes
        // back through setWorking() in cleanUpCloudImport().
        if (m_bTransferRunning && !uploadComplete()) {
            m_pClock->waitForServer();
            setCancelEnabled(false);
        }
    }
    m_pForm->cloudImportProgressLabel->setText(progress);
    // A top-level dialog does not grow by itself with a longer label.
    adjustSize();
}

void KVXMLImportDialog::slotXMLCloudImportDone(bool ok)
{
    cleanUpCloudImport();
    if (ok)
        QDialog::accept();
    else
        doneWithError(text(KVTextId::XmlCloudImportFailed));
}

void KVXMLImportDialog::slotHandleError(ErrorObject* error)
{
    // With the file on the server, a lost connection tells nothing of the import.
    const bool outcomeUnknown = uploadComplete() && isConnectionLost(*error);
    // Comes after the question above, because it clears the flag that uploadComplete() reads.
    cleanUpCloudImport();
    if (outcomeUnknown) {
        qDebug().noquote() << error->getMessage();
        doneWithError(text(KVTextId::XmlImportOutcomeUnknown));
        return;
    }
    doneWithServerError(error);
}

// Qt's codes below 100 are the connection's failures; an HTTP status is an answer.
bool KVXMLImportDialog::isConnectionLost(const ErrorObject& error)
{
    // A code of 2 counts as lost, while 500 is a server's answer and 0 is no error at all.
    return error.isNetworkError() && error.getErrorCode() > QNetworkReply::NoError && error.getErrorCode() < 100;
}

// Expects the transfer to be cleaned up already. Network and masked errors are shown here, on top
// of the dialog, and a network error passes an empty error object so that its details stay out of
// the message.
void KVXMLImportDialog::doneWithServerError(ErrorObject* error)
{
    if (error->isNetworkError()) {
        showServerMessage(KVTextId::XmlNetworkErrorTitle, KVTextId::XmlCloudTransferFailed, KVErrorObj());
    } else if (error->getMessage() == MaskedServerError) {
        showServerMessage(KVTextId::XmlMaskedErrorTitle, KVTextId::XmlMaskedErrorMessage, *error);
    } else {
        done(0);
        return;
    }
    // The user has already seen the message, so the caller must find none to show a second time.
    m_lastErrorMsg.clear();
    qDebug().noquote() << error->getMessage();
    done(0);
}

void KVXMLImportDialog::showServerMessage(qint64 titleId, qint64 textId, const ErrorObject& error)
{
    KVInputDialog::showMessage(this, text(titleId), text(textId), text(KVTextId::DialogOkText), error);
}

// Ends an upload whose bytes stopped moving. The limit is in milliseconds and the text takes whole
// seconds, so 30,000 would read as 30.
void KVXMLImportDialog::slotTransferStalled()
{
    KVRestfulCommunicationService::instance()->abortCloudTransfer();
    cleanUpCloudImport();
    doneWithError(text(KVTextId::XmlCloudTransferStalled).arg(KVCloudTransferClock::stallLimit() / 1000));
}

// Never a retry: the server may have imported the file already.
void KVXMLImportDialog::slotOutcomeWaitOver()
{
    KVRestfulCommunicationService::instance()->abortCloudTransfer();
    cleanUpCloudImport();
    doneWithError(text(KVTextId::XmlImportOutcomeUnknown));
}

// Common to every end of a cloud import, and leaves the dialog ready for the next one. It does not
// abort the request: callers that end a transfer early do that first.
void KVXMLImportDialog::cleanUpCloudImport()
{
    m_pClock->stop();
    m_bTransferRunning = false;
    connectCloudImport(false);
    setWorking(false);
    m_iBusy = 0;
}
