#pragma once

#include <memory>

#include "KVSeam.h"

class QPrinter;

// Where the program's printers come from. The default asks the system; tests
// install a source that supplies a printer writing to a file.
class KVPrinterSource : public KVSeam<KVPrinterSource>
{
public:
    virtual ~KVPrinterSource();

    virtual bool hasPrinter();
    virtual std::unique_ptr<QPrinter> createPrinter();
    // Called once the user has confirmed the print dialog.
    virtual void chooseOutput(QPrinter& printer);
};
