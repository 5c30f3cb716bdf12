/*
 * Turns the buttons and lists of a REST test console into requests. Objects to create are built
 * from the typed fields and go straight to the shared communication service, while overviews, card
 * downloads and the last downloaded media are left to KVServerViewHandlers, which gets this view.
 * The encryption button changes a setting of that shared service, not of the console alone, so it
 * is switched on again when the console closes or is destroyed.
 */
#include "KVServerView.h"

#ifdef KV_DEVELOPER_BUILD

#include <QCloseEvent>
#include <QListWidgetItem>

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerViewHandlers.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/devtools-console.h"
#include "ui_KVServerView.h"

namespace {
KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}
}

KVServerView::KVServerView(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVServerView)
{
    m_pUi->setupUi(this);
    // Made before the connections below, which need it as their receiver.
    m_pHandlers = new KVServerViewHandlers(this);
    connect(client(), SIGNAL(signalSingleMediaDownloadedAsOctet(QByteArray)), m_pHandlers,
            SLOT(slotMediaDownloadedAsOctet(QByteArray)));
    connect(client(), SIGNAL(signalSingleMediaUpdated(KVMedia*)), m_pHandlers, SLOT(slotMediaUpdated(KVMedia*)));
    // Takes over the state of the service. Should this toggle the button, the slot finds no
    // difference to the service and updates only the caption, without a log entry.
    m_pUi->pushButtonKalvorinSecurity->setChecked(client()->isSecurityEnabled());
}

KVServerView::~KVServerView()
{
    // Covers a console that is destroyed without being closed. It has to come before the delete,
    // because it reaches the button through m_pUi.
    switchEncryptionOn();
    delete m_pUi;
}

void KVServerView::setCategoryListItems(QStringList items)
{
    m_pUi->listWidgetCategories->clear();
    m_pUi->listWidgetCategories->addItems(items);
}

void KVServerView::setLessonListForSelectedCategory(QStringList items)
{
    m_pUi->listWidgetLessons->clear();
    m_pUi->listWidgetLessons->addItems(items);
}

void KVServerView::setFCHTML(const QString& html)
{
    m_pUi->textBrowserAllFileCards->setHtml(html);
}

void KVServerView::setResponse(const QString& text)
{
    m_pUi->labelResponse->setText(text);
}

void KVServerView::closeEvent(QCloseEvent* event)
{
    // Closing normally just hides the widget, and the launcher keeps it for the next sign-in, so
    // the destructor may run much later.
    switchEncryptionOn();
    QWidget::closeEvent(event);
}

void KVServerView::on_pushButtonClose_clicked()
{
    close();
}

void KVServerView::on_pushButtonRefreshCats_clicked()
{
    m_pHandlers->refreshOverview();
}

void KVServerView::on_listWidgetCategories_itemDoubleClicked(QListWidgetItem* item)
{
    m_pHandlers->showLessonsOfCategory(leadingIdOf(item));
}

void KVServerView::on_listWidgetLessons_itemDoubleClicked(QListWidgetItem* item)
{
    m_pHandlers->downloadCardsOfLesson(leadingIdOf(item));
}

void KVServerView::on_pushButtonCreateCatOnline_clicked()
{
    auto* category = new KVCategory;
    category->setTitle(m_pUi->lineEditCategoryTitle->text());
    // Needs a current user, as the pointer is used unchecked; the launcher opens the console only
    // after a sign-in.
    category->setUserCloudID(KVUserController::instance()->getCurrentUser()->getUserCloudID());
    client()->createCategories({category});
}

void KVServerView::on_pushButtonCreateLessonInCat_clicked()
{
    auto* lesson = new KVLesson;
    lesson->setTitle(m_pUi->lineEditLessonName->text());
    lesson->setCategoryCloudID(idOf(m_pUi->lineEditLessonParent->text()));
    client()->createLessons({lesson});
}

