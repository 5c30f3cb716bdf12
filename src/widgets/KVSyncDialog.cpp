/*
 * Shows the course of a synchronisation: slots turn object types and counts into label texts while
 * an animation runs for download or upload. At most one movie exists at a time, held in
 * m_pAnimation and exchanged through startAnimation and dropAnimation. Finishing swaps it for a
 * still picture in the program's language. A left click or the Return or Enter key confirms as
 * long as the confirm button is enabled, a state that counts even though the constructor hides the
 * button.
 */
#include "KVSyncDialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>

#include "KVApplicationName.h"
#include "KVDialogStyle.h"
#include "KVJsonParser.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "texts/widgets-kit.h"
#include "ui_KVSyncDialog.h"

namespace {

const QString StyleSheetPath = QStringLiteral(":/qss/recources/qss/general/kvsyncdialog.qss");
const QString DownloadAnimationPath = QStringLiteral(":images/sync_download");
const QString UploadAnimationPath = QStringLiteral(":images/sync_upload");

// Text ids of an object type's names; a plural of 0 means that there is none.
struct ObjectNames
{
    qint64 plural;
    qint64 single;
};

// Cards, their user data and their notes share one pair of names, and a type not listed falls back
// to the generic word for both.
ObjectNames objectNamesOf(KVConnection::KVObjectType type)
{
    using namespace KVTextId;
    switch (type) {
    case KVConnection::KVObjectTypeCategory: return {SyncObjectsCategories, SyncObjectCategory};
    case KVConnection::KVObjectTypeLesson: return {SyncObjectsLessons, SyncObjectLesson};
    case KVConnection::KVObjectTypeFilecard:
    case KVConnection::KVObjectTypeFilecardUserdata:
    case KVConnection::KVObjectTypeFilecardUserdataNote: return {SyncObjectsCards, SyncObjectCard};
    case KVConnection::KVObjectTypeMedia: return {SyncObjectsMedia, SyncObjectMedia};
    case KVConnection::KVObjectTypeLearnselection: return {SyncObjectsLearnSelections, SyncObjectLearnSelection};
    case KVConnection::KVObjectTypeLearningHistory:
        return {SyncObjectsLearningHistories, SyncObjectLearningHistory};
    case KVConnection::KVObjectTypeFilecardStatistic: return {SyncObjectsCardStatistics, SyncObjectCardStatistic};
    case KVConnection::KVObjectTypeFilecardLearningMethod:
        return {SyncObjectsCardLearningMethods, SyncObjectCardLearningMethod};
    case KVConnection::KVObjectTypeConfig: return {SyncObjectsOptions, SyncObjectOption};
    // Answer statistics have no plural of their own: a count line then reads "word : n".
    case KVConnection::KVObjectTypeAnswerStatistics: return {0, SyncObjectsGeneric};
    default: return {SyncObjectsGeneric, SyncObjectsGeneric};
    }
}

} // namespace

KVSyncDialog::KVSyncDialog(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVSyncDialog)
{
    m_pUi->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    QFile styleSheet(StyleSheetPath);
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    resetView();
    connect(m_pUi->confirmButton, SIGNAL(released()), this, SIGNAL(signalDialogConfirmed()));
    m_pUi->progressBarSync->setRange(0, m_progressMaximum);
    m_pUi->additionalInformationLabel->hide();
    m_pUi->confirmButton->hide();
    // Hidden, yet in use: slotObjectTypeProcessed copies this label's text as the headline of the
    // current direction.
    m_pUi->processLabel->hide();
    m_pUi->progressBarSync->hide();
    // The JSON reader reports its parse progress here for the dialog's whole life.
    connect(KVJsonParser::getInstance(), SIGNAL(signalObjectParsed(KVConnection::KVObjectType,qlonglong)), this,
            SLOT(slotParsingFilecardProgressed(KVConnection::KVObjectType,qlonglong)));
}

