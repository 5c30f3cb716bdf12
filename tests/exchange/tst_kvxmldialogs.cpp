// kv-test: long-running (exports and imports through their dialogs, for several users)
// kv-test: allow-warnings (the offscreen platform cannot pass on the size hints of the dialogs it shows)
#include <functional>
#include <limits>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "KVBoundedWait.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVConnection.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVFileCard.h"
#include "KVFullDiskFile.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVLoginBaseController.h"
#include "KVLoopbackServerProcess.h"
#include "KVModalDialogDriver.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVProgressDialog.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVNonRegularTarget.h"
#include "KVStoredMediaFixture.h"
#include "KVSyncClient.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVXMLExportDialog.h"
#include "KVXMLImportDialog.h"
#include "texts/app.h"
#include "texts/exchange-dialogs.h"

using DialogAction = std::function<void(QDialog&)>;
// QFETCH and QTest::addColumn work through QVariant, which needs the action type declared as a
// metatype. importForm_data() keeps a whole user action in a column this way.
Q_DECLARE_METATYPE(DialogAction)

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString Bert = QStringLiteral("bert@example.org");
// Both accounts share this password, and so does the second computer that signs in as Anna.
const QString Password = QStringLiteral("secret-1");

// The tests store and read through this facade once activate() has chosen the user, so the same
// call can work on Anna's or on Bert's data, depending on the last activation.
KVDatabase* db()
{
    return KVTestDatabase::facade();
}

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// The key is passed as a text id and turned into the registry key by sys(). The value is in
// milliseconds and has to be written before the dialog starts the transfer it limits. The failure
// tests use it to shorten waits to a second or so.
void writeSetting(qint64 keyId, int milliseconds)
{
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->writeToSystemRegistry(
        KVLanguageText::sys(keyId), milliseconds);
}

// Gives null when the dialog has no child of that type and object name. click() checks for this,
// while the other callers use the pointer at once, so the names here must follow the object names
// in the dialogs' forms.
template <typename Widget>
Widget* child(const QDialog& dialog, const char* name)
{
    return dialog.findChild<Widget*>(QString::fromLatin1(name));
}

// The picture of a radio button's indicator alone.
QImage indicatorOf(QRadioButton& button)
{
    // initFrom() takes over the general widget state, such as size, palette and direction, but
    // nothing specific to a button. The text is therefore set by hand before the style is asked
    // where the indicator lies.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.grab(button.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &button)).toImage();
}

// Looks for the single strongest change, so a small dot counts as much as a large one: a pixel
// going from white (255) to black (0) gives 255, however few such pixels there are. The loops run
// over the size of the first image, so both must be of the same size. Two empty images give 0,
// which is why the caller rules out a null image.
int largestGreyDifference(const QImage& one, const QImage& other)
{
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x)
            largest = qMax(largest, qAbs(qGray(one.pixel(x, y)) - qGray(other.pixel(x, y))));
    }
    return largest;
}

// Presses the button through mouse events, as a user would, so toggling and the connected slots
// run the usual way. A missing button fails the test with the name looked for, but QVERIFY2 leaves
// just this helper: the caller's next steps still run.
void click(const QDialog& dialog, const char* name)
{
    QAbstractButton* button = child<QAbstractButton>(dialog, name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Puts a FIFO or a device at a path the moment the export dialog shows its
// progress note: the export has checked and opened its file then, and not
// yet given it its name. With a link, the regular file at the path gives way
// to it, and the link that led there is pointed at another regular file.
class PlacedWhileExporting : public QObject
{
public:
    // Must be created before the dialog is executed, since it acts on the show event of the
    // progress label. Without a link, the special file is simply made at the path, which has to be
    // free at that moment.
    PlacedWhileExporting(const QDialog& dialog, const QString& target, const QString& path,
                         const QString& link = QString())
        : m_target(target)
        , m_path(path)
        , m_link(link)
    {
        child<QLabel>(dialog, "labelProgress")->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The pointer doubles as the mark that the file was placed. When the label is shown again,
        // the special file already there is left alone.
        if (event->type() == QEvent::Show && !m_pPlaced) {
            // With the link Verweis.kv2 leading to Englisch.kv2, this removes Englisch.kv2, makes
            // the empty file Verweis.kv2.anders and lets Verweis.kv2 lead there. An export that
            // followed the link anew at its end would find a regular file and miss the FIFO.
            if (!m_link.isEmpty()) {
                QFile::remove(m_path);
                const QString other = m_link + QStringLiteral(".anders");
                QFile regular(other);
                regular.open(QIODevice::WriteOnly);
                // QFile::link() does not replace an existing name, so the old link has to go
                // first. Removing it takes away the link itself and not the file it leads to.
                QFile::remove(m_link);
                QFile::link(other, m_link);
            }
            // Comes after the regular file has been removed, because the special file takes over
            // exactly that name.
            m_pPlaced = std::make_unique<KVNonRegularTarget>(m_target, m_path);
        }
        // The event is passed on and not swallowed, so the label is shown to the user as usual.
        return QObject::eventFilter(watched, event);
    }

    // Is false as well when the progress note was not shown or the special file could not be made.
    // A test that checks this cannot pass without the file having been placed during the export.
    bool isStillNotRegular() const { return m_pPlaced && m_pPlaced->isMade() && m_pPlaced->isStillNotRegular(); }

private:
    QString m_target;
    QString m_path;
    QString m_link;
    std::unique_ptr<KVNonRegularTarget> m_pPlaced;
};
}

// The export and import dialogs of exchange files and of the server's cloud
// files, driven like a user through the loopback server program.
class TestKVXmlDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row, not just around each function. A row
    // therefore starts with a fresh server, fresh accounts and an empty folder, and cannot lean on
    // what an earlier row left behind.
    void init();
    void cleanup();

    void cloudExportThenImportIntoAnotherAccount();
    void cloudExportRefused_data();
    void cloudExportRefused();
    void cloudExportFailure_data();
    void cloudExportFailure();
    void cancelWhileBytesMoveEndsTheExport();
    void localRoundTripIntoAnotherUser();
    void localExportFolder_data();
    void localExportFolder();
    void exportIntoASpecialFileIsRefused_data();
    void exportIntoASpecialFileIsRefused();
    void exportIntoASpecialFileInItsOwnFolderIsRefused_data();
    void exportIntoASpecialFileInItsOwnFolderIsRefused();
    void specialFilePlacedWhileExportingIsNotReplaced_data();
    void specialFilePlacedWhileExportingIsNotReplaced();
    void localExportOntoAFullDiskKeepsTheEarlierFile();
    void localExportWhoseMediaFillTheDisk_data();
    void localExportWhoseMediaFillTheDisk();
    void exportProgress_data();
    void exportProgress();
    void switchingTheKindEmptiesThePath();
    void importForm_data();
    void importForm();
    void importProgress_data();
    void importProgress();
    void importRouting_data();
    void importRouting();
    void cloudImportFailure_data();
    void cloudImportFailure();
    void cloudImportRefusedWithAChangedObject();
    void cloudImportRightAfterTheFirstSync();
    void categoryExportLeavesOutMultimediaLessons();
    void importCountsLeftOutMultimediaLessons();
    void cancelAfterTheUploadWaitsForTheOutcome();
    void checkedKindIsDrawn_data();
    void checkedKindIsDrawn();
    void screenshots();

private:
    void activate(KVSyncClient& client, qint64 cloudId);
    // A synchronised category with a lesson of two cards, as the page hands them over.
    void buildSyncedLesson();
    QStringList rows(const QString& statement) const;
    // Chooses the file through the file dialog and presses OK; then runs during.
    int run(QDialog& dialog, const char* chooser, const QString& path, const DialogAction& before = {},
            const DialogAction& during = {});
    QString exportLesson(int* result, QString* message, const DialogAction& during = {});
    // Exports the lesson into path, chosen through the file dialog, as the
    // kind the radio button names; the dialog's result.
    int exportInto(KVXMLExportDialog& dialog, const QString& path, const char* kind);
    QString cloudFile();
    QString lastRequestTarget();
    // A medium of the type stored for the lesson's first card, of bytes bytes.
    void storeMediumOfFirstCard(KVConnection::KVMediaType type, int bytes);
    // Exports the lesson onto an earlier file on a full disk of size (but
    // leftFree bytes): the disk is named, and the earlier file stays.
    void exportOntoAFullDisk(const QString& size, qint64 leftFree = 0);

    // These objects are made in init() and given up in cleanup(). The dialogs receive the category
    // and the lesson as plain pointers, so both have to outlive the dialogs, which are local to
    // the tests and helpers.
    std::unique_ptr<KVLoopbackServerProcess> m_pServer;
    std::unique_ptr<KVSyncClient> m_pAnna;
    std::unique_ptr<KVSyncClient> m_pBert;
    std::unique_ptr<KVScriptedDialogPresenter> m_pMessages;
    std::unique_ptr<KVScriptedFileDialogPresenter> m_pFiles;
    std::unique_ptr<QTemporaryDir> m_pFolder;
    // The account ids as the server gave them out. They serve as the owner of a category and as
    // the argument of activate().
    qint64 m_annaId = 0;
    qint64 m_bertId = 0;
    std::unique_ptr<KVCategory> m_pCategory;
    std::unique_ptr<KVLesson> m_pLesson;
};

