#pragma once

#ifdef KV_DEVELOPER_BUILD

#include <QByteArray>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include "KVServerObjectLists.h"

class KVServerView;

// Receives the REST client's replies for the REST test console and fills its
// view, whose child it is. The overview's downloads are connected only while the console's own
// request runs: the synchronisation's download steps listen to the same signals
// and delete what they receive.
class KVServerViewHandlers : public QObject
{
    Q_OBJECT

public:
    explicit KVServerViewHandlers(KVServerView* view);
    ~KVServerViewHandlers() override;

    // The record the two media update buttons work on; null when none is held.
    KVMedia* heldMedia() const;

    // Categories and lessons modified since the epoch; refused while a synchronisation runs.
    void refreshOverview();
    // Lists the lessons of the last overview that belong to the category.
    void showLessonsOfCategory(qlonglong categoryCloudId);
    // Shows the cards of the lesson; refused while a synchronisation runs.
    void downloadCardsOfLesson(qlonglong lessonCloudId);

    // A modal box without parent whose text is shown as plain text.
    static void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text);

public slots:
    void slotCategoriesDownloaded(KVCategoryList downloadedCategories);
    void slotLessonsDownloadedForCategory(KVLessonList lessons, qlonglong categoryCloudId);
    void slotFileCardsDownloadedForLesson(KVFilecardList fcl, qlonglong lessonCloudId);
    void slotMediaDownloaded(KVMedia* media);
    void slotMediaDownloadedAsOctet(QByteArray ba);
    void slotMediaUpdated(KVMedia* m);

private slots:
    void slotOverviewCategoriesDownloaded(KVCategoryList categories);
    void slotOverviewLessonsDownloaded(KVLessonList lessons);
    void slotOverviewCardsDownloaded(KVFilecardList cards);

private:
    bool refusedDuringSync() const;
    void connectDownload(const char* signal, const char* slot);
    // Ends the connection of one overview download; false when the reply is left to a synchronisation.
    bool takesOverviewReply(const char* signal, const char* slot);
    void showMedia(const QString& title, const QString& pattern, const QByteArray& bytes);
    static bool nullMediaShown(const KVMedia* media);

    KVServerView* m_pView;
    KVMedia* m_pHeldMedia = nullptr;
    // The lessons of the last overview, owned, for the category double-clicked next.
    KVLessonList m_overviewLessons;
    qlonglong m_cardsLessonCloudId = 0;
};

#endif