KVSyncDialog::~KVSyncDialog()
{
    // The movie has no parent, so nothing else would delete it.
    dropAnimation();
    delete m_pUi;
}

// Puts the texts back to their download wording. A caller that wants another process text must set
// it after this call, as showFinished and slotSwitchToUploadMode do.
void KVSyncDialog::resetView()
{
    m_pUi->additionalInformationLabel->clear();
    m_pUi->confirmButton->setText(KVLanguageText::ui(KVTextId::SyncDialogOkText));
    m_pUi->processLabel->setText(KVLanguageText::ui(KVTextId::SyncDialogDownloadHeadline));
    setWindowTitle(KVLanguageText::ui(KVTextId::SyncDialogWindowTitle));
}

// Also undoes what showFinished left behind: the pointing-hand cursor and the still picture.
void KVSyncDialog::animateDownload()
{
    m_pUi->labelObjectType->clear();
    m_pUi->labelProcessDetail->clear();
    m_pUi->labelUploadDownload->clear();
    m_pUi->animationLabel->setCursor(Qt::ArrowCursor);
    m_pUi->labelUploadDownload->setText(KVLanguageText::ui(KVTextId::SyncDialogDownloadHeadline));
    m_pUi->animationLabel->setPixmap(QPixmap());
    startAnimation(DownloadAnimationPath);
}

void KVSyncDialog::animateUpload()
{
    m_pUi->labelUploadDownload->setText(KVLanguageText::ui(KVTextId::SyncDialogUploadHeadline));
    startAnimation(UploadAnimationPath);
}

void KVSyncDialog::disableConfirmButton()
{
    m_pUi->confirmButton->setEnabled(false);
}

void KVSyncDialog::enableConfirmButton()
{
    m_pUi->confirmButton->setEnabled(true);
}

void KVSyncDialog::setAdditionInformation(QString unused, QString information)
{
    Q_UNUSED(unused)
    m_pUi->additionalInformationLabel->setText(information);
    m_pUi->additionalInformationLabel->adjustSize();
}

void KVSyncDialog::syncFinishedSuccessfully()
{
    showFinished(KVLanguageText::ui(KVTextId::SyncDialogSuccess));
}

void KVSyncDialog::syncFailed()
{
    // The first placeholder is filled with nothing, the second with the program's name.
    showFinished(KVLanguageText::ui(KVTextId::SyncDialogFailure).arg(QString(), KVApplicationName));
}

void KVSyncDialog::clearProgressBar()
{
    m_pUi->progressBarSync->reset();
}

void KVSyncDialog::setNewProgressValue(int value)
{
    m_pUi->progressBarSync->setValue(value);
}

// Starts the download view and at once drops its movie, which leaves the download headline and the
// arrow cursor but no running animation. The signal comes last, so its receivers find the dialog
// already reset.
void KVSyncDialog::confirmDialog()
{
    clearProgressBar();
    animateDownload();
    dropAnimation();
    emit signalDialogConfirmed();
}

// Empty for a type without a plural, whose id of 0 must not be looked up as a text.
QString KVSyncDialog::getObjectStringRepresentationPlural(KVConnection::KVObjectType type) const
{
    const qint64 textId = objectNamesOf(type).plural;
    return textId ? KVLanguageText::ui(textId) : QString();
}

QString KVSyncDialog::getObjectStringRepresentationSingle(KVConnection::KVObjectType type) const
{
    return KVLanguageText::ui(objectNamesOf(type).single);
}

// Null after dropAnimation. The dialog keeps ownership and deletes the movie at the next change,
// so the pointer should not be stored.
QMovie* KVSyncDialog::animation() const
{
    return m_pAnimation;
}

// The language is appended as it is: "de" gives ":images/sync_finished_de".
QString KVSyncDialog::finishedPicturePath(const QString& language)
{
    return QStringLiteral("%1%2").arg(QStringLiteral(":images/sync_finished_"), language);
}

