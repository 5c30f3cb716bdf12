/*
 * Builds a gzip stream by hand around raw deflate data: a header, compressed pieces of 1 MiB of
 * zeros, a final block and a trailer. Just two pieces are really compressed; the second is then
 * copied as often as needed.
 */
#include "KVGzipBomb.h"

#include <zlib.h>

#include <QtEndian>

QByteArray KVGzipBomb::ofZeros(qint64 inflatedSize)
{
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream stream{};
    // Negative window bits give raw deflate, without zlib's own header and trailer.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    auto compress = [&stream](const QByteArray& input, int flush) {
        QByteArray output(static_cast<int>(deflateBound(&stream, static_cast<uLong>(input.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        deflate(&stream, flush);
        output.truncate(output.size() - static_cast<int>(stream.avail_out));
        return output;
    };
    QByteArray gzip("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    gzip += compress(zeros, Z_FULL_FLUSH);
    // A full flush ends on a byte boundary and drops the history, so these bytes can be repeated
    // as they are.
    const QByteArray repeated = compress(zeros, Z_FULL_FLUSH);
    // Rounds down to whole MiB; inflatedSize must hold at least one, as the first piece is already
    // in gzip.
    const qint64 pieces = inflatedSize / zeros.size();
    gzip += repeated.repeated(static_cast<int>(pieces - 1));
    gzip += compress(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), zeros.size());
    uLong crc = pieceCrc;
    for (qint64 i = 1; i < pieces; ++i)
        crc = crc32_combine(crc, pieceCrc, zeros.size());
    // The size field holds the length modulo 2^32: 5 GiB is stored as 1073741824.
    const quint32 trailer[] = {qToLittleEndian(static_cast<quint32>(crc)),
                               qToLittleEndian(static_cast<quint32>(pieces * zeros.size()))};
    gzip.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
    return gzip;
}
