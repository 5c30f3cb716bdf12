/*
 * Synthetic drag-enter and drop events go to the viewport of a lesson tree, and the lesson rows,
 * media rows, stored files and messages that follow are compared with the state before the drop.
 * init() builds a database fixture and a page harness with one lesson selected, the write helpers
 * put files into a temporary folder, and drop() delivers their URLs. The tests share these objects
 * through members that init() renews and cleanup() releases, so the helpers work only between
 * those two calls. Most checks read the database and the media folder directly, not the page.
 */
#include <memory>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsView.h"
#include "KVSettingsService.h"
#include "KVTaggedZeros.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"

namespace {
// What the drop messages say in German.
const QString ImageRefusal = QStringLiteral("Bilder werden nicht zu Lektionen.");
// The e-book and video constants hold just the opening words of their messages. The tests compare
// with startsWith(), so the text after these words can change without breaking them.
const QString EpubNotice = QStringLiteral("E-Books werden über");
const QString VideoNotice = QStringLiteral("Videos werden über");
const QString Unsupported = QStringLiteral("Aus Dateien dieser Art kann keine Lektion werden.");
const QString NotStored = QStringLiteral("Die Medienlektion „Lied.mp3“ konnte nicht gespeichert werden.");
}

// Files dropped onto the lesson tree of the my-lessons page, as synthetic
// drop events on the tree's viewport: audio files become lessons, the other
// kinds are sent to their import commands or refused.
class TestKVMyLessonsDrops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileMakesNoLesson_data();
    void fileMakesNoLesson();
    void documentBecomesAnAttachmentLesson();
    void audioFileBecomesALesson();
    void eachAudioFileGetsALessonOfItsOwn();
    void dropDuringACopyFollowsIt();
    void audioThenImageStopsAtTheImage();
    void withoutCategoryNothingHappens();
    void failedMediumStoreLeavesNothing();

private:
    QString writeFile(const QString& name, const QByteArray& content = "data");
    QString writeTaggedMp3(const QString& name);
    void drop(const QList<QUrl>& urls);
    QString lastMessage() const;
    int lessons() const;
    QStringList mediaFolderFiles() const;

    std::unique_ptr<KVMyLessonsPageFixture> m_pData;
    std::unique_ptr<KVMyLessonsPageHarness> m_pHarness;
    std::unique_ptr<QTemporaryDir> m_pFolder;
    // Id of the lesson that is selected before the drop.
    int m_verbs = 0;
};

void TestKVMyLessonsDrops::initTestCase()
{
    KVTestAccount::installFixedMachine();
}

// Qt Test calls this before each test function and again for each data row, so no row sees lessons
// or files of another. The order counts: the lesson and its cards have to be in the database
// before the harness loads the category, and the lesson can be selected only after that reload.
void TestKVMyLessonsDrops::init()
{
    m_pData = std::make_unique<KVMyLessonsPageFixture>();
    // The media store encrypts with the signed-in account's key.
    KVTestAccount::signIn(QStringLiteral("drops@example.org"), QStringLiteral("geheim"),
                          QStringLiteral("registration-drops"));
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_pData->addCards(m_verbs, 2);
    // cleanup() deletes this folder with its contents, so it has to be made again here. The tests
    // that expect zero, one or two stored files rely on it starting empty.
    QDir().mkpath(KVSettingsService::getDefaultMediaDir());
    m_pHarness = std::make_unique<KVMyLessonsPageHarness>();
    m_pHarness->reload(m_pData->categoryId());
    QVERIFY(m_pHarness->select(m_verbs));
    m_pFolder = std::make_unique<QTemporaryDir>();
}

// The page harness goes first, while the database fixture it shows still exists, and the folders
// go last. Resetting an empty pointer does nothing, so this also works when init() returned early
// at its QVERIFY.
void TestKVMyLessonsDrops::cleanup()
{
    m_pHarness.reset();
    m_pData.reset();
    m_pFolder.reset();
    QDir(KVSettingsService::getDefaultMediaDir()).removeRecursively();
}

// Returns the full path inside the temporary folder. A short write counts as a failure as well as
// a failed open. qFail() records the failure without leaving the function, so a path is returned
// either way. The local QFile closes on return, which lets TagLib open the same path afterwards.
QString TestKVMyLessonsDrops::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_pFolder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        QTest::qFail("a dropped file was not written", __FILE__, __LINE__);
    return path;
}

QString TestKVMyLessonsDrops::writeTaggedMp3(const QString& name)
{
    const QString path = writeFile(name, KVTaggedZeros::mpegFrames(40));
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    // The argument true creates the tag when the file has none, so the pointer can be used
    // directly. The title is "Lied" whatever the file is called: Eins.mp3 carries it too, yet its
    // lesson is expected to be titled "Eins.mp3", after the file and not the tag.
    file.ID3v2Tag(true)->setTitle("Lied");
    if (!file.save())
        QTest::qFail("the test song got no tag", __FILE__, __LINE__);
    return path;
}

