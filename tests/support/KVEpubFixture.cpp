/*
 * Collects chapters, sections and files in memory and turns them into a ZIP archive when build()
 * is called. The chapter lists run in parallel: one index picks title, body, head and sections,
 * and the file name comes from it too, so that package, contents and archive agree. Sections go to
 * the chapter added last, which makes the order of the calls the order of the book. Bad input and
 * archive errors end the program through qFatal(), so callers have no result to check.
 */
#include "KVEpubFixture.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

namespace {

const int Stored = 0;
const int Deflated = 8;

// The unit of addZeroFile(): one deflated chunk stands for this many zeros, so sizes must be
// multiples of it.
const qint64 ZeroChunk = 1024 * 1024;

// raw: data is already deflated; info then holds its size and checksum.
bool addEntry(QuaZip& zip, const QuaZipNewInfo& info, const QByteArray& data, int method, bool raw = false,
              quint32 checksum = 0)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, info, nullptr, checksum, method, Z_DEFAULT_COMPRESSION, raw))
        return false;
    const bool written = file.write(data) == data.size();
    file.close();
    // The error is read after close(), because closing finishes the entry and can fail itself.
    return written && file.getZipError() == 0;
}

// One megabyte of zeros deflated from a fresh state, as a non-final block
// that ends on a byte: repeated, it makes a stream of any multiple of that size
// without compressing it all.
QByteArray deflatedZeroChunk()
{
    z_stream stream = {};
    // Negative window bits give a bare deflate stream without zlib's header and trailer, which is
    // what a ZIP entry holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("zlib did not start");
    QByteArray zeros(int(ZeroChunk), '\0');
    QByteArray chunk(int(ZeroChunk), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = uInt(chunk.size());
    // A flush, not Z_FINISH: a final block would end the stream after the first copy of the chunk.
    // The output buffer is as large as the input, far more than zeros need, so one call takes them
    // all.
    if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0)
        qFatal("zlib did not compress the zeros");
    chunk.resize(int(stream.total_out));
    deflateEnd(&stream);
    return chunk;
}

// The index counts from 0, the names from 1: index 0 gives chapter1.xhtml.
QString chapterFile(int index)
{
    return QStringLiteral("chapter%1.xhtml").arg(index + 1);
}

}

KVEpubFixture::KVEpubFixture(const QString& title)
    : m_title(title)
{
}

void KVEpubFixture::setContentsForm(ContentsForm form)
{
    m_contentsForm = form;
}

void KVEpubFixture::addChapter(const QString& title, const QString& body, const QString& head)
{
    // All four lists grow together, so that an index valid in one is valid in the others. The
    // empty section list is what addSection() appends to.
    m_chapterTitles.append(title);
    m_chapterBodies.append(body);
    m_chapterHeads.append(head);
    m_chapterSections.append(QList<Section>());
}

void KVEpubFixture::addSection(const QString& title, int depth)
{
    if (m_chapterSections.isEmpty())
        qFatal("a section needs a chapter");
    QList<Section>& sections = m_chapterSections.last();
    // At most one level below the section before: after depth 2, depths 1 to 3 are allowed, and a
    // chapter's first section must have depth 1. sectionList() relies on this, as it opens only
    // one list per section.
    const int deepest = sections.isEmpty() ? 1 : sections.last().depth + 1;
    if (depth < 1 || depth > deepest)
        qFatal("a section hangs under the chapter or a section before it");
    // Anchors start again at s1 in each chapter; the links stay distinct because they carry the
    // chapter's file name as well.
    const QString anchor = QStringLiteral("s%1").arg(sections.size() + 1);
    sections.append({title, depth, anchor});
    // Depth 1 becomes h2, and depth 5 and beyond h6, the lowest heading there is.
    m_chapterBodies.last() += QStringLiteral("<h%1 id=\"%2\">%3</h%1>").arg(qMin(depth + 1, 6)).arg(anchor, title.toHtmlEscaped());
}

void KVEpubFixture::addFile(const QString& path, const QByteArray& data, const QString& mediaType)
{
    m_files.append({path, data, mediaType});
}

void KVEpubFixture::addZeroFile(const QString& path, qint64 size, qint64 declaredSize, const QString& mediaType)
{
    if (size % ZeroChunk != 0)
        qFatal("zero files are made of whole megabytes");
    const QByteArray chunk = deflatedZeroChunk();
    const QByteArray zeros(int(ZeroChunk), '\0');
    // All chunks hold the same zeros, so one checksum is computed and then combined once per
    // chunk: three times for 3 MiB, without running over the whole data.
    const uLong chunkChecksum = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    // declaredSize is not compared with size, so the headers may claim another length than the
    // data unpacks to. The checksum is that of the real zeros.
    Entry entry{path, QByteArray(), mediaType, declaredSize, 0};
    // The two extra bytes are for the block that ends the stream.
    entry.data.reserve(int(size / ZeroChunk * chunk.size() + 2));
    uLong checksum = crc32(0, nullptr, 0);
    for (qint64 written = 0; written < size; written += ZeroChunk) {
        entry.data += chunk;
        checksum = crc32_combine(checksum, chunkChecksum, ZeroChunk);
    }
    // An empty final block of fixed codes.
    entry.data += QByteArray("\x03\x00", 2);
    entry.checksum = quint32(checksum);
    m_files.append(entry);
}

