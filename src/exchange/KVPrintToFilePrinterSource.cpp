/*
 * Sends a run to the native printer unless the dialog set an output file name.
 */
#include "KVPrintToFilePrinterSource.h"

#include <QPrinter>

bool KVPrintToFilePrinterSource::hasPrinter()
{
    return true;
}

void KVPrintToFilePrinterSource::chooseOutput(QPrinter& printer)
{
    if (printer.outputFileName().isEmpty())
        printer.setOutputFormat(QPrinter::NativeFormat);
}
