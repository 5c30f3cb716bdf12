/*
 * Fetches categories, lessons and cards from the server for the test console and turns them into
 * list rows, HTML and message boxes. A request connects its reply signal first and then asks the
 * REST client; the private reply slot drops that connection, checks again for a running
 * synchronisation and passes the records to the public slot that formats them. Category and card
 * records are deleted once shown, while the lessons stay until the next overview so that a
 * category can be opened without another download. Media replies go straight to a message box, and
 * a downloaded medium is then kept for later updates.
 */
#include "KVServerViewHandlers.h"

#ifdef KV_DEVELOPER_BUILD

#include <QDateTime>
#include <QPushButton>
#include <QStringList>

#include "KVCategory.h"
#include "KVDialogPresenter.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMedia.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerView.h"
#include "KVSyncService.h"
#include "texts/devtools-console.h"

namespace {
KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

// As the lower limit of a "modified since" request this asks for records of whatever age.
QDateTime epoch()
{
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Media bytes as text: UTF-8 up to the first zero byte.
QString textUpToZero(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.left(bytes.indexOf('\0')));
}

QString cardHtml(const KVFileCard& card)
{
    // The id goes in first, then question and answer in a single arg call, so a "%3" typed into a
    // question is not taken for the answer's place. Escaping keeps card text from acting as
    // markup.
    return QStringLiteral("<h1>{%1}</h1><p><b>Q:&nbsp;</b>%2</p><p><b>A:&nbsp;</b>%3")
        .arg(card.getFilecardCloudID())
        .arg(card.getPlainTextQuestion().toHtmlEscaped(), card.getPlainTextAnswer().toHtmlEscaped());
}
}

KVServerViewHandlers::KVServerViewHandlers(KVServerView* view)
    : QObject(view)
    , m_pView(view)
{
}

KVServerViewHandlers::~KVServerViewHandlers()
{
    // The list holds bare pointers, so the lessons kept from the last overview have to be deleted
    // here.
    qDeleteAll(m_overviewLessons);
}

KVMedia* KVServerViewHandlers::heldMedia() const
{
    return m_pHeldMedia;
}

void KVServerViewHandlers::refreshOverview()
{
    if (refusedDuringSync())
        return;
    m_pView->setResponse(QStringLiteral("-"));
    // Both connections are made before the requests go out, so that no reply can arrive without
    // its slot.
    connectDownload(SIGNAL(signalCategoriesModifiedDownloaded(KVCategoryList)),
                    SLOT(slotOverviewCategoriesDownloaded(KVCategoryList)));
    connectDownload(SIGNAL(signalLessonListModifiedDownloaded(KVLessonList)),
                    SLOT(slotOverviewLessonsDownloaded(KVLessonList)));
    client()->downloadCategoryListOnlyModified(epoch());
    client()->downloadLessonListOnlyModified(epoch());
}

void KVServerViewHandlers::showLessonsOfCategory(qlonglong categoryCloudId)
{
    // Works on the kept lessons without asking the server; before the first overview the list is
    // empty and so are the rows.
    slotLessonsDownloadedForCategory(m_overviewLessons, categoryCloudId);
}

void KVServerViewHandlers::downloadCardsOfLesson(qlonglong lessonCloudId)
{
    if (refusedDuringSync())
        return;
    // The request below fetches cards of every lesson, so the reply slot needs this id to filter
    // them. A second choice made before the reply arrives replaces the id, and the reply then
    // shows that later lesson.
    m_cardsLessonCloudId = lessonCloudId;
    connectDownload(SIGNAL(signalFilecardListOnlyModifiedDownloaded(KVFilecardList)),
                    SLOT(slotOverviewCardsDownloaded(KVFilecardList)));
    client()->downloadFilecardListOnlyModified(epoch());
}

void KVServerViewHandlers::showMessage(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // Server bytes are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // The name lets the button be found through the box's object tree.
    box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("ok"));
    KVDialogPresenter::active()->present(box);
}

void KVServerViewHandlers::slotCategoriesDownloaded(KVCategoryList downloadedCategories)
{
    QStringList rows;
    // The cloud id comes first because the view reads a row's id from the text before its first
    // comma; commas in a title therefore do no harm.
    for (const KVCategory* category : qAsConst(downloadedCategories))
        rows << QStringLiteral("%1,%2,%3").arg(category->getCategoryCloudID()).arg(category->getID()).arg(category->getTitle());
    m_pView->setCategoryListItems(rows);
    // A fresh category list also lets go of the held medium, so heldMedia() returns null until the
    // next media download. The record itself is not deleted.
    m_pHeldMedia = nullptr;
}

void KVServerViewHandlers::slotLessonsDownloadedForCategory(KVLessonList lessons, qlonglong categoryCloudId)
{
    QStringList rows;
    for (const KVLesson* lesson : qAsConst(lessons)) {
        // The row "12,Verbs, regular" still yields the id 12 when it is double-clicked. Lessons of
        // other categories are left out, and no match empties the list.
        if (lesson->getCategoryCloudID() == categoryCloudId)
            rows << QStringLiteral("%1,%2").arg(lesson->getLessonCloudID()).arg(lesson->getTitle());
    }
    m_pView->setLessonListForSelectedCategory(rows);
}

