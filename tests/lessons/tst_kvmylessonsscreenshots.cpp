#include <QFile>
#include <QLocale>
#include <QSplitter>
#include <QTest>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScreenshot.h"
#include "KVSettingsService.h"
#include "KVTableViewFilecards.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "Ui_KVMyLessonsView.h"

// Pictures of the my-lessons page with German texts, written when
// KV_SCREENSHOT_DIR names a folder: a lesson with its cards, an attachment
// lesson, a video lesson and the three view modes.
class TestKVMyLessonsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void page_data();
    void page();
};

void TestKVMyLessonsScreenshots::page_data()
{
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<int>("viewMode");
    QTest::newRow("mylessons-cards") << "Verben" << 0;
    QTest::newRow("mylessons-attachment") << "Handbuch" << 0;
    QTest::newRow("mylessons-video") << "Aussprache" << 0;
    QTest::newRow("mylessons-view-complete") << "Verben" << 1;
    QTest::newRow("mylessons-view-without-sidebar") << "Verben" << 2;
    QTest::newRow("mylessons-view-single-card") << "Verben" << 3;
}

void TestKVMyLessonsScreenshots::page()
{
    QFETCH(QString, lesson);
    QFETCH(int, viewMode);
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    KVOptionController::setLearnEngineMode(0);
    KVMyLessonsPageFixture data;
    const int verbs = data.addLesson(QStringLiteral("Verben"));
    data.addLesson(QStringLiteral("Regelmäßige Verben"), verbs);
    data.addLesson(QStringLiteral("Unregelmäßige Verben"), verbs);
    data.addLesson(QStringLiteral("Nomen"));
    data.addCards(verbs, 8);
    QHash<QString, int> ids{{QStringLiteral("Verben"), verbs}};
    const QList<QPair<QString, int>> media = {{QStringLiteral("Handbuch"), 8}, {QStringLiteral("Aussprache"), 2}};
    for (const auto& medium : media) {
        const int id = data.addLesson(medium.first, 0, true);
        const QString name = medium.second == 8 ? QStringLiteral("handbuch.pdf") : QStringLiteral("aussprache.mp4");
        data.database().execute(QStringLiteral("UPDATE KVLesson SET mediaName = '%1' WHERE id = %2").arg(name).arg(id));
        data.database().execute(QStringLiteral("INSERT INTO KVMedia (type, mediaName, originalMediaName, fk_lesson, "
                                               "deleted) VALUES (%1, '%2', '%3', %4, 0)")
                                    .arg(medium.second)
                                    .arg(name, medium.first + (medium.second == 8 ? ".pdf" : ".mp4"))
                                    .arg(id));
        ids.insert(medium.first, id);
    }
    KVMyLessonsPageHarness harness;
    KVMyLessonsView& page = harness.page();
    harness.reload(data.categoryId(), ids.value(lesson));
    QCOMPARE(page.currentLesson()->getID(), ids.value(lesson));
    page.form()->splitterOverall->setSizes({300, 880});
    page.slotAddCurrentTreeItemToLearnselection();
    if (viewMode == 1)
        page.slotSetViewToComplete();
    else if (viewMode == 2)
        page.slotSetViewToWithoutSidebar();
    else if (viewMode == 3)
        page.slotSetViewToFileCardOnly();
    page.form()->tableViewFilecards->selectRow(2);
    page.adjustHeader();
    KVScreenshot::save(*page.window(), QString::fromLatin1(QTest::currentDataTag()));
}

KV_TEST_MAIN(TestKVMyLessonsScreenshots)
#include "tst_kvmylessonsscreenshots.moc"
