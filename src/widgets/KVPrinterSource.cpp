#include "KVPrinterSource.h"

#include <QPrinter>
#include <QPrinterInfo>

KVPrinterSource* KVPrinterSource::m_pInstalled = nullptr;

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

KVPrinterSource* KVPrinterSource::active()
{
    static KVPrinterSource systemSource;
    return m_pInstalled ? m_pInstalled : &systemSource;
}

KVPrinterSource* KVPrinterSource::install(KVPrinterSource* source)
{
    KVPrinterSource* previous = m_pInstalled;
    m_pInstalled = source;
    return previous;
}
