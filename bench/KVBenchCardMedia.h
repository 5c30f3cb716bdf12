#pragma once

#include <algorithm>
#include <functional>

#include <sqlcipher/sqlite3.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPainter>
#include <QString>
#include <QVector>
#include <QtConcurrent/QtConcurrentMap>

#include "KVBenchRawDatabase.h"

// What the card editor benchmarks share: their photos and formulas, the raw
// update of a card row that their baselines pay, and medians of five runs.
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

// The answer of the card row written straight through SQLCipher, on a connection of its own.
inline void rawCardUpdate(const QString& path, const QString& key, int cardId, const QString& html)
{
    sqlite3* connection = KVBenchRawDatabase::open(path, key);
    KVBenchRawDatabase::applySignedInSettings(connection);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "UPDATE KVFileCard SET answer = ?, changed = 1 WHERE id = ?", -1, &statement, nullptr);
    const QByteArray text = html.toUtf8();
    sqlite3_bind_text(statement, 1, text.constData(), text.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, cardId);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    sqlite3_close(connection);
}

} // namespace KVBenchCardMedia
