/*
 * Tests an e-book's ZIP archive by unpacking all of it piece by piece, keeping nothing, and gives
 * the first fault found. The check goes from cheap to costly: the file's size, the container
 * entry, the declared sizes, then a trial unpacking of each entry. An Unpacking carries one
 * entry's inflate state, byte count and checksum through the loops, and a fault other than None
 * ends the check. A Progress, when given, is updated as bytes come out and is asked whether to
 * stop. Faults also translate to short words and back, and to texts for the user.
 */
#include "KVEbookArchive.h"

#include <QBuffer>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <zlib.h>

#include "KVLanguageText.h"
#include "texts/media-ebook.h"

// A size equal to its limit still passes, here and for the two limits below.
const qint64 KVEbookArchive::MaximumEntryBytes = 256LL * 1024 * 1024;
const qint64 KVEbookArchive::MaximumUnpackedBytes = 512LL * 1024 * 1024;
const qint64 KVEbookArchive::MaximumFileBytes = 100LL * 1024 * 1024;

namespace {

const qint64 MegaByte = 1024 * 1024;
// Small enough for the casts to int and uInt that Qt and zlib need.
const qint64 PieceBytes = 64 * 1024;
// The only methods the reader page unpacks.
const int Stored = 0;
const int Deflated = Z_DEFLATED;

struct FaultWord
{
    KVEbookArchive::Fault fault;
    const char* word;
};

// None, Cancelled and Unknown have no row. A new fault needs one here, or its word becomes
// "unknown" and does not read back.
const FaultWord FaultWords[] = {{KVEbookArchive::Fault::Archive, "archive"},
                                {KVEbookArchive::Fault::Container, "container"},
                                {KVEbookArchive::Fault::Entry, "entry"},
                                {KVEbookArchive::Fault::Total, "total"},
                                {KVEbookArchive::Fault::FileSize, "size"},
                                {KVEbookArchive::Fault::Book, "book"}};

bool isFolder(const QString& entryName)
{
    return entryName.endsWith(QLatin1Char('/'));
}

// One entry unpacked piece by piece and kept nowhere: what it gives is
// counted and summed up as it comes.
struct Unpacking
{
    KVEbookArchive::Progress* progress = nullptr;
    quint64 declared = 0;
    bool deflated = false;
    // Zeroed, as inflateInit2 reads the input and allocator fields; null allocators make zlib use
    // its own.
    z_stream stream = {};
    bool ended = false;
    quint64 bytes = 0;
    uLong checksum = crc32(0, nullptr, 0);
};

// The header's size may lie: the entry is given up as soon as it passes it.
KVEbookArchive::Fault count(Unpacking& unpacking, const char* data, qint64 size)
{
    // Counted before the test, so an entry is at most one buffer past its declared size when it is
    // given up.
    unpacking.bytes += quint64(size);
    if (unpacking.bytes > unpacking.declared)
        return KVEbookArchive::Fault::Entry;
    if (unpacking.progress) {
        unpacking.progress->unpackedBytes += size;
        if (unpacking.progress->cancelled)
            return KVEbookArchive::Fault::Cancelled;
    }
    unpacking.checksum = crc32(unpacking.checksum, reinterpret_cast<const Bytef*>(data), uInt(size));
    return KVEbookArchive::Fault::None;
}

KVEbookArchive::Fault inflatePiece(Unpacking& unpacking, QByteArray& piece, qint64 size, QByteArray& unpacked)
{
    z_stream& stream = unpacking.stream;
    stream.next_in = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_in = uInt(size);
    // One piece can unpack to many buffers: 1 KB that gives 200 KB takes four rounds, of 64, 64,
    // 64 and 8 KB. A full buffer may mean that more is waiting inside zlib, so the loop goes on
    // even with no input left; if nothing was, that round ends in Z_BUF_ERROR, which is no fault.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(unpacked.data());
        stream.avail_out = uInt(unpacked.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Wants the next piece.
        if (result == Z_BUF_ERROR)
            return KVEbookArchive::Fault::None;
        if (result != Z_OK && result != Z_STREAM_END)
            return KVEbookArchive::Fault::Archive;
        unpacking.ended = result == Z_STREAM_END;
        const KVEbookArchive::Fault fault =
            count(unpacking, unpacked.constData(), unpacked.size() - qint64(stream.avail_out));
        if (fault != KVEbookArchive::Fault::None)
            return fault;
    } while (!unpacking.ended && (stream.avail_in > 0 || stream.avail_out == 0));
    return KVEbookArchive::Fault::None;
}

KVEbookArchive::Fault unpackRaw(Unpacking& unpacking, QuaZipFile& entry)
{
    QByteArray piece(int(PieceBytes), Qt::Uninitialized);
    QByteArray unpacked(int(PieceBytes), Qt::Uninitialized);
    // Zero is the end of the entry and a negative count a read error.
    for (qint64 read = entry.read(piece.data(), PieceBytes); read != 0; read = entry.read(piece.data(), PieceBytes)) {
        if (read < 0)
            return KVEbookArchive::Fault::Archive;
        // What follows the end of the stream is not the entry's.
        if (unpacking.ended)
            break;
        const KVEbookArchive::Fault fault = unpacking.deflated ? inflatePiece(unpacking, piece, read, unpacked)
                                                               : count(unpacking, piece.constData(), read);
        if (fault != KVEbookArchive::Fault::None)
            return fault;
    }
    return KVEbookArchive::Fault::None;
}

// The compressed bytes are inflated here, not by the archive library, which
// would stop at the declared size and leave a bomb looking merely damaged.
KVEbookArchive::Fault checkCurrentEntry(QuaZip& zip, const QuaZipFileInfo64& info, KVEbookArchive::Progress* progress)
{
    QuaZipFile entry(&zip);
    int method = 0;
    int level = 0;
    // The last argument opens the entry raw, so that reads give its bytes as they lie in the
    // archive. For a stored entry these are already the content and go straight to count.
    if (!entry.open(QIODevice::ReadOnly, &method, &level, true) || (method != Stored && method != Deflated))
        return KVEbookArchive::Fault::Archive;
    Unpacking unpacking;
    unpacking.progress = progress;
    unpacking.declared = info.uncompressedSize;
    unpacking.deflated = method == Deflated;
    // Negative window bits mean bare deflate data without a zlib header, as ZIP holds it.
    if (unpacking.deflated && inflateInit2(&unpacking.stream, -MAX_WBITS) != Z_OK)
        return KVEbookArchive::Fault::Archive;
    // No return may come between inflateInit2 and inflateEnd, or zlib's memory would leak; the
    // fault is kept until after.
    KVEbookArchive::Fault fault = unpackRaw(unpacking, entry);
    if (unpacking.deflated)
        inflateEnd(&unpacking.stream);
    // A stored entry has no end mark, so size and checksum must do. An entry that declares 100
    // bytes and gives 80 fails here as damaged, while one that gives 120 was already stopped in
    // count.
    const bool whole = (unpacking.ended || !unpacking.deflated) && unpacking.bytes == unpacking.declared
                       && unpacking.checksum == info.crc;
    if (fault == KVEbookArchive::Fault::None && !whole)
        fault = KVEbookArchive::Fault::Archive;
    return fault;
}

// Declared sizes first: a huge entry or book is refused before anything is
// unpacked; no entry may then give more than it declares.
KVEbookArchive::Fault declaredSizeFault(QuaZip& zip, KVEbookArchive::Progress* progress)
{
    quint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return KVEbookArchive::Fault::Entry;
        if (isFolder(info.name))
            continue;
        if (info.uncompressedSize > quint64(KVEbookArchive::MaximumEntryBytes))
            return KVEbookArchive::Fault::Entry;
        // Tested after every addition, so the sum stays below 768 MB and cannot overflow. Two
        // entries of 256 MB just pass; one more byte is too much.
        total += info.uncompressedSize;
        if (total > quint64(KVEbookArchive::MaximumUnpackedBytes))
            return KVEbookArchive::Fault::Total;
    }
    if (progress)
        progress->declaredBytes = qint64(total);
    return KVEbookArchive::Fault::None;
}

}