// Only reads the cards; deleting them remains with the caller, as slotOverviewCardsDownloaded
// does.
void KVServerViewHandlers::slotFileCardsDownloadedForLesson(KVFilecardList fcl, qlonglong lessonCloudId)
{
    QString html;
    for (const KVFileCard* card : qAsConst(fcl)) {
        if (card->getLessonCloudID() == lessonCloudId)
            html += cardHtml(*card);
    }
    m_pView->setFCHTML(html);
}

void KVServerViewHandlers::slotMediaDownloaded(KVMedia* media)
{
    if (nullMediaShown(media))
        return;
    showMedia(QStringLiteral("Media Entity gedownloaded"),
              QStringLiteral("Der Inhalt der heruntergeladenen MediaEntity: \n\n%1"), media->getMediaAsBytes());
    // Held only after the message has been presented; a null reply returns earlier and leaves the
    // previously held medium in place.
    m_pHeldMedia = media;
}

void KVServerViewHandlers::slotMediaDownloadedAsOctet(QByteArray ba)
{
    showMedia(QStringLiteral("Media Entity als Bytestream gedownloaded"),
              QStringLiteral("Der Inhalt der heruntergeladenen MediaEntity: \n\n%1"), ba);
}

void KVServerViewHandlers::slotMediaUpdated(KVMedia* m)
{
    if (nullMediaShown(m))
        return;
    showMedia(QStringLiteral("Media Entity geupdated"), QStringLiteral("Der Inhalt der geupdateten MediaEntity: \n\n%1"),
              m->getMediaAsBytes());
}

void KVServerViewHandlers::slotOverviewCategoriesDownloaded(KVCategoryList categories)
{
    if (!takesOverviewReply(SIGNAL(signalCategoriesModifiedDownloaded(KVCategoryList)),
                            SLOT(slotOverviewCategoriesDownloaded(KVCategoryList))))
        return;
    slotCategoriesDownloaded(categories);
    // The rows are copies of the texts, so the records are no longer needed. When the reply was
    // refused above they must not be deleted, as the synchronisation uses them.
    qDeleteAll(categories);
}

void KVServerViewHandlers::slotOverviewLessonsDownloaded(KVLessonList lessons)
{
    if (!takesOverviewReply(SIGNAL(signalLessonListModifiedDownloaded(KVLessonList)),
                            SLOT(slotOverviewLessonsDownloaded(KVLessonList))))
        return;
    // The old lessons go before the new list replaces their pointers, otherwise nothing could
    // delete them any more.
    qDeleteAll(m_overviewLessons);
    m_overviewLessons = lessons;
    // The rows on show belong to the former overview; they are cleared until a category is
    // double-clicked again.
    m_pView->setLessonListForSelectedCategory({});
}

void KVServerViewHandlers::slotOverviewCardsDownloaded(KVFilecardList cards)
{
    if (!takesOverviewReply(SIGNAL(signalFilecardListOnlyModifiedDownloaded(KVFilecardList)),
                            SLOT(slotOverviewCardsDownloaded(KVFilecardList))))
        return;
    slotFileCardsDownloadedForLesson(cards, m_cardsLessonCloudId);
    qDeleteAll(cards);
}

// A reply that arrives once a synchronisation has begun is left to it: its
// download step is connected after the console and takes the records over.
bool KVServerViewHandlers::refusedDuringSync() const
{
    if (!KVSyncService::getInstance()->isActive())
        return false;
    m_pView->setResponse(KVLanguageText::ui(KVTextId::ConsoleRefreshRefusedDuringSync));
    return true;
}

void KVServerViewHandlers::connectDownload(const char* signal, const char* slot)
{
    // UniqueConnection keeps a repeated click during a running request from connecting the same
    // pair twice, which would run the slot twice on one reply.
    connect(client(), signal, this, slot, Qt::UniqueConnection);
}

bool KVServerViewHandlers::takesOverviewReply(const char* signal, const char* slot)
{
    // Disconnects before the check, so the connection ends even when the reply is refused. Signal
    // and slot must be the same pair that was given to connectDownload, or the connection would
    // stay.
    disconnect(client(), signal, this, slot);
    return !refusedDuringSync();
}

void KVServerViewHandlers::showMedia(const QString& title, const QString& pattern, const QByteArray& bytes)
{
    showMessage(QMessageBox::Information, title, pattern.arg(textUpToZero(bytes)));
}

bool KVServerViewHandlers::nullMediaShown(const KVMedia* media)
{
    if (media)
        return false;
    showMessage(QMessageBox::Critical, QStringLiteral("fehler"), QStringLiteral("mediaentity is null!"));
    return true;
}

#endif