// What is set here is static or belongs to a singleton and is not undone by cleanup(), so once for
// the whole program is enough.
void TestKVXmlDialogs::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVCardSideForm::setConversionEnabled(false);
    KVLoginBaseController::LegalCheckTimeout = 30000;
}

void TestKVXmlDialogs::init()
{
    // The clearing comes first, so that nothing set below is lost with it. German is needed
    // because several tests compare with German wording written out in full, such as the notes on
    // left-out objects.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pServer = std::make_unique<KVLoopbackServerProcess>();
    QVERIFY2(m_pServer->start(), qPrintable(m_pServer->errorText()));
    // The address is asked for after the server has started and is handed on before the clients
    // are made, so their requests go to this row's server.
    KVServerUrlProvider::instance()->setBaseUrl(m_pServer->baseUrl());
    // The registration string given to the server here has to be the one the matching client is
    // built with below.
    m_annaId = m_pServer->createAccount(Anna, Password, QStringLiteral("registration-a"));
    m_bertId = m_pServer->createAccount(Bert, Password, QStringLiteral("registration-b"));
    QVERIFY(m_annaId > 0 && m_bertId > 0);
    m_pAnna = std::make_unique<KVSyncClient>(Anna, Password, QStringLiteral("registration-a"),
                                             QStringLiteral("MACHINE-A"));
    m_pBert = std::make_unique<KVSyncClient>(Bert, Password, QStringLiteral("registration-b"),
                                             QStringLiteral("MACHINE-B"));
    // The two presenters answer for the user: message boxes are recorded and can be read with
    // presented(), while the file dialog returns the path queued with answer(). A queued path has
    // to be there before the chooser button is clicked.
    m_pMessages = std::make_unique<KVScriptedDialogPresenter>();
    m_pFiles = std::make_unique<KVScriptedFileDialogPresenter>();
    m_pFolder = std::make_unique<QTemporaryDir>();
    m_pCategory = std::make_unique<KVCategory>();
    m_pLesson = std::make_unique<KVLesson>();
    // The rows answer the dialogs they expect; the progress dialog, which
    // shows only for a slow import, would take an answer or be closed as a cancel.
    KVProgressDialog::setShowDelay(std::numeric_limits<int>::max());
}

void TestKVXmlDialogs::cleanup()
{
    // A transfer that ends on an error or a cancel must take back the wait cursor as well.
    // Checking here covers each row without a line in the tests themselves.
    QVERIFY2(!QApplication::overrideCursor(), "the wait cursor stayed");
    // The connection is closed while the clients and the temporary folder still exist, and the
    // clients go before the server they talk to.
    db()->closeDatabaseConnection();
    m_pFiles.reset();
    m_pMessages.reset();
    m_pAnna.reset();
    m_pBert.reset();
    m_pServer.reset();
    m_pFolder.reset();
    m_pLesson.reset();
    m_pCategory.reset();
    // The delay is static, so the huge value from init() would otherwise outlast the row.
    KVProgressDialog::setShowDelay(KVProgressDialog::defaultShowDelay());
}

// Call this before storing or reading through db(), with the account id that belongs to the
// client. Changing over to the other user happens by a second call with the other client.
void TestKVXmlDialogs::activate(KVSyncClient& client, qint64 cloudId)
{
    client.activate(cloudId);
}

// Stores from the top down, because a lesson needs the id of its category and a card the id of its
// lesson, and these ids exist after storing. Leaves Anna active, with one category, one lesson and
// the cards "to go" and "to run". A failed check ends just this helper, so the calling test goes
// on.
void TestKVXmlDialogs::buildSyncedLesson()
{
    activate(*m_pAnna, m_annaId);
    m_pCategory->setTitle(QStringLiteral("Sprachen"));
    m_pCategory->setUserCloudID(QString::number(m_annaId));
    QVERIFY(db()->storeCategory(m_pCategory.get(), 1));
    m_pLesson->setTitle(QStringLiteral("Englisch"));
    QVERIFY(db()->storeLesson(m_pLesson.get(), m_pCategory->getID(), 0));
    for (const QString& question : {QStringLiteral("to go"), QStringLiteral("to run")}) {
        KVFileCard card;
        card.setQuestion(question);
        card.setAnswer(QStringLiteral("Antwort auf ") + question);
        QVERIFY(db()->storeFilecard(&card, m_pLesson->getID()));
    }
    QString message;
    // The sync gives the stored objects their cloud ids and leaves nothing waiting for an upload.
    // The cloud export refuses to start without either of these.
    QCOMPARE(m_pAnna->sync(&message), KVSyncClient::Succeeded);
    // The sync writes the cloud ids into the database, not into the objects held here, so they are
    // copied over by hand. Reading the first row is enough with a single category and a single
    // lesson. A missing row or a failed query turns into 0 and is caught by the check below.
    m_pCategory->setCategoryCloudID(rows(QStringLiteral("SELECT cloudID FROM KVCategory")).value(0).toLongLong());
    m_pLesson->setLessonCloudID(rows(QStringLiteral("SELECT cloudID FROM KVLesson")).value(0).toLongLong());
    QVERIFY(m_pCategory->getCategoryCloudID() > 0 && m_pLesson->getLessonCloudID() > 0);
}

// Turns a result into lines that can be compared at once: the columns of a row are joined with a
// bar, so title and category become "Englisch|Importe", and a count of 2 with a sum of 0 becomes
// "2|0". A NULL gives an empty text. A statement that fails returns itself after "failed: ", which
// then shows in the failed comparison.
QStringList TestKVXmlDialogs::rows(const QString& statement) const
{
    QSqlQuery query(QSqlDatabase::database(db()->connectionName()));
    QStringList result;
    if (!query.exec(statement))
        return {QStringLiteral("failed: ") + statement};
    while (query.next()) {
        QStringList values;
        for (int column = 0; column < query.record().count(); ++column)
            values << query.value(column).toString();
        result << values.join('|');
    }
    return result;
}

// Returns the dialog's result, 1 when it was accepted and 0 when it was refused or cancelled. The
// action before runs between choosing the file and pressing OK, for setting options. The action
// during runs when the click on OK has returned, for watching or cancelling a transfer.
int TestKVXmlDialogs::run(QDialog& dialog, const char* chooser, const QString& path, const DialogAction& before,
                          const DialogAction& during)
{
    m_pFiles->answer(path);
    // This just registers the steps. They run inside exec() below, which blocks until the dialog
    // closes, so the registration has to come first.
    KVModalDialogDriver::whenShown([=](QDialog& shown) {
        click(shown, chooser);
        if (before)
            before(shown);
        click(shown, "ok");
        if (during)
            during(shown);
    });
    return KVBoundedWait::exec(dialog);
}

// Exports as a cloud file, since no kind is clicked and the dialog opens with that kind chosen.
// The path is returned whatever happened, so callers have to look at the result before they use
// the file. The message is read here because the dialog ends with this function.
QString TestKVXmlDialogs::exportLesson(int* result, QString* message, const DialogAction& during)
{
    const QString path = m_pFolder->filePath(QStringLiteral("Englisch.kv2"));
    KVXMLExportDialog dialog;
    dialog.setCategory(m_pCategory.get());
    dialog.setLesson(m_pLesson.get());
    *result = run(dialog, "buttonFileChooser", path, {}, during);
    *message = dialog.getLastErrorMsg();
    return path;
}

int TestKVXmlDialogs::exportInto(KVXMLExportDialog& dialog, const QString& path, const char* kind)
{
    dialog.setCategory(m_pCategory.get());
    dialog.setLesson(m_pLesson.get());
    m_pFiles->answer(path);
    KVModalDialogDriver::whenShown([kind](QDialog& shown) {
        // The kind has to be clicked before the file is chosen: switching the kind empties the
        // path field.
        click(shown, kind);
        click(shown, "buttonFileChooser");
        click(shown, "ok");
    });
    return KVBoundedWait::exec(dialog);
}

