#pragma once

#include "KVPrinterSource.h"

// The printers of the card printer. On Linux the print dialog always offers
// printing into a PDF file, so there is always somewhere to print to; a file
// chosen in the dialog is kept.
class KVPrintToFilePrinterSource : public KVPrinterSource
{
public:
    bool hasPrinter() override;
    void chooseOutput(QPrinter& printer) override;
};
