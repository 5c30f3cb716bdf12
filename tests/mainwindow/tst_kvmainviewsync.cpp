// kv-test: long-running (the main window through whole synchronisations)
#include <algorithm>
#include <memory>

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVIODevice.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLoginBaseController.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaplayerController.h"
#include "KVMainToolBar.h"
#include "KVMainView.h"
#include "KVMediaContainer.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVNewHomeview.h"
#include "KVOverlay.h"
#include "KVResizingStackedWidget.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSmallDiskDatabase.h"
#include "KVStoredMediaFixture.h"
#include "KVSyncClient.h"
#include "KVSyncDialog.h"
#include "KVStackedWidget.h"
#include "KVSyncService.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVUnstoredCardEdits.h"
#include "KVUpdateLoader.h"
#include "KVUpdaterUi.h"
#include "KVUrlRecorder.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KVVideoPlayerController.h"
#include "KVVideostreamer.h"
#include "Ui_KVFileCardEditView.h"
#include "Ui_KVMainView.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/cardedit-view.h"
#include "texts/mainwindow-home.h"
#include "texts/mainwindow.h"

// kv-test: allow-warnings (failed runs log their server errors)

namespace {

const QString Anna = QStringLiteral("anna@example.org");
// init() registers this account on the loopback server, and both installations, the one under test
// and the second one in uploadCardWithSound(), sign in with the same pair.
const QString AnnaPassword = QStringLiteral("anna-secret");
// The run's first call of its own: the legal check before it asks for maintenance too.
const int UserIdFunction = 3;
// Compared with the requestfunctionidentifier header of a request, or given to the server as
// functionType to choose the call a fault strikes. Stalling this call keeps a run open in
// refusals().
const int CategoryDownloadFunction = 12;
// Sent when a local category goes up, so a fault on it strikes only if the database holds a
// category the server does not know yet. Tests that use it therefore call storeLocalCategory()
// first.
const int CategoryCreateFunction = 14;

// Reads how many slots a signal of the service reaches.
class KVReceiverCount : public QObject
{
public:
    // The signal has to be written with SIGNAL(), because QObject::receivers() expects the string
    // that macro makes. Connections are counted one by one, so the same slot connected twice
    // counts as two.
    static int of(QObject* sender, const char* signal)
    {
        // Through a pointer to the protected member: the sender is no object
        // of this class, so it must not be cast to one.
        const auto receivers = &KVReceiverCount::receivers;
        return (sender->*receivers)(signal);
    }
};

// Stores card in a lesson "Wörter" of a category "Sprachen", as each installation of the account holds it.
bool storeInTheLesson(KVCategory& category, KVLesson& lesson, KVFileCard& card)
{
    // The objects belong to the caller, which reads the new ids from them afterwards. The order is
    // fixed: the lesson is stored under the category's id and the card under the lesson's id. The
    // && chain stops at the first refused store, so no child is stored under a parent that failed.
    KVDatabase* database = KVTestDatabase::facade();
    category.setTitle(QStringLiteral("Sprachen"));
    lesson.setTitle(QStringLiteral("Wörter"));
    return database->storeCategory(&category, 1) && database->storeLesson(&lesson, category.getID())
        && database->storeFilecard(&card, lesson.getID(), false);
}

}

// Drives a real main window against a server process on this machine, with a client installation
// that has its own database. Server, client and window are built anew for each test function and
// data row, but the sync service, the user controller, the unstored edits and the player
// controllers are process-wide, so a test that changes them must leave them as the next one
// expects.
class TestKVMainViewSync : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each of its data rows, with
    // cleanup() after it. A slot named like a test with _data added fills that test's table and is
    // no test itself.
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void quotaQuestionLeadsToThePreferences();
    void successWaitsForTheConfirmation();
    void dialogStandsOverTheWindowsMiddle();
    void startSilencesEveryPlayer();
    void refusals_data();
    void refusals();
    void declinedLegalDocumentsRefuseTheRun();
    void twoRunsMakeNoDoubledProgressConnections();
    void failedFirstSynchronisationKeepsTheFirstTimeMark();
    void leavingTheLearnPageRaisesTheOverlayOnce();
    void databaseVersionAnswers_data();
    void databaseVersionAnswers();
    void typedChangeIsStoredOrAskedAboutBeforeTheRun_data();
    void typedChangeIsStoredOrAskedAboutBeforeTheRun();
    void failedRunsReloadWhileAStoreFailureIsShown();
    void runStartedRightAfterAFailedDownload();
    void createdIdsOnAFullDiskAreToldAsTheFullDisk();
    void soundGoesUpAndTheReloadStoresNothingOverTheRun();

private:
    bool runToTheEnd();
    void storeLocalCategory();
    bool categoriesReloaded() const;
    void faultAtStart(const QJsonObject& fault);
    // A card of a stored lesson, shown by the my-lessons page as the user left it.
    KVFileCard* showLessonCard();
    KVFileCardEditView* lessonsCardView() const;
    // That card with " neu" typed after its answer, not yet stored.
    const KVFileCard* showLessonCardWithTypedAnswer();
    QString storedAnswer(int cardId) const;
    // A read-only connection refuses every write, as a full disk does.
    void setWritable(bool writable);
    // Another installation of the account sends a card with a sound of the size up.
    void uploadCardWithSound(const QString& name, const QByteArray& bytes);

    // Declared in the order of dependence: the window uses the client's database, and the client
    // talks to the server. Members are destroyed in reverse, so the window goes first even where
    // cleanup() has not run.
    std::unique_ptr<KVLoopbackServerProcess> m_pServer;
    std::unique_ptr<KVSyncClient> m_pClient;
    std::unique_ptr<KVMainView> m_pWindow;
    // The account's id on the server, given by createAccount(). It is kept because the
    // installation has to be activated with it again after another one was active.
    qint64 m_annaId = 0;
};

