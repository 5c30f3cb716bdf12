#pragma once

#include <QString>

// One pass of card HTML through the converter: to the server form, through
// the font-size correction and back to the local form, never as a vocabulary
// card and without point and pixel conversion. Tests replace it, since the
// real one renders every text in a web page.
class KVHtmlConversionCycle
{
public:
    virtual ~KVHtmlConversionCycle();

    // Each false when the side could not be converted; it is kept then.
    virtual bool toServerForm(QString& html);
    virtual bool correctFontSize(QString& html);
    virtual bool toLocalForm(QString& html);
};