// Anna's lesson as the server's cloud file.
QString TestKVXmlDialogs::cloudFile()
{
    // Leaves Anna active and her lesson in sync, and gives the path of the finished file, or an
    // empty text when the export was not accepted. Callers check for the empty text before they
    // import.
    buildSyncedLesson();
    int result = -1;
    QString message;
    const QString path = exportLesson(&result, &message);
    return result == 1 ? path : QString();
}

// The path and query of the latest request the server has recorded, or an empty text when there is
// none. It is meant to be read straight after an import, before a further request takes that
// place.
QString TestKVXmlDialogs::lastRequestTarget()
{
    const QJsonArray requests = m_pServer->requests();
    return requests.isEmpty() ? QString() : requests.last().toObject().value(QStringLiteral("target")).toString();
}

void TestKVXmlDialogs::cloudExportThenImportIntoAnotherAccount()
{
    const QString path = cloudFile();
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks for the opening tag instead of comparing the whole file, as the ids in it differ from
    // run to run.
    QVERIFY(file.readAll().contains("<kvexport"));

    // Bert's page hands over his current category.
    activate(*m_pBert, m_bertId);
    KVCategory target;
    target.setTitle(QStringLiteral("Importe"));
    target.setUserCloudID(QString::number(m_bertId));
    QVERIFY(db()->storeCategory(&target, 1));
    // This sync has two purposes. It gives the category the cloud id that the import names as its
    // target, and it clears the changed marks, with which the cloud import would be refused.
    QCOMPARE(m_pBert->sync(), KVSyncClient::Succeeded);
    KVXMLImportDialog dialog;
    dialog.setCategoryID(target.getID());
    dialog.setCategoryCloudID(rows(QStringLiteral("SELECT cloudID FROM KVCategory")).value(0).toLongLong());
    QCOMPARE(run(dialog, "xmlFileDialogButton", path), 1);
    QVERIFY(dialog.isCloudImport());
    // The server does the import, so the lesson is not yet in Bert's own database when the dialog
    // closes. This second sync brings it there.
    QCOMPARE(m_pBert->sync(), KVSyncClient::Succeeded);
    // The join shows that the lesson lies under the category handed to the dialog, not merely
    // somewhere in the account.
    QCOMPARE(rows(QStringLiteral("SELECT l.title, c.title FROM KVLesson l JOIN KVCategory c ON c.id = l.fk_category "
                                 "WHERE l.deleted = 0")),
             QStringList{"Englisch|Importe"});
    QCOMPARE(rows(QStringLiteral("SELECT question FROM KVFileCard ORDER BY question")),
             (QStringList{"to go", "to run"}));
}

void TestKVXmlDialogs::cloudExportRefused_data()
{
    QTest::addColumn<bool>("changeSomething");
    QTest::addColumn<bool>("withoutCloudIds");

    // The two rows separate the reasons for a refusal: the first has cloud ids but one object
    // waiting for upload, the second has nothing waiting but no ids. Both end with the same
    // request to sync first.
    QTest::newRow("one changed object") << true << false;
    QTest::newRow("neither cloud id") << false << true;
}

// Nothing is requested and no file is made.
void TestKVXmlDialogs::cloudExportRefused()
{
    QFETCH(bool, changeSomething);
    QFETCH(bool, withoutCloudIds);
    buildSyncedLesson();
    // The mark is set directly in the database, after the sync, to stand for an edit that has not
    // been uploaded. The cloud ids stay valid.
    if (changeSomething)
        QVERIFY(m_pAnna->database().execute(QStringLiteral("UPDATE KVFileCard SET changed = 1 WHERE question = 'to go'")));
    if (withoutCloudIds) {
        m_pCategory->setCategoryCloudID(0);
        m_pLesson->setLessonCloudID(0);
    }
    // The sync in buildSyncedLesson() has already made requests. Emptying the record lets the
    // count of 0 below speak for the export alone.
    QVERIFY(m_pServer->clearRequests());
    int result = -1;
    QString message;
    const QString path = exportLesson(&result, &message);
    QCOMPARE(result, 0);
    QCOMPARE(message, text(KVTextId::XmlExportSyncFirst));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_pServer->requests().size(), 0);
}

void TestKVXmlDialogs::cloudExportFailure_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<qint64>("messageId");
    QTest::addColumn<bool>("earlierFile");

    // The fault is tied to the request type of the lesson export, so it does not hit other kinds
    // of request.
    const int type = KVConnection::KVFunctionTypeCloudExportLesson;
    QTest::newRow("cut") << QJsonObject{{"functionType", type}, {"kind", "cut"}}
                         << qint64(KVTextId::XmlCloudTransferFailed) << false;
    QTest::newRow("500") << QJsonObject{{"functionType", type}, {"kind", "status"}, {"status", 500}}
                         << qint64(KVTextId::XmlCloudTransferFailed) << false;
    QTest::newRow("drop") << QJsonObject{{"functionType", type}, {"kind", "drop"}, {"times", 3}}
                          << qint64(KVTextId::XmlCloudTransferFailed) << false;
    // The stall is the row with a message of its own. In the others the transfer breaks off or the
    // server answers with an error, and the general failure text is enough.
    QTest::newRow("stall") << QJsonObject{{"functionType", type}, {"kind", "stall"}}
                           << qint64(KVTextId::XmlCloudTransferStalled) << false;
    QTest::newRow("masked server error")
        << QJsonObject{{"functionType", type}, {"kind", "error"}, {"error", "DEFAULT_MASKED_ERROR_MESSAGE"}}
        << qint64(KVTextId::XmlCloudTransferFailed) << false;
    // The same fault as in the first row, but with a file already at the chosen name. Its content
    // has to survive the broken transfer.
    QTest::newRow("cut over an earlier file") << QJsonObject{{"functionType", type}, {"kind", "cut"}}
                                              << qint64(KVTextId::XmlCloudTransferFailed) << true;
}

// Each failure gives its message and leaves nothing new under the chosen name.
void TestKVXmlDialogs::cloudExportFailure()
{
    QFETCH(QJsonObject, fault);
    QFETCH(qint64, messageId);
    QFETCH(bool, earlierFile);
    buildSyncedLesson();
    // Shortens the stall limit to 1000 ms, so the stalled row ends after about a second. The
    // expected message below counts on this value.
    writeSetting(KVTextId::CloudTransferStallSetting, 1000);
    // Has to be the path that exportLesson() builds for itself, because the earlier file is laid
    // there and the result is looked for there.
    const QString path = m_pFolder->filePath(QStringLiteral("Englisch.kv2"));
    if (earlierFile) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    QVERIFY(m_pServer->injectFault(fault));
    int result = -1;
    QString message;
    exportLesson(&result, &message);
    QCOMPARE(result, 0);
    const QString expected = text(messageId);
    // The stall text has a place for the waiting time in seconds, and 1000 ms become 1. The other
    // text has no such place, so arg() is left out for it.
    QCOMPARE(message, messageId == KVTextId::XmlCloudTransferStalled ? expected.arg(1) : expected);
    QFile left(path);
    QCOMPARE(left.exists(), earlierFile);
    if (earlierFile) {
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), QByteArray("earlier export"));
    }
    // Counts the files under whatever name, so a part file left beside the target is noticed too.
    // One file is allowed because of the row with an earlier export.
    QVERIFY(QDir(m_pFolder->path()).entryList(QDir::Files).size() <= 1);
}

void TestKVXmlDialogs::cancelWhileBytesMoveEndsTheExport()
{
    buildSyncedLesson();
    // With this fault the bytes keep coming, but slowly, which leaves time to cancel in the
    // middle. The stalled transfer is a different case, tested among the failures.
    QVERIFY(m_pServer->injectFault({{"functionType", KVConnection::KVFunctionTypeCloudExportLesson},
                                    {"kind", "trickle"}}));
    int result = -1;
    QString message;
    const QString path = exportLesson(&result, &message, [](QDialog& shown) {
        QVERIFY(child<QPushButton>(shown, "cancel")->isEnabled());
        QVERIFY(!child<QPushButton>(shown, "ok")->isEnabled());
        auto* label = child<QLabel>(shown, "labelProgress");
        // The label shows "MB" once bytes have arrived, since a progress of 0 leaves it as it was.
        // Waiting for this makes sure that the cancel meets a running transfer and not one about
        // to start.
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("MB")), 5000);
        click(shown, "cancel");
    });
    QCOMPARE(result, 0);
    // A cancel is the user's own wish, so the result is 0 as with a failure, but there is no
    // message to show.
    QCOMPARE(message, QString());
    QVERIFY(!QFile::exists(path));
}

