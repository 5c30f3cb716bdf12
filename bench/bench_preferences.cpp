// The preferences page on an encrypted database of N cards (first argument,
// default 100,000) with the first-run options:
// - loading all options into the page, beside the same option rows read by
//   one prepared statement through the SQLCipher C API, and the number of
//   option rows the loads wrote (none should be);
// - one finished edit of a box interval (six option stores, each in its own
//   transaction), beside the six raw INSERT OR REPLACE statements, each in
//   its own transaction;
// - opening the page (texts, button sizes, the quota request to the loopback
//   server), beside a bare widget holding the same form shown once.
#include <algorithm>
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "KVBenchCollection.h"
#include "KVBenchRawDatabase.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLanguageText.h"
#include "KVLoopbackServerProcess.h"
#include "KVOptionViewNew.h"
#include "KVRestfulCommunicationService.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTestAccount.h"
#include "texts/database.h"
#include "ui_KVOptionViewNew.h"

namespace {

// The facade and the raw connection both open the file with this key, so the two halves of the run
// read one database.
const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const int LoadRuns = 1000;
const int StoreRuns = 100;
const int OpenRuns = 20;

// Looked up again on each call, so no function here keeps its own pointer to the database.
KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// Every option with its value, time stamp and change flag.
QStringList optionRows()
{
    QStringList rows;
    // The query uses the facade's own connection by name, so it reads the options as the page's
    // stores have left them.
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    // Ordering by key puts two snapshots of the same table in the same sequence. The time stamp
    // and change flag are part of each row, so a store that writes an unchanged value still shows
    // up once its time stamp moves.
    query.exec(QStringLiteral("SELECT key, value, lastModified, changed FROM options ORDER BY key"));
    while (query.next())
        rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toString()}
                    .join(QLatin1Char('|'));
    return rows;
}

// Compares whole rows as text. The result is 0 when both lists have the same length and each later
// row also stood in the earlier one. A changed row counts 1. An added row counts 2, once through
// the length and once through its text; a removed row counts 1 through the length.
int rowsWritten(const QStringList& before, const QStringList& after)
{
    int written = int(qAbs(after.size() - before.size()));
    for (const QString& row : after)
        written += before.contains(row) ? 0 : 1;
    return written;
}

// The keys the page reads, as one IN list of the raw statement.
QByteArray pageOptionKeys()
{
    // Six boxes with two keys each and eight single keys make 20, the number the row check in
    // rawLoadMilliseconds rests on. A key added here needs that check changed too.
    QStringList keys;
    for (int box = 1; box <= 6; ++box) {
        keys << KVLanguageText::sys(KVTextId::OptionBoxProbability).arg(box);
        keys << KVLanguageText::sys(KVTextId::OptionBoxDays).arg(box);
    }
    for (qint64 keyId : {KVTextId::OptionAutoUpdate, KVTextId::OptionRandomOrderSequence,
                         KVTextId::OptionDefaultFontName, KVTextId::OptionDefaultFontSize,
                         KVTextId::OptionFilecardsPerDayLongterm, KVTextId::OptionActivationBufferSize,
                         KVTextId::OptionTwistQuestionAnswer, KVTextId::OptionAlwaysShowCrib})
        keys << KVLanguageText::sys(keyId);
    // The join supplies the inner quotes and the two outer ones are added around it: the keys a
    // and b become 'a', 'b'.
    return ("'" + keys.join(QStringLiteral("', '")) + "'").toUtf8();
}

double rawLoadMilliseconds(sqlite3* connection)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = "SELECT key, value FROM options WHERE key IN (" + pageOptionKeys() + ")";
    // Prepared before the timer starts, so the figure covers stepping through the rows and not
    // compiling the statement.
    sqlite3_prepare_v2(connection, text.constData(), -1, &statement, nullptr);
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    for (int run = 0; run < LoadRuns; ++run) {
        // A stepped statement has to be reset before it can run again from its first row. On the
        // first run it has not been stepped yet and the reset changes nothing.
        sqlite3_reset(statement);
        // Asking for the size of the value makes SQLite fetch that column, and since a size is
        // never negative each row adds 1 to the count.
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += sqlite3_column_bytes(statement, 1) >= 0 ? 1 : 0;
    }
    // Nanoseconds to milliseconds, then the mean per load: 50,000,000 ns over 1000 runs is 0.05
    // ms.
    const double milliseconds = timer.nsecsElapsed() / 1e6 / LoadRuns;
    sqlite3_finalize(statement);
    // With all 20 keys present, 1000 runs read 20,000 rows. Any other count means the baseline did
    // not read the page's full set; it is reported on stderr, and the time is still returned.
    if (rows != LoadRuns * 20)
        std::fprintf(stderr, "raw load read %d rows\n", rows);
    return milliseconds;
}