void KVEpubFixture::leaveOutContainer()
{
    // build() then writes no META-INF/container.xml, which is where a reader learns the path of
    // the package document.
    m_withContainer = false;
}

QByteArray KVEpubFixture::ofSize(qint64 size, const QString& text)
{
    KVEpubFixture book(QStringLiteral("Dick"));
    // addFile() leaves declaredSize at -1, so build() stores these bytes uncompressed and the
    // archive grows by the full size.
    book.addFile(QStringLiteral("img/gross.png"), QByteArray(int(size), 'x'), QStringLiteral("image/png"));
    book.addChapter(QStringLiteral("Der Hafen"),
                    QStringLiteral("<p>%1</p><img id=\"own\" src=\"img/hafen.png\"/>").arg(text));
    book.addFile(QStringLiteral("img/hafen.png"), picture(40, 30), QStringLiteral("image/png"));
    return book.build();
}

QByteArray KVEpubFixture::unpackingPast(qint64 totalBound, qint64 entrySize, const QString& text)
{
    KVEpubFixture book(QStringLiteral("Viele Seiten"));
    book.addChapter(QStringLiteral("Leer"), QStringLiteral("<p>%1</p>").arg(text));
    // With a bound of 8 MiB and entries of 4 MiB, indexes 0, 1 and 2 pass the test, which makes 12
    // MiB: the sum goes past the bound even when it is a multiple of the entry size.
    for (int index = 0; index * entrySize <= totalBound; ++index)
        book.addZeroFile(QStringLiteral("img/leer%1.png").arg(index), entrySize, entrySize, QStringLiteral("image/png"));
    return book.build();
}

QByteArray KVEpubFixture::picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3c, 0x7f, 0xc4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString KVEpubFixture::chapterDocument(int index) const
{
    // Only the title is escaped; head and body go in as markup and must be well formed. One arg()
    // call fills all places in a single pass, so a %1 within a body stays as it is.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>%1</title>%2</head>"
                          "<body>%3</body></html>")
        .arg(m_chapterTitles.at(index).toHtmlEscaped(), m_chapterHeads.at(index), m_chapterBodies.at(index));
}

// The chapter's sections as nested lists, each inside the item above it.
QString KVEpubFixture::sectionList(int chapter) const
{
    const QString list =
        m_contentsForm == ContentsForm::NestedUnorderedLists ? QStringLiteral("ul") : QStringLiteral("ol");
    QString html;
    // The number of lists open at this point; the last item written is open as well.
    int open = 0;
    for (const Section& section : m_chapterSections.at(chapter)) {
        // The item above is left open, so the new list lands inside it.
        if (section.depth > open) {
            html += QStringLiteral("<%1>").arg(list);
            ++open;
        } else {
            // Depths 1, 2, 1 show the order: the third section closes the second's item, then the
            // inner list with the first's item, and starts its own item in the outer list.
            html += QStringLiteral("</li>");
            for (; open > section.depth; --open)
                html += QStringLiteral("</%1></li>").arg(list);
        }
        html += QStringLiteral("<li><a href=\"%1#%2\">%3</a>")
                    .arg(chapterFile(chapter), section.anchor, section.title.toHtmlEscaped());
    }
    // A chapter without sections never opened a list, so the result is empty and its entry gets no
    // empty list.
    for (; open > 0; --open)
        html += QStringLiteral("</li></%1>").arg(list);
    return html;
}

// The chapter's sections as navigation points, each inside the one above it.
QString KVEpubFixture::sectionPoints(int chapter) const
{
    QString points;
    int open = 0;
    for (const Section& section : m_chapterSections.at(chapter)) {
        // Points nest without a list around them, so a section closes each open point of its own
        // depth or deeper: with depths 1, 2, 1 the third closes two.
        for (; open >= section.depth; --open)
            points += QStringLiteral("</navPoint>");
        points += QStringLiteral("<navPoint><navLabel><text>%1</text></navLabel><content src=\"%2#%3\"/>")
                      .arg(section.title.toHtmlEscaped(), chapterFile(chapter), section.anchor);
        open = section.depth;
    }
    for (; open > 0; --open)
        points += QStringLiteral("</navPoint>");
    return points;
}