void TestKVMainViewSync::init()
{
    // QSettings outlive a test, so what an earlier test or row stored there is removed before the
    // window is built.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pServer = std::make_unique<KVLoopbackServerProcess>();
    QVERIFY2(m_pServer->start(), qPrintable(m_pServer->errorText()));
    // Has to come before the client and the window are made, since the server process, and with it
    // the base URL, is new for this test.
    KVServerUrlProvider::instance()->setBaseUrl(m_pServer->baseUrl());
    m_annaId = m_pServer->createAccount(Anna, AnnaPassword, QStringLiteral("registration-a"));
    QVERIFY(m_annaId > 0);
    QVERIFY(m_pServer->confirmLegalDocuments(Anna));
    m_pClient = std::make_unique<KVSyncClient>(Anna, AnnaPassword, QStringLiteral("registration-a"),
                                               QStringLiteral("MACHINE-A"));
    m_pClient->activate(m_annaId);
    // slotStartSync() refuses to run for a user without a server id, as the row "no server id" of
    // refusals() shows. Without this line the other tests would wait for an outcome in vain.
    KVUserController::instance()->getCurrentUser()->setUserCloudID(QString::number(m_annaId));
    m_pWindow = std::make_unique<KVMainView>();
}

void TestKVMainViewSync::cleanup()
{
    // The window goes before the database connection is closed and before client and server are
    // released, so that nothing it still does on destruction meets a closed database.
    m_pWindow.reset();
    // The kept edits live in a singleton. A test that ends with a change still kept, as the row
    // "refused and kept, no run" does, would otherwise hand it to the next window.
    KVUnstoredCardEdits::instance()->dropAll();
    // The preparation also lives in the singleton service. If a test stops between preparing and a
    // successful run, the next test would otherwise start as a first synchronisation.
    KVSyncService::getInstance()->unprepareForFirsttimeSync();
    KVTestDatabase::facade()->closeDatabaseConnection();
    m_pClient.reset();
    m_pServer.reset();
}

// Starts from the sync action's slot and waits until the window has taken the run's outcome.
bool TestKVMainViewSync::runToTheEnd()
{
    // One spy for each of the five ways a run can end. They are attached before the start, because
    // an outcome that came during slotStartSync() would be missed afterwards. They are held by
    // shared pointers since a QSignalSpy cannot be copied into a list.
    KVSyncService* service = KVSyncService::getInstance();
    QList<std::shared_ptr<QSignalSpy>> outcomes;
    for (const char* signal : {SIGNAL(signalSyncSuccessful()), SIGNAL(signalSyncFailed(QString)),
                               SIGNAL(signalQuotaExceeded(QString, KVSynchronizerUpload::KVQuotaExceedType)),
                               SIGNAL(signalSyncRequiresReauthentication()), SIGNAL(signalDatabaseVersionInvalid())})
        outcomes.append(std::make_shared<QSignalSpy>(service, signal));
    m_pWindow->slotStartSync();
    // The condition is tried between rounds of event processing, so slots called directly by the
    // same emission have returned by the time it holds. Any outcome counts, failures included:
    // true means that the run ended, not that it succeeded. False means that none came within 30
    // seconds.
    return QTest::qWaitFor(
        [&outcomes] {
            return std::any_of(outcomes.cbegin(), outcomes.cend(), [](const auto& spy) { return spy->count() > 0; });
        },
        30000);
}

// A category in the database that the window's user has not loaded yet.
void TestKVMainViewSync::storeLocalCategory()
{
    KVCategory category;
    category.setTitle(QStringLiteral("Sprachen"));
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper; the
    // calling test goes on. The same holds for faultAtStart() and setWritable().
    QVERIFY(KVTestDatabase::facade()->storeCategory(&category, 1));
    // Empties the user's loaded categories while the database keeps the new one. From here on a
    // non-empty list can only come from a reload, which is what categoriesReloaded() relies on.
    KVUserController::instance()->getCurrentUser()->clear();
}

bool TestKVMainViewSync::categoriesReloaded() const
{
    return !KVUserController::instance()->getCurrentUser()->getCategorys().isEmpty();
}

void TestKVMainViewSync::faultAtStart(const QJsonObject& fault)
{
    // Works on a copy and adds the function only if the caller named none. The status 500 fault,
    // for example, gets function 3 and strikes as the run begins, while a quota fault that brings
    // 14 along keeps it and strikes at the upload.
    QJsonObject atStart = fault;
    if (!atStart.contains(QStringLiteral("functionType")))
        atStart.insert(QStringLiteral("functionType"), UserIdFunction);
    QVERIFY(m_pServer->injectFault(atStart));
}

