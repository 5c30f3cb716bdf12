/*
 * Builds the surroundings of a learn page and then the page itself. signInUser prepares
 * process-wide state, the constructor adds the lesson and the options, and createView makes the
 * page on top of them. That order matters, because startSession, button and pane use the page
 * without checking that it exists. The page asks for its lessons through a signal that is answered
 * from m_selection.
 */
#include "KVLearnViewFixture.h"

#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

#include "KVFixedPlatformIdentity.h"
#include "KVLanguageText.h"
#include "KVLearnView.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/database.h"

const QString KVLearnViewFixture::User = QStringLiteral("anna@example.org");

namespace {
const QDateTime Start(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);
}

void KVLearnViewFixture::signInUser()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // Emptied before the user is added, since clearing afterwards would remove any settings
    // written for that user.
    QSettings().clear();
    KVSettingsService::addUser(User, QUuid::createUuid());
    KVUserController::instance()->getCurrentUser()->setName(User);
}

KVLearnViewFixture::KVLearnViewFixture(quint32 seed)
    : m_clock(Start)
    , m_selection{Lesson}
{
    KVRandomSource::fixSeed(seed);
    m_data.addLesson(Lesson);
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
    KVOptionController::setOptionIsCribAlwaysVisible(false);
    KVOptionController::setOptionTwistQuestionAnswer(false);
}

KVLearnViewFixture::~KVLearnViewFixture()
{
    if (m_pView)
        m_pView->stopForClosing();
    // Destroys the page while the seed is still fixed; left to the member destructors, it would go
    // after releaseSeed.
    m_pView.reset();
    KVRandomSource::releaseSeed();
}

KVLearnFixture& KVLearnViewFixture::data()
{
    return m_data;
}

KVFakeClock& KVLearnViewFixture::clock()
{
    return m_clock;
}

KVScriptedDialogPresenter& KVLearnViewFixture::presenter()
{
    return m_presenter;
}

QList<int>& KVLearnViewFixture::selection()
{
    return m_selection;
}

KVLearnView* KVLearnViewFixture::createView(bool shown)
{
    // A second call destroys the earlier page, so pointers to it or its widgets become invalid.
    m_pView = std::make_unique<KVLearnView>();
    m_pView->resize(1162, 664);
    // The slot runs directly inside the emission and fills the sender's list by reference. It
    // reads m_selection at that moment, so changes made after createView count.
    QObject::connect(m_pView.get(), &KVLearnView::signalGetCurrentLearnSelection,
                     [this](QList<int>& lessons) { lessons = m_selection; });
    if (shown) {
        m_pView->show();
        if (!QTest::qWaitForWindowExposed(m_pView.get()))
            qWarning("the learn page was not exposed");
    }
    return m_pView.get();
}

KVLearnView* KVLearnViewFixture::view() const
{
    return m_pView.get();
}

void KVLearnViewFixture::startSession(int method)
{
    // The mode is set before the slot runs, so that learning starts with it.
    KVOptionController::setLearnEngineMode(method);
    m_pView->slotStartLearning();
}

QPushButton* KVLearnViewFixture::button(const QString& name) const
{
    // Null when the page has no button of that object name.
    return m_pView->findChild<QPushButton*>(name);
}

QTextEdit* KVLearnViewFixture::pane(const QString& name) const
{
    return m_pView->findChild<QTextEdit*>(name);
}