// Out of Anna's database through the export dialog, into Bert's through the
// import dialog; the vocabulary card the format leaves out is counted, and a
// card's medium of a kind the format has no file for is named.
void TestKVXmlDialogs::localRoundTripIntoAnotherUser()
{
    buildSyncedLesson();
    KVFileCard vocabulary;
    vocabulary.setFilecardType(KVConnection::FilecardTypeVocabulary);
    vocabulary.setQuestion(QStringLiteral("das Wort"));
    QVERIFY(db()->storeFilecard(&vocabulary, m_pLesson->getID()));
    KVMedia book;
    book.setType(KVConnection::KVMediaTypeEpub);
    book.setOriginalMediaName(QStringLiteral("buch.epub"));
    book.setData("PK book");
    // The lowest id belongs to the first card stored, "to go", an ordinary card that is exported.
    // The book is therefore reported for its kind and not because its card stays out.
    book.setFKFilecard(rows(QStringLiteral("SELECT MIN(id) FROM KVFileCard")).value(0).toInt());
    QVERIFY(db()->storeMedia(book, true));
    const QString path = m_pFolder->filePath(QStringLiteral("Englisch.xml"));
    KVXMLExportDialog exportDialog;
    exportDialog.setCategory(m_pCategory.get());
    exportDialog.setLesson(m_pLesson.get());
    // run() has already chosen the file while the cloud kind was set. Clicking the other kind
    // empties the path, so the answer is queued a second time and the file chosen again before OK
    // is pressed.
    QCOMPARE(run(exportDialog, "buttonFileChooser", path, [&](QDialog& shown) {
        click(shown, "radioButtonOld");
        m_pFiles->answer(path);
        click(shown, "buttonFileChooser");
    }), 1);
    QCOMPARE(exportDialog.getLeftOutNote(),
             QStringLiteral("Nicht im Export: 1 Vokabelkarte, 0 Multimedia-Lektionen und 0 Medien ohne gespeicherte "
                            "Datei (die Namen stehen im Protokoll). Nicht im Export, da die Austauschdatei keine "
                            "Dateien ihrer Art trägt: 1 Medium (buch.epub)."));
    // A new exchange file gets a folder named after it: Englisch.xml is written to "XML Export -
    // Englisch/Englisch.xml" beside the chosen name.
    const QString written = m_pFolder->filePath(QStringLiteral("XML Export - Englisch/Englisch.xml"));
    QVERIFY(QFile::exists(written));

    activate(*m_pBert, m_bertId);
    KVCategory target;
    target.setTitle(QStringLiteral("Importe"));
    target.setUserCloudID(QString::number(m_bertId));
    QVERIFY(db()->storeCategory(&target, 1));
    KVXMLImportDialog importDialog;
    importDialog.setCategoryID(target.getID());
    // As in the export above, the kind is changed after the first choice, so the file is chosen
    // twice.
    QCOMPARE(run(importDialog, "xmlFileDialogButton", written, [&](QDialog& shown) {
        click(shown, "radioButtonOld");
        m_pFiles->answer(written);
        click(shown, "xmlFileDialogButton");
    }), 1);
    // The local import writes straight into Bert's database. The lesson can be read below without
    // a sync, unlike after a cloud import.
    QVERIFY(!importDialog.isCloudImport());
    QCOMPARE(importDialog.getLeftOutNote(), QString());
    QCOMPARE(rows(QStringLiteral("SELECT l.title, c.title FROM KVLesson l JOIN KVCategory c ON c.id = l.fk_category "
                                 "WHERE l.deleted = 0")),
             QStringList{"Englisch|Importe"});
    // Three cards were stored for Anna, and two arrive, because the vocabulary card is not part of
    // the file.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE deleted = 0")), QStringList{"2"});
}

void TestKVXmlDialogs::localExportFolder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("written");

    QTest::newRow("new file") << "Spanish.xml" << false << "XML Export - Spanish/Spanish.xml";
    // The folder name drops each ".xml" of the file name, so "notes.xml.xml" gives "notes", while
    // the file itself keeps its full name.
    QTest::newRow("every .xml goes") << "notes.xml.xml" << false << "XML Export - notes/notes.xml.xml";
    // The ending is compared with its case, so "Deck.XML" loses nothing and the folder carries the
    // whole name.
    QTest::newRow("upper case stays") << "Deck.XML" << false << "XML Export - Deck.XML/Deck.XML";
    // Choosing a file that exists means overwriting that very file, so no folder is made around
    // it.
    QTest::newRow("existing file, in place") << "Spanish.xml" << true << "Spanish.xml";
}

// getPath() keeps the chosen path; the file lies where the rows say, as
// getWrittenPath() names it.
void TestKVXmlDialogs::localExportFolder()
{
    QFETCH(QString, chosen);
    QFETCH(bool, exists);
    QFETCH(QString, written);
    buildSyncedLesson();
    const QString path = m_pFolder->filePath(chosen);
    if (exists) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    KVXMLExportDialog dialog;
    QCOMPARE(exportInto(dialog, path, "radioButtonOld"), 1);
    QCOMPARE(dialog.getPath(), path);
    QCOMPARE(dialog.getWrittenPath(), m_pFolder->filePath(written));
    QVERIFY(QFile::exists(m_pFolder->filePath(written)));
    // One folder for a new file, none for an existing one. This catches a folder made beside a
    // file that was written in place.
    QCOMPARE(QDir(m_pFolder->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), exists ? 0 : 1);
    QCOMPARE(m_pFiles->requests().value(0).filter, QStringLiteral("XML-Dateien (*.xml);;Alle Dateien (*)"));
}

void TestKVXmlDialogs::exportIntoASpecialFileIsRefused_data()
{
    // The rows are shared through the fixture. They fill the columns "cloud" and "target" that the
    // test fetches, so the first argument here and the name in QFETCH have to agree.
    KVNonRegularTarget::addRows("cloud", QStringLiteral("XML"), QStringLiteral("cloud"));
}

// A save file would put a regular file in the place of the FIFO or the
// device: the export is refused by name, and nothing is asked of the server.
void TestKVXmlDialogs::exportIntoASpecialFileIsRefused()
{
    QFETCH(bool, cloud);
    QFETCH(QString, target);
    buildSyncedLesson();
    const KVNonRegularTarget special(target, m_pFolder->filePath(QStringLiteral("Englisch.xml")));
    // Without this check, a special file that could not be made would turn the test into an
    // ordinary export.
    QVERIFY(special.isMade());
    QVERIFY(m_pServer->clearRequests());
    KVXMLExportDialog dialog;
    QCOMPARE(exportInto(dialog, special.path(), cloud ? "radioButtonNew" : "radioButtonOld"), 0);
    // The message has to name the path, so that the user knows which of their files stands in the
    // way.
    QCOMPARE(dialog.getLastErrorMsg(), text(KVTextId::FileTargetNotRegular).arg(special.path()));
    QVERIFY(special.isStillNotRegular());
    QCOMPARE(m_pServer->requests().size(), 0);
}

void TestKVXmlDialogs::exportIntoASpecialFileInItsOwnFolderIsRefused_data()
{
    QTest::addColumn<QString>("target");

    for (const char* target : {"fifo", "link to a fifo", "link to a device node"})
        QTest::newRow(target) << target;
}

// A new exchange file goes into a folder of its own: what lies at the name
// there is refused by name as the chosen path is, and stays as it was.
void TestKVXmlDialogs::exportIntoASpecialFileInItsOwnFolderIsRefused()
{
    QFETCH(QString, target);
    buildSyncedLesson();
    // This has to be the folder name the dialog derives from Englisch.xml. It is made before the
    // special file, which could not be placed in a missing folder.
    QVERIFY(QDir(m_pFolder->path()).mkdir(QStringLiteral("XML Export - Englisch")));
    const KVNonRegularTarget special(target, m_pFolder->filePath(QStringLiteral("XML Export - Englisch/Englisch.xml")));
    QVERIFY(special.isMade());
    KVXMLExportDialog dialog;
    // Nothing lies at the chosen path itself. The refusal can therefore come just from the name
    // inside the folder, and the message below names that inner path, not the chosen one.
    QCOMPARE(exportInto(dialog, m_pFolder->filePath(QStringLiteral("Englisch.xml")), "radioButtonOld"), 0);
    QCOMPARE(dialog.getLastErrorMsg(), text(KVTextId::FileTargetNotRegular).arg(special.path()));
    QVERIFY(special.isStillNotRegular());
}

