#pragma once

#include <algorithm>
#include <functional>

#include <sqlcipher/sqlite3.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QtConcurrent/QtConcurrentMap>

#include "KVBenchRawDatabase.h"

// What the card editor benchmarks share: their photos and formulas, the raw
// store of a card's rows that their baselines pay, and medians of five runs.
namespace KVBenchCardMedia {

const int Runs = 5;

inline double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline double medianOf(const std::function<void()>& work, const std::function<void()>& prepare = [] {})
{
    QVector<double> times;
    for (int run = 0; run < Runs; ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// An 800 x 600 picture with lines, so that it does not compress to nothing.
inline QByteArray photo(int index, const char* format)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(index * 7 % 360, 160, 220));
    for (int line = 0; line < 60; ++line)
        painter.drawLine(0, line * 10, 800, 600 - line * 10);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A formula medium as the renderer makes it: SVG of 1080 x 270.
inline QByteArray formula(int index)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1080\" height=\"270\">"
                          "<text x=\"10\" y=\"200\" font-size=\"180\">x^%1 + y</text></svg>")
        .arg(index)
        .toUtf8();
}

// What the baselines pay for showing one medium: the picture decoded at the
// size it shows in the 200 x 150 of its object, through the reader as the
// editor decodes it (a JPEG at a fraction of its size, an SVG drawn at that
// size, a PNG decoded whole and scaled smoothly).
inline QImage decodeMedium(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(reader.size().scaled(200, 150, Qt::KeepAspectRatio));
    return reader.read();
}

// All media of a side decoded so, side by side on the thread pool, as the
// editor decodes the pictures of the HTML it loads.
inline QList<QImage> decodeMedia(const QList<QByteArray>& media)
{
    return QtConcurrent::blockingMapped(media, decodeMedium);
}

// The rows one store of a card writes, written straight through SQLCipher in
// one transaction with statements prepared once, on a connection of its own
// opened (key derived, signed-in settings run) before any clock starts, as
// the program's connection is open before an edit: the card row with the
// baseline's answer, its learning states and statistics, its options deleted
// and inserted again, and its media marked changed. The rows are read from
// the card as our store left it.
class RawCardStore
{
public:
    RawCardStore(const QString& path, const QString& key, int cardId)
        : m_connection(KVBenchRawDatabase::open(path, key))
        , m_cardId(cardId)
    {
        KVBenchRawDatabase::applySignedInSettings(m_connection);
        for (const char* table : {"KVFileCard", "KVFilecardLearningMethod", "KVFilecardStatistics", "KVFileCardMC"})
            m_tables.append(tableOfCard(table));
        m_answerColumn = columnOf("KVFileCard", "answer");
        m_deleteOptions = prepare("DELETE FROM KVFileCardMC WHERE file_id = ?");
        m_markMedia = prepare("UPDATE KVMedia SET changed = 1, object_changed_timestamp = ? WHERE fk_filecard = ? "
                              "AND changed IS NOT 1");
    }
    ~RawCardStore()
    {
        for (Table& table : m_tables) {
            sqlite3_finalize(table.insert);
            KVBenchRawDatabase::freeRows(table.rows);
        }
        sqlite3_finalize(m_deleteOptions);
        sqlite3_finalize(m_markMedia);
        sqlite3_close(m_connection);
    }
    RawCardStore(const RawCardStore&) = delete;
    RawCardStore& operator=(const RawCardStore&) = delete;

    // For a baseline's reads and writes beside the store, on the same connection as our side's.
    sqlite3* connection() const { return m_connection; }

    void store(const QString& answer)
    {
        const QByteArray answerText = answer.toUtf8();
        sqlite3_exec(m_connection, "BEGIN", nullptr, nullptr, nullptr);
        for (const Table& table : qAsConst(m_tables)) {
            if (table.name == QLatin1String("KVFileCardMC"))
                runOnCard(m_deleteOptions, {});
            for (const QVector<sqlite3_value*>& row : table.rows) {
                for (int column = 0; column < row.size(); ++column)
                    sqlite3_bind_value(table.insert, column + 1, row.at(column));
                if (table.name == QLatin1String("KVFileCard"))
                    sqlite3_bind_text(table.insert, m_answerColumn + 1, answerText.constData(), answerText.size(),
                                      SQLITE_TRANSIENT);
                sqlite3_step(table.insert);
                sqlite3_reset(table.insert);
            }
        }
        runOnCard(m_markMedia, QDateTime::currentMSecsSinceEpoch());
        sqlite3_exec(m_connection, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    struct Table
    {
        QString name;
        KVBenchRawDatabase::Rows rows;
        sqlite3_stmt* insert = nullptr;
    };

    sqlite3_stmt* prepare(const QByteArray& text)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_connection, text.constData(), -1, &statement, nullptr);
        return statement;
    }

    Table tableOfCard(const QString& table)
    {
        const QString key = table == QLatin1String("KVFileCard")     ? QStringLiteral("id")
                            : table == QLatin1String("KVFileCardMC") ? QStringLiteral("file_id")
                                                                     : QStringLiteral("fk_filecard");
        Table result;
        result.name = table;
        sqlite3_stmt* select = prepare(QString("SELECT * FROM %1 WHERE %2 = ? ORDER BY id").arg(table, key).toUtf8());
        sqlite3_bind_int(select, 1, m_cardId);
        while (sqlite3_step(select) == SQLITE_ROW) {
            QVector<sqlite3_value*> row;
            for (int column = 0; column < sqlite3_column_count(select); ++column)
                row.append(sqlite3_value_dup(sqlite3_column_value(select, column)));
            result.rows.append(row);
        }
        QStringList marks;
        for (int column = 0; column < sqlite3_column_count(select); ++column)
            marks.append(QStringLiteral("?"));
        sqlite3_finalize(select);
        result.insert = prepare(QString("INSERT OR REPLACE INTO %1 VALUES (%2)").arg(table, marks.join(',')).toUtf8());
        return result;
    }

    int columnOf(const char* table, const char* column)
    {
        sqlite3_stmt* select = prepare(QByteArray("SELECT * FROM ") + table + " LIMIT 0");
        int index = 0;
        while (index < sqlite3_column_count(select) && qstrcmp(sqlite3_column_name(select, index), column) != 0)
            ++index;
        sqlite3_finalize(select);
        return index;
    }

    // With a stamp, the stamp first and the card second; without, the card alone.
    void runOnCard(sqlite3_stmt* statement, const QVariant& stamp)
    {
        int position = 0;
        if (stamp.isValid())
            sqlite3_bind_int64(statement, ++position, stamp.toLongLong());
        sqlite3_bind_int(statement, ++position, m_cardId);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }

    sqlite3* m_connection;
    int m_cardId;
    QVector<Table> m_tables;
    int m_answerColumn = 0;
    sqlite3_stmt* m_deleteOptions = nullptr;
    sqlite3_stmt* m_markMedia = nullptr;
};

} // namespace KVBenchCardMedia
