/*
 * Stores source cards in one lesson, pastes them into another with KVFileCard::copyContent(), and
 * compares the pasted object and its database rows with the source. Tests about media use
 * storedCard() and then addMedium(), since a medium needs the id of a stored card; tests about
 * gaps and options build the source in memory only. paste() checks the reported result, so the
 * failure tests pass false and then look for leftovers. The last test uses the same fixture to
 * turn formulas in a card's question into media.
 */
#include <memory>

#include <QDir>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVHtmlProcessor.h"
#include "KVLearnFixture.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVSettingsService.h"
#include "KVTestMain.h"

// Pasting a card stores a copy with its own ids, gap UUIDs and media names in
// the target lesson; downloaded formulas become formula media of the card.
class TestKVFileCardPaste : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void pasteRenamesMediaAndReferences_data();
    void pasteRenamesMediaAndReferences();
    void pasteGivesGapsNewUuids();
    void pasteGivesNewOptionsWithTheSameTexts();
    void pasteDropsVideos();
    void pasteRewritesTheSidesOfAChoiceCard();
    void failedAudioCopyLeavesNoCardAndNoMedia();
    void pasteThatCannotBeStoredFails();
    void convertFormulasToLocal_data();
    void convertFormulasToLocal();

private:
    // Both lessons are created by init(). Sources belong to the first and pastes go to the second,
    // so the lesson's id alone tells the rows apart.
    static const int SourceLesson = 1;
    static const int TargetLesson = 2;

    // The returned card belongs to m_sources; callers must not delete it.
    KVFileCard* storedCard(KVConnection::FilecardType type, const QString& question, const QString& answer = {});
    void addMedium(KVFileCard& card, const QString& name, KVConnection::KVMediaType type);
    std::unique_ptr<KVFileCard> paste(KVFileCard& source, bool expectedResult = true);
    int scalar(const QString& statement, int id) const;
    QString text(const QString& statement, int id) const;
    static QString mediaDir();
    static void writeMediaFile(const QString& name);

    std::unique_ptr<KVLearnFixture> m_pFixture;
    // Owns the source cards until cleanup(), which also covers tests that return early.
    QList<KVFileCard*> m_sources;
};

void TestKVFileCardPaste::init()
{
    m_pFixture = std::make_unique<KVLearnFixture>();
    m_pFixture->addLesson(SourceLesson);
    m_pFixture->addLesson(TargetLesson);
}

void TestKVFileCardPaste::cleanup()
{
    qDeleteAll(m_sources);
    m_sources.clear();
    m_pFixture.reset();
    // A media file left behind would appear in the folder listing of
    // failedAudioCopyLeavesNoCardAndNoMedia().
    QDir(mediaDir()).removeRecursively();
}

void TestKVFileCardPaste::cleanupTestCase()
{
    // The processor is shared by all tests, so it is destroyed once, after the last of them.
    KVHtmlProcessor::destroy();
}

// Builds a card and stores it in the source lesson, which gives it the id that addMedium() relies
// on. The crib receives the question's text, so tests can expect the same result for both. A
// failed store ends the program, because later checks would have no source to compare with.
KVFileCard* TestKVFileCardPaste::storedCard(KVConnection::FilecardType type, const QString& question,
                                            const QString& answer)
{
    auto* card = new KVFileCard;
    m_sources.append(card);
    card->setFilecardType(type);
    card->setTitle(QStringLiteral("Titel"));
    card->setQuestion(question);
    card->setAnswer(answer);
    card->setCrib(question);
    card->setModified(true);
    if (!KVTestDatabase::facade()->storeFilecard(card, SourceLesson, false))
        qFatal("the card was not stored");
    return card;
}

// Writes a database row only; an audio file on disk has to come from writeMediaFile(). The content
// is derived from the name, "bytes of pic.png" for pic.png, so a copy can be traced to its origin.
void TestKVFileCardPaste::addMedium(KVFileCard& card, const QString& name, KVConnection::KVMediaType type)
{
    KVMedia medium;
    medium.setMedianame(name);
    medium.setType(type);
    medium.setData(QByteArrayLiteral("bytes of ") + name.toUtf8());
    medium.setFKFilecard(card.getID());
    medium.setFKLesson(SourceLesson);
    medium.setModified(true);
    QVERIFY(KVTestDatabase::facade()->storeMedia(medium));
}