void TestKVXmlDialogs::specialFilePlacedWhileExportingIsNotReplaced_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kind");
    // The chosen name is a link to the written file, which is regular until the export runs.
    QTest::addColumn<bool>("throughLink");

    QTest::newRow("XML") << "Englisch.xml" << "XML Export - Englisch/Englisch.xml" << "radioButtonOld" << false;
    QTest::newRow("cloud") << "Englisch.kv2" << "Englisch.kv2" << "radioButtonNew" << false;
    // Here the chosen and the written name differ: the user picks the link Verweis.kv2, and the
    // bytes belong in Englisch.kv2.
    QTest::newRow("cloud through a link pointed elsewhere meanwhile")
        << "Verweis.kv2" << "Englisch.kv2" << "radioButtonNew" << true;
}

// The save file takes its name by renaming at its end: a FIFO put there
// after the checks at the start is refused then, not replaced. Through a
// link, "there" is the file the link led to when the export opened it.
void TestKVXmlDialogs::specialFilePlacedWhileExportingIsNotReplaced()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    buildSyncedLesson();
    KVXMLExportDialog dialog;
    const QString path = m_pFolder->filePath(written);
    // An empty link tells PlacedWhileExporting to place the FIFO and to touch nothing else.
    const QString link = throughLink ? m_pFolder->filePath(chosen) : QString();
    // The link needs a regular file behind it at the start. Otherwise the first check would
    // already refuse the export, and the later one would not be reached.
    if (throughLink) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        QVERIFY(QFile::link(path, link));
    }
    // Installed before the dialog runs, and declared after the dialog, so it is destroyed first
    // and its filter leaves a label that still exists.
    const PlacedWhileExporting fifo(dialog, QStringLiteral("fifo"), path, link);
    QCOMPARE(exportInto(dialog, m_pFolder->filePath(chosen), qPrintable(kind)), 0);
    // The path named is the file the link led to at the start, neither the link nor the file it
    // was pointed at meanwhile.
    QCOMPARE(dialog.getLastErrorMsg(), text(KVTextId::FileTargetNotRegular).arg(path));
    QVERIFY(fifo.isStillNotRegular());
}

// A small export waits whole in the save file's buffer until it is
// committed: the full disk turns it away there, and the earlier file stays.
void TestKVXmlDialogs::localExportOntoAFullDiskKeepsTheEarlierFile()
{
    buildSyncedLesson();
    // No free space is asked for, so leftFree stays 0 and even the small document finds no room.
    exportOntoAFullDisk(QStringLiteral("64k"));
}

void TestKVXmlDialogs::localExportWhoseMediaFillTheDisk_data()
{
    QTest::addColumn<int>("type");

    QTest::newRow("picture") << int(KVConnection::KVMediaTypeImage);
    QTest::newRow("stored sound") << int(KVConnection::KVMediaTypeAudio);
    QTest::newRow("plain card video") << int(KVConnection::KVMediaTypeStreamingVideo);
    // The invalid type marks the row without a medium. The test then makes the document itself too
    // large by means of a long question.
    QTest::newRow("no medium, a long card text") << int(KVConnection::KVMediaTypeInvalid);
}

// The document fits, the medium beside it does not (or, without one, the
// document itself does not): the disk is named, and neither the medium nor
// its part file stays.
void TestKVXmlDialogs::localExportWhoseMediaFillTheDisk()
{
    QFETCH(int, type);
    buildSyncedLesson();
    // 512 KiB is 524288 bytes, against the 65536 bytes left free below. The medium is eight times
    // too large, while a document with two short cards still fits.
    const int bytes = 512 * 1024;
    if (type == KVConnection::KVMediaTypeInvalid) {
        KVFileCard card;
        // Each letter takes at least one byte in the file, so the question alone exceeds the free
        // space.
        card.setQuestion(QString(bytes, QLatin1Char('w')));
        QVERIFY(db()->storeFilecard(&card, m_pLesson->getID()));
    } else {
        storeMediumOfFirstCard(KVConnection::KVMediaType(type), bytes);
    }
    exportOntoAFullDisk(QStringLiteral("1m"), 64 * 1024);
}

// Shared by the tests with a full disk. The special condition is checked first: where the disk
// cannot be mounted the test is skipped, and where it is not really full the test fails instead of
// passing by chance. Callers must have stored the lesson before, and nothing should follow the
// call, because a skip leaves just this helper.
void TestKVXmlDialogs::exportOntoAFullDisk(const QString& size, qint64 leftFree)
{
    KVFullDiskFile disk(m_pFolder->filePath(QStringLiteral("voll")), QStringLiteral("Englisch.xml"), size, leftFree);
    if (disk.cannotMount())
        QSKIP("needs root to mount a small disk");
    QVERIFY(disk.isFull());
    KVXMLExportDialog dialog;
    QCOMPARE(exportInto(dialog, disk.path(), "radioButtonOld"), 0);
    // The message names the folder on the full disk and not the file, since the space is what is
    // missing.
    QCOMPARE(dialog.getLastErrorMsg(), KVDiskFull::message(QFileInfo(disk.path()).absolutePath()));
    // An empty text means no change since the disk was filled. This one comparison covers the
    // earlier file as well as a medium or part file left behind.
    QCOMPARE(disk.changeSinceFilled(), QString());
}

// Stores a picture inside the media object, but a sound or a video as a file of its own, with
// storeMedia() recording it afterwards. The content is a repeated letter, because the size is what
// the full-disk tests need. Other types than picture and streaming video are handled as a sound.
void TestKVXmlDialogs::storeMediumOfFirstCard(KVConnection::KVMediaType type, int bytes)
{
    KVMedia medium;
    medium.setType(type);
    // The medium has to hang on a card that goes into the export, or it would not be written
    // beside the document.
    medium.setFKFilecard(rows(QStringLiteral("SELECT MIN(id) FROM KVFileCard")).value(0).toInt());
    const QByteArray content(bytes, 'm');
    if (type == KVConnection::KVMediaTypeImage) {
        medium.setOriginalMediaName(QStringLiteral("bild.png"));
        medium.setData(content);
        QVERIFY(db()->storeMedia(medium, true));
        return;
    }
    const QString plain = m_pFolder->filePath(QStringLiteral("quelle"));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == bytes);
    // Closing writes out what is still buffered. The copy made next reads the file by its name and
    // needs it complete.
    file.close();
    if (type == KVConnection::KVMediaTypeStreamingVideo) {
        medium.setOriginalMediaName(QStringLiteral("film.webm"));
        // The file type is added before the medium's name is used, since the copy below is stored
        // under what getMediaName() returns.
        medium.appendMediaFiletype(QStringLiteral("webm"));
        // A plain card video is stored without encryption, unlike the sound in the other branch,
        // so the export is tried with both kinds of stored file.
        QCOMPARE(KVMediaService(KVMediaService::StoringModeEncrypt)
                     .storeStreamingVideoUnencrypted(plain, medium.getMediaName(), bytes),
                 KVBackgroundCopy::Result::Copied);
    } else {
        medium.setOriginalMediaName(QStringLiteral("ton.mp3"));
        QVERIFY(!KVStoredMediaFixture::storeEncrypted(plain, medium.getMediaName()).isEmpty());
    }
    QVERIFY(db()->storeMedia(medium));
}

void TestKVXmlDialogs::exportProgress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<QString>("shown");

    // The megabytes are whole units of 1048576 bytes, rounded down: 1048575 bytes are one short of
    // the first and show as 0 MB.
    QTest::newRow("just under one mebibyte") << qint64(1048575) << "Die Cloud-Datei wird empfangen …\n\n0 MB";
    // 5000000 / 1048576 is about 4.77 and shows as 4 MB, not as 5.
    QTest::newRow("five million bytes") << qint64(5000000) << "Die Cloud-Datei wird empfangen …\n\n4 MB";
    // A progress of 0 does not touch the label, so whatever text was there stays.
    QTest::newRow("nothing yet") << qint64(0) << "before";
}

void TestKVXmlDialogs::exportProgress()
{
    QFETCH(qint64, received);
    QFETCH(QString, shown);
    // The slot is called directly on a dialog that is not shown, so neither a server nor a
    // transfer takes part.
    KVXMLExportDialog dialog;
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("labelProgress"));
    label->setText(QStringLiteral("before"));
    dialog.slotCloudExportProgress(received);
    QCOMPARE(label->text(), shown);
}