KVFileCard* TestKVMainViewSync::showLessonCard()
{
    // Stores the three objects, points the page's state at their ids and lets the page load the
    // card from there. Returns null if a store fails or the page shows another card, so callers
    // check the result before using it.
    KVCategory category;
    KVLesson lesson;
    KVFileCard card;
    card.setQuestion(QStringLiteral("Frage"));
    card.setAnswer(QStringLiteral("Antwort"));
    if (!storeInTheLesson(category, lesson, card))
        return nullptr;
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentState(category.getID(), lesson.getID(), card.getID());
    // Set before the edit action opens the page and before reloadView(), so that the page takes
    // the card just stored instead of keeping what it held.
    state->setEditViewNeedsReload(true);
    m_pWindow->show();
    m_pWindow->toolBar()->m_pEditAction->trigger();
    m_pWindow->form()->myLessonsMainView->reloadView();
    KVFileCard* shown = lessonsCardView()->mediaContainer()->getCurrentFileCard();
    // Compared by id and not by address: the page was given ids only and shows a card object of
    // its own, while the local one ends with this function. The returned object belongs to the
    // page, and a reload can free it.
    return shown && shown->getID() == card.getID() ? shown : nullptr;
}

KVFileCardEditView* TestKVMainViewSync::lessonsCardView() const
{
    return m_pWindow->form()->myLessonsMainView->form()->fileCardEditView;
}

const KVFileCard* TestKVMainViewSync::showLessonCardWithTypedAnswer()
{
    const KVFileCard* card = showLessonCard();
    if (card) {
        KVTextEdit* side = lessonsCardView()->form()->textEditAnswer;
        // The cursor has to stand at the end first, so that the answer reads "Antwort neu". If
        // showLessonCard() returned null nothing is typed, and the null is passed on to the
        // caller.
        side->moveCursor(QTextCursor::End);
        side->insertPlainText(QStringLiteral(" neu"));
    }
    return card;
}

QString TestKVMainViewSync::storedAnswer(int cardId) const
{
    // Asks the database directly instead of a card object, so a change that is only held in memory
    // does not show up here.
    return m_pClient->database().scalar(QStringLiteral("SELECT answer FROM KVFileCard WHERE id = %1").arg(cardId)).toString();
}

void TestKVMainViewSync::setWritable(bool writable)
{
    // query_only belongs to the connection and not to the file. Reads go on working, so
    // storedAnswer() can be used in either state, and the setting stays until it is switched back.
    QVERIFY(m_pClient->database().execute(writable ? QStringLiteral("PRAGMA query_only = OFF")
                                                   : QStringLiteral("PRAGMA query_only = ON")));
}

void TestKVMainViewSync::uploadCardWithSound(const QString& name, const QByteArray& bytes)
{
    // The window lives with the database of its installation.
    m_pWindow.reset();
    {
        // The second installation lives only within this block. It is gone before the first one is
        // activated again, so the two are never in use side by side.
        KVSyncClient other(Anna, AnnaPassword, QStringLiteral("registration-b"), QStringLiteral("MACHINE-B"));
        other.activate(m_annaId);
        KVCategory category;
        KVLesson lesson;
        KVFileCard card;
        card.setQuestion(QStringLiteral("Frage"));
        QVERIFY(storeInTheLesson(category, lesson, card));
        // Written through KVIODevice in encrypted mode, the form in which the program keeps its
        // media files. The test that downloads the sound opens its copy in the same mode to
        // compare the contents.
        KVIODevice file(other.mediaPath(name), nullptr, KVIODevice::EncryptedMode);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        KVMedia media;
        media.setMedianame(name);
        media.setType(KVConnection::KVMediaTypeAudio);
        // Possible only after storeInTheLesson(), which gave the card its id. Without the link the
        // medium would belong to no card.
        media.setFKFilecard(card.getID());
        QVERIFY(KVTestDatabase::facade()->storeMedia(media));
        QCOMPARE(other.sync(), KVSyncClient::Succeeded);
    }
    // Repeats the last steps of init(), because activating the other installation switched the
    // database that KVTestDatabase::facade() works on. The window comes last, so it is built on
    // the first installation's data again.
    m_pClient->activate(m_annaId);
    KVUserController::instance()->getCurrentUser()->setUserCloudID(QString::number(m_annaId));
    m_pWindow = std::make_unique<KVMainView>();
}

// The message column holds the title of the one expected dialog; an empty string means that none
// may appear. validationTimer tells whether the home page's timer runs after the outcome, and
// reauthentication whether the window asks for a new sign-in.
void TestKVMainViewSync::outcomes_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("reloaded");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("validationTimer");
    QTest::addColumn<bool>("reauthentication");
    const auto error = [](const char* name) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("error")}, {QStringLiteral("error"), name}};
    };
    QTest::newRow("success") << QJsonObject() << true << QString() << true << false;
    QTest::newRow("general failure") << QJsonObject{{QStringLiteral("kind"), QStringLiteral("status")},
                                                    {QStringLiteral("status"), 500}}
                                     << true << KVLanguageText::ui(KVTextId::SyncFailedTitle) << true << false;
    QTest::newRow("newer database version") << error("DB_VERSION_INCOMPATIBLE") << true
                                            << KVLanguageText::ui(KVTextId::SyncDatabaseVersionTitle) << false
                                            << false;
    QTest::newRow("re-authentication") << error("BAD_CREDENTIALS") << false << QString() << false << true;
    // Both limits are answered at the upload of the new category, not at the start. The run
    // therefore ends with a reload and a message, but the validation timer stays off, unlike after
    // a general failure.
    for (const char* limit : {"QUOTA_EXCEEDED", "FILECARDS_EXCEEDED"}) {
        QJsonObject atUpload = error(limit);
        atUpload.insert(QStringLiteral("functionType"), CategoryCreateFunction);
        QTest::newRow(limit) << atUpload << true << KVLanguageText::ui(KVTextId::SyncFailedTitle) << false << false;
    }
}