// Pastes into the target lesson and hands the copy to the caller. A wrong result is recorded as a
// failure but does not stop the test, and the reported position is the one here, not the caller's.
// The card is returned after a failed paste too, so that its id can be used to look for leftovers.
std::unique_ptr<KVFileCard> TestKVFileCardPaste::paste(KVFileCard& source, bool expectedResult)
{
    auto pasted = std::make_unique<KVFileCard>();
    const bool result = pasted->copyContent(&source, TargetLesson);
    if (result != expectedResult)
        QTest::qFail("unexpected paste result", __FILE__, __LINE__);
    return pasted;
}

// Puts the id in place of %1 and reads a single value. A value that is no number becomes 0, so
// checks for 0 use count(*), which always yields a number.
int TestKVFileCardPaste::scalar(const QString& statement, int id) const
{
    return m_pFixture->database().scalar(statement.arg(id)).toInt();
}

QString TestKVFileCardPaste::text(const QString& statement, int id) const
{
    return m_pFixture->database().scalar(statement.arg(id)).toString();
}

QString TestKVFileCardPaste::mediaDir()
{
    return KVSettingsService::getDefaultMediaDir();
}

// QSaveFile puts the file in place only on commit, and it does not create folders, so the media
// folder must exist already.
void TestKVFileCardPaste::writeMediaFile(const QString& name)
{
    QSaveFile file(mediaDir() + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("audio");
    QVERIFY(file.commit());
}

// namePrefix and extension are what the new name must start and end with, as the part between them
// is not known in advance. textsRefer tells whether the card's sides are expected to follow the
// new name.
void TestKVFileCardPaste::pasteRenamesMediaAndReferences_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mediaName");
    QTest::addColumn<QString>("namePrefix");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("textsRefer");

    QTest::newRow("text card, image with extension")
        << int(KVConnection::FilecardTypeText) << "pic.png" << "" << ".png" << true;
    // Without a dot the whole name serves as the extension: the copy of "pic" has to end in
    // ".pic".
    QTest::newRow("text card, name without dot") << int(KVConnection::FilecardTypeText) << "pic" << "" << ".pic"
                                                 << true;
    // The new name must keep "front_" and ".jpg". The sides are not rewritten for this type, so
    // they go on naming front_pic_1.jpg.
    QTest::newRow("vocabulary card keeps the prefix")
        << int(KVConnection::FilecardTypeVocabulary) << "front_pic_1.jpg" << "front_" << ".jpg" << false;
}

void TestKVFileCardPaste::pasteRenamesMediaAndReferences()
{
    QFETCH(int, type);
    QFETCH(QString, mediaName);
    QFETCH(QString, namePrefix);
    QFETCH(QString, extension);
    QFETCH(bool, textsRefer);
    // Used for question and answer, and through storedCard() for the crib, so the loop below can
    // treat all sides alike.
    const QString reference = QStringLiteral("<p><img src=\"kvimage_%1\" /></p>").arg(mediaName);
    KVFileCard* source = storedCard(KVConnection::FilecardType(type), reference, reference);
    addMedium(*source, mediaName, KVConnection::KVMediaTypeImage);

    std::unique_ptr<KVFileCard> pasted = paste(*source);
    QVERIFY(pasted->getID() > 0);
    QVERIFY(pasted->getID() != source->getID());
    QCOMPARE(scalar("SELECT fk_lesson_filecard FROM KVFileCard WHERE id = %1", pasted->getID()), TargetLesson);
    QCOMPARE(scalar("SELECT count(*) FROM KVMedia WHERE fk_filecard = %1 AND deleted = 0", pasted->getID()), 1);
    const QString newName = text("SELECT mediaName FROM KVMedia WHERE fk_filecard = %1", pasted->getID());
    QVERIFY(newName != mediaName);
    QVERIFY2(newName.startsWith(namePrefix) && newName.endsWith(extension), qPrintable(newName));
    // The content still carries the old name, which shows that the bytes were copied and only the
    // name was changed.
    QCOMPARE(text("SELECT data FROM KVMedia WHERE fk_filecard = %1", pasted->getID()), "bytes of " + mediaName);
    // The source must keep its own medium under the old name; pasting copies and does not move.
    QCOMPARE(scalar("SELECT count(*) FROM KVMedia WHERE fk_filecard = %1 AND mediaName = '" + mediaName + "'",
                    source->getID()),
             1);
    for (const QString& side : {pasted->getQuestion(), pasted->getCrib(), pasted->getAnswer()}) {
        QCOMPARE(side.contains(newName), textsRefer);
        // The closing quote makes this a match of the whole name. For "pic", a new name that
        // merely begins with these letters would otherwise count as the old one.
        QCOMPARE(side.contains("kvimage_" + mediaName + "\""), !textsRefer);
    }
    // The object and the row could differ if the names were replaced only after storing, so the
    // stored question is checked as well.
    QCOMPARE(text("SELECT question FROM KVFileCard WHERE id = %1", pasted->getID()).contains(newName),
             textsRefer);
}