void TestKVXmlDialogs::switchingTheKindEmptiesThePath()
{
    KVXMLExportDialog dialog;
    m_pFiles->answer(m_pFolder->filePath(QStringLiteral("a.kv2")));
    KVModalDialogDriver::whenShown([](QDialog& shown) {
        // The dialog opens with the cloud file as its kind. exportLesson() relies on this when it
        // clicks no kind.
        QVERIFY(child<QRadioButton>(shown, "radioButtonNew")->isChecked());
        click(shown, "buttonFileChooser");
        QVERIFY(!child<QLineEdit>(shown, "lineEditFilePath")->text().isEmpty());
        // A path chosen for one kind carries the wrong ending for the other, so the field must be
        // empty after the switch, and the label must ask for the other file.
        click(shown, "radioButtonOld");
        QCOMPARE(child<QLineEdit>(shown, "lineEditFilePath")->text(), QString());
        QCOMPARE(child<QLabel>(shown, "labelFormat")->text(), text(KVTextId::XmlChooseXmlFile));
        click(shown, "cancel");
    });
    // Closing with Cancel gives 0 like a refused export. The empty message tells the two apart.
    QCOMPARE(KVBoundedWait::exec(dialog), 0);
    QCOMPARE(dialog.getLastErrorMsg(), QString());
    QCOMPARE(m_pFiles->requests().value(0).filter, QStringLiteral("Cloud-Dateien (*.kv2);;Alle Dateien (*)"));
}

void TestKVXmlDialogs::importForm_data()
{
    QTest::addColumn<DialogAction>("action");
    QTest::addColumn<QStringList>("visible");

    // An empty action stands for the dialog as it opens. The test checks for it before calling, as
    // calling an empty std::function throws.
    QTest::newRow("each opening") << DialogAction() << QStringList{"checkBoxReimport"};
    QTest::newRow("re-import checked") << DialogAction([](QDialog& d) { click(d, "checkBoxReimport"); })
                                       << QStringList{"checkBoxReimport", "checkBoxReimportDelete"};
    // Unchecking the re-import has to take away the option that depends on it, even if that option
    // was checked in between.
    QTest::newRow("re-import unchecked again") << DialogAction([](QDialog& d) {
        click(d, "checkBoxReimport");
        click(d, "checkBoxReimportDelete");
        click(d, "checkBoxReimport");
    }) << QStringList{"checkBoxReimport"};
    // The re-import belongs to the cloud import, so its box disappears with the change of kind
    // although it was checked before.
    QTest::newRow("local import") << DialogAction([](QDialog& d) {
        click(d, "checkBoxReimport");
        click(d, "radioButtonOld");
    }) << QStringList{"pushButtonShowOptions"};
    QTest::newRow("options open") << DialogAction([](QDialog& d) {
        click(d, "radioButtonOld");
        click(d, "pushButtonShowOptions");
    }) << QStringList{"pushButtonShowOptions", "widgetExtension"};
    // The opened options belong to the local import and have to disappear again, including the
    // extension that the button unfolded.
    QTest::newRow("back to the cloud import") << DialogAction([](QDialog& d) {
        click(d, "radioButtonOld");
        click(d, "pushButtonShowOptions");
        click(d, "radioButtonNew");
    }) << QStringList{"checkBoxReimport"};
}

void TestKVXmlDialogs::importForm()
{
    QFETCH(DialogAction, action);
    QFETCH(QStringList, visible);
    KVXMLImportDialog dialog;
    // The checks run while the dialog is open, because a child of a hidden window counts as not
    // visible.
    KVModalDialogDriver::whenShown([&](QDialog& shown) {
        if (action)
            action(shown);
        // The names are collected in the fixed order of the loop, so the lists in the rows have to
        // keep this order. The progress label is asked about as well, though no row expects it: it
        // must stay hidden as long as nothing is being sent.
        QStringList shownNow;
        for (const char* name : {"checkBoxReimport", "checkBoxReimportDelete", "pushButtonShowOptions",
                                 "widgetExtension", "cloudImportProgressLabel"}) {
            if (child<QWidget>(shown, name)->isVisible())
                shownNow << QString::fromLatin1(name);
        }
        QCOMPARE(shownNow, visible);
        // Deleting has to be a choice of its own, so the box must be unchecked when the re-import
        // brings it up.
        QVERIFY(!child<QCheckBox>(shown, "checkBoxReimportDelete")->isVisible()
                || !child<QCheckBox>(shown, "checkBoxReimportDelete")->isChecked());
        click(shown, "cancel");
    });
    QCOMPARE(KVBoundedWait::exec(dialog), 0);
}

void TestKVXmlDialogs::importProgress_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("shown");

    // Both numbers are rounded down: 3 * 1048576 bytes are exactly 3 MB, and 10000000 / 1048576 is
    // about 9.54, shown as 9.
    QTest::newRow("3 of 9") << qint64(3 * 1048576) << qint64(10000000) << "3 von 9 MB gesendet";
    // When sent equals total, a second paragraph says that the server is now working. The bytes
    // are compared, not the rounded figures, in this row 10000000 with 10000000.
    QTest::newRow("9 of 9") << qint64(10000000) << qint64(10000000)
                            << "9 von 9 MB gesendet\n\nDer Server verarbeitet jetzt die Datei.";
    QTest::newRow("nothing yet") << qint64(0) << qint64(10000000) << "before";
}

void TestKVXmlDialogs::importProgress()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(QString, shown);
    KVXMLImportDialog dialog;
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("cloudImportProgressLabel"));
    label->setText(QStringLiteral("before"));
    dialog.slotCloudImportProgress(sent, total);
    QCOMPARE(label->text(), shown);
}

void TestKVXmlDialogs::importRouting_data()
{
    QTest::addColumn<bool>("reimport");
    QTest::addColumn<bool>("deleteOthers");
    QTest::addColumn<bool>("withLesson");
    QTest::addColumn<bool>("withCategory");
    QTest::addColumn<QString>("target");

    // The lesson and the category are both set here, but the re-import goes to the general address
    // without a target, with the two boxes as its parameters.
    QTest::newRow("re-import with a current lesson") << true << true << true << true
                                                     << "/User/Import/XML?readblocksize=16384&updateContent=true"
                                                        "&deleteNotUpdatedContent=true";
    // With both ids present the lesson wins over the category. The ids are not known until the
    // sync, so the rows hold placeholders that the test fills in.
    QTest::newRow("into the lesson") << false << false << true << true << "/User/Import/XML/targetLessonId/{lesson}";
    QTest::newRow("into the category") << false << false << false << true
                                       << "/User/Import/XML/targetCategoryId/{category}";
    QTest::newRow("neither") << false << false << false << false
                             << "/User/Import/XML?readblocksize=16384&updateContent=false"
                                "&deleteNotUpdatedContent=false";
}

void TestKVXmlDialogs::importRouting()
{
    QFETCH(bool, reimport);
    QFETCH(bool, deleteOthers);
    QFETCH(bool, withLesson);
    QFETCH(bool, withCategory);
    QFETCH(QString, target);
    const QString path = cloudFile();
    QVERIFY(!path.isEmpty());
    KVXMLImportDialog dialog;
    // A cloud id of 0 means that there is no current lesson or category. The local category id is
    // not set at all, as the cloud import finds its way by the cloud ids.
    dialog.setLessonCloudID(withLesson ? m_pLesson->getLessonCloudID() : 0);
    dialog.setCategoryCloudID(withCategory ? m_pCategory->getCategoryCloudID() : 0);
    QCOMPARE(run(dialog, "xmlFileDialogButton", path, [=](QDialog& shown) {
        if (reimport)
            click(shown, "checkBoxReimport");
        if (deleteOthers)
            click(shown, "checkBoxReimportDelete");
    }), 1);
    // replace() changes the string it is called on, so it works on a copy and the fetched row
    // value stays as it is.
    const QString expected = QString(target)
                                 .replace(QStringLiteral("{lesson}"), QString::number(m_pLesson->getLessonCloudID()))
                                 .replace(QStringLiteral("{category}"),
                                          QString::number(m_pCategory->getCategoryCloudID()));
    // Just the beginning is compared, because further parameters may follow in the address.
    QVERIFY2(lastRequestTarget().startsWith(expected), qPrintable(lastRequestTarget()));
}

