/*
 * Reads the page template and the extraction script from files whose paths come from the text
 * table, and joins them with the renderer folder.
 */
#include "KVFormulaRendererFiles.h"

#include <QFile>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVResourceFolder.h"
#include "texts/content.h"

KVFormulaRendererFiles KVFormulaRendererFiles::installed()
{
    // The order must follow the struct's members; swapped texts would still compile.
    return {installedPageTemplate(), installedExtractionScript(), KVResourceFolder::formulaRenderer()};
}

QString KVFormulaRendererFiles::installedPageTemplate()
{
    return readResource(KVTextId::LatexRendererPage, QStringLiteral("page"));
}

QString KVFormulaRendererFiles::installedExtractionScript()
{
    return readResource(KVTextId::LatexFormulaGraphicsScript, QStringLiteral("script"));
}

QString KVFormulaRendererFiles::readResource(qint64 pathTextId, const QString& kind)
{
    QFile file(KVLanguageText::sys(pathTextId));
    // A file that can't be opened is logged and gives a null string, so callers have to expect
    // empty text.
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Formula %1 %2 missing").arg(kind, file.fileName()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
