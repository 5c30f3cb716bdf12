/*
 * Exercises the options page together with a loopback server process and a test database. The
 * server starts once for the whole run, while init() builds a new account, database, window and
 * page before each test function and data row. The tests reach the widgets through form(), drive
 * them as a user would, and read the outcome from the widgets, the option store, recorded dialogs
 * or the server's request log. Answers arrive through the event loop, so checks that depend on one
 * use the QTRY macros. cleanup() lets the client run dry before it destroys the page, and then the
 * database.
 */
#include <memory>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "KVApplicationName.h"
#include "KVConnection.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVLanguageText.h"
#include "KVLoopbackServerProcess.h"
#include "KVOptionController.h"
#include "KVOptionViewNew.h"
#include "KVQuotaStatisticView.h"
#include "KVRestfulCommunicationService.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVShareDialog.h"
#include "KVShopDialogHandler.h"
#include "KVSyncClient.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "texts/database.h"
#include "texts/preferences.h"
#include "ui_KVOptionViewNew.h"

namespace {

const QString Password = QStringLiteral("einstellungen-geheim");
const QString RegistrationId = QStringLiteral("registration-preferences");

// Reads an option from the store and not from the page. The result of the lookup is not checked,
// so a failed read only shows up as a mismatch in the caller's comparison.
QString stored(qint64 keyId)
{
    QString value;
    KVOptionController::getOptionkey(KVLanguageText::sys(keyId), value);
    return value;
}

// setText() alone does not count as an edit by the user. The Return key makes the field report
// that editing is finished, which is what the page needs to store the value.
void finishEditing(QLineEdit* field, const QString& text)
{
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

// Finds the wait dialog by type among the top-level widgets, because the tests hold no pointer to
// it. The visibility test matters: a dialog that is hidden but not yet deleted is still in that
// list.
bool waitDialogShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<KVShareDialog*>(window) && window->isVisible())
            return true;
    }
    return false;
}

}

// The page against the loopback server: the quota below the options and the
// wait of the password change for the server's maintenance answer.
class TestKVOptionViewServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void methodPagesWithTheQuota_data();
    void methodPagesWithTheQuota();
    void passwordWaitEndsWithTheMaintenanceMessage();
    void passwordWaitTakesOnlyItsOwnError();
    void optionsTravelToAnotherDevice();

private:
    void startPasswordChange();

    // One process serves all tests, so whatever a test switches on it has to be switched off again
    // in cleanup().
    KVLoopbackServerProcess m_server;
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<QWidget> m_pWindow;
    // Owned by m_pWindow as its child. The pointer is valid from init() until cleanup() resets the
    // window.
    KVOptionViewNew* m_pPage = nullptr;
};

void TestKVOptionViewServer::initTestCase()
{
    KVTestAccount::installFixedMachine();
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestKVOptionViewServer::init()
{
    QVERIFY(!KVTestAccount::signInNewAccount(m_server, Password, RegistrationId).isEmpty());
    // Set for each test because passwordWaitTakesOnlyItsOwnError() points the shared client at a
    // closed port, and a failed check there would return before the address is restored.
    client()->setBaseUrl(m_server.baseUrl());
    client()->setSecurityEnabled(true);
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    // A window without layout: the offscreen platform cannot follow the size
    // limits of a top-level widget with one.
    m_pWindow = std::make_unique<QWidget>();
    m_pWindow->resize(1163, 1100);
    // The page takes its look from the main window's style sheet.
    QFile style(QStringLiteral(":/qss/mainview_style"));
    QVERIFY(style.open(QIODevice::ReadOnly));
    m_pWindow->setStyleSheet(QString::fromUtf8(style.readAll()));
    m_pPage = new KVOptionViewNew(m_pWindow.get());
    // Without a layout nothing resizes the page, so it gets the window's size by hand. It was
    // created before show() and therefore becomes visible together with its parent.
    m_pPage->resize(m_pWindow->size());
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
}

void TestKVOptionViewServer::cleanup()
{
    // Waits until the client's count is back at zero, so that no answer arrives while the page is
    // being destroyed. The macro keeps the event loop running meanwhile.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    QVERIFY(m_server.setMaintenance(false));
    // The window goes first and takes the page with it, so the page never outlives the database it
    // works on.
    m_pWindow.reset();
    m_pDatabase.reset();
}

// The number serves twice: as the index set in the combo box and as the position in the list of
// expected pages. The rows must therefore keep the order of both.
void TestKVOptionViewServer::methodPagesWithTheQuota_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("name");
    QTest::newRow("random") << 0 << "preferences-random";
    QTest::newRow("long-time") << 1 << "preferences-long-time";
    QTest::newRow("sequence") << 2 << "preferences-sequence";
}