QString KVEpubFixture::navigationPoints() const
{
    QString points;
    for (int i = 0; i < m_chapterTitles.size(); ++i)
        points += QStringLiteral("<navPoint><navLabel><text>%1</text></navLabel><content src=\"%2\"/>%3</navPoint>")
                      .arg(m_chapterTitles.at(i).toHtmlEscaped(), chapterFile(i), sectionPoints(i));
    // The uid repeats the identifier in packageDocument(); whoever changes one must change the
    // other.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
                          "<head><meta name=\"dtb:uid\" content=\"urn:uuid:0b7c6a52-7f43-4a8e-9a55-6c2f4b1d0e11\"/></head>"
                          "<docTitle><text>%1</text></docTitle><navMap>%2</navMap></ncx>")
        .arg(m_title.toHtmlEscaped(), points);
}

QString KVEpubFixture::contentsDocument() const
{
    QString entries;
    for (int i = 0; i < m_chapterTitles.size(); ++i)
        entries += QStringLiteral("<li><a href=\"%1\">%2</a>%3</li>")
                       .arg(chapterFile(i), m_chapterTitles.at(i).toHtmlEscaped(), sectionList(i));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                          "<head><title>%1</title></head><body><nav epub:type=\"toc\"><ol>%2</ol></nav></body></html>")
        .arg(m_title.toHtmlEscaped(), entries);
}

QString KVEpubFixture::packageDocument() const
{
    // Three things in the package follow from this: the manifest's contents item, the version, and
    // the spine's toc attribute, which refers to the item with the id ncx.
    const bool ncx = m_contentsForm == ContentsForm::NavigationPointsWithoutIds;
    QString manifest = ncx ? QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>")
                           : QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                                            "properties=\"nav\"/>");
    QString spine;
    for (int i = 0; i < m_chapterTitles.size(); ++i) {
        manifest += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>")
                        .arg(i + 1)
                        .arg(chapterFile(i));
        // The spine sets the reading order, here the order of the addChapter() calls.
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i + 1);
    }
    // The prefixes c and f keep the ids of chapters and files apart, as both count from 1.
    for (int i = 0; i < m_files.size(); ++i)
        manifest += QStringLiteral("<item id=\"f%1\" href=\"%2\" media-type=\"%3\"/>")
                        .arg(i + 1)
                        .arg(m_files.at(i).path, m_files.at(i).mediaType);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"%4\" unique-identifier=\"id\">"
                          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<dc:identifier id=\"id\">urn:uuid:0b7c6a52-7f43-4a8e-9a55-6c2f4b1d0e11</dc:identifier>"
                          "<dc:title>%1</dc:title><dc:language>de</dc:language>"
                          "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta></metadata>"
                          "<manifest>%2</manifest><spine%5>%3</spine></package>")
        .arg(m_title.toHtmlEscaped(), manifest, spine, ncx ? QStringLiteral("2.0") : QStringLiteral("3.0"),
             ncx ? QStringLiteral(" toc=\"ncx\"") : QString());
}

QByteArray KVEpubFixture::build() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("the EPUB archive could not be created");
    // Entries past 4 GiB need the large-archive headers.
    zip.setZip64Enabled(std::any_of(m_files.cbegin(), m_files.cend(),
                                    [](const Entry& file) { return file.declaredSize > 0xffffffffLL; }));
    // The format wants the media type first and uncompressed.
    bool written = addEntry(zip, QStringLiteral("mimetype"), "application/epub+zip", Stored);
    written = written
              && (!m_withContainer || addEntry(zip, QStringLiteral("META-INF/container.xml"),
                          "<?xml version=\"1.0\"?><container version=\"1.0\" "
                          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                          "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>",
                          Deflated));
    // After a failed entry written stays false, and && keeps later entries from being written; the
    // failure is reported once, at the end.
    written = written && addEntry(zip, QStringLiteral("OEBPS/content.opf"), packageDocument().toUtf8(), Deflated);
    if (m_contentsForm == ContentsForm::NavigationPointsWithoutIds)
        written = written && addEntry(zip, QStringLiteral("OEBPS/toc.ncx"), navigationPoints().toUtf8(), Deflated);
    else
        written = written && addEntry(zip, QStringLiteral("OEBPS/nav.xhtml"), contentsDocument().toUtf8(), Deflated);
    for (int i = 0; written && i < m_chapterTitles.size(); ++i)
        written = addEntry(zip, QStringLiteral("OEBPS/") + chapterFile(i), chapterDocument(i).toUtf8(), Deflated);
    for (const Entry& file : m_files) {
        const QString path = QStringLiteral("OEBPS/") + file.path;
        QuaZipNewInfo info(path);
        // From 0 on, declaredSize marks data that is already deflated: it is passed on raw, with
        // the claimed size and checksum. At -1 the data is stored as it is.
        const bool deflated = file.declaredSize >= 0;
        if (deflated)
            info.uncompressedSize = ulong(file.declaredSize);
        written = written && addEntry(zip, info, file.data, deflated ? Deflated : Stored, deflated, file.checksum);
    }
    // Closing writes the archive's directory into bytes, so the error is checked and the bytes are
    // returned only after it.
    zip.close();
    if (!written || zip.getZipError() != 0)
        qFatal("the EPUB archive could not be written");
    return bytes;
}
