#pragma once

#include <QString>

// What a formula page is made of: the page template, the script that takes
// the typeset formula out as SVG and the folder of the renderer files,
// ending in "/". The formula helper is handed them; it reads no settings
// and no text table of its own.
struct KVFormulaRendererFiles
{
    QString pageTemplate;
    QString extractionScript;
    QString folder;

    // The program's own: its texts and the renderer folder of its settings.
    static KVFormulaRendererFiles installed();
    static QString installedPageTemplate();
    static QString installedExtractionScript();

private:
    static QString readResource(qint64 pathTextId, const QString& kind);
};