void KVServerView::on_pushButtonKalvorinSecurity_toggled(bool checked)
{
    // Compared before the service is set, since afterwards both would be equal and no change would
    // ever be logged.
    const bool changed = checked != client()->isSecurityEnabled();
    client()->setSecurityEnabled(checked);
    m_pUi->pushButtonKalvorinSecurity->setText(
        QStringLiteral("KVSec %1").arg(checked ? QStringLiteral("On") : QStringLiteral("Off")));
    if (!changed)
        return;
    if (checked)
        KVLogger::instance()->logNotice(KVLanguageText::sys(KVTextId::ConsoleEncryptionOnAgain));
    else
        KVLogger::instance()->logWarning(KVLanguageText::sys(KVTextId::ConsoleEncryptionOffWarning));
}

void KVServerView::on_pushButtonCreateFileCardOnline_clicked()
{
    auto* card = new KVFileCard;
    card->setTitle(m_pUi->lineEditFileCardTitle->text());
    card->setQuestion(m_pUi->plainTextEditFileCardQuestion->toPlainText());
    card->setAnswer(m_pUi->plainTextEditFileCardAnswer->toPlainText());
    card->setLessonCloudID(idOf(m_pUi->lineEditLessonCloudId->text()));
    client()->createFilecards({card});
}

void KVServerView::on_pushButtonUploadFCMedia_clicked()
{
    auto* media = new KVMedia;
    // The typed text stands in for real media content, so a request can be tried without a file.
    media->setMedia(typedData());
    media->setFilecardCloudID(idOf(m_pUi->lineEditFCRef->text()));
    client()->createMediaEntities({media});
}

void KVServerView::on_pushButtonDLFCMedia_clicked()
{
    client()->downloadMediaEntityAsOctet(idOf(m_pUi->lineEditMediaEntityId->text()));
}

void KVServerView::on_pushButtonUpdateFCMediaOctet_clicked()
{
    // Works only after a download: without held media the helper has already shown the error, and
    // nothing is sent.
    if (KVMedia* media = heldMediaWithTypedData())
        client()->updateMediaEntityAsOctet(media, 0);
}

void KVServerView::on_pushButtonUpdateFCMediaJSON_clicked()
{
    if (KVMedia* media = heldMediaWithTypedData())
        client()->updateMediaList({media});
}

// Gives 0 for empty text or anything that is not a whole decimal number, such as "12a"; the
// callers send that 0 on unchecked. With base 10 a leading zero has no meaning, so "010" is 10.
qlonglong KVServerView::idOf(const QString& text)
{
    return text.toLongLong(nullptr, 10);
}

// List entries have to begin with their id: "12,Biology" gives 12, and an entry without a comma is
// read as a whole.
qlonglong KVServerView::leadingIdOf(const QListWidgetItem* item)
{
    return idOf(item->text().section(QLatin1Char(','), 0, 0));
}

// Goes through the button, so its toggled slot sets the service, the caption and the log together.
// If it is already checked, nothing happens, and a destructor after a close logs no second time.
void KVServerView::switchEncryptionOn()
{
    m_pUi->pushButtonKalvorinSecurity->setChecked(true);
}

KVMedia* KVServerView::heldMediaWithTypedData()
{
    KVMedia* media = m_pHandlers->heldMedia();
    if (!media) {
        KVServerViewHandlers::showMessage(QMessageBox::Critical, QStringLiteral("error"),
                                          QStringLiteral("you need to download a media object first before you can "
                                                         "perform this action"));
        return nullptr;
    }
    // Overwrites the content of the held object itself, so the downloaded data is gone after the
    // first update.
    media->setMedia(typedData());
    return media;
}

// Gives one byte for each character, so "é" becomes E9. Characters outside Latin-1 do not survive
// the conversion.
QVariant KVServerView::typedData() const
{
    return QVariant(m_pUi->plainTextEditPlainData->toPlainText().toLatin1());
}

#endif
