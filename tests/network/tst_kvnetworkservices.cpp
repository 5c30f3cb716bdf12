/*
 * Checks the error, account, legal document and reminder services of the network code by calling
 * them directly. Most cases are tables: a _data() slot fills the columns, and the slot of the same
 * name fetches one row and compares what the service returns or signals. The account, legal
 * document and reminder services are reached through shared instances that outlive a single case,
 * so state can carry over from one row to the next. init() sets the program language to German
 * before each row, which the choice of legal texts rests on. The reminder cases also need a
 * created test database and a presenter that answers the dialogs from a script and lists them.
 */
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "KVCommunicationErrorService.h"
#include "KVCommunicationUserService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVExplanationDialog.h"
#include "KVInternalEventService.h"
#include "KVLanguageText.h"
#include "KVLegalDocumentService.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "texts/network-transport.h"

// Lets a list of these documents be a test data column: QTest stores cells by meta type, and
// QList<T> gets one by itself only once T is declared.
Q_DECLARE_METATYPE(KVConnection::KVLegalDocument)

namespace {
// A code of a network error that neither table knows; a made-up number
// beyond the network errors would be no value of their enumeration.
const int UnknownCode = QNetworkReply::UnknownServerError;
// One signal for each kind of error, spelled as in the service because the spies are attached by
// text. The compiler does not check these strings, so a signal renamed there has to be renamed
// here too. signalErrorOccured is absent since it is counted separately.
const char* const KindSignals[] = {
    "signalServerConnectionLost",  "signalProxyConnectionLost",         "signalServerAuthenticationRequired",
    "signalProxyAuthenticationRequired", "signalServerCredentialsIncorrect", "signalServerContentAccessDenied",
    "signalServerContentNotFound", "signalUnknownError",                "signalSSLError",
    "signalProtocolFailure",       "signalUserCannotBeRegistered",      "signalAccessDenied"};

using Documents = QList<KVConnection::KVLegalDocument>;

KVConnection::KVLegalDocument document(KVConnection::KVLanguage language, KVConnection::KVLegalDocumentType type,
                                       const QString& text)
{
    KVConnection::KVLegalDocument legal;
    legal.language = language;
    legal.type = type;
    legal.text = text;
    return legal;
}

// Handed to the presenter together with an answer, to act on the dialog being answered.
// findChild() without a name returns the first check box in the object tree, or null, so the
// dialog has to contain one.
void tickDoNotShowAgain(QDialog& dialog)
{
    dialog.findChild<QCheckBox*>()->setChecked(true);
}
}

class TestKVNetworkServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void errorIsSignalledByItsKind_data();
    void errorIsSignalledByItsKind();
    void errorRecordGivesTheTextOfItsCode_data();
    void errorRecordGivesTheTextOfItsCode();
    void accountDataNeedsBothTexts_data();
    void accountDataNeedsBothTexts();
    void accountDataIsClearedAndCopied();
    void legalDocumentsFromTheServer_data();
    void legalDocumentsFromTheServer();
    void licenceComesFromTheResources_data();
    void licenceComesFromTheResources();
    void reminderShowsUntilTicked();
    void reminderMarkBelongsToTheUser();
};

void TestKVNetworkServices::initTestCase()
{
    // The spies record signal arguments as QVariants by their type; registering the enumeration
    // lets them keep the code, which errorIsSignalledByItsKind() reads back with value().
    qRegisterMetaType<KVConnection::KVServiceAccessCode>();
}

void TestKVNetworkServices::init()
{
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
}

