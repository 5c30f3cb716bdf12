// The learn view on an encrypted database of N cards (first argument, default
// 100,000; every tenth card a multiple-choice card with two options), each
// figure beside its baseline of the same run:
// - 1,000 cards per method rated through the view's buttons, per card, beside
//   the controller's own answer and draw of the same number of cards, the two
//   taking turns in five rounds of 200;
// - starting a session (selection check to the first card shown) beside the
//   statements that very start ran on the user database (traced while timed),
//   run through the raw SQLCipher C API on a copy taken before the starts,
//   each prepared before the clock, with every column read by its type, the
//   two sides taking turns, the median of five runs each;
// - encrypting and decrypting 256 MiB through the media service beside raw EVP
//   AES-256-CBC over the same bytes in blocks of the same size, with the same
//   file reads and writes.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "KVBenchCollection.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRawStatement.h"
#include "KVBenchStatementTrace.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVLearnView.h"
#include "KVMediaContainer.h"
#include "KVMediaService.h"
#include "KVMultipleChoiceOption.h"
#include "KVMultipleChoiceWidget.h"
#include "KVOptionController.h"
#include "KVSettingsService.h"
#include "KVSqlCipherDriver.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/database.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString User = QStringLiteral("bench@example.org");
const int RatedCards = 1000;
const qint64 CopyBytes = 256LL * 1024 * 1024;
const int Block = 16384;

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// The controls the benchmark presses, looked up once: a lookup in the view's
// deep widget tree costs more than the view's own work for a card.
struct Controls
{
    explicit Controls(KVLearnView& view)
        : showAnswer(view.findChild<QPushButton*>("pushButtonShowAnswer"))
        , right(view.findChild<QPushButton*>("pushButtonTrue"))
        , wrong(view.findChild<QPushButton*>("pushButtonFalse"))
        , nextAfterCheck(view.findChild<QPushButton*>("pushButtonGetNextFileCardAfterMC"))
        , choices(view.findChild<KVMultipleChoiceWidget*>("widgetMCAnswers"))
    {
    }

    QPushButton* showAnswer;
    QPushButton* right;
    QPushButton* wrong;
    QPushButton* nextAfterCheck;
    KVMultipleChoiceWidget* choices;
};

// Answers the shown card through the view's buttons: multiple-choice cards by
// ticking their first option and taking the next-card button.
void rateShownCard(KVLearnView& view, const Controls& controls, int number)
{
    KVFileCard* card = view.mediaContainer()->getCurrentFileCard();
    if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice) {
        controls.choices->checkBoxOfRow(0)->setChecked(true);
        controls.showAnswer->click();
        controls.nextAfterCheck->click();
        return;
    }
    controls.showAnswer->click();
    (number % 4 == 3 ? controls.wrong : controls.right)->click();
}

// The time of one run, and how many cards it rated.
struct Run
{
    double milliseconds = 0;
    int cards = 0;

    void add(const Run& other)
    {
        milliseconds += other.milliseconds;
        cards += other.cards;
    }
    double perCard() const { return milliseconds / qMax(cards, 1); }
};

Run throughTheView(KVLearnView& view, const Controls& controls, int method, int count)
{
    KVOptionController::setLearnEngineMode(method);
    view.slotStartLearning();
    QElapsedTimer timer;
    timer.start();
    Run run;
    for (; run.cards < count && view.mediaContainer()->getCurrentFileCard(); ++run.cards)
        rateShownCard(view, controls, run.cards);
    run.milliseconds = timer.nsecsElapsed() / 1e6;
    view.stopForClosing();
    QApplication::processEvents();
    return run;
}

Run controllerAlone(int method, int count)
{
    KVLearnController controller{KVLearningMethod(method), QList<int>{1}};
    controller.startLearning();
    QElapsedTimer timer;
    timer.start();
    Run run;
    for (; run.cards < count && controller.getCurrentFileCard(); ++run.cards) {
        if (run.cards % 4 == 3)
            controller.currentFileCardFalse();
        else
            controller.currentFileCardTrue();
        controller.drawNextFileCardFromLearnEngine();
    }
    run.milliseconds = timer.nsecsElapsed() / 1e6;
    controller.stopLearning();
    return run;
}

// The two sides take turns in rounds, so that a change in the machine's load
// falls on both.
const int Rounds = 5;

