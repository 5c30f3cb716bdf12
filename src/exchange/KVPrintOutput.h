#pragma once

#include <memory>

#include <QString>

class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;
class KVSaveFile;

// Where a print run paints once its dialog was confirmed: the printer
// itself, or for a PDF file a PDF writer through a save file, so that a
// failed or cut short write (a full disk) leaves no broken PDF, keeps what
// the name held before and is told. A FIFO or a device is refused before
// anything opens it, and when it is found there at the end.
class KVPrintOutput
{
public:
    // The printer's page layout and resolution are final when begin() is called.
    explicit KVPrintOutput(QPrinter& printer);
    ~KVPrintOutput();
    KVPrintOutput(const KVPrintOutput&) = delete;
    KVPrintOutput& operator=(const KVPrintOutput&) = delete;

    // Empty when the output may be printed into; else the text for the user, logged.
    QString refusal() const;
    // What to paint on; null when the file could not be opened.
    QPagedPaintDevice* begin();
    // After the painter ended: empty when every page reached the output; else
    // the text for the user, logged, and the file keeps what it held before.
    QString commit();

private:
    QString fileName() const;

    QPrinter& m_printer;
    std::unique_ptr<KVSaveFile> m_pFile;
    std::unique_ptr<QPdfWriter> m_pWriter;
};