void TestKVOptionViewServer::methodPagesWithTheQuota()
{
    QFETCH(int, method);
    QFETCH(QString, name);
    m_pPage->slotLoadAllOptions();
    m_pPage->loadQuotaStatistic();
    m_pPage->retranslateUi();
    Ui_KVOptionViewNew* ui = m_pPage->form();
    ui->comboBoxLearningMethods->setCurrentIndex(method);
    // The bar belongs to the form of the nested statistic widget, so it is looked up by name and
    // not through the page's own form.
    auto* dataBar = ui->widgetQuotaStatistic->findChild<QProgressBar*>(QStringLiteral("progressBarData"));
    // The quota comes from the server after loadQuotaStatistic() has returned. The enabled bar is
    // the sign that it has arrived, and the screenshot below needs it.
    QTRY_VERIFY(dataBar->isEnabled());
    // With method 1, for example, the list yields pageLongTime, which must now be the current
    // page.
    QCOMPARE(ui->stackedWidgetLearningMethods->currentWidget(),
             (QList<QWidget*>{ui->pageRandom, ui->pageLongTime, ui->pageSequence}).at(method));
    // Nothing has been edited in the database that init() created, so these are the values the
    // page shows without a user's choice.
    QCOMPARE(ui->lineEditProbabilityBox1->text(), QStringLiteral("50"));
    QCOMPARE(ui->lineEditDurationBox6->text(), QStringLiteral("80"));
    QCOMPARE(ui->textEditTestFont->document()->toPlainText(), KVLanguageText::ui(KVTextId::OptionsFontSample));
    KVScreenshot::save(*m_pWindow, name);
}

// On return the wait dialog must already be visible, as no event loop runs between the click and
// the check. A failed check leaves only this helper: the test is marked as failed, but its caller
// carries on.
void TestKVOptionViewServer::startPasswordChange()
{
    // The button is hidden for good; the by-name connection still runs its slot.
    m_pPage->form()->pushButtonChangePassword->click();
    QVERIFY(waitDialogShown());
}

void TestKVOptionViewServer::passwordWaitEndsWithTheMaintenanceMessage()
{
    QVERIFY(m_server.setMaintenance(true));
    // Has to exist before the button is pressed, because the message that ends the wait is read
    // back from it.
    KVScriptedDialogPresenter dialogs;
    // The string form needs the exact signature, including the scope of the enum. A mismatch
    // leaves the spy without a connection and its count at 0.
    QSignalSpy overlayShown(KVShopDialogHandler::getInstance(), SIGNAL(signalShowOverlay(double, KVConnection::KVOverlayType)));
    QSignalSpy overlayHidden(KVShopDialogHandler::getInstance(), SIGNAL(signalHideOverlay()));
    startPasswordChange();
    // The overlay appears during the click itself, so this is compared at once, while the message
    // below depends on the server's answer and is retried.
    QCOMPARE(overlayShown.count(), 1);
    QTRY_COMPARE(dialogs.presented().size(), 1);
    QCOMPARE(dialogs.presented().first().title, KVLanguageText::ui(KVTextId::OptionsMaintenanceTitle));
    QCOMPARE(dialogs.presented().first().text,
             KVLanguageText::ui(KVTextId::OptionsMaintenanceText).arg(KVApplicationName));
    QVERIFY(dialogs.presented().first().text.contains(KVApplicationName));
    QCOMPARE(overlayHidden.count(), 1);
    QTRY_VERIFY(!waitDialogShown());
    // A later answer no longer reaches the page.
    client()->isServerInMaintenanceMode();
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    // Gives deliveries that are still queued time to run. Without the pause the unchanged counts
    // of 1 would prove little.
    QTest::qWait(50);
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(overlayHidden.count(), 1);
}