void TestKVXmlDialogs::cloudImportFailure_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<qint64>("messageId");

    const int type = KVConnection::KVFunctionTypeCloudImportRoot;
    // This row expects a message box and no message from the dialog, so its title is set and the
    // message id is 0. The rows with an unknown outcome have it the other way round.
    QTest::newRow("500") << QJsonObject{{"functionType", type}, {"kind", "status"}, {"status", 500}}
                         << text(KVTextId::XmlNetworkErrorTitle) << qint64(0);
    QTest::newRow("masked server error")
        << QJsonObject{{"functionType", type}, {"kind", "error"}, {"error", "DEFAULT_MASKED_ERROR_MESSAGE"}}
        << text(KVTextId::XmlMaskedErrorTitle) << qint64(0);
    // The file has reached the server when the connection breaks, so it may have been imported.
    // The message has to say that the outcome is unknown instead of calling it a failure.
    QTest::newRow("drop after the upload") << QJsonObject{{"functionType", type}, {"kind", "drop"}, {"times", 3}} << QString()
                                           << qint64(KVTextId::XmlImportOutcomeUnknown);
    QTest::newRow("silent after the upload") << QJsonObject{{"functionType", type}, {"kind", "silent"}}
                                             << QString() << qint64(KVTextId::XmlImportOutcomeUnknown);
    // Neither a box nor a dialog message is expected here, just the result 0.
    QTest::newRow("other server error")
        << QJsonObject{{"functionType", type}, {"kind", "error"}, {"error", "ENTITY_NOT_VALID"}} << QString()
        << qint64(0);
}

// Each failure gives its message, and the reused dialog opens enabled again.
void TestKVXmlDialogs::cloudImportFailure()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, boxTitle);
    QFETCH(qint64, messageId);
    const QString path = cloudFile();
    QVERIFY(!path.isEmpty());
    // Limits the wait for the server's answer to 1000 ms, for the row in which the server stays
    // silent after the upload.
    writeSetting(KVTextId::CloudImportOutcomeWaitSetting, 1000);
    QVERIFY(m_pServer->injectFault(fault));
    KVXMLImportDialog dialog;
    QCOMPARE(run(dialog, "xmlFileDialogButton", path), 0);
    QCOMPARE(dialog.getLastErrorMsg(), messageId ? text(messageId) : QString());
    const auto boxes = m_pMessages->presented();
    QCOMPARE(boxes.size(), boxTitle.isEmpty() ? 0 : 1);
    if (!boxTitle.isEmpty())
        QCOMPARE(boxes.first().title, boxTitle);

    // The same dialog object is opened a second time. The failed import had disabled its controls,
    // and they have to be usable again with the progress label gone.
    KVModalDialogDriver::whenShown([](QDialog& shown) {
        QVERIFY(child<QWidget>(shown, "radioButtonNew")->isEnabled());
        QVERIFY(child<QPushButton>(shown, "ok")->isEnabled());
        QVERIFY(child<QPushButton>(shown, "cancel")->isEnabled());
        QVERIFY(!child<QWidget>(shown, "cloudImportProgressLabel")->isVisible());
        click(shown, "cancel");
    });
    QCOMPARE(KVBoundedWait::exec(dialog), 0);
}

void TestKVXmlDialogs::cloudImportRefusedWithAChangedObject()
{
    const QString path = cloudFile();
    QVERIFY(!path.isEmpty());
    // The mark is set after the export, since the export would also refuse to run with a changed
    // object. The file is therefore good, and the refusal is the import's own.
    QVERIFY(m_pAnna->database().execute(QStringLiteral("UPDATE KVLesson SET changed = 1")));
    QVERIFY(m_pServer->clearRequests());
    KVXMLImportDialog dialog;
    QCOMPARE(run(dialog, "xmlFileDialogButton", path), 0);
    QCOMPARE(dialog.getLastErrorMsg(), text(KVTextId::XmlImportSyncFirst));
    QCOMPARE(m_pServer->requests().size(), 0);
}

// Anna's second computer: its first sync brings her lesson, the page shows
// its cards (which gives them their user data), and nothing waits for an upload.
void TestKVXmlDialogs::cloudImportRightAfterTheFirstSync()
{
    const QString path = cloudFile();
    QVERIFY(!path.isEmpty());
    // A third client with its own registration and machine name, but with Anna's account, so it
    // starts without her data and gets it by the sync.
    KVSyncClient laptop(Anna, Password, QStringLiteral("registration-c"), QStringLiteral("MACHINE-C"));
    activate(laptop, m_annaId);
    QCOMPARE(laptop.sync(), KVSyncClient::Succeeded);
    KVLesson shown;
    shown.setID(rows(QStringLiteral("SELECT id FROM KVLesson")).value(0).toInt());
    // Loading the cards creates their user data, as the page does. These new rows must not be
    // marked as changed, because the import would then ask for a sync first.
    QVERIFY(db()->loadAllFilecardsForLesson(&shown, true, false));
    QCOMPARE(shown.getFileCards().size(), 2);
    // Two rows of user data, one for each card, and a sum of 0 changed marks.
    QCOMPARE(rows(QStringLiteral("SELECT count(*), sum(changed) FROM KVFilecardUserdata")), QStringList{"2|0"});
    KVXMLImportDialog dialog;
    QCOMPARE(run(dialog, "xmlFileDialogButton", path), 1);
    QCOMPARE(dialog.getLastErrorMsg(), QString());
    QCOMPARE(laptop.sync(), KVSyncClient::Succeeded);
    // The import adds the lesson as a second one beside the original, so two lessons of the same
    // title are there after the sync.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM KVLesson WHERE title = 'Englisch' AND deleted = 0")),
             QStringList{"2"});
    // This client is local to the test, so it is deactivated before it goes out of scope, while
    // cleanup() still has the shared clients to deal with.
    laptop.deactivate();
}

// The audio lesson beside the lesson stays out of the file and of its folder.
void TestKVXmlDialogs::categoryExportLeavesOutMultimediaLessons()
{
    buildSyncedLesson();
    QTemporaryDir sources;
    // Writes a small file, stores it encrypted under the medium's name and records the medium. The
    // links to a card or lesson have to be set before the call, because the medium is stored at
    // its end.
    const auto storedAudio = [&](const QString& name, KVMedia& medium) {
        const QString plain = sources.filePath(name);
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("ID3 " + name.toUtf8()) > 0);
        file.close();
        medium.setType(KVConnection::KVMediaTypeAudio);
        medium.setOriginalMediaName(name);
        QVERIFY(!KVStoredMediaFixture::storeEncrypted(plain, medium.getMediaName()).isEmpty());
        QVERIFY(db()->storeMedia(medium));
    };
    KVFileCard card;
    card.setQuestion(QStringLiteral("hör zu"));
    // The card and its sound refer to each other, so the card is stored twice: first to get the id
    // that the medium needs, then with the medium's name in its text.
    QVERIFY(db()->storeFilecard(&card, m_pLesson->getID()));
    KVMedia sound;
    sound.setFKFilecard(card.getID());
    sound.setFKLesson(m_pLesson->getID());
    storedAudio(QStringLiteral("song.mp3"), sound);
    card.setQuestion(QStringLiteral("<p>hör zu <img src=\"kvaudio_%1\"></p>").arg(sound.getMediaName()));
    QVERIFY(db()->storeFilecard(&card, m_pLesson->getID()));
    KVLesson lecture;
    lecture.setTitle(QStringLiteral("Vortrag über Vokale"));
    QVERIFY(db()->storeLesson(&lecture, m_pCategory->getID(), 0));
    KVMedia recording;
    recording.setFKLesson(lecture.getID());
    storedAudio(QStringLiteral("lecture.mp3"), recording);
    // Here too the lesson is stored first for its id. It becomes a multimedia lesson with the
    // second storing, when the name of its recording is known.
    lecture.setMultimediaLesson(true);
    lecture.setAccordingMediaName(recording.getMediaName());
    QVERIFY(db()->storeLesson(&lecture, m_pCategory->getID(), 0));

    const QString path = m_pFolder->filePath(QStringLiteral("Sprachen.xml"));
    KVXMLExportDialog dialog;
    dialog.setCategory(m_pCategory.get());
    // Without a lesson the dialog exports the whole category, named after the chosen file.
    dialog.setLesson(nullptr);
    QCOMPARE(run(dialog, "buttonFileChooser", path, [&](QDialog& shown) {
        click(shown, "radioButtonOld");
        m_pFiles->answer(path);
        click(shown, "buttonFileChooser");
    }), 1);
    QCOMPARE(dialog.getLeftOutNote(),
             QStringLiteral("Nicht im Export: 0 Vokabelkarten, 1 Multimedia-Lektion und 0 Medien ohne gespeicherte "
                            "Datei (die Namen stehen im Protokoll)."));
    QStringList files = QDir(m_pFolder->filePath(QStringLiteral("XML Export - Sprachen"))).entryList(QDir::Files);
    // Sorting makes the order independent of the directory listing. Capital letters come before
    // small ones, so "Sprachen.xml" stands before "song.mp3". The file lecture.mp3 must be missing
    // from this list.
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("Sprachen.xml"), QStringLiteral("song.mp3")}));
}

