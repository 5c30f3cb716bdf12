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

    virtual void toServerForm(QString& html);
    virtual void correctFontSize(QString& html);
    virtual void toLocalForm(QString& html);
};