// Two errors reach the page while it waits. The first belongs to another function and must leave
// the wait alone; the second comes from the page's own failed request and must end it.
void TestKVOptionViewServer::passwordWaitTakesOnlyItsOwnError()
{
    KVScriptedDialogPresenter dialogs;
    // Nothing listens on the closed port: the maintenance request fails.
    client()->setBaseUrl(QStringLiteral("https://127.0.0.1:1"));
    startPasswordChange();
    // Connected after the page, so it sees each error as the page left it.
    QStringList handledBy;
    QList<bool> shown;
    // The lambda writes to local lists by reference, so the handle is kept to cut the connection
    // while they still exist.
    const QMetaObject::Connection watch = connect(
        KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, this, [&](ErrorObject* error) {
            handledBy << error->getHandledBy();
            shown << error->isShown();
        });
    auto* unrelated = new KVErrorObj(500, QStringLiteral("UNRELATED"), KVErrorObj::SourceNetwork,
                                     QStringLiteral("an unrelated failure"));
    // The function type is what sets this error apart from the one the page is waiting for.
    unrelated->setFunctionType(KVConnection::KVFunctionTypeValidateUser);
    KVErrorService::getInstance()->handleError(unrelated);
    // Exactly one entry: handleError() delivers the signal before it returns, and the failing
    // request cannot report until the event loop runs again in the retry below.
    QCOMPARE(handledBy.size(), 1);
    QVERIFY(!handledBy.first().contains(QStringLiteral("KVOptionViewNew")));
    QVERIFY(!shown.first());
    QVERIFY(waitDialogShown());
    QTRY_COMPARE(handledBy.size(), 2);
    QVERIFY2(handledBy.last().contains(QStringLiteral("KVOptionViewNew::slotNetworkErrorOccured")),
             qPrintable(handledBy.last()));
    QVERIFY(shown.last());
    QTRY_VERIFY(!waitDialogShown());
    QStringList texts;
    // Other messages may be among the recorded dialogs, so their number is not checked. The
    // network text must occur exactly once.
    for (const KVScriptedDialogPresenter::PresentedDialog& dialog : dialogs.presented())
        texts << dialog.text;
    QVERIFY2(texts.contains(KVLanguageText::ui(KVTextId::OptionsNetworkErrorText)), qPrintable(texts.join('|')));
    QCOMPARE(texts.count(KVLanguageText::ui(KVTextId::OptionsNetworkErrorText)), 1);
    disconnect(watch);
    client()->setBaseUrl(m_server.baseUrl());
}

