/*
 * Asks Qt for the system's printers, creates one at screen resolution, and selects native output
 * rather than PDF once printing is confirmed.
 */
#include "KVPrinterSource.h"

#include <QPrinter>
#include <QPrinterInfo>

KVPrinterSource::~KVPrinterSource() = default;

bool KVPrinterSource::hasPrinter()
{
    return !QPrinterInfo::availablePrinters().isEmpty();
}

std::unique_ptr<QPrinter> KVPrinterSource::createPrinter()
{
    return std::make_unique<QPrinter>(QPrinter::ScreenResolution);
}

void KVPrinterSource::chooseOutput(QPrinter& printer)
{
    printer.setOutputFormat(QPrinter::NativeFormat);
}