// sendEvent() delivers synchronously, so the page's handlers have run when this returns, and the
// mime data on the stack outlives both events. A refused drag-enter fails the test, but QVERIFY
// leaves only this helper: the calling test goes on to its own checks.
void TestKVMyLessonsDrops::drop(const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QWidget* viewport = m_pHarness->tree().viewport();
    // A viewport 300 pixels high gives the point (10, 290), just above the bottom edge, where a
    // short tree has no row as long as the viewport is taller than its content.
    const QPoint below(10, viewport->height() - 10);
    QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
}

// Gives an empty string when nothing was presented, so a missing message shows up as a failed
// comparison and not as last() on an empty list.
QString TestKVMyLessonsDrops::lastMessage() const
{
    const auto presented = m_pHarness->presenter().presented();
    return presented.isEmpty() ? QString() : presented.last().text;
}

// Rows flagged as deleted do not count. The lesson from init() does, so the tests compare with a
// value taken before the drop.
int TestKVMyLessonsDrops::lessons() const
{
    return m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE deleted = 0"));
}

QStringList TestKVMyLessonsDrops::mediaFolderFiles() const
{
    return QDir(KVSettingsService::getDefaultMediaDir()).entryList(QDir::Files);
}

void TestKVMyLessonsDrops::fileMakesNoLesson_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("webLink");
    QTest::addColumn<QString>("message");

    QTest::newRow("image") << "Tafel.png" << false << ImageRefusal;
    // An address without a file extension is passed over silently, which the empty message stands
    // for. The next row's address ends in .jpg and meets the same refusal as a local picture.
    QTest::newRow("web link") << "seite" << true << "";
    QTest::newRow("image on the web") << "bild.jpg" << true << ImageRefusal;
    QTest::newRow("e-book") << "Roman.epub" << false << EpubNotice;
    QTest::newRow("video") << "Film.mp4" << false << VideoNotice;
    QTest::newRow("unsupported kind") << "Programm.exe" << false << Unsupported;
}

void TestKVMyLessonsDrops::fileMakesNoLesson()
{
    QFETCH(QString, name);
    QFETCH(bool, webLink);
    QFETCH(QString, message);
    const int before = lessons();
    // Only the chosen branch is evaluated, so the web rows write no file.
    drop({webLink ? QUrl(QStringLiteral("https://example.org/") + name) : QUrl::fromLocalFile(writeFile(name))});
    QCOMPARE(lessons(), before);
    QCOMPARE(m_pHarness->presenter().presented().size(), message.isEmpty() ? 0 : 1);
    QVERIFY2(message.isEmpty() || lastMessage().startsWith(message), qPrintable(lastMessage()));
    QVERIFY(mediaFolderFiles().isEmpty());
}

void TestKVMyLessonsDrops::documentBecomesAnAttachmentLesson()
{
    const int before = lessons();
    drop({QUrl::fromLocalFile(writeFile(QStringLiteral("Skript.pdf"), "%PDF-1.4 kurz"))});
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
    QCOMPARE(lessons(), before + 1);
    KVLesson* lesson = m_pHarness->page().currentLesson();
    QVERIFY(lesson);
    QCOMPARE(lesson->getTitle(), QStringLiteral("Skript.pdf"));
    // The lookup goes through the new lesson's id, so a medium attached to another lesson would
    // not satisfy it. A PDF is expected as type 8, where the audio test expects type 3.
    QCOMPARE(m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE type = 8 AND fk_lesson = %1")
                                .arg(lesson->getID())),
             1);
}

void TestKVMyLessonsDrops::audioFileBecomesALesson()
{
    drop({QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Lied.mp3")))});
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
    KVLesson* lesson = m_pHarness->page().currentLesson();
    QVERIFY(lesson);
    QCOMPARE(lesson->getTitle(), QStringLiteral("Lied.mp3"));
    QVERIFY(lesson->isMultimediaLesson());
    // "Verben" was selected during the drop, yet the new lesson must stand at the top level and
    // not become its child.
    QCOMPARE(lesson->getParentlessonForeignkey(), 0);
    const QString mediaName = lesson->getAccordingMediaName();
    QCOMPARE(m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE type = 3 AND fk_lesson = %1 "
                                           "AND mediaName = '%2' AND originalMediaName = 'Lied.mp3'")
                                .arg(lesson->getID())
                                .arg(mediaName)),
             1);
    // The stored copy alone is left: the tag-free copy is gone.
    QCOMPARE(mediaFolderFiles(), QStringList{mediaName});
}