void TestKVFileCardPaste::pasteGivesGapsNewUuids()
{
    // The two differ only in the last digit, which also goes into the answers as "Wort 1" and
    // "Wort 2", so mixed-up gaps would be noticed.
    const QStringList gaps{QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001"),
                           QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002")};
    const QString answer = QStringLiteral("<p>Ein <img src=\"input_%1\" /> und <img src=\"input_%2\" /></p>")
                               .arg(gaps[0], gaps[1]);
    // Not stored in the database: the paste takes the gaps from the source object.
    auto* source = new KVFileCard;
    m_sources.append(source);
    source->setFilecardType(KVConnection::FilecardTypeCloze);
    source->setAnswer(answer);
    for (const QString& uuid : gaps) {
        auto* item = new KVAnswerInputItem(source);
        item->setUuid(uuid);
        item->setAnswer(QStringLiteral("Wort ") + uuid.right(1));
        source->addItem(item);
    }

    std::unique_ptr<KVFileCard> pasted = paste(*source);
    QCOMPARE(pasted->getItems().size(), 2);
    for (int index = 0; index < gaps.size(); ++index) {
        const KVAnswerInputItem* item = pasted->getItems()[index];
        // The copy must belong to the pasted card, or it would be destroyed along with the source.
        QCOMPARE(item->parent(), pasted.get());
        QCOMPARE(item->getAnswer(), source->getItems()[index]->getAnswer());
        QVERIFY(item->getUuid() != gaps[index]);
        // Item and text have to change together, since the UUID is what links a gap in the answer
        // to its item. The old one must be gone from the text.
        QVERIFY(pasted->getAnswer().contains("input_" + item->getUuid()));
        QVERIFY(!pasted->getAnswer().contains(gaps[index]));
    }
    // The replacement must work on the copy; the source's text keeps its UUIDs.
    QVERIFY(source->getAnswer().contains(gaps[0]));
}

void TestKVFileCardPaste::pasteGivesNewOptionsWithTheSameTexts()
{
    auto* source = new KVFileCard;
    m_sources.append(source);
    source->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    // The two options differ in truth, text and status, so swapped options or a status reset to
    // one fixed value would fail the comparison.
    for (bool right : {true, false}) {
        auto* option = new KVMultipleChoiceOption(source);
        option->setTrue(right);
        option->setAnswer(right ? QStringLiteral("richtig") : QStringLiteral("falsch"));
        option->setExplanation(QStringLiteral("weil"));
        option->setStatus(right ? KVConnection::KVObjectStatusActive : KVConnection::KVObjectStatusCreated);
        source->addOption(option);
    }

    std::unique_ptr<KVFileCard> pasted = paste(*source);
    QCOMPARE(pasted->getOptions().size(), 2);
    for (int index = 0; index < 2; ++index) {
        const KVMultipleChoiceOption* original = source->getOptions()[index];
        const KVMultipleChoiceOption* copy = pasted->getOptions()[index];
        QVERIFY(copy != original);
        QCOMPARE(copy->parent(), pasted.get());
        QCOMPARE(copy->getAnswer(), original->getAnswer());
        QCOMPARE(copy->getExplanation(), original->getExplanation());
        QCOMPARE(copy->isTrue(), original->isTrue());
        QCOMPARE(copy->getStatus(), original->getStatus());
        // The copy's explanation has to count as changed, although its text equals the original's.
        QVERIFY(copy->getExplanationChanged());
    }
    // Two rows for the new card show that the options were stored and not just copied in memory.
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCardMC WHERE file_id = %1", pasted->getID()), 2);
}

void TestKVFileCardPaste::pasteDropsVideos()
{
    const QString side = QStringLiteral("<p>Film <img src=\"kvvideo_clip.mp4\" /> Bild <img src=\"kvimage_pic.png\" /></p>");
    KVFileCard* source = storedCard(KVConnection::FilecardTypeText, side, side);
    addMedium(*source, QStringLiteral("clip.mp4"), KVConnection::KVMediaTypeVideo);
    addMedium(*source, QStringLiteral("pic.png"), KVConnection::KVMediaTypeImage);

    std::unique_ptr<KVFileCard> pasted = paste(*source);
    // Counts rows marked as deleted too, so a video that was copied and then removed again would
    // also fail.
    QCOMPARE(scalar("SELECT count(*) FROM KVMedia WHERE fk_filecard = %1", pasted->getID()), 1);
    QCOMPARE(scalar("SELECT type FROM KVMedia WHERE fk_filecard = %1", pasted->getID()),
             int(KVConnection::KVMediaTypeImage));
    for (const QString& pastedSide : {pasted->getQuestion(), pasted->getCrib(), pasted->getAnswer()}) {
        QVERIFY2(!pastedSide.contains(QLatin1String("kvvideo_")), qPrintable(pastedSide));
        // Matched only up to the prefix, because the image has a new name. The text in front of it
        // shows that just the video's tag was cut out.
        QVERIFY(pastedSide.contains(QLatin1String("Bild <img src=\"kvimage_")));
    }
}

// The options hold a multiple-choice card's answers: media names are renamed
// there only, videos go from every side, the card's unused answer included.
void TestKVFileCardPaste::pasteRewritesTheSidesOfAChoiceCard()
{
    const QString side = QStringLiteral("<p><img src=\"kvvideo_clip.mp4\" /><img src=\"kvimage_pic.png\" /></p>");
    KVFileCard* source = storedCard(KVConnection::FilecardTypeMultipleChoice, side, side);
    auto* option = new KVMultipleChoiceOption(source);
    option->setAnswer(side);
    option->setExplanation(side);
    // Added after the card was stored, so this option exists only in the object, which is where
    // the paste reads it.
    source->addOption(option);
    addMedium(*source, QStringLiteral("clip.mp4"), KVConnection::KVMediaTypeVideo);
    addMedium(*source, QStringLiteral("pic.png"), KVConnection::KVMediaTypeImage);

    std::unique_ptr<KVFileCard> pasted = paste(*source);
    const QString newName = text("SELECT mediaName FROM KVMedia WHERE fk_filecard = %1", pasted->getID());
    // Compared as a whole: the video's tag is gone without a trace, and in the rest only the name
    // differs.
    const QString renamed = QStringLiteral("<p><img src=\"kvimage_%1\" /></p>").arg(newName);
    const KVMultipleChoiceOption* pastedOption = pasted->getOptions().first();
    QCOMPARE(pasted->getQuestion(), renamed);
    QCOMPARE(pasted->getCrib(), renamed);
    QCOMPARE(pastedOption->getAnswer(), renamed);
    QCOMPARE(pastedOption->getExplanation(), renamed);
    // Keeps the old image name, unlike the sides above, while the video is removed here as well.
    QCOMPARE(pasted->getAnswer(), QStringLiteral("<p><img src=\"kvimage_pic.png\" /></p>"));
}

// The database takes no writes, as on a full disk: the paste is reported as
// failed and leaves nothing in the target lesson.
void TestKVFileCardPaste::pasteThatCannotBeStoredFails()
{
    // Stored while writing is still possible; only the paste is meant to fail.
    KVFileCard* source = storedCard(KVConnection::FilecardTypeText, QStringLiteral("<p>Frage</p>"));
    // SQLite then refuses changes but still answers queries. The setting holds for one connection,
    // so it has to be the one the paste writes through.
    QVERIFY(m_pFixture->database().execute(QStringLiteral("PRAGMA query_only = ON")));
    std::unique_ptr<KVFileCard> pasted = paste(*source, false);
    // Switched back on right after the paste, so that the fixture is left writable whatever the
    // check below finds.
    QVERIFY(m_pFixture->database().execute(QStringLiteral("PRAGMA query_only = OFF")));
    // Includes rows marked as deleted: nothing at all may have been written.
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = %1", TargetLesson), 0);
}

// Makes a paste fail halfway, when one audio file has already been copied, and checks that rows
// and files are taken back. The source keeps its media.
void TestKVFileCardPaste::failedAudioCopyLeavesNoCardAndNoMedia()
{
    const QString side = QStringLiteral("<p><img src=\"kvaudio_a.mp3\" /><img src=\"kvaudio_b.mp3\" /></p>");
    KVFileCard* source = storedCard(KVConnection::FilecardTypeText, side, side);
    addMedium(*source, QStringLiteral("a.mp3"), KVConnection::KVMediaTypeAudio);
    addMedium(*source, QStringLiteral("b.mp3"), KVConnection::KVMediaTypeAudio);
    addMedium(*source, QStringLiteral("c.png"), KVConnection::KVMediaTypeImage);
    // The first audio file copies; the second one is missing.
    writeMediaFile(QStringLiteral("a.mp3"));

    std::unique_ptr<KVFileCard> pasted = paste(*source, false);
    // Looks at live rows only, unlike the test without writes: here the card may have been stored
    // before the copy failed and then marked as deleted.
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = %1 AND deleted = 0", TargetLesson),
             0);
    QCOMPARE(scalar("SELECT count(*) FROM KVMedia WHERE fk_filecard = %1 AND deleted = 0", pasted->getID()), 0);
    // Only the source's file may be left. The copy of a.mp3, made under a new name, must have been
    // removed again.
    QCOMPARE(QDir(mediaDir()).entryList(QDir::Files), QStringList{QStringLiteral("a.mp3")});
    QCOMPARE(scalar("SELECT count(*) FROM KVMedia WHERE fk_filecard = %1 AND deleted = 0", source->getID()), 3);
}