// A multimedia lesson whose medium stayed behind is neither stored nor forgotten.
void TestKVXmlDialogs::importCountsLeftOutMultimediaLessons()
{
    activate(*m_pAnna, m_annaId);
    m_pCategory->setTitle(QStringLiteral("Sprachen"));
    m_pCategory->setUserCloudID(QString::number(m_annaId));
    QVERIFY(db()->storeCategory(m_pCategory.get(), 1));
    const QString path = m_pFolder->filePath(QStringLiteral("Kurs.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The inner lesson says that it has a medium and gives the original name film.mp4, but its
    // unique media name is empty, so the import has no file to look for. The outer lesson with its
    // text card is complete and has to be imported.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE KVXML>\n<KVXML><Lesson title=\"Kurs\" orderID=\"0\" "
               "mediaType=\"false\" xmlUniqueMediaName=\"\" originalMediaName=\"\"><Lesson title=\"Film\" orderID=\"0\" "
               "mediaType=\"true\" xmlUniqueMediaName=\"\" originalMediaName=\"film.mp4\"/><Textfilecard orderID=\"0\">"
               "<Question><![CDATA[q]]></Question><Answer><![CDATA[a]]></Answer><Crib><![CDATA[]]></Crib></Textfilecard>"
               "</Lesson></KVXML>\n");
    // The document is still buffered until the file is closed, and the import reads it by its
    // name.
    file.close();
    KVXMLImportDialog dialog;
    dialog.setCategoryID(m_pCategory->getID());
    QCOMPARE(run(dialog, "xmlFileDialogButton", path, [&](QDialog& shown) {
        click(shown, "radioButtonOld");
        m_pFiles->answer(path);
        click(shown, "xmlFileDialogButton");
    }), 1);
    // The inner lesson is counted twice, once for its missing medium and once for itself.
    QCOMPARE(dialog.getLeftOutNote(),
             QStringLiteral("Nicht importiert: 1 Medium, 1 Multimedia-Lektion ohne ihr Medium und 0 Attribute, die die "
                            "Datei nicht mitbringen darf (die Namen stehen im Protokoll)."));
    QCOMPARE(rows(QStringLiteral("SELECT title FROM KVLesson WHERE deleted = 0")), QStringList{"Kurs"});
}

// The server may be importing already: neither Cancel nor Escape ends the
// dialog then, and the outcome wait never retries.
void TestKVXmlDialogs::cancelAfterTheUploadWaitsForTheOutcome()
{
    const QString path = cloudFile();
    QVERIFY(!path.isEmpty());
    // Leaves 1500 ms between the end of the upload and the unknown outcome. Within this time the
    // action below has to see the disabled button and press Escape.
    writeSetting(KVTextId::CloudImportOutcomeWaitSetting, 1500);
    QVERIFY(m_pServer->injectFault({{"functionType", KVConnection::KVFunctionTypeCloudImportRoot},
                                    {"kind", "silent"}}));
    QVERIFY(m_pServer->clearRequests());
    KVXMLImportDialog dialog;
    bool stillRunning = false;
    const int result = run(dialog, "xmlFileDialogButton", path, {}, [&stillRunning](QDialog& shown) {
        // The button is disabled when the upload is through, so this waits for that moment. Before
        // it, a cancel would still be possible and the test would show nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>(shown, "cancel")->isEnabled(), 5000);
        QVERIFY(child<QLabel>(shown, "cloudImportProgressLabel")->text().endsWith(text(KVTextId::XmlServerProcessing)));
        QTest::keyClick(&shown, Qt::Key_Escape);
        // The state is kept in a variable because the dialog is closed by the time exec() has
        // returned.
        stillRunning = shown.isVisible();
    });
    QVERIFY(stillRunning);
    QCOMPARE(result, 0);
    QCOMPARE(dialog.getLastErrorMsg(), text(KVTextId::XmlImportOutcomeUnknown));
    // Exactly one request means that the import was not sent again after the silence. A second one
    // might import the lesson twice.
    QCOMPARE(m_pServer->requests().size(), 1);
}

void TestKVXmlDialogs::checkedKindIsDrawn_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<QString>("button");

    QTest::newRow("export, cloud file") << false << QStringLiteral("radioButtonNew");
    QTest::newRow("export, XML file") << false << QStringLiteral("radioButtonOld");
    QTest::newRow("import, cloud file") << true << QStringLiteral("radioButtonNew");
    QTest::newRow("import, XML file") << true << QStringLiteral("radioButtonOld");
}

void TestKVXmlDialogs::checkedKindIsDrawn()
{
    QFETCH(bool, import);
    QFETCH(QString, button);
    std::unique_ptr<QDialog> dialog;
    if (import)
        dialog = std::make_unique<KVXMLImportDialog>();
    else
        dialog = std::make_unique<KVXMLExportDialog>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* radio = dialog->findChild<QRadioButton*>(button);
    QVERIFY(radio);
    radio->setChecked(true);
    const QImage checked = indicatorOf(*radio);
    // A radio button that excludes others cannot be unchecked by setChecked(false) while it is the
    // checked one. Without this line both pictures would show the dot.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    const QImage unchecked = indicatorOf(*radio);
    // A null picture has no size and no pixels, so an empty grab has to be ruled out first. The
    // equal sizes are needed because the comparison reads both pictures at the same positions.
    QVERIFY(!checked.isNull());
    QCOMPARE(checked.size(), unchecked.size());
    // Asks for a difference of at least 100 out of 255 grey levels in one pixel, so a dot that is
    // drawn in nearly the colour of its background fails.
    QVERIFY2(largestGreyDifference(checked, unchecked) >= 100, "the checked dot is hardly seen");
}

void TestKVXmlDialogs::screenshots()
{
    // Layout requests are posted events: the picture waits for them.
    const auto grab = [](QDialog& shown, const QString& name) {
        QTest::qWait(50);
        KVScreenshot::save(shown, name);
    };
    KVXMLExportDialog exportDialog;
    KVModalDialogDriver::whenShown([&](QDialog& shown) {
        grab(shown, QStringLiteral("export-cloud"));
        click(shown, "radioButtonOld");
        grab(shown, QStringLiteral("export-xml"));
        // No transfer runs here, so the progress label is shown by hand to get its place in the
        // layout.
        exportDialog.findChild<QLabel*>(QStringLiteral("labelProgress"))->show();
        click(shown, "radioButtonNew");
        // The label is shown again after the kind has been switched back, before the progress text
        // is set for the picture.
        exportDialog.findChild<QLabel*>(QStringLiteral("labelProgress"))->show();
        // Gives the text with 4 MB, the same figure as in the rows of the export progress.
        exportDialog.slotCloudExportProgress(5000000);
        grab(shown, QStringLiteral("export-cloud-progress"));
        click(shown, "cancel");
    });
    KVBoundedWait::exec(exportDialog);
    KVXMLImportDialog importDialog;
    KVModalDialogDriver::whenShown([&](QDialog& shown) {
        click(shown, "checkBoxReimport");
        grab(shown, QStringLiteral("import-cloud"));
        click(shown, "radioButtonOld");
        click(shown, "pushButtonShowOptions");
        grab(shown, QStringLiteral("import-xml-options"));
        click(shown, "radioButtonNew");
        importDialog.findChild<QLabel*>(QStringLiteral("cloudImportProgressLabel"))->show();
        // Sent equals total, so the picture has the longest text, with the paragraph about the
        // server's work, and shows whether it fits.
        importDialog.slotCloudImportProgress(10000000, 10000000);
        grab(shown, QStringLiteral("import-cloud-progress"));
        click(shown, "cancel");
    });
    KVBoundedWait::exec(importDialog);
}

// The class is declared in this source file, so the moc output with its meta-object has to be
// included below for the slots to be found.
KV_TEST_MAIN(TestKVXmlDialogs)
#include "tst_kvxmldialogs.moc"
