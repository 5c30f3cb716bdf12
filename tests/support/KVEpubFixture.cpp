#include "KVEpubFixture.h"

#include <QBuffer>
#include <QImage>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {

const int Stored = 0;
const int Deflated = 8;

bool addEntry(QuaZip& zip, const QString& path, const QByteArray& data, int method)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(path), nullptr, 0, method))
        return false;
    const bool written = file.write(data) == data.size();
    file.close();
    return written && file.getZipError() == 0;
}

QString chapterFile(int index)
{
    return QStringLiteral("chapter%1.xhtml").arg(index + 1);
}

}

KVEpubFixture::KVEpubFixture(const QString& title)
    : m_title(title)
{
}

void KVEpubFixture::addChapter(const QString& title, const QString& body, const QString& head)
{
    m_chapterTitles.append(title);
    m_chapterBodies.append(body);
    m_chapterHeads.append(head);
}

void KVEpubFixture::addFile(const QString& path, const QByteArray& data, const QString& mediaType)
{
    m_files.append({path, data, mediaType});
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
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>%1</title>%2</head>"
                          "<body>%3</body></html>")
        .arg(m_chapterTitles.at(index).toHtmlEscaped(), m_chapterHeads.at(index), m_chapterBodies.at(index));
}

QString KVEpubFixture::contentsDocument() const
{
    QString entries;
    for (int i = 0; i < m_chapterTitles.size(); ++i)
        entries += QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(chapterFile(i), m_chapterTitles.at(i).toHtmlEscaped());
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                          "<head><title>%1</title></head><body><nav epub:type=\"toc\"><ol>%2</ol></nav></body></html>")
        .arg(m_title.toHtmlEscaped(), entries);
}

QString KVEpubFixture::packageDocument() const
{
    QString manifest = QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                                      "properties=\"nav\"/>");
    QString spine;
    for (int i = 0; i < m_chapterTitles.size(); ++i) {
        manifest += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>")
                        .arg(i + 1)
                        .arg(chapterFile(i));
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i + 1);
    }
    for (int i = 0; i < m_files.size(); ++i)
        manifest += QStringLiteral("<item id=\"f%1\" href=\"%2\" media-type=\"%3\"/>")
                        .arg(i + 1)
                        .arg(m_files.at(i).path, m_files.at(i).mediaType);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
                          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<dc:identifier id=\"id\">urn:uuid:0b7c6a52-7f43-4a8e-9a55-6c2f4b1d0e11</dc:identifier>"
                          "<dc:title>%1</dc:title><dc:language>de</dc:language>"
                          "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta></metadata>"
                          "<manifest>%2</manifest><spine>%3</spine></package>")
        .arg(m_title.toHtmlEscaped(), manifest, spine);
}

QByteArray KVEpubFixture::build() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("the EPUB archive could not be created");
    // The format wants the media type first and uncompressed.
    bool written = addEntry(zip, QStringLiteral("mimetype"), "application/epub+zip", Stored);
    written = written
              && addEntry(zip, QStringLiteral("META-INF/container.xml"),
                          "<?xml version=\"1.0\"?><container version=\"1.0\" "
                          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                          "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>",
                          Deflated);
    written = written && addEntry(zip, QStringLiteral("OEBPS/content.opf"), packageDocument().toUtf8(), Deflated);
    written = written && addEntry(zip, QStringLiteral("OEBPS/nav.xhtml"), contentsDocument().toUtf8(), Deflated);
    for (int i = 0; written && i < m_chapterTitles.size(); ++i)
        written = addEntry(zip, QStringLiteral("OEBPS/") + chapterFile(i), chapterDocument(i).toUtf8(), Deflated);
    for (const Entry& file : m_files)
        written = written && addEntry(zip, QStringLiteral("OEBPS/") + file.path, file.data, Stored);
    zip.close();
    if (!written || zip.getZipError() != 0)
        qFatal("the EPUB archive could not be written");
    return bytes;
}
