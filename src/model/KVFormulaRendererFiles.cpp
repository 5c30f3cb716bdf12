#include "KVFormulaRendererFiles.h"

#include <QFile>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KvLatexFormulaWebEngineView.h"
#include "texts/content.h"

KVFormulaRendererFiles KVFormulaRendererFiles::installed()
{
    return {installedPageTemplate(), KvLatexFormulaWebEngineView::formulaGraphicsScript(),
            KvLatexFormulaWebEngineView::rendererFolder()};
}

QString KVFormulaRendererFiles::installedPageTemplate()
{
    QFile file(KVLanguageText::sys(KVTextId::LatexRendererPage));
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Formula page %1 missing").arg(file.fileName()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
