// Writes and reads 16 MiB through the serialiser's QByteArray field, beside its byte-vector
// field and beside QDataStream's counted bytes, and prints each figure with its ratio.
#include <cstdio>
#include <functional>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "CMySerializable.h"

namespace {
// Has to stay a multiple of 4, because randomData fills the array in 32-bit words: 16,777,216
// bytes are 4,194,304 words.
constexpr int DataSize = 16 * 1024 * 1024;
constexpr int Repetitions = 5;

double bestMilliseconds(const std::function<void()>& work)
{
    // Starts above any time that can be measured, so the first run always replaces it.
    double best = 1e300;
    for (int i = 0; i < Repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = qMin(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QByteArray randomData()
{
    // Left uninitialised because fillRange overwrites all of it.
    QByteArray data(DataSize, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run of the program, so figures from different
    // runs compare.
    QRandomGenerator random(1211);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), DataSize / int(sizeof(quint32)));
    return data;
}

// The ratio is the first time divided by the second: 20 ms beside 10 ms prints 2.000, and a value
// below 1 means the first was faster.
void printLine(const char* what, double ours, const char* baselineName, double baseline)
{
    std::printf("%-28s %8.2f ms   %-22s %8.2f ms   ratio %.3f\n", what, ours, baselineName, baseline, ours / baseline);
}
}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QByteArray data = randomData();
    const std::vector<unsigned char> vector(data.begin(), data.end());
    // Shared by all three measurements; one failed comparison keeps it false to the end. The
    // comparisons lie inside the timed work of each, so they weigh on all three figures.
    bool same = true;

    const double byteArrayPair = bestMilliseconds([&] {
        // A new buffer per run makes its allocation and growth part of the time.
        std::vector<unsigned char> buffer;
        CMySerializable::appendQByteArrayBytes(buffer, data);
        QByteArray back;
        CMySerializable::deSerializeQByteArray(buffer, 0, back);
        same = same && back == data;
    });
    const double vectorPair = bestMilliseconds([&] {
        std::vector<unsigned char> buffer;
        CMySerializable::appendUCVectorBytes(buffer, vector);
        std::vector<unsigned char> back;
        CMySerializable::deSerializeUCVector(buffer, 0, back);
        same = same && back == vector;
    });
    const double dataStream = bestMilliseconds([&] {
        QByteArray buffer;
        QDataStream out(&buffer, QIODevice::WriteOnly);
        // QDataStream defaults to big endian, so writer and reader must both be switched or the
        // length would be read back wrongly.
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeBytes(data.constData(), uint(data.size()));
        QDataStream in(buffer);
        in.setByteOrder(QDataStream::LittleEndian);
        char* raw = nullptr;
        uint length = 0;
        // readBytes allocates the array with new[], which leaves the caller to free it.
        in.readBytes(raw, length);
        // fromRawData wraps the array without a copy, so the comparison has to finish before the
        // delete below.
        same = same && QByteArray::fromRawData(raw, int(length)) == data;
        delete[] raw;
    });

    std::printf("16 MiB written and read back, best of %d\n", Repetitions);
    printLine("QByteArray field pair", byteArrayPair, "byte-vector field pair", vectorPair);
    printLine("QByteArray field pair", byteArrayPair, "raw QDataStream", dataStream);
    printLine("byte-vector field pair", vectorPair, "raw QDataStream", dataStream);
    std::printf("round trips %s\n", same ? "identical" : "DIFFER");
    // The exit code depends on the round trips alone, not on the speed.
    return same ? 0 : 1;
}
