// kv-test: allow-warnings (the offscreen platform cannot pass a shown window's changed size limits on and says so)
#include <QCloseEvent>
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>

#include "KVDialogStyle.h"
#include "KVJsonParser.h"
#include "KVLanguageText.h"
#include "KVScreenshot.h"
#include "KVSyncDialog.h"
#include "KVTestMain.h"
#include "texts/widgets-kit.h"

namespace {

// Looks a label up by object name and returns null if there is none; the tests use the result
// directly, so the names must match the form.
QLabel* label(KVSyncDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QLatin1String(name));
}

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// A shown dialog in the state of a running download, the starting point of most tests here. The
// constructor fixes the size before showing, then blocks confirming and starts the download
// animation; enter() moves on from there.
struct SyncWindow
{
    KVSyncDialog dialog;

    SyncWindow()
    {
        KVDialogStyle::settleSizeBeforeShowing(&dialog);
        dialog.show();
        dialog.disableConfirmButton();
        dialog.animateDownload();
    }

    // Leads from the running download to the named state. "download" needs no step because the
    // constructor has already set it up, and any name other than the three compared here ends in
    // the successful finish.
    void enter(const QString& state)
    {
        if (state == QLatin1String("download"))
            return;
        if (state == QLatin1String("upload")) {
            dialog.slotSwitchToUploadMode();
            return;
        }
        // Both end states unlock confirming before they report the result; the download and upload
        // states leave it locked.
        dialog.enableConfirmButton();
        if (state == QLatin1String("failed"))
            dialog.syncFailed();
        else
            dialog.syncFinishedSuccessfully();
    }
};

} // namespace

// Covers the synchronisation dialog: its four states, the life of its animation, which input
// confirms it, the wording of its progress lines and the pictures it loads. Most tests call the
// dialog's slots directly in place of a real synchronisation and then read the labels.
class TestKVSyncDialog : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void uploadTwiceRestartsOneAnimation();
    void confirmedHoldsNoAnimation();
    void confirmingInput_data();
    void confirmingInput();
    void closeRequestIsRefused();
    void objectNames_data();
    void objectNames();
    void lineFormats();
    void parseProgressFromTheJsonReader();
    void finishedPicturePerLanguage_data();
    void finishedPicturePerLanguage();
    void animationsAreValid_data();
    void animationsAreValid();
};

void TestKVSyncDialog::states_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<bool>("animated");
    // Kept as int, like the value it is compared with, so that a mismatch is printed as a number.
    QTest::addColumn<int>("cursor");

    QTest::newRow("download") << "download" << text(KVTextId::SyncDialogDownloadHeadline) << true
                              << int(Qt::ArrowCursor);
    QTest::newRow("upload") << "upload" << text(KVTextId::SyncDialogUploadHeadline) << true << int(Qt::ArrowCursor);
    QTest::newRow("finished") << "finished" << QString() << false << int(Qt::PointingHandCursor);
    QTest::newRow("failed") << "failed" << QString() << false << int(Qt::PointingHandCursor);
}

void TestKVSyncDialog::states()
{
    QFETCH(QString, state);
    QFETCH(QString, headline);
    QFETCH(bool, animated);
    QFETCH(int, cursor);

    SyncWindow window;
    // Fills the object type and detail lines first. Without this the later check that the end
    // states clear them would pass on labels that were empty all along.
    window.dialog.slotObjectTypeProcessed(KVConnection::KVObjectTypeLesson);
    window.enter(state);

    KVSyncDialog& dialog = window.dialog;
    QCOMPARE(label(dialog, "labelUploadDownload")->text(), headline);
    // The dialog's own pointer and the movie set on the label must agree: both present while
    // running, both gone at the end, when a still picture takes over.
    QCOMPARE(dialog.animation() != nullptr, animated);
    QCOMPARE(label(dialog, "animationLabel")->movie() != nullptr, animated);
    if (animated)
        QCOMPARE(dialog.animation()->state(), QMovie::Running);
    else
        QVERIFY(!label(dialog, "animationLabel")->pixmap(Qt::ReturnByValue).isNull());
    // The pointing hand appears in the end states, where a click on the picture confirms, and the
    // arrow while work is going on.
    QCOMPARE(int(label(dialog, "animationLabel")->cursor().shape()), cursor);
    if (!animated) {
        QCOMPARE(label(dialog, "labelObjectType")->text(), QString());
        QCOMPARE(label(dialog, "labelProcessDetail")->text(), QString());
    }
    QCOMPARE(dialog.windowTitle(), text(KVTextId::SyncDialogWindowTitle));
    // These widgets must exist but stay hidden in each state. That includes confirmButton, even
    // after enableConfirmButton(): confirming goes through the picture and the keyboard.
    for (const char* hidden : {"processLabel", "additionalInformationLabel", "confirmButton", "progressBarSync"})
        QVERIFY2(!dialog.findChild<QWidget*>(QLatin1String(hidden))->isVisible(), hidden);
    KVScreenshot::save(dialog, QStringLiteral("sync-dialog-") + state);
}

