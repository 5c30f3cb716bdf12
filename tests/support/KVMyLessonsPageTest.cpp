/*
 * Keeps the page and its data in step for a test: createData() comes first, showPage() next, and
 * reload() and the tree helpers need both.
 */
#include "KVMyLessonsPageTest.h"

#include <QString>
#include <QTest>

#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVOptionController.h"
#include "KVSettingsService.h"

void KVMyLessonsPageTest::createData()
{
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVOptionController::setLearnEngineMode(0);
    m_pData = new KVMyLessonsPageFixture;
}

void KVMyLessonsPageTest::showPage()
{
    m_pHarness = new KVMyLessonsPageHarness;
    m_pPage = &m_pHarness->page();
    m_pPresenter = &m_pHarness->presenter();
}

void KVMyLessonsPageTest::endPage()
{
    // The page goes before the data it was shown over. m_pPage and m_pPresenter point into the
    // harness, so they are cleared with it.
    delete m_pHarness;
    m_pHarness = nullptr;
    m_pPage = nullptr;
    m_pPresenter = nullptr;
    delete m_pData;
    m_pData = nullptr;
}

void KVMyLessonsPageTest::reload()
{
    m_pHarness->reload(m_pData->categoryId());
}

void KVMyLessonsPageTest::select(int lessonId)
{
    // A failing QVERIFY leaves just this helper; the calling test function runs on unless it
    // checks for the failure.
    QVERIFY(m_pHarness->select(lessonId));
}

QModelIndex KVMyLessonsPageTest::lessonIndex(int lessonId) const
{
    return m_pHarness->lessonIndex(lessonId);
}

KVTreeViewCategoryLesson* KVMyLessonsPageTest::tree() const
{
    return &m_pHarness->tree();
}

KVTableViewFilecards* KVMyLessonsPageTest::table() const
{
    return &m_pHarness->table();
}
