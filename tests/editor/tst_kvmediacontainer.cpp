/*
 * Checks how a media container handles one card's media: finding them by name or id, copying them
 * from another card, storing them, and marking as removed what the card's texts no longer name.
 * Most tests store a medium through the database facade, give the card to a container, call it and
 * read the table back, so map and database are both judged. Audio goes through a file copy on a
 * pool thread, which must succeed before a row may appear. QtTest opens the shared card fixture
 * before a run and closes it afterwards, so containers live as locals that end before the database
 * does.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

#include "KVAnswerInputItem.h"
#include "KVDatabase.h"
#include "KVCardMediaFixture.h"
#include "KVFileCard.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVMultipleChoiceOption.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"

// kv-test: allow-warnings

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString GapUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The three values go into one arg() call, which fills the places in a single pass; with chained
// calls an answer containing %1 would itself be filled in. The answer is inserted as given, so a
// caller has to escape quotes and ampersands itself. The default style ends in a semicolon, which
// the gap reading depends on.
QString gapTag(const QString& answer, const QString& style = QStringLiteral("vertical-align: middle;"))
{
    return QStringLiteral("<img src=\"input_%1_%2\" width=\"80\" height=\"20\" style=\"%3\" />")
        .arg(GapUuid, answer, style);
}
}

class TestKVMediaContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mapEntryWinsOverTheDatabase();
    void emptyAndNumericNames();
    void mediumOfAnotherCardIsCopied();
    void withoutCardNothingIsDone();
    void answerRebuildsGapItems_data();
    void answerRebuildsGapItems();
    void readOnlyModeKeepsTheChangedFlag();
    void smallestVocabularyNameWins();
    void storesAudioThroughTheService();
    void failedCopyStoresNoRow();
    void unfinishedCopyStoresNoRow();
    void savedMediaFollowTheCardTexts_data();
    void savedMediaFollowTheCardTexts();
    void hidingOneOfTwoReferencesKeepsTheMedium();
    void savingStoresOnlyWhatTheEditorChanged_data();
    void savingStoresOnlyWhatTheEditorChanged();

private:
    KVMedia* newMedium(const QString& name, KVConnection::KVMediaType type, int cardId) const;
    int mediaRowsOf(int cardId) const;
    QString audioSource() const;

    // Supplies two stored cards, card() and otherCard(), and the open database. The tests change
    // these cards directly, so they must not be used after cleanup().
    KVCardMediaFixture m_cards;
    QTemporaryDir m_folder;
};

void TestKVMediaContainer::initTestCase()
{
    KVCardMediaFixture::prepareMachine(Anna);
}

// QtTest calls this before each data row as well as before each plain test, and does not run the
// test body if the check here fails.
void TestKVMediaContainer::init()
{
    QVERIFY(m_cards.open(Anna));
}

void TestKVMediaContainer::cleanup()
{
    m_cards.close();
}

// The medium is not stored yet and belongs to the caller. Tests wrap it in a unique_ptr when they
// keep it, and pass the bare pointer when it ends up in a container's map. A cardId of 0 names no
// card.
KVMedia* TestKVMediaContainer::newMedium(const QString& name, KVConnection::KVMediaType type, int cardId) const
{
    auto* media = new KVMedia;
    media->setMedianame(name);
    media->setType(type);
    media->setFKFilecard(cardId);
    media->setData(QByteArray("bytes"));
    return media;
}

int TestKVMediaContainer::mediaRowsOf(int cardId) const
{
    return m_cards.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM KVMedia WHERE fk_filecard = %1").arg(cardId)).toInt();
}

// The 40000 bytes are only filler, since the store copies the file without playing it. The length
// is chosen to need more than one block in the copy; storesAudioThroughTheService() computes its
// expected size from it.
QString TestKVMediaContainer::audioSource() const
{
    const QString source = m_folder.filePath(QStringLiteral("recording.wav"));
    QFile file(source);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(40000, 'a'));
    return source;
}

void TestKVMediaContainer::mapEntryWinsOverTheDatabase()
{
    std::unique_ptr<KVMedia> stored(newMedium("picture.png", KVConnection::KVMediaTypeImage, m_cards.card()->getID()));
    QVERIFY(KVTestDatabase::facade()->storeMedia(*stored));
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    KVMedia* loaded = container.loadMedia("picture.png");
    QVERIFY(loaded);
    // With the rows gone, a second lookup that went to the database would find nothing. Getting
    // the same pointer back proves that the map answered.
    QVERIFY(m_cards.database()->execute("DELETE FROM KVMedia"));
    QCOMPARE(container.loadMedia("picture.png"), loaded);
}

void TestKVMediaContainer::emptyAndNumericNames()
{
    std::unique_ptr<KVMedia> stored(newMedium("sound.png", KVConnection::KVMediaTypeImage, m_cards.card()->getID()));
    QVERIFY(KVTestDatabase::facade()->storeMedia(*stored));
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    // Setting the card has filled the map already. Emptying it forces the lookups below to go to
    // the database, where a name made of digits is tried as an id.
    container.clearMedia();
    QVERIFY(!container.loadMedia(QString()));
    KVMedia* byId = container.loadMedia(QString::number(stored->getID()));
    QVERIFY(byId);
    QCOMPARE(byId->getMediaName(), QStringLiteral("sound.png"));
    QVERIFY(!container.loadMedia("4711"));
}

void TestKVMediaContainer::mediumOfAnotherCardIsCopied()
{
    // The medium belongs to the other card at first. Loading it by name for the current card must
    // add a second row with its own id and leave the first in place, hence one row per card at the
    // end.
    std::unique_ptr<KVMedia> stored(newMedium("shared.png", KVConnection::KVMediaTypeImage, m_cards.otherCard()->getID()));
    QVERIFY(KVTestDatabase::facade()->storeMedia(*stored));
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    KVMedia* copy = container.loadMedia("shared.png");
    QVERIFY(copy);
    QVERIFY(copy->getID() != stored->getID());
    QCOMPARE(copy->getFKFilecard(), m_cards.card()->getID());
    QCOMPARE(container.getMediaMap().value("shared.png"), copy);
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 1);
    QCOMPARE(mediaRowsOf(m_cards.otherCard()->getID()), 1);
}

void TestKVMediaContainer::withoutCardNothingIsDone()
{
    std::unique_ptr<KVMedia> stored(newMedium("kept.png", KVConnection::KVMediaTypeImage, m_cards.card()->getID()));
    QVERIFY(KVTestDatabase::facade()->storeMedia(*stored));
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    // Taking the card away does not empty the map: the entry loaded for the earlier card is still
    // listed further down, although each call that needs a card now refuses. clearMedia() is what
    // empties it.
    container.setCurrentFileCard(nullptr);
    QVERIFY(!container.hasFileCardSet());
    QVERIFY(!container.loadMedia("kept.png"));
    QVERIFY(!container.saveCurrentFilecardChanges());
    QVERIFY(!container.storeChangedMedia());
    QVERIFY(!container.fileCardQuestionChanged("q"));
    QVERIFY(!container.replaceMedia("kept.png", "other.png"));
    QVERIFY(!container.deleteAllMediaForFilecard());
    QCOMPARE(container.getMediaMap().keys(), QStringList{"kept.png"});
    container.clearMedia();
    QVERIFY(container.getMediaMap().isEmpty());
}

void TestKVMediaContainer::answerRebuildsGapItems_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("displayType");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<qint64>>("orderIds");
    const int cloze = KVConnection::FilecardTypeCloze;
    // The gap comes first with order 0, then the wrong alternatives numbered from 0 on their own:
    // Paris 0, Rome 0, Bern 1.
    QTest::newRow("one gap and two alternatives")
        << cloze << int(KVConnection::DisplayTypeCloze) << "Capital: " + gapTag("Paris")
        << QStringList{"Paris", "Rome", "Bern"} << QList<qint64>{0, 0, 1};
    // The second tag's style is "color: red" without a final semicolon, so reading ends there and
    // Lyon gets no item. Paris, read before it, is kept.
    QTest::newRow("style without closing semicolon stops")
        << cloze << int(KVConnection::DisplayTypeCloze) << gapTag("Paris") + gapTag("Lyon", "color: red")
        << QStringList{"Paris", "Rome", "Bern"} << QList<qint64>{0, 0, 1};
    QTest::newRow("entities become characters")
        << cloze << int(KVConnection::DisplayTypeCloze) << gapTag("&quot;A&amp;B&quot;")
        << QStringList{"\"A&B\"", "Rome", "Bern"} << QList<qint64>{0, 0, 1};
    // The name is input_, uuid, underscore, answer. Only the underscore behind the uuid separates;
    // those in the answer belong to it.
    QTest::newRow("underscores in the answer")
        << cloze << int(KVConnection::DisplayTypeCloze) << gapTag("snake_case_name")
        << QStringList{"snake_case_name", "Rome", "Bern"} << QList<qint64>{0, 0, 1};
    // Here and in the next row either the display type or the card type is not cloze, so the item
    // list is left alone and still holds "old".
    QTest::newRow("order display keeps the items")
        << cloze << int(KVConnection::DisplayTypeOrder) << gapTag("Paris") << QStringList{"old"} << QList<qint64>{0};
    QTest::newRow("text card keeps the items")
        << int(KVConnection::FilecardTypeText) << int(KVConnection::DisplayTypeCloze) << gapTag("Paris")
        << QStringList{"old"} << QList<qint64>{0};
}

void TestKVMediaContainer::answerRebuildsGapItems()
{
    QFETCH(int, cardType);
    QFETCH(int, displayType);
    QFETCH(QString, html);
    QFETCH(QStringList, answers);
    QFETCH(QList<qint64>, orderIds);
    m_cards.card()->setFilecardType(static_cast<KVConnection::FilecardType>(cardType));
    m_cards.card()->setDisplayType(static_cast<KVConnection::DisplayType>(displayType));
    // This item stands for what an earlier edit left behind. In the cloze rows it must disappear,
    // in the other two it must survive.
    auto* old = new KVAnswerInputItem(m_cards.card());
    old->setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    old->setAnswer("old");
    m_cards.card()->getItems().append(old);
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    QVERIFY(container.fileCardAnswerChanged(html, {"Rome", "Bern"}));
    QCOMPARE(m_cards.card()->getAnswer(), html);
    QStringList seenAnswers;
    QList<qint64> seenOrderIds;
    for (KVAnswerInputItem* item : m_cards.card()->getItems()) {
        seenAnswers << item->getAnswer();
        seenOrderIds << item->getOrderId();
        // 36 characters is a uuid written without braces, as in the image name of a gap.
        QCOMPARE(item->getUuid().size(), 36);
    }
    QCOMPARE(seenAnswers, answers);
    QCOMPARE(seenOrderIds, orderIds);
    // Three answers mark the rows in which the list was rebuilt. There the gap keeps the uuid from
    // its tag, by which text and item find each other, while the alternative gets another one.
    if (answers.size() == 3) {
        QCOMPARE(m_cards.card()->getItems().first()->getUuid(), GapUuid);
        QVERIFY(m_cards.card()->getItems().at(1)->getUuid() != GapUuid);
    }
}

void TestKVMediaContainer::readOnlyModeKeepsTheChangedFlag()
{
    QVERIFY(m_cards.database()->execute("UPDATE KVFileCard SET changed = 0"));
    // A stored card without a cloud id always counts as changed.
    m_cards.card()->setFilecardCloudID(55);
    m_cards.card()->setModified(false);
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    container.setReadOnlyMode(true);
    const QString changed = QStringLiteral("SELECT changed FROM KVFileCard WHERE id = %1").arg(m_cards.card()->getID());
    // Saving succeeds in read-only mode too; what differs is that the row's changed flag stays 0.
    // The same save with the mode switched off raises it to 1, which shows that the card had
    // something to save.
    QVERIFY(container.saveCurrentFilecardChanges());
    QCOMPARE(m_cards.database()->scalar(changed).toInt(), 0);
    container.setReadOnlyMode(false);
    QVERIFY(container.saveCurrentFilecardChanges());
    QCOMPARE(m_cards.database()->scalar(changed).toInt(), 1);
}

void TestKVMediaContainer::smallestVocabularyNameWins()
{
    KVMediaContainer container;
    // Inserted with b before a, so insertion order cannot give the right answer. The audio name
    // question_0.mp3 sorts before both pictures, so the image lookup also has to pass over it
    // because of its type.
    container.getMediaMap().insert("question_b.png", newMedium("question_b.png", KVConnection::KVMediaTypeImage, 0));
    container.getMediaMap().insert("question_a.png", newMedium("question_a.png", KVConnection::KVMediaTypeImage, 0));
    container.getMediaMap().insert("question_0.mp3", newMedium("question_0.mp3", KVConnection::KVMediaTypeAudio, 0));
    KVMedia* found = nullptr;
    QVERIFY(container.hasVocabQuestionImage(found));
    QCOMPARE(found->getMediaName(), QStringLiteral("question_a.png"));
    QVERIFY(container.hasVocabQuestionAudio(found));
    QCOMPARE(found->getMediaName(), QStringLiteral("question_0.mp3"));
    KVMedia* untouched = nullptr;
    QVERIFY(!container.hasVocabAnswerImage(untouched));
    QVERIFY(!untouched);
}

void TestKVMediaContainer::storesAudioThroughTheService()
{
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    // Not held in a unique_ptr: after a successful store the container's map refers to this
    // object, as the last check shows.
    KVMedia* audio = newMedium("stored.wav", KVConnection::KVMediaTypeAudio, 0);
    QVERIFY(container.storeMedia(audio, audioSource()));
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 1);
    // The 40000 source bytes fit three blocks of 16384, 16384 and 7232 bytes, each 16 bytes longer
    // in the stored file: 16400 + 16400 + 7248 = 40048.
    QCOMPARE(QFileInfo(KVSettingsService::getDefaultMediaDir() + "/stored.wav").size(), qint64(2 * 16400 + 7248));
    QCOMPARE(container.getMediaMap().value("stored.wav"), audio);
}

void TestKVMediaContainer::failedCopyStoresNoRow()
{
    // Without a signed-in user there is no key: the encrypting copy fails.
    KVUserController::instance()->getCurrentUser()->setName(QString());
    KVScriptedDialogPresenter presenter;
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    // The test keeps ownership here, because a failed store must leave the map empty and thus
    // nobody else holding the medium.
    std::unique_ptr<KVMedia> audio(newMedium("failed.wav", KVConnection::KVMediaTypeAudio, 0));
    QVERIFY(!container.storeMedia(audio.get(), audioSource()));
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 0);
    QVERIFY(container.getMediaMap().isEmpty());
    QCOMPARE(presenter.presented().size(), 1);
    QVERIFY(!QFileInfo::exists(KVSettingsService::getDefaultMediaDir() + "/failed.wav"));
}

void TestKVMediaContainer::unfinishedCopyStoresNoRow()
{
    // The copy cannot start while the only pool thread is held.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // The old limit is restored at the end, since the global pool outlives this test.
    pool->setMaxThreadCount(1);
    QSemaphore release;
    QSemaphore holding;
    QFuture<void> blocker = QtConcurrent::run([&]() {
        holding.release();
        release.acquire();
    });
    // Waits until the blocker really occupies the thread. Without this the copy could be started
    // first and finish normally.
    holding.acquire();

    KVScriptedDialogPresenter presenter;
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    // Gives up after 50 ms instead of the usual wait, so the store returns while its copy is still
    // queued behind the blocker.
    container.setMediaCopyWaitMs(50);
    std::unique_ptr<KVMedia> audio(newMedium("slow.wav", KVConnection::KVMediaTypeAudio, 0));
    QVERIFY(!container.storeMedia(audio.get(), audioSource()));
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 0);
    QCOMPARE(presenter.presented().size(), 1);
    // The service is not rebound while the first copy still waits to run.
    std::unique_ptr<KVMedia> second(newMedium("second.wav", KVConnection::KVMediaTypeAudio, 0));
    QVERIFY(!container.storeMedia(second.get(), audioSource()));
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 0);

    release.release();
    blocker.waitForFinished();
    // Lets the queued copy run to its end before the file is looked for; checked earlier, the file
    // would be missing simply because nothing had been written yet.
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    // The copy ran after the wait had given up on it: it leaves no file behind.
    QVERIFY(!container.getMediaServiceRef()->isCopyRunning());
    QVERIFY(!QFileInfo::exists(KVSettingsService::getDefaultMediaDir() + "/slow.wav"));
    QCOMPARE(mediaRowsOf(m_cards.card()->getID()), 0);
}

void TestKVMediaContainer::savedMediaFollowTheCardTexts_data()
{
    // namedIn says which text of the card carries the image tag, and cardOfMedium is 0 for the
    // current card or 1 for the other. A medium nobody names is dropped only if it belongs to the
    // current card.
    QTest::addColumn<QString>("namedIn");
    QTest::addColumn<int>("cardOfMedium");
    QTest::addColumn<bool>("kept");
    QTest::newRow("crib") << "crib" << 0 << true;
    QTest::newRow("option explanation") << "explanation" << 0 << true;
    QTest::newRow("picture alone in an option answer") << "option" << 0 << true;
    QTest::newRow("no text") << "" << 0 << false;
    QTest::newRow("medium of another card") << "" << 1 << true;
}

void TestKVMediaContainer::savedMediaFollowTheCardTexts()
{
    QFETCH(QString, namedIn);
    QFETCH(int, cardOfMedium);
    QFETCH(bool, kept);
    const QString tag = QStringLiteral("<img src=\"kvimage_picture.png\" width=\"57\" height=\"47\" />");
    auto* option = new KVMultipleChoiceOption(m_cards.card());
    option->setAnswer(namedIn == QLatin1String("option") ? tag : QStringLiteral("Option"));
    option->setExplanation(namedIn == QLatin1String("explanation") ? "See " + tag : QStringLiteral("Because"));
    m_cards.card()->addOption(option);
    if (namedIn == QLatin1String("crib"))
        m_cards.card()->setCrib(tag);
    KVFileCard* owner = cardOfMedium == 0 ? m_cards.card() : m_cards.otherCard();
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    KVMedia* media = newMedium("picture.png", KVConnection::KVMediaTypeImage, owner->getID());
    QVERIFY(KVTestDatabase::facade()->storeMedia(*media));
    container.getMediaMap().insert(media->getMediaName(), media);
    // No editor shows the medium, so its count is 0 throughout. Whether it is kept must therefore
    // come from the card's texts and not from the count.
    QCOMPARE(media->refcount(), 0);
    QVERIFY(container.fileCardQuestionChanged(QStringLiteral("<p>Question</p>")));
    KVMedia reloaded;
    QVERIFY(KVTestDatabase::facade()->loadMediaByMediaNameAndFilecard(reloaded, "picture.png", owner->getID()));
    QCOMPARE(reloaded.getStatus() != KVConnection::KVObjectStatusRemoved, kept);
}

void TestKVMediaContainer::hidingOneOfTwoReferencesKeepsTheMedium()
{
    const QString tag = QStringLiteral("<img src=\"kvimage_twice.png\" width=\"57\" height=\"47\" />");
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    std::unique_ptr<KVMedia> stored(newMedium("twice.png", KVConnection::KVMediaTypeImage, m_cards.card()->getID()));
    QVERIFY(KVTestDatabase::facade()->storeMedia(*stored));
    KVMedia* media = container.loadMedia("twice.png");
    QVERIFY(media);
    media->setRefCount(2);
    // What hiding one of the two objects does to the medium.
    media->decrementRef();
    media->setModified(true);
    media->setStatus(KVConnection::KVObjectStatusRemoved);
    // The count went from 2 to 1 and the status says removed, yet the saved question still names
    // the medium. The save has to put the status back to active.
    QVERIFY(container.fileCardQuestionChanged(tag));
    KVMedia reloaded;
    QVERIFY(KVTestDatabase::facade()->loadMediaByMediaNameAndFilecard(reloaded, "twice.png", m_cards.card()->getID()));
    QCOMPARE(reloaded.getStatus(), KVConnection::KVObjectStatusActive);
}

void TestKVMediaContainer::savingStoresOnlyWhatTheEditorChanged_data()
{
    QTest::addColumn<bool>("changedInEditor");
    QTest::addColumn<bool>("stored");
    QTest::newRow("changed since the last sync only") << false << false;
    QTest::newRow("changed in this editor") << true << true;
}

void TestKVMediaContainer::savingStoresOnlyWhatTheEditorChanged()
{
    QFETCH(bool, changedInEditor);
    QFETCH(bool, stored);
    const int cardId = m_cards.card()->getID();
    std::unique_ptr<KVMedia> medium(newMedium("waiting.png", KVConnection::KVMediaTypeImage, cardId));
    medium->setOriginalMediaName(QStringLiteral("waiting.png"));
    QVERIFY(KVTestDatabase::facade()->storeMedia(*medium));
    KVMediaContainer container;
    container.setCurrentFileCard(m_cards.card());
    KVMedia* loaded = container.getMediaMap().value("waiting.png");
    QVERIFY(loaded);
    // The freshly loaded medium already counts as modified, so that flag alone cannot tell the
    // container what this editor changed; markChangedInEditor() does.
    QVERIFY(loaded->isModified());
    // A store of the medium would write its own name back over this one.
    QVERIFY(m_cards.database()->execute("UPDATE KVMedia SET originalMediaName = 'outside'"));
    if (changedInEditor)
        container.markChangedInEditor(loaded);
    QVERIFY(container.fileCardQuestionChanged(
        QStringLiteral("<img src=\"kvimage_waiting.png\" width=\"57\" height=\"47\" />")));
    const QString row = QStringLiteral("FROM KVMedia WHERE mediaName = 'waiting.png' AND fk_filecard = %1").arg(cardId);
    QCOMPARE(m_cards.database()->scalar("SELECT originalMediaName " + row).toString(),
             stored ? QStringLiteral("waiting.png") : QStringLiteral("outside"));
    // The flag stays 1 in both rows: skipping the store must not make the medium look
    // synchronised.
    QCOMPARE(m_cards.database()->scalar("SELECT changed " + row).toInt(), 1);
}

// The test class has Q_OBJECT in a .cpp file, so the moc file included below is part of this
// translation unit; without it the link fails.
KV_TEST_MAIN(TestKVMediaContainer)
#include "tst_kvmediacontainer.moc"
