#pragma once

#include <memory>

class QPrinter;

// Where the program's printers come from. The default asks the system; tests
// install a source that supplies a printer writing to a file.
class KVPrinterSource
{
public:
    virtual ~KVPrinterSource();

    virtual bool hasPrinter();
    virtual std::unique_ptr<QPrinter> createPrinter();
    // Called once the user has confirmed the print dialog.
    virtual void chooseOutput(QPrinter& printer);

    static KVPrinterSource* active();
    // Makes the source the active one (null: the system's printers) and
    // returns the one it replaces.
    static KVPrinterSource* install(KVPrinterSource* source);

private:
    static KVPrinterSource* m_pInstalled;
};
