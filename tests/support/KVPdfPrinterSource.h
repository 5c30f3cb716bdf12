#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include "KVPrinterSource.h"

// A printer that writes a PDF file, installed while it lives, and what the
// poppler tools read back from that file.
class KVPdfPrinterSource : public KVPrinterSource
{
public:
    struct Word
    {
        int page;
        double x;
        double y;
        QString text;
    };

    explicit KVPdfPrinterSource(const QString& path);
    ~KVPdfPrinterSource() override;

    bool hasPrinter() override;
    void chooseOutput(QPrinter& printer) override;

    QString path() const;
    // pdfinfo's page count; -1 when the file cannot be read.
    int pageCount() const;
    // pdftotext -bbox-layout: each word with its page (from 1) and top left corner in points.
    QList<Word> words() const;
    QString text() const;
    // pdfimages -list: width x height of each picture, in page order.
    QStringList pictures() const;
    // The first page's size in points.
    QSizeF pageSize() const;

private:
    static QString run(const QString& program, const QStringList& arguments);

    QString m_path;
    KVPrinterSource* m_pPrevious;
};
