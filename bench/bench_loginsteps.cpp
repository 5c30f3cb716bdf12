// Runs each login step against the loopback server program and, beside it in
// the same run, the very requests that the step sent (method, target, headers
// and body, as the server logged them) one after the other on one kept raw
// socket, each written whole. The program writes a request with a body in one
// piece too; through an access manager, which writes head and body apart,
// the raw side would wait some 40 ms for the server's delayed acknowledgement
// that the step never waits for. Prints the time per step of each, the
// difference and the ratio; the goal is a step within 50 ms of its raw requests.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>

#include "KVBenchRawHttpConnection.h"
#include "KVBenchRequestReplay.h"
#include "KVBenchSetUp.h"
#include "KVCommunicationUserService.h"
#include "KVCryptoService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLegalsNotConfirmedController.h"
#include "KVLoginUtilsController.h"
#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestAccount.h"
#include "KVTestEnvironment.h"
#include "KVUserController.h"
#include "KVUserNotConfirmedController.h"
#include "KVUserNotFoundController.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"
#include "KVWrongPasswordController.h"

namespace {
const QString Email = QStringLiteral("bench@loopback.test");
const QString Password = QStringLiteral("bench-password");
const QString RegistrationId = QStringLiteral("bench-registration");
const int Repetitions = 10;

class Bench
{
public:
    bool setUp();
    // Prepares each run untimed, then times the step; the raw side replays
    // the requests of the step's last run.
    void run(const char* label, const std::function<void()>& prepare, const std::function<bool()>& step);

private:
    bool replayAll(const QList<KVBenchRequestReplay::LoggedRequest>& requests);

    KVLoopbackServerProcess m_server;
    KVBenchRawHttpConnection m_raw;
};

bool Bench::setUp()
{
    // The baseline sends the logged requests again, credentials and all.
    if (!m_server.start({QStringLiteral("--log-credentials")})) {
        std::fprintf(stderr, "The loopback server did not start: %s\n", qPrintable(m_server.errorText()));
        return false;
    }
    KVTestAccount::installFixedMachine();
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    return m_server.createAccount(Email, Password, RegistrationId) > 0 && m_raw.open(QUrl(m_server.baseUrl()));
}

// False when one of them failed; all are sent in any case.
bool Bench::replayAll(const QList<KVBenchRequestReplay::LoggedRequest>& requests)
{
    bool allAnswered = true;
    for (const KVBenchRequestReplay::LoggedRequest& request : requests)
        allAnswered = m_raw.send(KVBenchRawHttpConnection::requestText(request.method, request.url, request.headers,
                                                                       request.body))
                      && allAnswered;
    return allAnswered;
}

void Bench::run(const char* label, const std::function<void()>& prepare, const std::function<bool()>& step)
{
    double ours = 0;
    for (int i = 0; i < Repetitions; ++i) {
        prepare();
        m_server.clearRequests();
        QElapsedTimer timer;
        timer.start();
        if (!step())
            std::fprintf(stderr, "%s: a run of the step failed.\n", label);
        ours += timer.nsecsElapsed() / 1e6;
    }
    const QList<KVBenchRequestReplay::LoggedRequest> requests = KVBenchRequestReplay::loggedRequests(m_server);
    double raw = 0;
    for (int i = 0; i < Repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!replayAll(requests))
            std::fprintf(stderr, "%s: a raw request failed.\n", label);
        raw += timer.nsecsElapsed() / 1e6;
    }
    ours /= Repetitions;
    raw /= Repetitions;
    std::printf("%-22s step %8.2f ms   raw %d requests %8.2f ms   difference %7.2f ms   ratio %.2f\n", label, ours,
                requests.size(), raw, ours - raw, ours / raw);
}

void resetLocalAccounts()
{
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QSettings().clear();
    KVCommunicationUserService::getInstance()->clear();
}

void signInLocally()
{
    resetLocalAccounts();
    KVUserService::createUser(Email, Password);
    kvBenchRequire(KVDAOService::getDatabase()->setUserConfirmed(true), "setUserConfirmed");
    QString name = Email;
    QString password = Password;
    bool autologin = false;
    KVUserController::instance()->loginUser(name, password, autologin);
}
}

int main(int argc, char* argv[])
{
    KVTestEnvironment environment;
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Bench bench;
    if (!bench.setUp())
        return 1;

    KVUserNotFoundController userNotFound;
    bench.run("user not found", resetLocalAccounts, [&userNotFound] {
        userNotFound.setServerAccountData(Email, Password, false);
        return userNotFound.execute();
    });
    KVUserNotConfirmedController userNotConfirmed;
    const auto unconfirmedAccount = [] {
        resetLocalAccounts();
        KVUserService::createUser(Email, Password);
    };
    bench.run("user not confirmed", unconfirmedAccount, [&userNotConfirmed] {
        userNotConfirmed.setServerAccountData(Email, Password, false);
        return userNotConfirmed.execute();
    });
    KVWrongPasswordController wrongPassword;
    bench.run("wrong password", signInLocally, [&wrongPassword] {
        wrongPassword.setServerAccountData(Email, Password, false);
        return wrongPassword.execute();
    });
    KVLegalsNotConfirmedController legals;
    KVLoginUtilsController utilities;
    const auto signedInWithServerId = [&utilities] {
        signInLocally();
        utilities.setServerAccountData(Email, Password, false);
        utilities.updateCloudID(Email);
        KVDAOService::getDatabase()->rekeyDatabase(QString::fromLatin1(KVCryptoService::instance()->getEncryptionKey(
            RegistrationId, KVSystemInformation::instance()->getUniqueSystemIdentifierAsString())));
        KVUserSettingsService::setRegId(Email, RegistrationId);
    };
    bench.run("legal documents", signedInWithServerId, [&legals] {
        legals.setServerAccountData(Email, Password, false);
        legals.execute();
        return !legals.serverUnavailable();
    });
    bench.run("login utilities", signedInWithServerId, [&utilities] {
        utilities.setServerAccountData(Email, Password, false);
        return utilities.updateCloudIDAndRegID(Email);
    });
    return 0;
}