void TestKVSyncDialog::uploadTwiceRestartsOneAnimation()
{
    SyncWindow window;
    window.dialog.slotSwitchToUploadMode();
    // Lets pending events be handled, so that the second switch meets an animation that is already
    // under way.
    QTest::qWait(0);
    window.dialog.slotSwitchToUploadMode();
    QMovie* second = window.dialog.animation();

    // The search covers the whole widget tree, so no movie may be parented to the dialog or its
    // widgets. A movie left behind there by the first switch would show up here.
    QCOMPARE(window.dialog.findChildren<QMovie*>().size(), 0);
    QVERIFY(second);
    QCOMPARE(label(window.dialog, "animationLabel")->movie(), second);
    // Frame 0 shows that the second switch starts the animation from the beginning.
    QCOMPARE(second->currentFrameNumber(), 0);
    QCOMPARE(second->state(), QMovie::Running);
    // The detail line of an object type now carries the upload headline.
    window.dialog.slotObjectTypeProcessed(KVConnection::KVObjectTypeCategory);
    QCOMPARE(label(window.dialog, "labelProcessDetail")->text(), text(KVTextId::SyncDialogUploadHeadline));
}

void TestKVSyncDialog::confirmedHoldsNoAnimation()
{
    SyncWindow window;
    window.enter(QStringLiteral("finished"));
    QSignalSpy confirmed(&window.dialog, &KVSyncDialog::signalDialogConfirmed);
    // Confirming emits the signal once and also prepares the dialog for another run: the headline
    // returns to the download text and no animation is held until animateDownload() is called
    // again.
    window.dialog.confirmDialog();

    QCOMPARE(confirmed.count(), 1);
    QVERIFY(!window.dialog.animation());
    QCOMPARE(label(window.dialog, "labelUploadDownload")->text(), text(KVTextId::SyncDialogDownloadHeadline));
    window.dialog.animateDownload();
    QVERIFY(window.dialog.animation());
    QCOMPARE(label(window.dialog, "animationLabel")->movie(), window.dialog.animation());
}

void TestKVSyncDialog::confirmingInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("confirmable");
    QTest::addColumn<int>("confirmations");

    // Seven inputs in two situations give 14 rows. Return, Enter and the left click confirm once
    // when finished, because int(confirmable) is 1, and not at all while running. The other four
    // inputs must have no effect in either case.
    for (bool confirmable : {true, false}) {
        const char* when = confirmable ? "finished" : "running";
        QTest::addRow("%s: Return", when) << "Return" << confirmable << int(confirmable);
        QTest::addRow("%s: Enter", when) << "Enter" << confirmable << int(confirmable);
        QTest::addRow("%s: left click", when) << "left" << confirmable << int(confirmable);
        QTest::addRow("%s: right click", when) << "right" << confirmable << 0;
        QTest::addRow("%s: middle click", when) << "middle" << confirmable << 0;
        QTest::addRow("%s: Escape", when) << "Escape" << confirmable << 0;
        QTest::addRow("%s: Space", when) << "Space" << confirmable << 0;
    }
}