KVEbookArchive::Fault KVEbookArchive::check(const QByteArray& book, Progress* progress)
{
    if (book.size() > MaximumFileBytes)
        return Fault::FileSize;
    // Declared before the archive that reads from it, so that it is destroyed after it.
    QBuffer buffer;
    buffer.setData(book);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return Fault::Archive;
    // A failure without a ZIP error means that the directory was readable but holds no such name;
    // with one, the archive itself is damaged.
    if (!zip.setCurrentFile(QStringLiteral("META-INF/container.xml"), QuaZip::csSensitive))
        return zip.getZipError() == UNZ_OK ? Fault::Container : Fault::Archive;
    const Fault declared = declaredSizeFault(zip, progress);
    if (declared != Fault::None)
        return declared;
    // The second pass starts only when all declared sizes were accepted, and by then the progress
    // has its total.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return Fault::Archive;
        const Fault fault = isFolder(info.name) ? Fault::None : checkCurrentEntry(zip, info, progress);
        if (fault != Fault::None)
            return fault;
    }
    // goToNextFile gives false at the end and on an error alike; only the error code tells them
    // apart.
    return zip.getZipError() == UNZ_OK ? Fault::None : Fault::Archive;
}

KVEbookArchive::Fault KVEbookArchive::faultOfWord(const QString& word)
{
    for (const FaultWord& entry : FaultWords) {
        if (word == QLatin1String(entry.word))
            return entry.fault;
    }
    return Fault::Unknown;
}

QString KVEbookArchive::word(Fault fault)
{
    for (const FaultWord& entry : FaultWords) {
        if (entry.fault == fault)
            return QString::fromLatin1(entry.word);
    }
    // Cancelled and Unknown share this word, so a cancel sent as a word reads back as Unknown.
    return fault == Fault::None ? QString() : QStringLiteral("unknown");
}

QString KVEbookArchive::reason(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::Archive:
        return KVLanguageText::ui(KVTextId::EbookFaultArchive);
    case Fault::Container:
        return KVLanguageText::ui(KVTextId::EbookFaultContainer);
    case Fault::Entry:
        // The limits are shown in megabytes: 256 here, then 512 and 100.
        return KVLanguageText::ui(KVTextId::EbookFaultEntry).arg(MaximumEntryBytes / MegaByte);
    case Fault::Total:
        return KVLanguageText::ui(KVTextId::EbookFaultTotal).arg(MaximumUnpackedBytes / MegaByte);
    case Fault::FileSize:
        return KVLanguageText::ui(KVTextId::EbookFaultFileSize).arg(MaximumFileBytes / MegaByte);
    case Fault::Cancelled:
        // Empty as for None, so success has to be told by the fault and not by a missing reason.
        return QString();
    case Fault::Book:
        return KVLanguageText::ui(KVTextId::EbookFaultBook);
    case Fault::Unknown:
        break;
    }
    return KVLanguageText::ui(KVTextId::EbookFaultUnknown);
}