void TestKVNetworkServices::errorIsSignalledByItsKind_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("kindSignal");
    // Counts signalErrorOccured, which is expected beside the signal of the kind and not instead
    // of it.
    QTest::addColumn<int>("generalSignals");

    QTest::newRow("203 content not found") << 203 << "signalServerContentNotFound" << 1;
    QTest::newRow("2 connection lost") << 2 << "signalServerConnectionLost" << 1;
    QTest::newRow("6 TLS") << 6 << "signalSSLError" << 1;
    QTest::newRow("104 proxy") << 104 << "signalProxyConnectionLost" << 1;
    QTest::newRow("501 unknown") << 501 << "signalUnknownError" << 1;
    QTest::newRow("403 access denied") << 403 << "signalAccessDenied" << 1;
    QTest::newRow("410 not registrable") << 410 << "signalUserCannotBeRegistered" << 1;
    // 500 belongs to none of the listed kinds. The empty name matches no entry of KindSignals, so
    // all twelve spies must stay at 0, while the general signal is expected twice.
    QTest::newRow("500 other") << 500 << QString() << 2;
}

void TestKVNetworkServices::errorIsSignalledByItsKind()
{
    QFETCH(int, code);
    QFETCH(QString, kindSignal);
    QFETCH(int, generalSignals);

    KVCommunicationErrorService service;
    QSignalSpy general(&service, &KVCommunicationErrorService::signalErrorOccured);
    // QSignalSpy is a QObject and can be neither copied nor moved, so the growing vector holds
    // pointers to the spies.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> kinds;
    for (const char* name : KindSignals) {
        // The leading "2" is what the SIGNAL() macro puts before a signature; QSignalSpy refuses a
        // text without it. The argument types have to be written just as the signal declares them.
        const QByteArray signature = QByteArray("2") + name + "(KVConnection::KVServiceAccessCode,QString)";
        kinds.push_back({QString::fromLatin1(name), std::make_unique<QSignalSpy>(&service, signature.constData())});
    }
    const auto accessCode = static_cast<KVConnection::KVServiceAccessCode>(code);
    service.handleError(accessCode, QStringLiteral("message"));

    // Has to come before first(): a failed QCOMPARE leaves the function, so an empty list is never
    // read.
    QCOMPARE(general.count(), generalSignals);
    QCOMPARE(general.first().at(1).toString(), QStringLiteral("message"));
    for (const auto& kind : kinds) {
        // Tests the silent kinds as well as the expected one. For code 203
        // signalServerContentNotFound must have fired once and the other eleven not at all.
        QCOMPARE(kind.second->count(), kind.first == kindSignal ? 1 : 0);
        if (kind.first == kindSignal)
            QCOMPARE(kind.second->first().at(0).value<KVConnection::KVServiceAccessCode>(), accessCode);
    }
}

void TestKVNetworkServices::errorRecordGivesTheTextOfItsCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // -1 is no error code here: the test takes a negative number as the request for the default
    // constructor, whose text must be the one for a missing network.
    QTest::newRow("default record") << -1 << KVLanguageText::ui(KVTextId::CommunicationErrorNoNetwork);
    QTest::newRow("0") << 0 << KVLanguageText::ui(KVTextId::CommunicationErrorNoError);
    QTest::newRow("410") << 410 << KVLanguageText::ui(KVTextId::CommunicationErrorUserCannotBeRegistered);
    // The expected text is asked from KVErrorService, so this row checks that both classes agree,
    // whatever the wording is.
    QTest::newRow("6 as the known network error") << 6 << KVErrorService::getInstance()->knownNetworkErrorUserText(6);
    QTest::newRow("a code no table knows") << UnknownCode << QString();
}

void TestKVNetworkServices::errorRecordGivesTheTextOfItsCode()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    const KVCommunicationErrorServiceErrorObj record =
        code < 0 ? KVCommunicationErrorServiceErrorObj()
                 : KVCommunicationErrorServiceErrorObj(static_cast<KVConnection::KVServiceAccessCode>(code));
    // Guards the table itself: an expected text that came out empty would let the comparison pass
    // on two empty strings. Only the unknown code may expect one.
    QVERIFY(code == UnknownCode || !text.isEmpty());
    QCOMPARE(record.errorTextByEvaluatingErrorCode(), text);
}

