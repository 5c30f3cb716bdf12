/*
 * Routes painting straight to the printer or, when it is set to PDF with a file name, through a
 * QPdfWriter into a KVSaveFile. fileName() makes that choice, begin() sets up the pair, and
 * commit() finishes the file and turns a failure into a text. The order is refusal(), begin(),
 * painting, the end of the painter, commit().
 */
#include "KVPrintOutput.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrinter>

#include "KVDiskFull.h"
#include "KVFileRefusal.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVSaveFile.h"
#include "texts/exchange-csv.h"

KVPrintOutput::KVPrintOutput(QPrinter& printer)
    : m_printer(printer)
{
}

KVPrintOutput::~KVPrintOutput() = default;

QString KVPrintOutput::fileName() const
{
    return m_printer.outputFormat() == QPrinter::PdfFormat ? m_printer.outputFileName() : QString();
}

QString KVPrintOutput::refusal() const
{
    return KVFileRefusal::ofTarget(m_printer.outputFileName());
}

// Qt's own PDF output writes straight into the file and never tells of a failed write.
QPagedPaintDevice* KVPrintOutput::begin()
{
    if (fileName().isEmpty())
        return &m_printer;
    m_pFile = std::make_unique<KVSaveFile>(fileName());
    if (!m_pFile->open(QIODevice::WriteOnly)) {
        KVLogger::instance()->logError(
            QStringLiteral("The PDF file %1 could not be opened: %2").arg(fileName(), m_pFile->errorString()));
        return nullptr;
    }
    // The writer keeps a plain pointer to the file, so the file has to outlive it; the member
    // order destroys the writer first.
    m_pWriter = std::make_unique<QPdfWriter>(m_pFile.get());
    m_pWriter->setPageLayout(m_printer.pageLayout());
    m_pWriter->setResolution(m_printer.resolution());
    m_pWriter->setTitle(m_printer.docName());
    m_pWriter->setCreator(m_printer.creator());
    return m_pWriter.get();
}

QString KVPrintOutput::commit()
{
    QString reason;
    // Without a save file the run went to the printer, and there is nothing to commit.
    if (!m_pFile || m_pFile->commit(&reason))
        return QString();
    if (m_pFile->targetRefused())
        return reason;
    KVLogger::instance()->logError(QStringLiteral("The PDF file %1 could not be written: %2").arg(fileName(), reason));
    const QString notWritten =
        KVLanguageText::ui(KVTextId::PrintFileNotWritten).arg(QDir::toNativeSeparators(fileName()), reason);
    return KVDiskFull::messageOr(reason, fileName(), notWritten);
}
