// The CSV import of 100,000 rows (every tenth a multiple-choice row with
// three options and their explanations) into a new lesson, beside a raw
// scanner of the same bytes plus prepared SQLCipher inserts of the very rows
// the import stored, into a second new file in one transaction, written as the
// import writes it: in a rollback journal synced fully. Prints both
// figures, the baseline's two phases and the ratio, how much the import grew
// the process's peak resident memory, and the write-ahead log each side leaves
// on the disk. A row count given on the command line replaces the default.
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include "KVBenchRawDatabase.h"
#include "KVCategory.h"
#include "KVCsvFileImporter.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVPeakMemory.h"

namespace {

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QStringList StoredTables{QStringLiteral("KVLesson"), QStringLiteral("KVFileCard"), QStringLiteral("KVFileCardMC"),
                               QStringLiteral("KVFilecardLearningMethod"), QStringLiteral("KVFilecardStatistics")};

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

template <typename Work>
double milliseconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

QByteArray csvRows(int rows)
{
    QByteArray bytes;
    for (int row = 0; row < rows; ++row) {
        if (row % 10 == 9)
            bytes += "Welche Farbe hat Nr. " + QByteArray::number(row)
                     + "?;Denk an den Himmel;1;2;blau;wie der Himmel;rot;nein;gr\xc3\xbcn;auch nicht\r\n";
        else
            bytes += "Frage " + QByteArray::number(row) + " mit \"Zitat\";Antwort " + QByteArray::number(row)
                     + ";Tipp\r\n";
    }
    return bytes;
}

void createStoreFile(const QString& path)
{
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("INSERT INTO KVCategory (id, title) VALUES (1, 'Bench')"));
}

// The records and columns of the text, with doubled quotes and quoted line
// ends as the import reads them, without building anything from them.
int rawScan(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QStringList columns;
    QString column;
    int records = 0;
    bool quoted = false;
    for (int index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (quoted) {
            if (character == QLatin1Char('"')) {
                if (index + 1 < text.size() && text.at(index + 1) == QLatin1Char('"'))
                    column.append(text.at(++index));
                else
                    quoted = false;
            } else {
                column.append(character);
            }
        } else if (character == QLatin1Char('"') && column.isEmpty()) {
            quoted = true;
        } else if (character == QLatin1Char(';')) {
            columns.append(column);
            column.clear();
        } else if (character == QLatin1Char('\r') || character == QLatin1Char('\n')) {
            if (character == QLatin1Char('\r') && index + 1 < text.size() && text.at(index + 1) == QLatin1Char('\n'))
                ++index;
            columns.append(column);
            column.clear();
            columns.clear();
            ++records;
        } else {
            column.append(character);
        }
    }
    return records;
}

qint64 journalBytes(const QString& databasePath)
{
    return QFileInfo(databasePath + QStringLiteral("-wal")).size();
}

// The write-ahead log the inserts leave is read before the close, which removes it.
double rawInserts(const QString& ourPath, const QString& rawPath, qint64& rawJournal)
{
    QVector<KVBenchRawDatabase::Rows> tables = KVBenchRawDatabase::rowsOfTables(ourPath, Key, StoredTables);
    createStoreFile(rawPath);
    facade()->closeDatabaseConnection();
    sqlite3* connection = KVBenchRawDatabase::open(rawPath, Key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    const double raw = milliseconds([&]() {
        KVBenchRawDatabase::useRollbackJournal(connection);
        KVBenchRawDatabase::insertTables(connection, StoredTables, tables);
        KVBenchRawDatabase::useWriteAheadLog(connection);
    });
    rawJournal = journalBytes(rawPath);
    sqlite3_close(connection);
    KVBenchRawDatabase::freeTables(tables);
    return raw;
}

}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication application(argc, argv);
    // As a signed-in user's database runs.
    facade()->setOptimizationsEnabled(true);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString csvPath = home.filePath(QStringLiteral("cards.csv"));
    const QByteArray bytes = csvRows(rows);
    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly) || csv.write(bytes) != bytes.size())
        return 1;
    csv.close();

    const QString ourPath = home.filePath(QStringLiteral("ours.bdb"));
    createStoreFile(ourPath);
    KVCategory category;
    category.setID(1);
    KVCsvFileImporter importer(csv);
    importer.setEncodingForCSV(QStringLiteral("UTF-8"));
    KVPeakMemory memory;
    memory.start();
    const double ours = milliseconds([&] { importer.import(&category, QStringLiteral("Bench")); });
    const qint64 growth = memory.growth();
    const qint64 ourJournal = journalBytes(ourPath);
    facade()->closeDatabaseConnection();

    int records = 0;
    const double scan = milliseconds([&] {
        QFile file(csvPath);
        file.open(QIODevice::ReadOnly);
        records = rawScan(file.readAll());
    });
    qint64 rawJournal = 0;
    const double inserts = rawInserts(ourPath, home.filePath(QStringLiteral("raw.bdb")), rawJournal);
    const double raw = scan + inserts;
    std::printf("CSV import of %d rows (%d scanned raw), %.1f MB\n", rows, records, bytes.size() / 1e6);
    std::printf("  ours %9.1f ms   raw %9.1f ms (scan %.1f ms + inserts %.1f ms)   ratio %6.2f\n", ours, raw, scan,
                inserts, ours / raw);
    std::printf("  peak resident growth of the import %.1f MiB\n", growth / (1024.0 * 1024.0));
    std::printf("  write-ahead log left after the import: ours %.1f MiB, raw %.1f MiB\n", ourJournal / (1024.0 * 1024.0),
                rawJournal / (1024.0 * 1024.0));
    return 0;
}