void perCard(KVLearnView& view, int method, int cards)
{
    const Controls controls(view);
    Run ours;
    Run raw;
    for (int round = 0; round < Rounds; ++round) {
        ours.add(throughTheView(view, controls, method, RatedCards / Rounds));
        raw.add(controllerAlone(method, RatedCards / Rounds));
    }
    std::printf("method %d: %d cards, through the view %7.2f ms per card   controller alone %7.2f ms   "
                "view adds %6.2f ms   ratio %.2f\n",
                method, cards, ours.perCard(), raw.perCard(), ours.perCard() - raw.perCard(),
                ours.perCard() / raw.perCard());
}

// On a machine shared with other work single starts scatter widely; both
// sides take the median of the same number of runs, taking turns.
const int StartRuns = 5;

double median(QVector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures.at(figures.size() / 2);
}

// One session start, selection check to the first card shown, and the
// statements it ran, with their values in place, in their order.
struct TracedStart
{
    double milliseconds = 0;
    QVector<QByteArray> statements;
};

// The timed start is the traced one: its baseline replays what it did.
TracedStart ourStart(KVLearnView& view)
{
    sqlite3* connection
        = qobject_cast<KVSqlCipherDriver*>(QSqlDatabase::database(facade()->connectionName()).driver())->connection();
    TracedStart start;
    {
        KVBenchStatementTrace trace(connection, KVBenchStatementTrace::Expanded);
        QElapsedTimer timer;
        timer.start();
        view.slotStartLearning();
        start.milliseconds = timer.nsecsElapsed() / 1e6;
        start.statements = trace.take();
    }
    if (!view.mediaContainer()->getCurrentFileCard())
        std::fprintf(stderr, "a session showed no card\n");
    view.stopForClosing();
    QApplication::processEvents();
    return start;
}

// The same statements through the raw C API on the copy's connection, each
// prepared before the clock, as the program's connection keeps its
// statements; every column of every row read by its type, as the program's
// driver reads it; traced in the same form as ours.
TracedStart rawStart(sqlite3* connection, const QVector<QByteArray>& statements)
{
    std::vector<std::unique_ptr<KVBenchRawStatement>> prepared;
    for (const QByteArray& text : statements)
        prepared.push_back(std::make_unique<KVBenchRawStatement>(connection, text));
    KVBenchStatementTrace trace(connection, KVBenchStatementTrace::Expanded);
    QElapsedTimer timer;
    timer.start();
    for (const std::unique_ptr<KVBenchRawStatement>& statement : prepared)
        statement->start().run();
    TracedStart start;
    start.milliseconds = timer.nsecsElapsed() / 1e6;
    start.statements = trace.take();
    return start;
}