void TestKVMyLessonsDrops::eachAudioFileGetsALessonOfItsOwn()
{
    const int before = lessons();
    drop({QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Eins.mp3"))),
          QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Zwei.mp3")))});
    QCOMPARE(lessons(), before + 2);
    // IFNULL turns a missing parent into 0, so NULL, 0 and negative keys all count as top level.
    QCOMPARE(m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title IN ('Eins.mp3', 'Zwei.mp3') "
                                           "AND IFNULL(fk_parent_lesson, 0) <= 0 AND fk_category = %1")
                                .arg(m_pData->categoryId())),
             2);
    QCOMPARE(mediaFolderFiles().size(), 2);
    QCOMPARE(m_pHarness->page().currentLesson()->getTitle(), QStringLiteral("Zwei.mp3"));
}

// The second drop comes while the first file's copy is waited for.
void TestKVMyLessonsDrops::dropDuringACopyFollowsIt()
{
    const int before = lessons();
    const QUrl second = QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Zweitens.mp3")));
    // The timer fires as soon as an event loop runs. The drop below sends its events directly, so
    // the second drop gets in between only if handling the first one runs a loop of its own while
    // it waits. The second file is written beforehand, so the callback has nothing to do but
    // deliver it.
    QTimer::singleShot(0, this, [this, second] { drop({second}); });
    drop({QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Erstens.mp3")))});
    // The second file may be finished only after the first drop() has returned, so this keeps
    // processing events until the count fits or the wait times out.
    QTRY_COMPARE(lessons(), before + 2);
    QCOMPARE(m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE IFNULL(fk_parent_lesson, 0) <= 0 "
                                           "AND title IN ('Erstens.mp3', 'Zweitens.mp3')")),
             2);
    QCOMPARE(mediaFolderFiles().size(), 2);
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
}

// The URLs are handled in their order: the song before the picture keeps its lesson, the picture
// brings the refusal, and the song after it is not taken. With one lesson before the drop the
// count ends at 2, not 3.
void TestKVMyLessonsDrops::audioThenImageStopsAtTheImage()
{
    const int before = lessons();
    drop({QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Lied.mp3"))),
          QUrl::fromLocalFile(writeFile(QStringLiteral("Tafel.png"))),
          QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Danach.mp3")))});
    QCOMPARE(lessons(), before + 1);
    QCOMPARE(m_pHarness->page().currentLesson()->getTitle(), QStringLiteral("Lied.mp3"));
    QCOMPARE(m_pHarness->presenter().presented().size(), 1);
    QVERIFY(lastMessage().startsWith(ImageRefusal));
}

void TestKVMyLessonsDrops::withoutCategoryNothingHappens()
{
    // The category is taken away after the page was loaded, so the tree still shows its rows and
    // still accepts the drag. Even the picture, which is refused with a message elsewhere, must
    // stay silent here.
    KVMyLessonsGuiState::getInstance()->setCurrentCategory(nullptr);
    const QModelIndex current = m_pHarness->tree().currentIndex();
    const int before = lessons();
    drop({QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Lied.mp3"))),
          QUrl::fromLocalFile(writeFile(QStringLiteral("Tafel.png")))});
    QCOMPARE(lessons(), before);
    QCOMPARE(m_pHarness->presenter().presented().size(), 0);
    QCOMPARE(m_pHarness->tree().currentIndex(), current);
    QVERIFY(m_pHarness->tree().selectionModel()->isSelected(current));
}

// A medium that is not stored takes its lesson and its copied file with it.
void TestKVMyLessonsDrops::failedMediumStoreLeavesNothing()
{
    // RAISE(ABORT) makes any insert into KVMedia fail while the other tables stay writable. The
    // lesson row can therefore be written, and the check below shows that it does not remain.
    m_pData->database().execute(QStringLiteral(
        "CREATE TRIGGER refuseMedia BEFORE INSERT ON KVMedia BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const int before = lessons();
    drop({QUrl::fromLocalFile(writeTaggedMp3(QStringLiteral("Lied.mp3")))});
    QCOMPARE(lessons(), before);
    QVERIFY(mediaFolderFiles().isEmpty());
    QVERIFY2(lastMessage().startsWith(NotStored), qPrintable(lastMessage()));
    KVLesson* shown = m_pHarness->page().currentLesson();
    // After the failure the page may show no lesson or the one selected before, but not the lesson
    // that was given up.
    QVERIFY(!shown || shown->getID() == m_verbs);
}

KV_TEST_MAIN(TestKVMyLessonsDrops)
#include "tst_kvmylessonsdrops.moc"