void TestKVMainViewSync::outcomes()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, reloaded);
    QFETCH(QString, message);
    QFETCH(bool, validationTimer);
    QFETCH(bool, reauthentication);
    if (!fault.isEmpty())
        faultAtStart(fault);
    // Serves two ends: it gives the upload something to create, without which the limit faults
    // would never strike, and it empties the loaded categories so that a reload can be seen.
    storeLocalCategory();
    KVScriptedDialogPresenter dialogs;
    QSignalSpy reauth(m_pWindow.get(), SIGNAL(signalReAuthSSO()));
    QVERIFY(runToTheEnd());
    // An empty fault is the success row. After a success the overlay stays up and the sync action
    // stays disabled until the dialog is confirmed, so the checks below would fail without this.
    // The failures need no confirmation.
    if (fault.isEmpty()) {
        QVERIFY(m_pWindow->syncDialog()->isVisible());
        m_pWindow->syncDialog()->confirmDialog();
    }
    QCOMPARE(categoriesReloaded(), reloaded);
    // The sync dialog itself is not among the presented ones: the success row expects 0 here
    // although that dialog was visible a moment ago.
    QCOMPARE(dialogs.presented().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(dialogs.presented().first().title, message);
    QCOMPARE(m_pWindow->form()->homeView->validationTimer()->isActive(), validationTimer);
    QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
    // isHidden() asks for the widget's own state. A check for !isVisible() would also pass for a
    // widget inside a window that was never shown, and this test does not show the window.
    QVERIFY(m_pWindow->overlay()->isHidden());
    QVERIFY(m_pWindow->syncDialog()->isHidden());
    QCOMPARE(reauth.count(), reauthentication ? 1 : 0);
}

void TestKVMainViewSync::quotaQuestionLeadsToThePreferences()
{
    storeLocalCategory();
    faultAtStart(QJsonObject{{QStringLiteral("functionType"), CategoryCreateFunction},
                             {QStringLiteral("kind"), QStringLiteral("error")},
                             {QStringLiteral("error"), QStringLiteral("QUOTA_EXCEEDED")}});
    KVScriptedDialogPresenter dialogs;
    // Answers the quota message with yes, which has to open page 4 of the main stack together with
    // its sub-menu and the checked options action. The three checks at the end keep page, sub-menu
    // and tool bar in step.
    dialogs.answer(QStringLiteral("yes"));
    QVERIFY(runToTheEnd());
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 4);
    QCOMPARE(m_pWindow->form()->stackedWidgetSubMenu->currentWidget(), m_pWindow->form()->subMenuOption);
    QVERIFY(m_pWindow->toolBar()->m_pOptionsAction->isChecked());
}

void TestKVMainViewSync::successWaitsForTheConfirmation()
{
    m_pWindow->show();
    QVERIFY(runToTheEnd());
    KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-sync-dimmed"));
    KVScreenshot::save(*m_pWindow->syncDialog(), QStringLiteral("mainwindow-sync-finished"));
    QVERIFY(!m_pWindow->overlay()->isHidden());
    QVERIFY(!m_pWindow->toolBar()->m_pSyncAction->isEnabled());
    // Return has to do the same as confirmDialog(): only then does the overlay go and the sync
    // action come back.
    QTest::keyClick(m_pWindow->syncDialog(), Qt::Key_Return);
    QVERIFY(m_pWindow->overlay()->isHidden());
    QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
}

// The dialog has no parent, yet it does not open where the system puts new windows.
void TestKVMainViewSync::dialogStandsOverTheWindowsMiddle()
{
    // Placed away from the screen's corner and sized so that a dialog opened at a default position
    // would hardly land on the window's middle by chance.
    m_pWindow->setGeometry(140, 90, 1200, 800);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
    QVERIFY(runToTheEnd());
    KVSyncDialog* dialog = m_pWindow->syncDialog();
    QVERIFY(!dialog->parent());
    // The centre of a rectangle is rounded to whole pixels: 1200 pixels from x = 140 end at 1339,
    // and the middle 739.5 becomes 739. One pixel of difference in total is therefore accepted.
    QVERIFY((dialog->frameGeometry().center() - m_pWindow->frameGeometry().center()).manhattanLength() <= 1);
    KVScreenshot::saveScreen(QStringLiteral("mainwindow-sync-dialog-in-the-middle"));
    QTest::keyClick(dialog, Qt::Key_Return);
}