double rawStoreMilliseconds(sqlite3* connection)
{
    sqlite3_stmt* statement = nullptr;
    // The inner SELECT hands the existing id to the new row, because REPLACE deletes the old row
    // first and the option would otherwise lose its id. ?1 appears twice but is one parameter and
    // is bound once.
    sqlite3_prepare_v2(connection,
                       "INSERT OR REPLACE INTO options (id, key, value, lastModified, changed) VALUES "
                       "((SELECT id FROM options WHERE key = ?1), ?1, ?2, ?3, 1)",
                       -1, &statement, nullptr);
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < StoreRuns; ++run) {
        for (int box = 1; box <= 6; ++box) {
            // BEGIN and COMMIT stand inside the box loop, so one run pays for six commits, as the
            // six separate option stores of one edit do.
            sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
            // The reset must come before the binds: SQLite refuses to bind to a statement that has
            // been stepped and not reset.
            sqlite3_reset(statement);
            const QByteArray key = KVLanguageText::sys(KVTextId::OptionBoxDays).arg(box).toUtf8();
            // The value changes from run to run: box 3 gets 30 in even runs and 31 in odd ones.
            const QByteArray value = QByteArray::number(box * 10 + run % 2);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on
            // key and value, which are destroyed at the end of each pass while the binding
            // remains.
            sqlite3_bind_text(statement, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, value.constData(), value.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(statement, 3, QDateTime::currentMSecsSinceEpoch());
            sqlite3_step(statement);
            sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    // Divided by the runs and not by the single stores, so the figure stands for one whole edit of
    // six boxes, like the one from pageStoreMilliseconds.
    const double milliseconds = timer.nsecsElapsed() / 1e6 / StoreRuns;
    sqlite3_finalize(statement);
    return milliseconds;
}

// Each run goes through the same slot that main calls once beforehand, so the rows a first load
// adds are already there when the timing starts.
double pageLoadMilliseconds(KVOptionViewNew& page)
{
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < LoadRuns; ++run)
        page.slotLoadAllOptions();
    return timer.nsecsElapsed() / 1e6 / LoadRuns;
}

// Box 6 moves between two valid values, so that every edit stores.
double pageStoreMilliseconds(KVOptionViewNew& page)
{
    QLineEdit* lastBox = page.form()->lineEditDurationBox6;
    QElapsedTimer timer;
    qint64 elapsed = 0;
    for (int run = 0; run < StoreRuns; ++run) {
        // Even runs enter 81 and odd runs 82.
        lastBox->setText(QString::number(80 + run % 2 + 1));
        // Restarted after the text is set, so whatever the line edit does on a change of text
        // stays out of the sum.
        timer.start();
        page.slotStoreDays();
        elapsed += timer.nsecsElapsed();
    }
    return elapsed / 1e6 / StoreRuns;
}

// The main window's steps for the page, then the page change and its paint.
double pageOpenMilliseconds(QStackedWidget& pages, KVOptionViewNew& page)
{
    QElapsedTimer timer;
    // Keeps the slowest run and not the mean, because the goal is a limit for a single opening.
    qint64 worst = 0;
    for (int run = 0; run < OpenRuns; ++run) {
        // Going back to the blank page and handling its events first makes the later switch a real
        // page change and keeps leftover events out of the timed part.
        pages.setCurrentIndex(0);
        QCoreApplication::processEvents();
        timer.start();
        page.loadQuotaStatistic();
        page.retranslateUi();
        pages.setCurrentIndex(1);
        // repaint() paints at once, whereas update() would queue the painting until after the time
        // is taken.
        page.repaint();
        worst = std::max(worst, timer.nsecsElapsed());
        // Waits outside the timed part until the communication service's count is down to zero, so
        // that one run's quota request does not reach into the next.
        while (KVRestfulCommunicationService::instance()->getSizeOfAccessoren() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return worst / 1e6;
}

// Builds, shows and paints the form once. The timer starts before the widget is constructed, so
// its creation and setupUi count too; the size matches the one main gives the stacked widget.
double bareFormMilliseconds()
{
    QElapsedTimer timer;
    timer.start();
    QWidget window;
    window.resize(1163, 807);
    Ui_KVOptionViewNew form;
    form.setupUi(&window);
    window.show();
    window.repaint();
    return timer.nsecsElapsed() / 1e6;
}

}

int main(int argc, char* argv[])
{
    // Line buffering brings out each line as soon as it is complete, also when the output goes to
    // a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    // The environment has to be set before QApplication is constructed, which picks the platform
    // plugin there; the home settings keep the run inside the temporary folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    // An argument that is not a number becomes 0 through toInt(), not the default.
    const int cards = argc > 1 ? QString(argv[1]).toInt() : 100000;
    KVTestAccount::installFixedMachine();
    KVLoopbackServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "loopback server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    if (KVTestAccount::signInNewAccount(server, QStringLiteral("bench-geheim"), QStringLiteral("registration-bench"))
            .isEmpty())
        return 1;
    // The address is known once the server has started, so this cannot move above start().
    KVRestfulCommunicationService::instance()->setBaseUrl(server.baseUrl());
    KVRestfulCommunicationService::instance()->setSecurityEnabled(true);
    KVScriptedDialogPresenter dialogs;
    const QString path = home.path() + QStringLiteral("/preferences.bdb");
    // The order matters: the connection comes first, then the tables, then their update, and the
    // cards are filled in last.
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVBenchCollection::fill(cards, false);
    double load = 0;
    double store = 0;
    double open = 0;
    int written = 0;
    {
        // The inner block destroys the widgets before the database connection is closed below.
        QStackedWidget pages;
        pages.resize(1163, 807);
        // The blank widget takes index 0 and the preferences page index 1, the numbers
        // pageOpenMilliseconds switches between. The stacked widget owns both and deletes them.
        pages.addWidget(new QWidget());
        auto* page = new KVOptionViewNew();
        pages.addWidget(page);
        pages.show();
        // The first load adds the two switches a first run lacks.
        page->slotLoadAllOptions();
        // Taken after the first load, so the rows which that load adds do not count as written by
        // the timed ones.
        const QStringList before = optionRows();
        load = pageLoadMilliseconds(*page);
        // Must come before the store runs, since those change option rows and would be counted as
        // written by the loads.
        written = rowsWritten(before, optionRows());
        store = pageStoreMilliseconds(*page);
        open = pageOpenMilliseconds(pages, *page);
    }
    const double bare = bareFormMilliseconds();
    // Closed before the raw connection opens the same file, so the baseline neither competes with
    // the facade for locks nor shares its connection.
    facade()->closeDatabaseConnection();
    sqlite3* raw = KVBenchRawDatabase::open(path, Key);
    KVBenchRawDatabase::applySignedInSettings(raw);
    const double rawLoad = rawLoadMilliseconds(raw);
    const double rawStore = rawStoreMilliseconds(raw);
    sqlite3_close(raw);
    std::printf("%d cards, first-run options\n", cards);
    // The goals are printed beside the figures and not checked: the program returns 0 even when
    // one is missed.
    std::printf("load all options (%d runs):  ours %8.3f ms   raw statement %8.3f ms   ratio %5.2f   goal 3\n",
                LoadRuns, load, rawLoad, load / rawLoad);
    std::printf("option rows written by the loads: %d   goal 0\n", written);
    std::printf("interval edit (%d runs):       ours %8.3f ms   raw six stores %7.3f ms   ratio %5.2f   goal 1.5\n",
                StoreRuns, store, rawStore, store / rawStore);
    std::printf("open the page (worst of %d):   ours %8.3f ms   bare form shown %6.3f ms   ratio %5.2f   goal 50 ms\n",
                OpenRuns, open, bare, open / bare);
    return 0;
}