void TestKVSyncDialog::confirmingInput()
{
    QFETCH(QString, input);
    QFETCH(bool, confirmable);
    QFETCH(int, confirmations);

    SyncWindow window;
    // The upload state stands for a running synchronisation, in which confirming is still locked.
    window.enter(confirmable ? QStringLiteral("finished") : QStringLiteral("upload"));
    QSignalSpy confirmed(&window.dialog, &KVSyncDialog::signalDialogConfirmed);
    QWidget* picture = label(window.dialog, "animationLabel");
    // Keys are sent to the dialog, clicks to the picture. Enter carries the keypad modifier
    // because Qt::Key_Enter is the key on the number pad, distinct from Return.
    if (input == QLatin1String("Return"))
        QTest::keyClick(&window.dialog, Qt::Key_Return);
    else if (input == QLatin1String("Enter"))
        QTest::keyClick(&window.dialog, Qt::Key_Enter, Qt::KeypadModifier);
    else if (input == QLatin1String("Escape"))
        QTest::keyClick(&window.dialog, Qt::Key_Escape);
    else if (input == QLatin1String("Space"))
        QTest::keyClick(&window.dialog, Qt::Key_Space);
    else if (input == QLatin1String("left"))
        QTest::mouseClick(picture, Qt::LeftButton);
    else if (input == QLatin1String("right"))
        QTest::mouseClick(picture, Qt::RightButton);
    else
        QTest::mouseClick(picture, Qt::MiddleButton);

    QCOMPARE(confirmed.count(), confirmations);
    // Confirming is reported by the signal and leaves the window open; Escape must not hide it
    // either.
    QVERIFY(window.dialog.isVisible());
}

void TestKVSyncDialog::closeRequestIsRefused()
{
    SyncWindow window;
    window.enter(QStringLiteral("finished"));
    // close() returns false when the close event is ignored. The finished state is used to show
    // that the refusal holds even when the dialog could be confirmed.
    QVERIFY(!window.dialog.close());
    QVERIFY(window.dialog.isVisible());
}

void TestKVSyncDialog::objectNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("plural");
    QTest::addColumn<QString>("single");

    using namespace KVTextId;
    const QString cards = text(SyncObjectsCards);
    const QString card = text(SyncObjectCard);
    const QString generic = text(SyncObjectsGeneric);
    QTest::newRow("0 category") << 0 << text(SyncObjectsCategories) << text(SyncObjectCategory);
    QTest::newRow("1 lesson") << 1 << text(SyncObjectsLessons) << text(SyncObjectLesson);
    // Three type numbers share the same wording, so the user reads the same word for each of them.
    for (int type : {2, 3, 4})
        QTest::addRow("%d card", type) << type << cards << card;
    QTest::newRow("5 media") << 5 << text(SyncObjectsMedia) << text(SyncObjectMedia);
    QTest::newRow("6 learn selection") << 6 << text(SyncObjectsLearnSelections) << text(SyncObjectLearnSelection);
    QTest::newRow("7 history") << 7 << text(SyncObjectsLearningHistories) << text(SyncObjectLearningHistory);
    QTest::newRow("8 statistics") << 8 << text(SyncObjectsCardStatistics) << text(SyncObjectCardStatistic);
    QTest::newRow("9 learning method") << 9 << text(SyncObjectsCardLearningMethods)
                                       << text(SyncObjectCardLearningMethod);
    QTest::newRow("10 option") << 10 << text(SyncObjectsOptions) << text(SyncObjectOption);
    // The one type here with an empty plural, while its singular falls back to the generic word.
    // lineFormats() shows what the empty plural does to a progress line.
    QTest::newRow("19 answer statistics") << 19 << QString() << generic;
    // Numbers without a wording of their own get the generic words, and so does 99, which stands
    // for an arbitrary value.
    for (int type : {11, 12, 13, 14, 15, 16, 17, 18, 20, 99})
        QTest::addRow("%d generic", type) << type << generic << generic;
}

void TestKVSyncDialog::objectNames()
{
    QFETCH(int, type);
    QFETCH(QString, plural);
    QFETCH(QString, single);

    KVSyncDialog dialog;
    // The rows hold plain numbers, so that values without a wording of their own can be passed as
    // well.
    const auto objectType = KVConnection::KVObjectType(type);
    QCOMPARE(dialog.getObjectStringRepresentationPlural(objectType), plural);
    QCOMPARE(dialog.getObjectStringRepresentationSingle(objectType), single);
    QVERIFY(!single.isEmpty());
}

