/*
 * Stands in as the application's printer source and sends print output to a PDF file, then reads
 * that file back for checks. The reading methods start a poppler tool through run() and parse its
 * text output, so they need those tools installed and the printing finished. A tool that fails
 * gives an empty string, which each reader turns into its own empty result.
 */
#include "KVPdfPrinterSource.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

KVPdfPrinterSource::KVPdfPrinterSource(const QString& path)
    : m_path(path)
    , m_pPrevious(install(this))
{
}

KVPdfPrinterSource::~KVPdfPrinterSource()
{
    // Puts back what install() returned in the constructor, so nested sources must end in the
    // reverse order of their making.
    install(m_pPrevious);
}

bool KVPdfPrinterSource::hasPrinter()
{
    return true;
}

void KVPdfPrinterSource::chooseOutput(QPrinter& printer)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_path);
}

QString KVPdfPrinterSource::path() const
{
    return m_path;
}

QString KVPdfPrinterSource::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that does not start, takes longer than 30 seconds or exits with an error gives the
    // same empty string.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int KVPdfPrinterSource::pageCount() const
{
    // The multiline option lets ^ and $ match at line ends inside the output; a line "Pages:   3"
    // gives 3.
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(run(QStringLiteral("pdfinfo"), {m_path}));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

QSizeF KVPdfPrinterSource::pageSize() const
{
    // A line "Page size: 595.276 x 841.89 pts" gives those two numbers. Without a match both
    // captures are empty and the size is 0 by 0.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                             .match(run(QStringLiteral("pdfinfo"), {m_path}));
    return QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
}

QList<KVPdfPrinterSource::Word> KVPdfPrinterSource::words() const
{
    QList<Word> words;
    QXmlStreamReader reader(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), m_path, QStringLiteral("-")}));
    int page = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("page")) {
            ++page;
        } else if (reader.name() == QLatin1String("word")) {
            // The attributes are read first because readElementText() moves the reader on to the
            // word's end tag.
            const QXmlStreamAttributes attributes = reader.attributes();
            const double x = attributes.value(QLatin1String("xMin")).toDouble();
            const double y = attributes.value(QLatin1String("yMin")).toDouble();
            words.append({page, x, y, reader.readElementText()});
        }
    }
    return words;
}

QString KVPdfPrinterSource::text() const
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_path, QStringLiteral("-")});
}

QStringList KVPdfPrinterSource::pictures() const
{
    QStringList sizes;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_path})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are the column heads and a rule. A row "1 0 image 640 480 ..." gives
    // "640x480"; rows of another type, such as masks, are left out.
    for (int index = 2; index < lines.size(); ++index) {
        const QStringList fields = lines.at(index).simplified().split(QLatin1Char(' '));
        if (fields.size() > 4 && fields.at(2) == QLatin1String("image"))
            sizes.append(fields.at(3) + QLatin1Char('x') + fields.at(4));
    }
    return sizes;
}