void TestKVNetworkServices::accountDataNeedsBothTexts_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("taken");

    QTest::newRow("both") << "anna@example.org" << "secret" << true;
    QTest::newRow("no e-mail") << QString() << "secret" << false;
    QTest::newRow("no password") << "anna@example.org" << QString() << false;
}

void TestKVNetworkServices::accountDataNeedsBothTexts()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, taken);

    KVCommunicationUserService* service = KVCommunicationUserService::getInstance();
    // Leaves a known address and an empty password as the state a refused call must not touch. In
    // the row without a password the earlier address has to survive, although a new one was
    // passed.
    service->clear();
    service->setEmail(QStringLiteral("before@example.org"));
    // Attached after the preparation, so only signals sent by setAccountData() are counted.
    QSignalSpy set(service, &KVCommunicationUserService::signalAccountDataSet);
    service->setAccountData(email, password);
    QCOMPARE(set.count(), taken ? 1 : 0);
    QCOMPARE(service->getEmail(), taken ? email : QStringLiteral("before@example.org"));
    QCOMPARE(service->getPassword(), taken ? password : QString());
}

void TestKVNetworkServices::accountDataIsClearedAndCopied()
{
    KVCommunicationUserService* service = KVCommunicationUserService::getInstance();
    service->setAccountData(QStringLiteral("anna@example.org"), QStringLiteral("secret"));
    service->setUserCloudID(QStringLiteral("17"));
    service->setRegistrationID(QStringLiteral("registration"));
    // Deliberately different from Active, the value expected after clear(); otherwise the last
    // comparison would pass without any reset.
    service->setActivationStatus(KVConnection::KVObjectStatusRemoved);

    // A change to the returned data must stay in the copy and not reach the account held by the
    // service.
    KVServerAccountData copy = service->getAccountData();
    copy.setEmail(QStringLiteral("other@example.org"));
    QCOMPARE(service->getEmail(), QStringLiteral("anna@example.org"));

    service->clear();
    QVERIFY(service->getEmail().isEmpty());
    QVERIFY(service->getPassword().isEmpty());
    QVERIFY(service->getUserCloudID().isEmpty());
    QVERIFY(service->getRegistrationID().isEmpty());
    QCOMPARE(service->getActivationStatus(), KVConnection::KVObjectStatusActive);
}

void TestKVNetworkServices::legalDocumentsFromTheServer_data()
{
    QTest::addColumn<Documents>("documents");
    // The number of a KVLegalDocumentType: 1 asks for the terms and conditions, 3 for the privacy
    // policy.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    const auto german = KVConnection::KVLanguageGerman;
    const auto english = KVConnection::KVLanguageEnglish;
    const Documents privacy{document(german, KVConnection::KVLegalDocumentTypePrivacyPolicy, "Datenschutz"),
                            document(english, KVConnection::KVLegalDocumentTypePrivacyPolicy, "Privacy")};
    // The shared service is not reset between rows. No row expects an empty text for a type that
    // an earlier row stored, so the table does not depend on a new list clearing the old one. Keep
    // to this when adding or moving rows.
    QTest::newRow("before any reply") << Documents() << 1 << QString();
    // The list holds this document in both languages, and the program language set by init()
    // decides for the German one.
    QTest::newRow("German text in German") << privacy << 3 << "Datenschutz";
    QTest::newRow("document not in the reply") << privacy << 2 << QString();
    QTest::newRow("licence is never kept")
        << Documents{document(german, KVConnection::KVLegalDocumentTypeLicenseAgreement, "Lizenz")} << 0 << QString();
    // Language and type are the same in both entries, so the position decides: "alt" comes first
    // and is replaced by "neu".
    QTest::newRow("later replaces earlier")
        << Documents{document(german, KVConnection::KVLegalDocumentTypeTermsAndConditions, "alt"),
                     document(german, KVConnection::KVLegalDocumentTypeTermsAndConditions, "neu")}
        << 1 << "neu";
}