void TestKVMainViewSync::startSilencesEveryPlayer()
{
    KVStoredMediaFixture::keepTime();
    KVUserController::instance()->getCurrentUser()->setName(Anna);
    const std::unique_ptr<KVMedia> sound = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 8);
    QVERIFY(sound);
    KVMediaPlayer2 filePlayer(sound.get(), nullptr);
    KVMediaplayerController::getInstance()->addMediaPlayer(&filePlayer);
    QTest::mouseClick(filePlayer.findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause")), Qt::LeftButton);
    // Waits until the engine really plays. A player that never started is in StoppedState as well,
    // and the check after the run would then prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(filePlayer.engine().state(), QMediaPlayer::PlayingState, 15000);
    KVMedia film;
    KVVideostreamer cardVideo(&film, KVVideostreamer::VideoplayerModeCard, nullptr);
    KVVideostreamer lessonVideo(&film, KVVideostreamer::VideoplayerModeLessonPage, nullptr);
    KVVideoPlayerController::instance()->addPlayer(&cardVideo);
    KVVideoPlayerController::instance()->setLessonPlayer(&lessonVideo);
    // The two video players are never started here, so their state would tell nothing. The test
    // counts the signal that a stop sends instead.
    QSignalSpy cardStops(&cardVideo, SIGNAL(signalPlaybackStopped()));
    QSignalSpy lessonStops(&lessonVideo, SIGNAL(signalPlaybackStopped()));
    m_pWindow->show();
    QVERIFY(runToTheEnd());
    QCOMPARE(filePlayer.engine().state(), QMediaPlayer::StoppedState);
    QCOMPARE(cardStops.count(), 1);
    // Leaving the learn page for the sync stops it once more.
    QVERIFY(lessonStops.count() >= 1);
    // The controllers outlive this test, while cardVideo and filePlayer are locals. Both are taken
    // out so that no later start reaches a destroyed player.
    KVVideoPlayerController::instance()->removePlayer(&cardVideo);
    KVMediaplayerController::getInstance()->removeMediaPlayer(&filePlayer);
    QTest::keyClick(m_pWindow->syncDialog(), Qt::Key_Return);
}

void TestKVMainViewSync::refusals_data()
{
    QTest::addColumn<bool>("withServerId");
    QTest::addColumn<bool>("runActive");
    QTest::addColumn<int>("messages");
    // A missing server id is told to the user with one message. A start during an active run is
    // turned down silently.
    QTest::newRow("no server id") << false << false << 1;
    QTest::newRow("a run active") << true << true << 0;
}

void TestKVMainViewSync::refusals()
{
    QFETCH(bool, withServerId);
    QFETCH(bool, runActive);
    QFETCH(int, messages);
    KVUser* user = KVUserController::instance()->getCurrentUser();
    if (!withServerId)
        user->setUserCloudID(QString());
    if (runActive) {
        // The stalled download keeps the run from ending by itself. The run is started at the
        // service and not through the window, so the window's own start is the second one and has
        // to be refused.
        QVERIFY(m_pServer->injectFault(QJsonObject{{QStringLiteral("functionType"), CategoryDownloadFunction},
                                                   {QStringLiteral("kind"), QStringLiteral("stall")}}));
        KVSyncService::getInstance()->checkIfServerIsMaintained();
        QVERIFY(QTest::qWaitFor([] { return KVSyncService::getInstance()->isActive(); }, 10000));
    }
    // Set to 0 so that any later value proves that even a refused start is recorded as a try.
    user->setLastSyncTryMSecondsSince1970(0);
    KVScriptedDialogPresenter dialogs;
    m_pWindow->slotStartSync();
    QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
    QVERIFY(m_pWindow->syncDialog()->isHidden());
    QCOMPARE(dialogs.presented().size(), messages);
    QVERIFY(user->getLastSyncTryMSecondsSince1970() > 0);
    QVERIFY(!m_pWindow->form()->homeView->validationTimer()->isActive());
    if (runActive) {
        // The stalled run ends when its server goes.
        m_pServer.reset();
        // The service is shared by the tests, so the run has to be over before this one returns;
        // otherwise the next test would find its start refused. cleanup() copes with the server
        // already being gone.
        QVERIFY(QTest::qWaitFor([] { return !KVSyncService::getInstance()->isActive(); }, 30000));
    }
}

void TestKVMainViewSync::declinedLegalDocumentsRefuseTheRun()
{
    // Only a failsafe: a time-out would count as a server that cannot tell.
    KVLoginBaseController::LegalCheckTimeout = 30000;
    QVERIFY(m_pServer->confirmLegalDocuments(Anna, 0));
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setLastSyncTryMSecondsSince1970(0);
    KVScriptedDialogPresenter dialogs;
    dialogs.answer(QStringLiteral("cancel"));
    // Forgets the requests made so far, so that the loop at the end judges only what this start
    // sent.
    QVERIFY(m_pServer->clearRequests());
    m_pWindow->slotStartSync();
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(dialogs.presented().first().className, QStringLiteral("KVLegalsChangedDialog"));
    QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
    QVERIFY(m_pWindow->syncDialog()->isHidden());
    QVERIFY(m_pWindow->overlay()->isHidden());
    QVERIFY(user->getLastSyncTryMSecondsSince1970() > 0);
    QVERIFY(!KVSyncService::getInstance()->isActive());
    // Requests as such are allowed, since the legal check asks the server too. Only function 3,
    // the run's first call of its own, must be missing. A request without the header gives 0 here
    // and passes.
    for (const QJsonValue& request : m_pServer->requests())
        QVERIFY(request.toObject().value(QStringLiteral("headers")).toObject().value(
                    QStringLiteral("requestfunctionidentifier")).toString().toInt() != UserIdFunction);
}

void TestKVMainViewSync::twoRunsMakeNoDoubledProgressConnections()
{
    // Connections made at the start of a run and not undone at its end would pile up, and one run
    // alone could not show it. After two runs the first signal below must still reach one slot,
    // not two, and the second none.
    for (int run = 0; run < 2; ++run) {
        QVERIFY(runToTheEnd());
        m_pWindow->syncDialog()->confirmDialog();
    }
    QObject* service = KVSyncService::getInstance();
    QCOMPARE(KVReceiverCount::of(service, SIGNAL(signalProvingFCIntegrity())), 1);
    QCOMPARE(KVReceiverCount::of(service, SIGNAL(signalDLSyncSuccessful())), 0);
}