void KVSyncDialog::slotObjectTypeProcessed(KVConnection::KVObjectType type)
{
    m_pUi->labelObjectType->setText(QStringLiteral("%1 %2").arg(KVLanguageText::ui(KVTextId::SyncDialogProcessingWord),
                                                                getObjectStringRepresentationPlural(type)));
    m_pUi->labelProcessDetail->clear();
    // The detail line names the direction, download or upload, until the first count of this type
    // replaces it.
    m_pUi->labelProcessDetail->setText(m_pUi->processLabel->text());
}

void KVSyncDialog::slotObjectCountChanged(KVConnection::KVObjectType type, qlonglong count)
{
    showCount(KVTextId::SyncDialogCountWord, type, count);
}

void KVSyncDialog::slotParsingFilecardProgressed(KVConnection::KVObjectType type, qlonglong count)
{
    showCount(KVTextId::SyncDialogParseWord, type, count);
}

void KVSyncDialog::slotProvingFCIntegrity()
{
    m_pUi->labelProcessDetail->setText(KVLanguageText::ui(KVTextId::SyncDialogIntegrityCheck));
}

void KVSyncDialog::slotSwitchToUploadMode()
{
    resetView();
    animateUpload();
    m_pUi->processLabel->setText(KVLanguageText::ui(KVTextId::SyncDialogUploadHeadline));
}

void KVSyncDialog::mousePressEvent(QMouseEvent* event)
{
    // Because the button's state is asked here and in keyPressEvent, disableConfirmButton blocks
    // clicks and keys as well.
    if (event->button() == Qt::LeftButton && m_pUi->confirmButton->isEnabled())
        confirmDialog();
}

void KVSyncDialog::keyPressEvent(QKeyEvent* event)
{
    const bool confirmKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirmKey && m_pUi->confirmButton->isEnabled())
        confirmDialog();
}

// A QWidget subclass does not draw its style-sheet background by itself, so it is painted here.
void KVSyncDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}

// Only the owner hides the window; the window system cannot close it.
void KVSyncDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void KVSyncDialog::startAnimation(const QString& path)
{
    dropAnimation();
    m_pAnimation = new QMovie(path);
    m_pUi->animationLabel->setMovie(m_pAnimation);
    // Stays switched on, so the finished picture is scaled to the label too.
    m_pUi->animationLabel->setScaledContents(true);
    m_pAnimation->start();
    m_pUi->animationLabel->show();
}

// May be called repeatedly: without a movie it returns at once, and it nulls the pointer after
// deleting, so neither the next call nor the destructor deletes twice.
void KVSyncDialog::dropAnimation()
{
    if (!m_pAnimation)
        return;
    if (m_pAnimation->state() == QMovie::Running)
        m_pAnimation->stop();
    delete m_pAnimation;
    m_pAnimation = nullptr;
}

// Common end of success and failure. The process text is set after resetView, which would
// otherwise overwrite it with the download headline. The hand cursor marks the picture as
// something to click.
void KVSyncDialog::showFinished(const QString& processText)
{
    resetView();
    m_pUi->labelUploadDownload->setText(QString());
    dropAnimation();
    m_pUi->animationLabel->setPixmap(QPixmap(finishedPicturePath(KVSettingsService::getProgramLanguage())));
    m_pUi->animationLabel->setCursor(Qt::PointingHandCursor);
    m_pUi->additionalInformationLabel->setText(QString());
    m_pUi->labelObjectType->setText(QString());
    m_pUi->labelProcessDetail->setText(QString());
    m_progressMaximum = 16;
    m_pUi->processLabel->setText(processText);
}

// Each call replaces the whole detail line; a count of 12 gives the word, the plural name and ":
// 12".
void KVSyncDialog::showCount(qint64 wordTextId, KVConnection::KVObjectType type, qlonglong count)
{
    m_pUi->labelProcessDetail->setText(QStringLiteral("%1 %2: %3")
                                           .arg(KVLanguageText::ui(wordTextId))
                                           .arg(getObjectStringRepresentationPlural(type))
                                           .arg(count));
}