// Our timed starts beside the raw replay of each, on a copy of the database
// taken before them, so that the replay's writes find what ours found.
void sessionStarts(KVLearnView& view, int method, const QString& rawPath)
{
    KVOptionController::setLearnEngineMode(method);
    sqlite3* connection = KVBenchRawDatabase::open(rawPath, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    QVector<double> ours;
    QVector<double> raw;
    QVector<double> ratios;
    QStringList counts;
    int differing = 0;
    for (int run = 0; run < StartRuns; ++run) {
        const TracedStart mine = ourStart(view);
        const TracedStart theirs = rawStart(connection, mine.statements);
        ours.append(mine.milliseconds);
        raw.append(theirs.milliseconds);
        ratios.append(mine.milliseconds / theirs.milliseconds);
        counts.append(QString::number(mine.statements.size()));
        differing += mine.statements != theirs.statements ? 1 : 0;
    }
    sqlite3_close(connection);
    std::printf("session start (method %d, median of %d): ours %8.1f ms   raw, the same statements %8.1f ms   "
                "ratio %.2f (median of each start's own %.2f)   statements per start %s, "
                "starts whose raw statements differ from ours: %d of %d\n",
                method, StartRuns, median(ours), median(raw), median(ours) / median(raw), median(ratios),
                qPrintable(counts.join(QLatin1Char('/'))), differing, StartRuns);
}

bool serviceCopy(KVMediaService& service, const QString& source, const QString& destination,
                 KVMediaService::StoringDirectoryMode mode)
{
    QEventLoop loop;
    QObject::connect(&service, SIGNAL(signalFilesaved()), &loop, SLOT(quit()));
    service.setFilenamesAndInitialize(source, destination, mode);
    service.processSaving();
    loop.exec();
    return service.lastCopySucceeded();
}

// The same file reads, block cipher calls and file writes as the device, without it.
double rawCopy(const QString& source, const QString& destination, bool encrypt)
{
    unsigned char key[32] = {7};
    unsigned char iv[16] = {3};
    QFile in(source);
    QFile out(destination);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    const int readSize = encrypt ? Block : Block + 16;
    QByteArray input(readSize, Qt::Uninitialized);
    QByteArray output(Block + 32, Qt::Uninitialized);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QElapsedTimer timer;
    timer.start();
    qint64 count;
    while ((count = in.read(input.data(), readSize)) > 0) {
        int length = 0;
        int finalLength = 0;
        auto* target = reinterpret_cast<unsigned char*>(output.data());
        EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
        EVP_CipherUpdate(context, target, &length, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(count));
        EVP_CipherFinal_ex(context, target + length, &finalLength);
        out.write(output.constData(), length + finalLength);
    }
    out.close();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    EVP_CIPHER_CTX_free(context);
    return elapsed;
}

void mediaCopies(const QString& folder)
{
    const QString plain = folder + QStringLiteral("/plain.bin");
    {
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<char>((i * 131) % 251);
        for (qint64 written = 0; written < CopyBytes; written += chunk.size())
            file.write(chunk);
    }
    const double mib = CopyBytes / 1048576.0;
    KVMediaService encrypting(KVMediaService::StoringModeEncrypt);
    QElapsedTimer timer;
    timer.start();
    // A stored medium takes its final name once its row is committed; there is no row here.
    const bool stored = serviceCopy(encrypting, plain, QStringLiteral("bench.mp4"), KVMediaService::DirectoryModeMediaFolder)
                        && encrypting.publishStoredFile(QStringLiteral("bench.mp4"));
    const double encryptMs = timer.nsecsElapsed() / 1e6;
    KVMediaService decrypting(KVMediaService::StoringModeDecrypt);
    timer.restart();
    const bool restored = serviceCopy(decrypting, KVSettingsService::getDefaultMediaDir() + QStringLiteral("/bench.mp4"),
                                      folder + QStringLiteral("/restored.bin"), KVMediaService::DirectoryModeFullPath);
    const double decryptMs = timer.nsecsElapsed() / 1e6;
    if (!stored || !restored)
        std::fprintf(stderr, "a media copy failed\n");
    const double rawEncryptMs = rawCopy(plain, folder + QStringLiteral("/raw.enc"), true);
    const double rawDecryptMs = rawCopy(folder + QStringLiteral("/raw.enc"), folder + QStringLiteral("/raw.dec"), false);
    std::printf("media encrypting copy: ours %8.1f MiB/s   raw EVP %8.1f MiB/s   ratio %.2f\n", mib / encryptMs * 1000,
                mib / rawEncryptMs * 1000, rawEncryptMs / encryptMs);
    std::printf("media decrypting copy: ours %8.1f MiB/s   raw EVP %8.1f MiB/s   ratio %.2f\n", mib / decryptMs * 1000,
                mib / rawDecryptMs * 1000, rawDecryptMs / decryptMs);
}

}

int main(int argc, char* argv[])
{
    // Each figure shows as it is made, also when a later part fails.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const int cards = argc > 1 ? QString(argv[1]).toInt() : 100000;
    KVSettingsService::addUser(User, QUuid::createUuid());
    KVUserSettingsService::setRegId(User, QStringLiteral("registration-1"));
    KVUserController::instance()->getCurrentUser()->setName(User);
    const QString path = home.path() + QStringLiteral("/learn.bdb");
    // The cache and temp-store settings a signed-in user's database opens with.
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVBenchCollection::fill(cards, true);
    // Every card has the user-data row its first answer would write: the
    // sequence method's passes through the view and through the controller
    // answer the same cards, and both then store alike.
    KVBenchCollection::execute("INSERT INTO KVFilecardUserdata (fk_filecard, favourite, deleted, changed, "
                               "object_changed_timestamp) SELECT id, 0, 0, 0, 1 FROM KVFileCard");
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
    facade()->closeDatabaseConnection();
    const QString rawPath = home.path() + QStringLiteral("/learn-raw.bdb");
    QFile::copy(path, rawPath);
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, Key);

    auto view = std::make_unique<KVLearnView>();
    QObject::connect(view.get(), &KVLearnView::signalGetCurrentLearnSelection, [](QList<int>& lessons) { lessons = {1}; });
    sessionStarts(*view, KVLearningMethod::LongTimeId, rawPath);
    for (int method = 0; method < 3; ++method)
        perCard(*view, method, cards);
    facade()->closeDatabaseConnection();
    view.reset();
    mediaCopies(home.path());
    return 0;
}