void TestKVMainViewSync::failedFirstSynchronisationKeepsTheFirstTimeMark()
{
    KVUserSettingsService::setIsFirsttime(Anna, true);
    KVSyncService::getInstance()->prepareForFirsttimeSync();
    faultAtStart(QJsonObject{{QStringLiteral("kind"), QStringLiteral("status")}, {QStringLiteral("status"), 500}});
    KVScriptedDialogPresenter dialogs;
    QVERIFY(runToTheEnd());
    QVERIFY(KVSyncService::getInstance()->isPreparedForFirsttimeSync());
    QVERIFY(KVUserSettingsService::getIsFirsttime(Anna));
    // The same start again, with no call to take the fault back: it was used up by the first run.
    // Only this success may clear both marks, the one in the service and the one in the user's
    // settings.
    QVERIFY(runToTheEnd());
    m_pWindow->syncDialog()->confirmDialog();
    QVERIFY(!KVSyncService::getInstance()->isPreparedForFirsttimeSync());
    QVERIFY(!KVUserSettingsService::getIsFirsttime(Anna));
}

void TestKVMainViewSync::leavingTheLearnPageRaisesTheOverlayOnce()
{
    m_pWindow->show();
    m_pWindow->toolBar()->m_pLearnAction->trigger();
    KVScriptedDialogPresenter dialogs;
    // Agrees to the one question that leaving the learn page asks. The run then goes on from the
    // edit page, index 2.
    dialogs.answer(QStringLiteral("yes"));
    QVERIFY(runToTheEnd());
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 2);
    QVERIFY(m_pWindow->toolBar()->m_pEditAction->isChecked());
    QVERIFY(m_pWindow->syncDialog()->isVisible());
    QVERIFY(!m_pWindow->overlay()->isHidden());
    // A single confirmation has to bring the overlay down. Had leaving the page and starting the
    // run each raised it, one might remain.
    m_pWindow->syncDialog()->confirmDialog();
    QVERIFY(m_pWindow->overlay()->isHidden());
}

void TestKVMainViewSync::databaseVersionAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("updateSearch");
    QTest::addColumn<bool>("downloadPage");
    QTest::newRow("update") << "yes" << true << false;
    QTest::newRow("download page") << "no" << false << true;
    QTest::newRow("cancel") << "cancel" << false << false;
}

// A server that keeps the data in a newer form refuses every request of this program.
void TestKVMainViewSync::databaseVersionAnswers()
{
    // Yes opens the updater and starts its search, no opens the download page, and cancel does
    // neither. Each row also checks that the other way was not taken.
    QFETCH(QString, answer);
    QFETCH(bool, updateSearch);
    QFETCH(bool, downloadPage);
    int status = 0;
    m_pServer->control("POST", QStringLiteral("/control/database-version"),
                       QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("999")}}).toJson(), &status);
    QCOMPARE(status, 200);
    KVUpdaterUi& updater = m_pWindow->updaterUi();
    // QSignalSpy keeps signal arguments as QVariant, which needs the enum to be a registered meta
    // type. Without it the status read from feed below could not be recorded.
    qRegisterMetaType<KVUpdateLoader::KVUpdateResourcesRetrievalStatus>();
    QSignalSpy feed(&updater.updateLoader(),
                    SIGNAL(signalDownloadingUpdateFeedStatusChanged(KVUpdateLoader::KVUpdateResourcesRetrievalStatus)));
    // Has to exist before the run, since the address is opened while the question is being
    // answered. Its urls list also shows that the other two answers open no page.
    KVUrlRecorder browser({QStringLiteral("http"), QStringLiteral("https")});
    KVScriptedDialogPresenter dialogs;
    dialogs.answer(answer);
    QSignalSpy versionInvalid(KVSyncService::getInstance(), SIGNAL(signalDatabaseVersionInvalid()));
    QVERIFY(runToTheEnd());
    QCOMPARE(versionInvalid.count(), 1);
    QCOMPARE(dialogs.presented().size(), 1);
    const KVScriptedDialogPresenter::PresentedDialog question = dialogs.presented().first();
    const QString address = KVLanguageText::ui(KVTextId::SyncDownloadPageUrl);
    QCOMPARE(question.title, KVLanguageText::ui(KVTextId::SyncDatabaseVersionTitle));
    // The three values go into one arg() call, which fills the placeholders in a single pass. With
    // chained calls a percent sign followed by a digit in one value would be taken for the next
    // placeholder.
    QCOMPARE(question.text, KVLanguageText::ui(KVTextId::SyncDatabaseVersionText)
                                .arg(QStringLiteral("Oskerra-Raduzereri"), QStringLiteral("#6892c0"), address));
    for (qint64 button : {KVTextId::SyncDatabaseVersionUpdate, KVTextId::SyncDatabaseVersionDownloadPage,
                          KVTextId::SyncDatabaseVersionCancel})
        QVERIFY(question.buttons.contains(KVLanguageText::ui(button)));
    QCOMPARE(updater.isVisible(), updateSearch);
    QCOMPARE(!feed.isEmpty(), updateSearch);
    if (updateSearch) {
        QCOMPARE(feed.first().at(0).toInt(), int(KVUpdateLoader::ResourcesRetrievalRunning));
        // The search was only needed as far as its first status. It is cancelled and the updater
        // hidden so that no network request runs on into the next test.
        updater.slotCancelNetworkAction();
        updater.hide();
    }
    QCOMPARE(browser.urls, downloadPage ? QList<QUrl>{QUrl(address)} : QList<QUrl>());
    QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
    QVERIFY(m_pWindow->overlay()->isHidden());
    QVERIFY(m_pWindow->syncDialog()->isHidden());
}