// Device A's edits on the page go up with one synchronisation; device B takes
// them down, shows them without storing anything and learns with them.
void TestKVOptionViewServer::optionsTravelToAnotherDevice()
{
    const QString email = QStringLiteral("geraete@example.org");
    const qint64 userId = m_server.createAccount(email, Password, QStringLiteral("registration-a"));
    QVERIFY(userId > 0);
    KVSyncClient first(email, Password, QStringLiteral("registration-a"), QStringLiteral("MACHINE-A"));
    KVSyncClient second(email, Password, QStringLiteral("registration-b"), QStringLiteral("MACHINE-B"));
    // Activating a device decides whose data the page, the controller and stored() work on. The
    // page was built before that, hence the reload below.
    first.activate(userId);
    Ui_KVOptionViewNew* ui = m_pPage->form();
    m_pPage->slotLoadAllOptions();
    const QList<QLineEdit*> probabilities = {ui->lineEditProbabilityBox1, ui->lineEditProbabilityBox2,
                                             ui->lineEditProbabilityBox3, ui->lineEditProbabilityBox4,
                                             ui->lineEditProbabilityBox5, ui->lineEditProbabilityBox6};
    const QList<QLineEdit*> intervals = {ui->lineEditDurationBox1, ui->lineEditDurationBox2, ui->lineEditDurationBox3,
                                         ui->lineEditDurationBox4, ui->lineEditDurationBox5, ui->lineEditDurationBox6};
    // The six values add up to 100 and, like the intervals, differ from box to box, so swapped
    // boxes would be noticed after the transfer.
    const QStringList newProbabilities = {"40", "30", "15", "10", "3", "2"};
    const QStringList newIntervals = {"2", "4", "8", "16", "32", "64"};
    for (int box = 0; box < 6; ++box) {
        probabilities.at(box)->setText(newProbabilities.at(box));
        intervals.at(box)->setText(newIntervals.at(box));
    }
    ui->pushButtonSaveProbabilities->click();
    // Only the last interval field gets a Return, yet all six box_N_days keys are expected in the
    // upload: finishing one field stores the whole row.
    finishEditing(ui->lineEditDurationBox6, QStringLiteral("64"));
    finishEditing(ui->lineEditNumberOfCardsInASession, QStringLiteral("12"));
    ui->radioButtonNumberOfCardsADay->setChecked(true);
    finishEditing(ui->lineEditNumberOfCardsADay, QStringLiteral("25"));
    ui->radioButtonSequenceRandom->setChecked(true);
    ui->checkBoxTwistQuestionAnswer->setChecked(true);
    // Empties the log, so that the requests examined below come from this synchronisation and not
    // from the set-up.
    QVERIFY(m_server.clearRequests());
    QString message;
    QCOMPARE(first.sync(&message), KVSyncClient::Succeeded);
    // The upload of the options: a list of {"config": {key, value, lastModified}}.
    QStringList uploaded;
    for (const QJsonValue& request : m_server.requests()) {
        const QByteArray body =
            QByteArray::fromBase64(request.toObject().value(QStringLiteral("decryptedBody")).toString().toLatin1());
        // A body that is not a JSON array gives an empty array here, and an entry without "config"
        // gives an empty key. Other requests therefore add nothing to the list.
        for (const QJsonValue& entry : QJsonDocument::fromJson(body).array()) {
            const QString key = entry.toObject().value(QStringLiteral("config")).toObject().value(QStringLiteral("key")).toString();
            if (!key.isEmpty())
                uploaded << key;
        }
    }
    uploaded.sort();
    QStringList expected = {"activation_buffer_size", "filecards_per_day_longterm", "random_order_sequence",
                            "twist_question_answer"};
    // Adds twelve keys to the four above, box_1_prob to box_6_days. Both lists are sorted because
    // the order of upload does not matter, but a missing, extra or repeated key fails the
    // comparison.
    for (int box = 1; box <= 6; ++box)
        expected << QString("box_%1_prob").arg(box) << QString("box_%1_days").arg(box);
    expected.sort();
    QCOMPARE(uploaded, expected);

    second.activate(userId);
    m_pPage->slotUserSignedOut();
    QCOMPARE(second.sync(&message), KVSyncClient::Succeeded);
    // The page loaded on the synchronisation's success.
    QCOMPARE(ui->lineEditProbabilityBox3->text(), QStringLiteral("15"));
    QCOMPARE(ui->lineEditDurationBox6->text(), QStringLiteral("64"));
    QCOMPARE(ui->lineEditNumberOfCardsInASession->text(), QStringLiteral("12"));
    QCOMPARE(ui->lineEditNumberOfCardsADay->text(), QStringLiteral("25"));
    QVERIFY(ui->radioButtonSequenceRandom->isChecked());
    QVERIFY(ui->checkBoxTwistQuestionAnswer->isChecked());
    // Filling the fields with downloaded values must not mark them as changed, or B would send
    // them straight back.
    QCOMPARE(second.database().scalar("SELECT COUNT(*) FROM options WHERE changed = 1").toInt(), 0);
    // What the learn engines and the learn view read on B.
    int box[6] = {0, 0, 0, 0, 0, 0};
    KVOptionController::getPropability(box[0], box[1], box[2], box[3], box[4], box[5]);
    QCOMPARE((QList<int>{box[0], box[1], box[2], box[3], box[4], box[5]}), (QList<int>{40, 30, 15, 10, 3, 2}));
    KVOptionController::getDay(box[0], box[1], box[2], box[3], box[4], box[5]);
    QCOMPARE((QList<int>{box[0], box[1], box[2], box[3], box[4], box[5]}), (QList<int>{2, 4, 8, 16, 32, 64}));
    QVERIFY(KVOptionController::getOptionTwistQuestionAnswer());
    QCOMPARE(stored(KVTextId::OptionRandomOrderSequence), QStringLiteral("1"));

    // A newer value of B wins over the server's, an older one of A loses to it.
    finishEditing(ui->lineEditNumberOfCardsInASession, QStringLiteral("15"));
    QCOMPARE(second.sync(&message), KVSyncClient::Succeeded);
    first.activate(userId);
    QVERIFY(KVTestDatabase::facade()->storeOption(KVLanguageText::sys(KVTextId::OptionActivationBufferSize),
                                                  QStringLiteral("7"), QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC),
                                                  true));
    QCOMPARE(first.sync(&message), KVSyncClient::Succeeded);
    QCOMPARE(stored(KVTextId::OptionActivationBufferSize), QStringLiteral("15"));
    // B is activated but not synchronised again, so this reads its local copy.
    second.activate(userId);
    QCOMPARE(stored(KVTextId::OptionActivationBufferSize), QStringLiteral("15"));
}

KV_TEST_MAIN(TestKVOptionViewServer)
#include "tst_kvoptionviewserver.moc"
