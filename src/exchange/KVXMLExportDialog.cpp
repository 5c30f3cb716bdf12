/*
 * Takes one export from accept() to done(), with 1 after a written file and 0 after a failure or a
 * cancel. accept() checks the input, sets the wait cursor and branches: the XML export runs to its
 * end inside that call, while the cloud export only sends its request and goes on in slots as
 * parts, progress, errors or time limits arrive. A non-null m_pTargetDevice marks a running cloud
 * export, and cleanUpCloudExport() ends that state. Failures go through doneWithError(), whose
 * text the caller reads with getLastErrorMsg().
 */
#include "KVXMLExportDialog.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "KVCategory.h"
#include "KVCloudTransferClock.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVFileDialogHandler.h"
#include "KVFileRefusal.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMedia.h"
#include "KVRestfulCommunicationService.h"
#include "KVSaveFile.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVXMLExportedMedia.h"
#include "KVXMLWriter.h"
#include "texts/exchange-dialogs.h"
#include "ui_KVXMLExportDialog.h"

namespace {
const qlonglong CloudBlockSize = 16384;
const qint64 Mebibyte = 1048576;

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}
}

KVXMLExportDialog::KVXMLExportDialog(QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pForm(new Ui_KVXMLExportDialog)
    , m_pClock(new KVCloudTransferClock(this))
{
    m_pForm->setupUi(getContentWidget());
    connect(m_pForm->radioButtonNew, &QRadioButton::clicked, this, &KVXMLExportDialog::slotNewExportToggled);
    connect(m_pForm->radioButtonOld, &QRadioButton::clicked, this, &KVXMLExportDialog::slotOldExportToggled);
    connect(m_pForm->buttonFileChooser, &QToolButton::clicked, this, &KVXMLExportDialog::slotFileChooserClicked);
    connect(m_pClock, &KVCloudTransferClock::signalStalled, this, &KVXMLExportDialog::slotTransferStalled);
    connect(m_pClock, &KVCloudTransferClock::signalServerWaitOver, this, &KVXMLExportDialog::slotServerWaitOver);
    retranslateUi();
}

KVXMLExportDialog::~KVXMLExportDialog()
{
    // The clock is a child object and still exists at this point, which cleanUpCloudExport()
    // relies on. The form is no QObject, so no parent deletes it.
    abortCloudExport();
    delete m_pForm;
}

void KVXMLExportDialog::setCategory(KVCategory* category)
{
    m_pCategory = category;
}

void KVXMLExportDialog::setLesson(KVLesson* lesson)
{
    m_pLesson = lesson;
}

QString KVXMLExportDialog::getPath() const
{
    return m_path;
}

QString KVXMLExportDialog::getWrittenPath() const
{
    return m_writtenPath;
}

QString KVXMLExportDialog::getLastErrorMsg() const
{
    return m_lastErrorMsg;
}

QString KVXMLExportDialog::getLeftOutNote() const
{
    return m_leftOutNote;
}

// Qt reads the patterns of a filter's last bracket: "(*)" keeps names without a dot.
QString KVXMLExportDialog::exchangeFileFilter(bool cloud)
{
    const QString kind = cloud ? text(KVTextId::XmlFilterCloudFiles) + QStringLiteral(" (*.kv2)")
                               : text(KVTextId::XmlFilterXmlFiles) + QStringLiteral(" (*.xml)");
    return kind + QStringLiteral(";;") + text(KVTextId::XmlFilterAllFiles) + QStringLiteral(" (*)");
}

QString KVXMLExportDialog::wholeMebibytes(qint64 bytes)
{
    // Integer division rounds down: 1572864 bytes, one and a half mebibytes, give "1", and
    // anything below one mebibyte gives "0".
    return QString::number(bytes / Mebibyte);
}

int KVXMLExportDialog::exec()
{
    setEnabled(true);
    // A path gets into the field through the file chooser, not by typing.
    m_pForm->lineEditFilePath->setReadOnly(true);
    m_pForm->labelProgress->hide();
    m_pForm->radioButtonNew->setEnabled(true);
    m_pForm->radioButtonOld->setEnabled(true);
    // Called by hand because setChecked() emits toggled() but not clicked(), the signal the slots
    // are connected to. Without this call the texts and m_bCloudExport could still stand for the
    // XML export while the cloud button is checked.
    slotNewExportToggled();
    m_pForm->radioButtonNew->setChecked(true);
    return QDialog::exec();
}

void KVXMLExportDialog::slotNewExportToggled()
{
    m_bCloudExport = true;
    retranslateUi();
}

void KVXMLExportDialog::slotOldExportToggled()
{
    m_bCloudExport = false;
    retranslateUi();
}

void KVXMLExportDialog::retranslateUi()
{
    setWindowTitle(text(KVTextId::XmlExportTitle));
    m_pForm->radioButtonNew->setText(text(KVTextId::XmlOptionCloud));
    m_pForm->radioButtonOld->setText(text(KVTextId::XmlOptionXml));
    m_pForm->labelFormat->setText(text(m_bCloudExport ? KVTextId::XmlChooseCloudFile : KVTextId::XmlChooseXmlFile));
    // The label gets its text while it is still hidden, so both exports only have to show it.
    // During a cloud export slotCloudExportProgress() replaces the text.
    m_pForm->labelProgress->setText(text(m_bCloudExport ? KVTextId::XmlWaitingForServer : KVTextId::XmlExportRunning));
    // A path chosen for one kind never carries over to the other.
    m_pForm->lineEditFilePath->clear();
    KVTranslucentDialog::retranslateUi();
}

void KVXMLExportDialog::slotFileChooserClicked()
{
    const QString path = KVFileDialogHandler::getSaveFileName(
        KVFileDialogHandler::DIALOG_IMPORT_EXPORT, text(KVTextId::XmlSaveCaption), QString(),
        exchangeFileFilter(m_bCloudExport), this, QString(), QFileDialog::Options());
    // An empty result leaves the path chosen earlier in the field.
    if (!path.isEmpty())
        m_pForm->lineEditFilePath->setText(path);
}

// Cancel stays usable while a cloud export runs; everything else waits.
void KVXMLExportDialog::setWorking(bool working)
{
    getContentWidget()->setEnabled(!working);
    setAcceptEnabled(!working);
}

void KVXMLExportDialog::accept()
{
    // The flag is not reset anywhere in this class: once accept() has got past this test, further
    // calls on the same dialog do nothing, whichever way the export ended.
    if (m_bBusy)
        return;
    m_bBusy = true;
    setWorking(true);
    // The checks come before the wait cursor is set. doneWithError() can serve them all the same,
    // because m_bCursorOverridden is still false and it then leaves the cursor alone.
    if (m_pForm->lineEditFilePath->text().isEmpty()) {
        doneWithError(text(KVTextId::XmlNoFileChosen));
        return;
    }
    if (!KVUserController::instance()->getCurrentUser()) {
        doneWithError(text(KVTextId::XmlNoUserSignedIn));
        return;
    }
    // A save file would put a regular file in the place of a FIFO or a device.
    const QString refusal = KVFileRefusal::ofTarget(m_pForm->lineEditFilePath->text());
    if (!refusal.isEmpty()) {
        doneWithError(refusal);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bCursorOverridden = true;
    // Kept apart from the field because retranslateUi() clears the field. Everything after this
    // line, also the slots that run much later, works with m_path.
    m_path = m_pForm->lineEditFilePath->text();
    if (m_bCloudExport)
        startCloudExport();
    else
        startLocalExport();
}

// A cancel and a failure both close the dialog with 0. The caller tells them apart by the error
// message, which is emptied here.
void KVXMLExportDialog::reject()
{
    abortCloudExport();
    m_lastErrorMsg.clear();
    done(0);
}

void KVXMLExportDialog::abortCloudExport()
{
    // Does nothing when no cloud export runs, so reject() and the destructor may both call it,
    // even one after the other.
    if (!m_pTargetDevice)
        return;
    KVRestfulCommunicationService::instance()->abortCloudTransfer();
    cleanUpCloudExport(true);
}

// Every ending after the wait cursor came removes it here, exactly once.
void KVXMLExportDialog::doneWithError(const QString& message)
{
    // Qt stacks override cursors, so one restore too many would take away a cursor set by someone
    // else. The flag pairs the one set in accept() with a single restore, even when
    // cleanUpCloudExport() has already done it.
    if (m_bCursorOverridden) {
        QApplication::restoreOverrideCursor();
        m_bCursorOverridden = false;
    }
    m_lastErrorMsg = message;
    qDebug().noquote() << message;
    done(0);
}

void KVXMLExportDialog::startCloudExport()
{
    // A cloud id of 0 stands for a missing object as well as for one without a cloud id, so the
    // test below covers both cases.
    const qint64 lessonCloudId = m_pLesson ? m_pLesson->getLessonCloudID() : 0;
    const qint64 categoryCloudId = m_pCategory ? m_pCategory->getCategoryCloudID() : 0;
    int changed = 0;
    // Without a cloud id the server has never seen the object: synchronising uploads it.
    if (!KVDAOService::getDatabase()->changedObjectsCount(changed) || changed >= 1
        || (lessonCloudId == 0 && categoryCloudId == 0)) {
        doneWithError(text(KVTextId::XmlExportSyncFirst));
        return;
    }
    // From here on the export counts as running for abortCloudExport() and the slots. If opening
    // fails, the pointer has to be null again before doneWithError(), or the destructor would
    // abort a transfer that was never requested.
    m_pTargetDevice = new KVSaveFile(m_path, this);
    if (!m_pTargetDevice->open(QIODevice::WriteOnly)) {
        delete m_pTargetDevice;
        m_pTargetDevice = nullptr;
        doneWithError(text(KVTextId::XmlFileCannotBeOpened));
        return;
    }
    // The slots are connected and the clock is started before the request goes out, so no answer
    // can arrive unheard.
    connectCloudExport(true);
    m_pForm->labelProgress->show();
    adjustSize();
    // The server builds the whole file before its first part comes.
    m_pClock->waitForServer();
    KVRestfulCommunicationService* client = KVRestfulCommunicationService::instance();
    // The lesson goes first: with lesson id 5 and category id 9 the lesson is exported, with
    // lesson id 0 and category id 9 the category.
    if (lessonCloudId != 0)
        client->cloudExportLesson(lessonCloudId, CloudBlockSize);
    else
        client->cloudExportCategory(categoryCloudId, CloudBlockSize);
}

void KVXMLExportDialog::connectCloudExport(bool connected)
{
    // Both objects are shared instances that outlive this export. The two branches must list the
    // same four connections: one missing from the disconnecting half would go on calling this
    // dialog after its export has ended.
    KVRestfulCommunicationService* client = KVRestfulCommunicationService::instance();
    KVErrorService* errors = KVErrorService::getInstance();
    if (connected) {
        connect(client, &KVRestfulCommunicationService::signalCloudExportPartDownloaded, this,
                &KVXMLExportDialog::slotCloudExportPartDownloaded);
        connect(client, &KVRestfulCommunicationService::signalCloudExportProgress, this,
                &KVXMLExportDialog::slotCloudExportProgress);
        connect(client, &KVRestfulCommunicationService::signalCloudExportDone, this,
                &KVXMLExportDialog::slotCloudExportDone);
        connect(errors, &KVErrorService::signalErrorOccured, this, &KVXMLExportDialog::slotHandleError);
        return;
    }
    disconnect(client, &KVRestfulCommunicationService::signalCloudExportPartDownloaded, this,
               &KVXMLExportDialog::slotCloudExportPartDownloaded);
    disconnect(client, &KVRestfulCommunicationService::signalCloudExportProgress, this,
               &KVXMLExportDialog::slotCloudExportProgress);
    disconnect(client, &KVRestfulCommunicationService::signalCloudExportDone, this,
               &KVXMLExportDialog::slotCloudExportDone);
    disconnect(errors, &KVErrorService::signalErrorOccured, this, &KVXMLExportDialog::slotHandleError);
}

void KVXMLExportDialog::slotCloudExportPartDownloaded(QByteArray bytes)
{
    // A part that still comes in after the clean-up has no file to go to and is dropped.
    if (!m_pTargetDevice)
        return;
    m_pClock->bytesMoved();
    // A short write counts as a failure just as -1 does, since the file would have a hole in it.
    // The request is aborted first, so that the server's remaining parts are not fetched for
    // nothing.
    if (m_pTargetDevice->write(bytes) != bytes.size()) {
        KVRestfulCommunicationService::instance()->abortCloudTransfer();
        failCloudExport(
            KVDiskFull::messageOr(m_pTargetDevice->failure(), m_path, text(KVTextId::XmlFileCannotBeWritten)));
    }
}

void KVXMLExportDialog::slotCloudExportProgress(qint64 received)
{
    // As long as nothing has been received, the label keeps the text about waiting for the server.
    if (received == 0)
        return;
    m_pForm->labelProgress->setText(
        text(KVTextId::XmlCloudExportProgress).arg(QStringLiteral("\n\n") + wholeMebibytes(received)));
    // A top-level dialog does not grow by itself with a longer label.
    adjustSize();
}

void KVXMLExportDialog::slotCloudExportDone()
{
    QString failure;
    // Both results are read before the clean-up, which sets m_pTargetDevice to null. Without a
    // device saved stays false, and the export ends as a failed one.
    const bool saved = m_pTargetDevice && m_pTargetDevice->commit(&failure);
    const bool refused = m_pTargetDevice && m_pTargetDevice->targetRefused();
    cleanUpCloudExport(false);
    if (!saved) {
        // For a refused target the save file's own text is shown as it is. Other failures go
        // through KVDiskFull together with the general text about writing.
        doneWithError(refused ? failure
                              : KVDiskFull::messageOr(failure, m_path, text(KVTextId::XmlFileCannotBeWritten)));
        return;
    }
    m_writtenPath = m_path;
    done(1);
}

// The error's own texts are not shown: the page shows the dialog's message.
void KVXMLExportDialog::slotHandleError(ErrorObject* error)
{
    qDebug().noquote() << QStringLiteral("The cloud export ended with error %1 (%2)")
                              .arg(error->getErrorCode())
                              .arg(error->getMessage());
    failCloudExport(text(KVTextId::XmlCloudTransferFailed));
}

void KVXMLExportDialog::slotTransferStalled()
{
    KVRestfulCommunicationService::instance()->abortCloudTransfer();
    // The text shows the limit divided by a thousand, so a limit of 30000 would read 30.
    failCloudExport(text(KVTextId::XmlCloudTransferStalled).arg(KVCloudTransferClock::stallLimit() / 1000));
}

void KVXMLExportDialog::slotServerWaitOver()
{
    KVRestfulCommunicationService::instance()->abortCloudTransfer();
    failCloudExport(text(KVTextId::XmlCloudTransferFailed));
}

void KVXMLExportDialog::failCloudExport(const QString& message)
{
    // The clean-up comes before the message because done() closes the dialog: by then the file,
    // the connections and the cursor have to be settled.
    cleanUpCloudExport(true);
    doneWithError(message);
}

// Ends the running state for success, failure and cancel alike. After a commit removeFile is
// false, otherwise the writing is cancelled. A second call only stops the clock again and returns.
void KVXMLExportDialog::cleanUpCloudExport(bool removeFile)
{
    m_pClock->stop();
    if (!m_pTargetDevice)
        return;
    // Nothing was committed: the chosen name keeps what it had before.
    if (removeFile)
        m_pTargetDevice->cancelWriting();
    // The object lives on until the event loop deletes it, but the null pointer ends the export
    // for the slots at once.
    m_pTargetDevice->deleteLater();
    m_pTargetDevice = nullptr;
    if (m_bCursorOverridden) {
        QApplication::restoreOverrideCursor();
        m_bCursorOverridden = false;
    }
    connectCloudExport(false);
}

// A new file gets a folder of its own beside it, named without any ".xml";
// an existing file is overwritten where it is.
QString KVXMLExportDialog::localExportFilePath(QString* madeFolder) const
{
    const QFileInfo chosen(m_path);
    if (chosen.exists())
        return m_path;
    // A new "words.xml" becomes "words" in the folder's name and keeps its full name inside that
    // folder. Each ".xml" in the name is removed, so "a.xml.xml" gives "a".
    QString name = chosen.fileName();
    name.remove(QStringLiteral(".xml"));
    const QString folderName = KVLanguageText::sys(KVTextId::XmlExportFolderName).arg(name);
    QDir directory = chosen.dir();
    // madeFolder is filled only when this call created the folder. One that was there before is
    // used as well, but endLocalExport() then leaves it standing after a failure.
    if (!directory.exists(folderName) && directory.mkdir(folderName))
        *madeFolder = directory.absoluteFilePath(folderName);
    return directory.absoluteFilePath(folderName) + QLatin1Char('/') + chosen.fileName();
}

void KVXMLExportDialog::startLocalExport()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    if ((!m_pCategory && !m_pLesson) || !user) {
        doneWithError(text(KVTextId::XmlExportFailed));
        return;
    }
    QString madeFolder;
    KVSaveFile file(localExportFilePath(&madeFolder));
    // Inside its own folder the file is not the one chosen: what lies there is checked too.
    const QString refusal = KVFileRefusal::ofTarget(file.fileName());
    if (!refusal.isEmpty()) {
        // From here on failures end in endLocalExport() instead of doneWithError(), because a
        // folder may have been made that has to go again.
        endLocalExport(refusal, madeFolder);
        return;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << QStringLiteral("cant open the export file");
        endLocalExport(text(KVTextId::XmlExportFailed), madeFolder);
        return;
    }
    m_pForm->labelProgress->show();
    KVXMLWriter writer(&file);
    writer.setExportAttributesForReimport(false);
    // The writer gets the folder of the file actually written, which for a new export is not the
    // folder of m_path.
    writer.setPath(QFileInfo(file.fileName()).absolutePath());
    QList<KVMedia*> media;
    const bool written = writeLocalExport(writer, *user, media);
    // The list owns its media here, also when loading or writing broke off half way.
    qDeleteAll(media);
    QString commitFailure;
    // The order matters: commit() is reached only after a complete document without a writer
    // failure. If either is missing, the target is not replaced and commitFailure stays empty.
    const bool saved = written && !writer.hasFailed() && file.commit(&commitFailure);
    // After a failure the written media are removed before endLocalExport() runs, because rmdir()
    // takes away only an empty folder.
    if (saved) {
        m_leftOutNote = leftOutNote(writer);
        m_writtenPath = file.fileName();
    }
    else
        writer.removeWrittenMedia();
    endLocalExport(saved ? QString() : localExportFailure(writer, file, commitFailure), madeFolder);
}

QString KVXMLExportDialog::localExportFailure(const KVXMLWriter& writer, const KVSaveFile& file,
                                              const QString& commitFailure) const
{
    // The most exact cause comes first: a refused target, then a full disk noticed by the writer,
    // then whatever commit() reported. When commit() was not reached, its text is empty and the
    // general failure text goes along with it.
    if (file.targetRefused())
        return commitFailure;
    if (writer.ranOutOfSpace())
        return KVDiskFull::message(QFileInfo(m_path).absolutePath());
    return KVDiskFull::messageOr(commitFailure, m_path, text(KVTextId::XmlExportFailed));
}

QString KVXMLExportDialog::leftOutNote(const KVXMLWriter& writer)
{
    const int vocabularyCards = writer.skippedVocabularyCardCount();
    const int multimediaLessons = writer.skippedMultimediaLessonCount();
    const int missingMedia = writer.droppedMediaNames().size();
    using namespace KVTextId;
    QStringList sentences;
    // One count above zero brings in the whole sentence with all three counts, so two skipped
    // cards alone also name zero lessons and zero media. The kinds get a sentence of their own.
    // With nothing left out the list is empty and so is the joined text.
    if (vocabularyCards + multimediaLessons + missingMedia > 0)
        sentences << text(XmlExportLeftOut)
                         .arg(KVLanguageText::counted(vocabularyCards, XmlCountVocabularyCard, XmlCountVocabularyCards),
                              KVLanguageText::counted(multimediaLessons, XmlCountMultimediaLesson,
                                                      XmlCountMultimediaLessons),
                              KVLanguageText::counted(missingMedia, XmlCountMedium, XmlCountMedia));
    const QStringList leftOutKinds = writer.leftOutKindNames();
    if (!leftOutKinds.isEmpty())
        sentences << text(XmlExportKindsLeftOut)
                         .arg(KVLanguageText::counted(leftOutKinds.size(), XmlCountMedium, XmlCountMedia),
                              leftOutKinds.join(QStringLiteral(", ")));
    return sentences.join(QLatin1Char(' '));
}

// The lesson with its category when both are stored, else the whole category.
bool KVXMLExportDialog::writeLocalExport(KVXMLWriter& writer, KVUser& user, QList<KVMedia*>& media)
{
    KVDatabase* database = KVDAOService::getDatabase();
    const int categoryId = m_pCategory ? m_pCategory->getID() : 0;
    if (m_pLesson && m_pLesson->getID() != 0 && categoryId != 0) {
        // The lesson is loaded again from the database into a local object, so the file shows the
        // stored state and not what m_pLesson holds in memory.
        KVLesson lesson;
        if (!database->loadLessonRecursive(*m_pCategory, m_pLesson->getID(), lesson))
            return failLocalExport(writer, "cant load lesson for export");
        if (!database->loadAllMediaForLessonAndSublesson(categoryId, m_pLesson->getID(), media))
            return failLocalExport(writer, "cant load media for lesson by export");
        // The filtered list holds the same pointers as media. The caller therefore deletes the
        // media only after this method has returned.
        writer.setMediaContent(KVXMLExportedMedia::of(lesson, media));
        writer.startDocument();
        writer.write(&lesson);
        writer.endDocument();
        return true;
    }
    // Reached without a category also when a lesson was set, since a lesson cannot be loaded
    // without its category.
    if (!m_pCategory)
        return failLocalExport(writer, "nothing to export");
    KVCategory category;
    if (!database->loadCategoryRecursive(user, categoryId, category))
        return failLocalExport(writer, "cant load category for export");
    if (!database->loadAllMediaForCategory(categoryId, media))
        return failLocalExport(writer, "cant load media for category by export");
    writer.setMediaContent(KVXMLExportedMedia::of(category, media));
    writer.startDocument();
    writer.write(&category);
    writer.endDocument();
    return true;
}

bool KVXMLExportDialog::failLocalExport(KVXMLWriter& writer, const char* step)
{
    // The step goes to the debug output only. The false travels through writeLocalExport() to
    // startLocalExport(), which then skips the commit and shows a message for the user.
    qDebug() << step;
    writer.endDocument();
    return false;
}

// A failed export leaves nothing new behind: the folder it made goes too.
void KVXMLExportDialog::endLocalExport(const QString& failure, const QString& madeFolder)
{
    if (!failure.isEmpty()) {
        if (!madeFolder.isEmpty())
            QDir().rmdir(madeFolder);
        doneWithError(failure);
        return;
    }
    // No test of the flag is needed: accept() sets the cursor right before it starts a local
    // export.
    QApplication::restoreOverrideCursor();
    m_bCursorOverridden = false;
    done(1);
}