void TestKVSyncDialog::lineFormats()
{
    SyncWindow window;
    KVSyncDialog& dialog = window.dialog;
    using namespace KVTextId;

    // A new object type changes two lines: one names the type in the plural, the other falls back
    // to the headline of the current mode, here the download.
    dialog.slotObjectTypeProcessed(KVConnection::KVObjectTypeFilecard);
    QCOMPARE(label(dialog, "labelObjectType")->text(),
             QStringLiteral("%1 %2").arg(text(SyncDialogProcessingWord), text(SyncObjectsCards)));
    QCOMPARE(label(dialog, "labelProcessDetail")->text(), text(SyncDialogDownloadHeadline));

    dialog.slotObjectCountChanged(KVConnection::KVObjectTypeLesson, 42);
    QCOMPARE(label(dialog, "labelProcessDetail")->text(),
             QStringLiteral("%1 %2: 42").arg(text(SyncDialogCountWord), text(SyncObjectsLessons)));

    // The plural of this type is empty, so the pattern "word plural: count" leaves a space before
    // the colon and reads "word : 7".
    dialog.slotObjectCountChanged(KVConnection::KVObjectTypeAnswerStatistics, 7);
    QCOMPARE(label(dialog, "labelProcessDetail")->text(), text(SyncDialogCountWord) + QStringLiteral(" : 7"));

    // The slot takes the object type as an argument; the cards passed here supply the plural in
    // the line.
    dialog.slotParsingFilecardProgressed(KVConnection::KVObjectTypeFilecard, 1980);
    QCOMPARE(label(dialog, "labelProcessDetail")->text(),
             QStringLiteral("%1 %2: 1980").arg(text(SyncDialogParseWord), text(SyncObjectsCards)));

    dialog.slotProvingFCIntegrity();
    QCOMPARE(label(dialog, "labelProcessDetail")->text(), text(SyncDialogIntegrityCheck));
    KVScreenshot::save(dialog, QStringLiteral("sync-dialog-progress"));
}

void TestKVSyncDialog::parseProgressFromTheJsonReader()
{
    SyncWindow window;
    // Emits the parser's signal by hand. The test makes no connection itself, so the line can
    // change only if the dialog has connected to this shared parser object on its own.
    emit KVJsonParser::getInstance()->signalObjectParsed(KVConnection::KVObjectTypeMedia, 20);
    QCOMPARE(label(window.dialog, "labelProcessDetail")->text(),
             QStringLiteral("%1 %2: 20").arg(text(KVTextId::SyncDialogParseWord), text(KVTextId::SyncObjectsMedia)));
}

void TestKVSyncDialog::finishedPicturePerLanguage_data()
{
    QTest::addColumn<QString>("language");

    for (const char* language : {"DE", "EN", "PT"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

void TestKVSyncDialog::finishedPicturePerLanguage()
{
    QFETCH(QString, language);

    const QString path = KVSyncDialog::finishedPicturePath(language);
    // The path is the fixed prefix plus the language code, without a file extension: "EN" gives
    // ":images/sync_finished_EN".
    QCOMPARE(path, QStringLiteral(":images/sync_finished_") + language);
    const QImage picture(path);
    // A picture that cannot be loaded has size 0 x 0, so this also proves that the resource exists
    // for the language.
    QCOMPARE(picture.size(), QSize(700, 236));

    // The program language is German, so the dialog shows the DE picture.
    SyncWindow window;
    window.enter(QStringLiteral("finished"));
    const QImage shown = label(window.dialog, "animationLabel")->pixmap(Qt::ReturnByValue).toImage();
    // QImage treats pictures of different pixel formats as unequal, so both sides are converted to
    // the same format before they are compared.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             QImage(KVSyncDialog::finishedPicturePath(QStringLiteral("DE"))).convertToFormat(QImage::Format_ARGB32));
}

void TestKVSyncDialog::animationsAreValid_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("download") << ":images/sync_download";
    QTest::newRow("upload") << ":images/sync_upload";
}

void TestKVSyncDialog::animationsAreValid()
{
    QFETCH(QString, path);

    QMovie movie(path);
    QVERIFY(movie.isValid());
    // A single frame would load but show no movement.
    QVERIFY(movie.frameCount() > 1);
    // A movie has no current image until a frame is read, so the first one is loaded before its
    // size is checked. The size is the same as that of the finished pictures shown in the same
    // label.
    QVERIFY(movie.jumpToFrame(0));
    QCOMPARE(movie.currentImage().size(), QSize(700, 236));
}

KV_TEST_MAIN(TestKVSyncDialog)
#include "tst_kvsyncdialog.moc"