void TestKVMainViewSync::typedChangeIsStoredOrAskedAboutBeforeTheRun_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("runs");
    // An empty answer means that no question is expected. With writes refused, "no" keeps the
    // change and gives up the run, while "yes" drops the change and lets the run go.
    QTest::newRow("stored, the run goes") << true << QString() << true;
    QTest::newRow("refused and kept, no run") << false << "no" << false;
    QTest::newRow("refused and let go, the run goes") << false << "yes" << true;
}

// The run reloads every card from the database: what was typed just before
// is stored first, or kept after the one question, as on quitting and
// signing out.
void TestKVMainViewSync::typedChangeIsStoredOrAskedAboutBeforeTheRun()
{
    QFETCH(bool, writable);
    QFETCH(QString, answer);
    QFETCH(bool, runs);
    const KVFileCard* card = showLessonCardWithTypedAnswer();
    QVERIFY(card);
    // Read now, because the run's reload frees the card object; after that only the id may be
    // used.
    const int cardId = card->getID();
    setWritable(writable);
    KVScriptedDialogPresenter dialogs;
    if (!answer.isEmpty())
        dialogs.answer(answer);
    if (runs) {
        QVERIFY(runToTheEnd());
    } else {
        // Started directly, since runToTheEnd() would wait its full 30 seconds for an outcome that
        // a refused start never gives.
        m_pWindow->slotStartSync();
        QVERIFY(!KVSyncService::getInstance()->isActive());
        QVERIFY(m_pWindow->syncDialog()->isHidden());
        QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
    }
    QStringList texts;
    for (const KVScriptedDialogPresenter::PresentedDialog& dialog : dialogs.presented())
        texts.append(dialog.text);
    // Where writes fail, the question has to be the first dialog of all. mid(0, 1) gives an empty
    // list if no dialog came, so the comparison reports a failure where first() would read past
    // the end.
    if (writable)
        QVERIFY(!texts.contains(KVLanguageText::ui(KVTextId::MainUnstoredCardText)));
    else
        QCOMPARE(texts.mid(0, 1), QStringList{KVLanguageText::ui(KVTextId::MainUnstoredCardText)});
    QVERIFY(!texts.contains(KVLanguageText::ui(KVTextId::EditViewStoreFailedText)));
    // In the row "refused and let go" the database is still read-only during the run, so only an
    // end is required and not a success. The sync dialog is confirmed only if it is there.
    if (runs && m_pWindow->syncDialog()->isVisible())
        m_pWindow->syncDialog()->confirmDialog();
    setWritable(true);
    // Only the writable row ends with "Antwort neu" in the database; the other two still hold
    // "Antwort". The kept edits are empty wherever the run went, because the change was either
    // stored or dropped.
    QCOMPARE(storedAnswer(cardId).contains(QStringLiteral(" neu")), writable);
    QCOMPARE(KVUnstoredCardEdits::instance()->isEmpty(), runs);
}

// The run fails while the message of a refused card store is open: its
// reload frees the card the message was about. The change is kept and
// stored once writes succeed again.
void TestKVMainViewSync::failedRunsReloadWhileAStoreFailureIsShown()
{
    const KVFileCard* card = showLessonCardWithTypedAnswer();
    QVERIFY(card);
    const int cardId = card->getID();
    setWritable(false);
    KVScriptedDialogPresenter dialogs;
    // Runs while the message of the refused store is open, so the failure slot is entered from
    // within slotFileCardAnswerChanged(). The reload mark makes the page replace its card there,
    // which is why the test goes on with cardId alone.
    dialogs.answer(QStringLiteral("yes"), [this](QDialog&) {
        KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
        m_pWindow->slotSyncFailed(QStringLiteral("Die Synchronisation ist fehlgeschlagen."));
    });
    lessonsCardView()->slotFileCardAnswerChanged();
    // The first dialog is about the refused store, the second comes from slotSyncFailed() inside
    // it.
    QCOMPARE(dialogs.presented().size(), 2);
    QVERIFY(!KVUnstoredCardEdits::instance()->isEmpty());
    setWritable(true);
    QVERIFY(lessonsCardView()->storeUnstoredCards());
    QVERIFY(storedAnswer(cardId).contains(QStringLiteral(" neu")));
}

// The sound's download finds the media folder full; space is made while the
// failure is shown, and the user starts the next run at once. It downloads
// the sound whole, and nothing of the failed run reaches it.
void TestKVMainViewSync::runStartedRightAfterAFailedDownload()
{
    // Every block differs, so that a block of the failed run would show.
    QByteArray bytes(40 * 1024 * 1024, Qt::Uninitialized);
    // Each block of 4096 bytes holds one value, and the values repeat after 251 blocks. As 251 is
    // prime, data shifted by a round size still shows: 1 MiB is 256 blocks, which changes the
    // value by 5.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i / 4096) % 251);
    uploadCardWithSound(QStringLiteral("laut.mp3"), bytes);
    // Mounted only after the upload, over the folder that the download writes to. The sound has 40
    // MiB and the disk 1 MiB, so the first run cannot store it.
    auto disk = std::make_unique<KVSmallDisk>(KVSettingsService::getDefaultMediaDir(), QStringLiteral("1m"));
    if (!disk->isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    KVScriptedDialogPresenter dialogs;
    // Unmounting while the failure is shown gives the folder its space back before runToTheEnd()
    // returns, so the second run starts with no pause in between.
    dialogs.answer(QStringLiteral("yes"), [&disk](QDialog&) { QVERIFY(disk->unmount()); });
    QSignalSpy failed(KVSyncService::getInstance(), &KVSyncService::signalSyncFailed);
    QVERIFY(runToTheEnd());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), KVDiskFull::message(KVSettingsService::getDefaultMediaDir()));
    QSignalSpy succeeded(KVSyncService::getInstance(), &KVSyncService::signalSyncSuccessful);
    QVERIFY(runToTheEnd());
    // The spy has counted since before the first run. A late failure signal of that run, arriving
    // during the second, would raise this to 2.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(succeeded.size(), 1);
    m_pWindow->syncDialog()->confirmDialog();
    KVIODevice file(m_pClient->mediaPath(QStringLiteral("laut.mp3")), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == bytes);
}