void TestKVFileCardPaste::convertFormulasToLocal_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("converted");

    QTest::newRow("text card") << int(KVConnection::FilecardTypeText) << true;
    QTest::newRow("vocabulary card stays") << int(KVConnection::FilecardTypeVocabulary) << false;
}

void TestKVFileCardPaste::convertFormulasToLocal()
{
    QFETCH(int, type);
    QFETCH(bool, converted);
    KVFileCard* card = storedCard(KVConnection::FilecardType(type), QString());
    card->setSyncPreparedQuestion(QStringLiteral("<div><p>Es gilt \\(x^2+1\\).</p></div>"));
    card->setLessonForeignKey(SourceLesson);
    // A formula that the question no longer mentions. A conversion must replace it, while a card
    // that is not converted must keep it.
    KVMedia oldFormula;
    oldFormula.setLatexFormula(QStringLiteral("y"));
    oldFormula.setFKFilecard(card->getID());
    oldFormula.setModified(true);
    QVERIFY(KVTestDatabase::facade()->storeMedia(oldFormula));

    // True for the vocabulary card as well: having nothing to convert is not a failure.
    QVERIFY(card->convertFormulasToLocal());
    QCOMPARE(card->getQuestion().contains(QLatin1String("kvformula_")), converted);
    QCOMPARE(card->getQuestion().contains(QLatin1String("\\(x^2+1\\)")), !converted);
    // Joins all formulas of the card with commas, so one left over would show as "y,x^2+1".
    // Deleted rows are not filtered out, so the old one must really be gone.
    const QString formulas = QStringLiteral("SELECT group_concat(latexFormula) FROM KVMedia WHERE fk_filecard = %1");
    QCOMPARE(text(formulas, card->getID()), converted ? QStringLiteral("x^2+1") : QStringLiteral("y"));
}

KV_TEST_MAIN(TestKVFileCardPaste)
#include "tst_kvfilecardpaste.moc"
