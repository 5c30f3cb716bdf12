/*
 * Tests multimedia lessons over a real page and database. Each test writes its lessons as rows,
 * calls reload() so that the page reads them, and then selects one, which makes the media area
 * build the player or attachment button for that lesson. The checks look at the widgets found
 * under mediaLessonWidget, at the signals of the page and at the learn selection, both as stored
 * in the database and as shown by the page. The fixture is built in init() and ended in cleanup(),
 * so no lesson id carries over from one test to the next.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVDatabase.h"
#include "KVMedia.h"
#include "KVMediaLessonArea.h"
#include "KVMediaPlayer2.h"
#include "KVMediaplayerController.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsPageTest.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVStoredMediaFixture.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUrlRecorder.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVVideostreamer.h"
#include "Ui_KVMyLessonsView.h"

// Multimedia lessons on the my-lessons page: the media area in place of the
// cards, attachments opened with the system's program, and the switch from
// a video to learning its parent lesson.
class TestKVMyLessonsMedia : public KVMyLessonsPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneMediumAtATime();
    void audioLessonPausesAndResumesInItsPlayer();
    void attachment_data();
    void attachment();
    void switchFromATopLevelVideoDoesNothing();
    void switchFromANestedVideoLearnsTheParent();
    void failingStoreKeepsTheOldSelection();

private:
    int addMedium(const QString& title, int type, const QString& mediaName, const QString& originalName,
                  int parentId = 0);
    QList<int> stored(int method) const;

    // Lesson ids, set anew by init() before each test; m_regular is the child of m_verbs, while
    // the other two are top-level lessons.
    int m_verbs = 0;
    int m_regular = 0;
    int m_nouns = 0;
};

void TestKVMyLessonsMedia::initTestCase()
{
    KVStoredMediaFixture::keepTime();
    KVStoredMediaFixture::signIn(QStringLiteral("anna@example.org"));
}

void TestKVMyLessonsMedia::init()
{
    createData();
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_regular = m_pData->addLesson(QStringLiteral("Regelmäßig"), m_verbs);
    m_nouns = m_pData->addLesson(QStringLiteral("Nomen"));
    m_pData->addCards(m_verbs, 2);
    showPage();
}

void TestKVMyLessonsMedia::cleanup()
{
    endPage();
}

// Writes a multimedia lesson straight into the database and returns its id. The media name goes
// into both the KVLesson row and the KVMedia row that points back to the lesson. The page does not
// notice these rows by itself, so callers follow with reload() before they select the id. In these
// tests type 3 yields the audio player, 2 the video player and 8 the attachment button.
int TestKVMyLessonsMedia::addMedium(const QString& title, int type, const QString& mediaName,
                                    const QString& originalName, int parentId)
{
    const int lesson = m_pData->addLesson(title, parentId, true);
    m_pData->database().execute(QStringLiteral("UPDATE KVLesson SET mediaName = '%1' WHERE id = %2").arg(mediaName).arg(lesson));
    m_pData->database().execute(QStringLiteral("INSERT INTO KVMedia (type, mediaName, originalMediaName, fk_lesson, "
                                               "deleted) VALUES (%1, '%2', '%3', %4, 0)")
                                    .arg(type)
                                    .arg(mediaName, originalName)
                                    .arg(lesson));
    return lesson;
}

QList<int> TestKVMyLessonsMedia::stored(int method) const
{
    return KVMyLessonsPageHarness::storedSelection(m_pData->categoryId(), method);
}

void TestKVMyLessonsMedia::oneMediumAtATime()
{
    const int audio = addMedium(QStringLiteral("Hörtext"), 3, QStringLiteral("a1.mp3"), QStringLiteral("Dialog.mp3"));
    const int video = addMedium(QStringLiteral("Aussprache"), 2, QStringLiteral("v1.mp4"), QStringLiteral("Aussprache.mp4"));
    reload();
    // Connected only now, so the count below covers just the two selections that follow. Both must
    // send the signal, including the step from one medium straight to the next.
    QSignalSpy hidden(m_pPage, &KVMyLessonsView::signalHideSearchBar);
    select(audio);
    select(video);
    QWidget* area = m_pPage->form()->mediaLessonWidget;
    // The audio player of the first selection must be gone from the widget tree and from the
    // controller's list, or two media could play at once.
    QVERIFY(!area->findChild<KVMediaPlayer2*>());
    QVERIFY(KVMediaplayerController::getInstance()->mediaPlayers().isEmpty());
    const QList<KVVideostreamer*> players = area->findChildren<KVVideostreamer*>();
    QCOMPARE(players.size(), 1);
    QCOMPARE(players.first()->mode(), KVVideostreamer::VideoplayerModeLessonPage);
    // The title comes from originalMediaName, not from the stored name v1.mp4 or the lesson title.
    QCOMPARE(players.first()->findChild<QLabel*>(QStringLiteral("labelTitle"))->text(), QStringLiteral("Aussprache.mp4"));
    // No such file in the media store: the player will ask for a stream.
    QVERIFY(players.first()->videoUrl().isEmpty());
    QVERIFY(m_pPage->form()->splitterRight->isHidden());
    QCOMPARE(hidden.count(), 2);
    // Selecting a card lesson must undo the whole switch: the media area hides, the card side
    // returns and the video player is removed instead of merely hidden.
    select(m_nouns);
    QVERIFY(m_pPage->form()->mediaLessonWidget->isHidden());
    QVERIFY(!m_pPage->form()->splitterRight->isHidden());
    QVERIFY(m_pPage->form()->mediaLessonWidget->findChildren<KVVideostreamer*>().isEmpty());
}

void TestKVMyLessonsMedia::audioLessonPausesAndResumesInItsPlayer()
{
    // The current user gets the same name that initTestCase() signs in with, before the medium is
    // stored and looked up.
    KVUserController::instance()->getCurrentUser()->setName(QStringLiteral("anna@example.org"));
    const std::unique_ptr<KVMedia> medium = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 5);
    QVERIFY(medium);
    const int audio = addMedium(QStringLiteral("Hörtext"), 3, medium->getMediaName(), QStringLiteral("Dialog im Café.wav"));
    reload();
    select(audio);
    // A QPointer turns null when its object is deleted, which lets the end of the test prove that
    // the player was destroyed and not just taken off the page.
    QPointer<KVMediaPlayer2> player = m_pPage->form()->mediaLessonWidget->findChild<KVMediaPlayer2*>();
    QVERIFY(player);
    QVERIFY(player->isVisible());
    QVERIFY(m_pPage->form()->splitterRight->isHidden());
    QCOMPARE(KVMediaplayerController::getInstance()->mediaPlayers(), QList<KVMediaPlayer2*>{player.data()});
    QVERIFY(!player->findChild<QPushButton*>(QStringLiteral("toolButtonDeleteMedia"))->isVisible());
    auto* play = player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"));
    QTest::mouseClick(play, Qt::LeftButton);
    // Playback has to pass 1500 ms before the pause, and the resume below has only 1000 ms to get
    // beyond the paused position. A player that started again from zero would reach about 1000 in
    // that time, stay below 1500 and fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(player->engine().position() >= 1500, 15000);
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_COMPARE(player->engine().state(), QMediaPlayer::PausedState);
    const qint64 paused = player->engine().position();
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(play->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(player->engine().position() > paused, 1000);
    QCOMPARE(player->engine().state(), QMediaPlayer::PlayingState);
    KVScreenshot::save(*m_pPage->window(), QStringLiteral("audio-lesson-on-my-lessons-page"));
    select(m_nouns);
    QVERIFY(player.isNull());
    QVERIFY(KVMediaplayerController::getInstance()->mediaPlayers().isEmpty());
}

void TestKVMyLessonsMedia::attachment_data()
{
    QTest::addColumn<QString>("mediaName");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a pdf in the media folder") << "handbuch.pdf" << true << false << true;
    QTest::newRow("a missing file") << "fehlt.pdf" << false << false << false;
    QTest::newRow("a name outside the list") << "skript.sh" << true << false << false;
    // The file really is created, one level above the media folder, so a refusal of this row can
    // only come from the name and not from a missing file.
    QTest::newRow("a path outside the media folder") << "../handbuch.pdf" << true << false << false;
    QTest::newRow("a file marked executable") << "programm.pdf" << true << true << false;
}

void TestKVMyLessonsMedia::attachment()
{
    QFETCH(QString, mediaName);
    QFETCH(bool, fileThere);
    QFETCH(bool, executable);
    QFETCH(bool, opened);
    const QString path = KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + mediaName;
    // Removes what an earlier row or run may have left under this name, so that the "missing file"
    // row truly finds none.
    QFile::remove(path);
    if (fileThere) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    const int lesson = addMedium(QStringLiteral("Handbuch"), 8, mediaName, QStringLiteral("Handbuch.pdf"));
    reload();
    select(lesson);
    QPushButton* button = m_pPage->mediaArea()->attachmentButton();
    if (!button) {
        // The media store itself refuses a name that is not a plain one.
        QVERIFY(!opened);
        QVERIFY(KVMediaLessonArea::attachmentFile(mediaName).isEmpty());
        QVERIFY(!m_pPage->mediaArea()->isShown());
        return;
    }
    // The recorder must exist before the click, as it collects the file URLs that the click asks
    // the system to open.
    KVUrlRecorder recorder({QStringLiteral("file")});
    QTest::mouseClick(button, Qt::LeftButton);
    // A button alone does not mean that the file may be opened. Rows with opened false that get
    // this far expect no URL and, as the last dialog, the message checked below.
    QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(recorder.urls.first(), QUrl::fromLocalFile(QDir::cleanPath(path)));
    else
        QCOMPARE(m_pPresenter->presented().last().text,
                 QStringLiteral("Die Datei des Anhangs ist nicht vorhanden oder darf nicht geöffnet werden."));
    QFile::remove(path);
}

// A top-level video has no parent lesson to learn, so the switch must neither start learning nor
// replace the selection stored earlier.
void TestKVMyLessonsMedia::switchFromATopLevelVideoDoesNothing()
{
    const int video = addMedium(QStringLiteral("Aussprache"), 2, QStringLiteral("v1.mp4"), QStringLiteral("A.mp4"));
    reload();
    // Stores {m_nouns} first; with an empty selection the test could not tell "left alone" from
    // "emptied".
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    select(video);
    QSignalSpy started(m_pPage, &KVMyLessonsView::signalStartLearning);
    m_pPage->slotSwitchVideoToLearnview();
    QCOMPARE(started.count(), 0);
    QCOMPARE(stored(0), QList<int>{m_nouns});
}

// The player's own button, whose tooltip names the lesson learned.
void TestKVMyLessonsMedia::switchFromANestedVideoLearnsTheParent()
{
    const int video = addMedium(QStringLiteral("Aussprache"), 2, QStringLiteral("v1.mp4"), QStringLiteral("A.mp4"), m_verbs);
    reload();
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    select(video);
    QSignalSpy started(m_pPage, &KVMyLessonsView::signalStartLearning);
    auto* player = m_pPage->form()->mediaLessonWidget->findChild<KVVideostreamer*>();
    QVERIFY(player);
    auto* switchButton = player->findChild<QToolButton*>(QStringLiteral("toolButtonSwitchToLearnview"));
    QVERIFY(switchButton->toolTip().contains(QStringLiteral("Verben")));
    switchButton->click();
    QCOMPARE(started.count(), 1);
    // The parent brings its whole subtree: m_verbs, its child m_regular and the video itself,
    // which was added below m_verbs. The earlier selection of m_nouns is replaced, not extended.
    QList<int> expected{m_verbs, m_regular, video};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(stored(0), expected);
    // The selection handed out for learning leaves out the video, though its id is stored. It is
    // sorted here so that the comparison does not depend on the order of the list.
    QList<int> shown;
    m_pPage->slotGetCurrentLearnSelection(shown);
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, (QList<int>{m_verbs, m_regular}));
}

void TestKVMyLessonsMedia::failingStoreKeepsTheOldSelection()
{
    const int video = addMedium(QStringLiteral("Aussprache"), 2, QStringLiteral("v1.mp4"), QStringLiteral("A.mp4"), m_verbs);
    reload();
    select(m_nouns);
    QTest::mouseClick(m_pPage->form()->pushButtonAddToLearnselection, Qt::LeftButton);
    // From here on the database refuses each new link between a selection and a lesson. The
    // trigger has to come after the click above, which still needs to store m_nouns.
    QVERIFY(m_pData->database().execute(QStringLiteral(
        "CREATE TRIGGER refuseLinks BEFORE INSERT ON KVLearnSelection_Lesson BEGIN SELECT RAISE(ABORT, 'no'); END")));
    select(video);
    QSignalSpy started(m_pPage, &KVMyLessonsView::signalStartLearning);
    m_pPage->slotSwitchVideoToLearnview();
    QCOMPARE(started.count(), 0);
    QCOMPARE(stored(0), QList<int>{m_nouns});
    // Checks the page's own list as well as the database: after a failed store the two must still
    // agree on {m_nouns}.
    QList<int> shown;
    m_pPage->slotGetCurrentLearnSelection(shown);
    QCOMPARE(shown, QList<int>{m_nouns});
}

KV_TEST_MAIN(TestKVMyLessonsMedia)
#include "tst_kvmylessonsmedia.moc"