// The server created the new category, but its cloud id finds the
// database's disk full: the window tells that alone, not a fault of the
// server, and the run after space was made creates nothing again.
void TestKVMainViewSync::createdIdsOnAFullDiskAreToldAsTheFullDisk()
{
    storeLocalCategory();
    KVSmallDiskDatabase disk(m_pClient->database());
    if (!disk.isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    // Filled only now, after the category was stored: the upload can read it, but the id that
    // comes back finds no room.
    QVERIFY(disk.fill());
    KVScriptedDialogPresenter dialogs;
    QVERIFY(runToTheEnd());
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(dialogs.presented().first().title, KVLanguageText::ui(KVTextId::SyncFailedTitle));
    QCOMPARE(dialogs.presented().first().text, KVDiskFull::message(disk.folder()));
    QVERIFY(disk.free());
    QSignalSpy succeeded(KVSyncService::getInstance(), &KVSyncService::signalSyncSuccessful);
    QVERIFY(runToTheEnd());
    QCOMPARE(succeeded.size(), 1);
    m_pWindow->syncDialog()->confirmDialog();
    // Looks at both sides. The server holds one category, and among the requests of both runs
    // there is one create call. A second create would mean that the id from the first run was
    // lost.
    QCOMPARE(m_pServer->objects(Anna, QStringLiteral("Category")).size(), 1);
    int creates = 0;
    for (const QJsonValue& request : m_pServer->requests())
        creates += request.toObject().value(QStringLiteral("headers")).toObject().value(
                       QStringLiteral("requestfunctionidentifier")).toString().toInt() == CategoryCreateFunction;
    QCOMPARE(creates, 1);
}

// A sound put in with its button while the focus is elsewhere is stored at
// once and goes up with the run. What the answer holds when the run's
// reload comes is not written over the cards the run stored.
void TestKVMainViewSync::soundGoesUpAndTheReloadStoresNothingOverTheRun()
{
    const KVFileCard* card = showLessonCard();
    QVERIFY(card);
    const int cardId = card->getID();
    QTemporaryDir folder;
    QFile sound(folder.filePath(QStringLiteral("Ton.wav")));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    QVERIFY(sound.resize(40000));
    sound.close();
    KVTextEdit* answer = lessonsCardView()->form()->textEditAnswer;
    // Names the answer as the field the tool bar acts on, standing in for the focus that is
    // elsewhere. The imported sound goes into this field.
    lessonsCardView()->getEditToolbar()->setCurrentMCEditActive(answer);
    {
        KVScriptedFileDialogPresenter files;
        files.answer(sound.fileName());
        lessonsCardView()->importAudioButton()->click();
    }
    // Takes the medium's name from the stored answer: in a text with "kvaudio_abc" in quotes the
    // capture is abc, up to the closing quote. It is empty if the click did not store the card at
    // once.
    const QString medium =
        QRegularExpression(QStringLiteral("kvaudio_([^\"]+)")).match(storedAnswer(cardId)).captured(1);
    QVERIFY2(!medium.isEmpty(), qPrintable(storedAnswer(cardId)));
    KVScriptedDialogPresenter dialogs;
    QSignalSpy succeeded(KVSyncService::getInstance(), &KVSyncService::signalSyncSuccessful);
    QVERIFY(runToTheEnd());
    QCOMPARE(succeeded.size(), 1);
    // Taken after the run and before the typing below, so it holds what the run left in the
    // database. Confirming the dialog brings the reload, and the text typed in between must not
    // reach the stored answer.
    const QString afterTheRun = storedAnswer(cardId);
    answer->moveCursor(QTextCursor::End);
    answer->insertPlainText(QStringLiteral(" während des Laufs"));
    m_pWindow->syncDialog()->confirmDialog();
    QCOMPARE(storedAnswer(cardId), afterTheRun);
    const QString uploaded =
        QString::fromUtf8(QJsonDocument(m_pServer->objects(Anna, QStringLiteral("FileCard"))).toJson());
    QVERIFY2(uploaded.contains(QStringLiteral("Antwort")) && uploaded.contains(medium), qPrintable(uploaded));
    // Covers the run and the reload together: neither a question about an unstored card nor a
    // failure message may have appeared.
    QVERIFY(dialogs.presented().isEmpty());
}

// The class with Q_OBJECT stands in a .cpp file, so the generated moc code has to be included here
// at the end, after the full declaration.
KV_TEST_MAIN(TestKVMainViewSync)
#include "tst_kvmainviewsync.moc"