void TestKVNetworkServices::legalDocumentsFromTheServer()
{
    QFETCH(Documents, documents);
    QFETCH(int, type);
    QFETCH(QString, expected);

    KVLegalDocumentService::instance()->storeLegalDocumentsInternally(documents);
    QCOMPARE(KVLegalDocumentService::instance()->getLegalDocumentFromInternalStorage(
                 static_cast<KVConnection::KVLegalDocumentType>(type)),
             expected);
}

void TestKVNetworkServices::licenceComesFromTheResources_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("heading");
    QTest::newRow("DE") << "DE" << "Lizenzvereinbarung";
    QTest::newRow("EN") << "EN" << "Licence";
    QTest::newRow("PT") << "PT" << "licença";
}

// The program language is German; the other languages' licences lie beside it.
void TestKVNetworkServices::licenceComesFromTheResources()
{
    QFETCH(QString, language);
    QFETCH(QString, heading);

    QFile resource(QStringLiteral(":textresources/license_") + language);
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(resource.readAll());
    QVERIFY(content.contains(heading, Qt::CaseInsensitive));
    // The service is given a type but no language, so its answer can only be compared in the row
    // of the program language. With "DE" set, the "EN" and "PT" rows end after the check of the
    // heading.
    if (KVSettingsService::getProgramLanguage() == language) {
        QString text;
        KVLegalDocumentService::instance()->getLegalDocumentFromDatabase(
            KVConnection::KVLegalDocumentTypeLicenseAgreement, text);
        QCOMPARE(text, content);
    }
}

void TestKVNetworkServices::reminderShowsUntilTicked()
{
    KVTestDatabase database;
    database.create();
    KVScriptedDialogPresenter presenter;
    const QString text = QStringLiteral("Favoriten filtern die Karten.");
    const auto event = KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLearnview;

    // The first call shows the dialog without a tick, so the event stays unmarked. The second
    // shows it again and ticks the box, and the third must be silent. The fourth names another
    // event, which the mark does not cover. That makes 1 + 1 + 0 + 1 = 3 dialogs.
    KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(event, text);
    presenter.answer(QStringLiteral("ok"), tickDoNotShowAgain);
    KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(event, text);
    KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(event, text);
    KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(
        KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilecardEditView, text);

    const QList<KVScriptedDialogPresenter::PresentedDialog> shown = presenter.presented();
    QCOMPARE(shown.size(), 3);
    for (const auto& dialog : shown)
        QCOMPARE(dialog.className, QStringLiteral("KVExplanationDialog"));
    database.close();
}

void TestKVNetworkServices::reminderMarkBelongsToTheUser()
{
    const auto event = KVConnection::KVInternalEventTypeAuthorRemindedAboutSecurityForMasterAccount;
    // Lives outside the block below, so its list goes on across both databases: one dialog after
    // the first, two after the second.
    KVScriptedDialogPresenter presenter;
    {
        KVTestDatabase first(QStringLiteral("first.bdb"));
        first.create();
        presenter.answer(QStringLiteral("ok"), tickDoNotShowAgain);
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(event, QStringLiteral("a"));
        // The box was ticked in the call before, so with the same database this one must add no
        // dialog.
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(event, QStringLiteral("a"));
        first.close();
    }
    QCOMPARE(presenter.presented().size(), 1);
    KVTestDatabase second(QStringLiteral("second.bdb"));
    second.create();
    // Same event, but another database: the dialog has to appear again, which it would not if the
    // mark were held in the shared service object.
    KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(event, QStringLiteral("a"));
    QCOMPARE(presenter.presented().size(), 2);
    second.close();
}

// The test class has Q_OBJECT inside a .cpp file, so the moc output must be included below the
// class for its slots to be found and linked.
KV_TEST_MAIN(TestKVNetworkServices)
#include "tst_kvnetworkservices.moc"
