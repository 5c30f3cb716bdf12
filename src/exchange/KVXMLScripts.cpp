/*
 * Builds the JavaScript for exchange card texts by joining script files, read afresh on each call,
 * with generated variable declarations. Shared code comes first, then the declarations, then the
 * step's own script, so the values are set before that script runs. The import steps also get a
 * common helper script; the export does not.
 */
#include "KVXMLScripts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include "KVHtmlPageSerialiser.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVScriptLiteral.h"
#include "texts/content.h"
#include "texts/exchange-xml.h"

namespace {

// Compact JSON doubles as a JavaScript literal, with quotes and backslashes in names escaped: a to
// b gives {"a":"b"}, an empty map {}.
QString jsonObject(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString formulaAttributeDeclaration()
{
    return QStringLiteral("var kvFormulaAttribute = ") + KVScriptLiteral::string(KVHtmlPageSerialiser::FormulaAttribute)
        + QStringLiteral(";\n");
}

}

QString KVXMLScripts::exportRewrite(const QMap<QString, QString>& fileNames, const QMap<QString, QString>& formulas)
{
    // The line break keeps an unterminated last line of the common script from running into the
    // declaration.
    return read(KVTextId::HtmlScriptCommon) + QLatin1Char('\n') + formulaAttributeDeclaration()
        + QStringLiteral("var kvExportNames = ") + jsonObject(fileNames) + QStringLiteral(";\nvar kvExportFormulas = ")
        + jsonObject(formulas) + QStringLiteral(";\n") + read(KVTextId::XmlScriptRewriteExportMedia);
}

QString KVXMLScripts::importMark()
{
    return withMediaHelpers(read(KVTextId::XmlScriptMarkImportMedia));
}

QString KVXMLScripts::importRewrite(const QJsonArray& decisions)
{
    return withMediaHelpers(QStringLiteral("var kvImportDecisions = ")
                            + QString::fromUtf8(QJsonDocument(decisions).toJson(QJsonDocument::Compact))
                            + QStringLiteral(";\n") + read(KVTextId::XmlScriptRewriteImportMedia));
}

// A file that cannot be opened is logged and gives an empty string; callers join it unchecked, so
// their script simply lacks that part.
QString KVXMLScripts::read(qint64 textId)
{
    QFile file(KVLanguageText::sys(textId));
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Exchange script %1 missing").arg(file.fileName()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QString KVXMLScripts::withMediaHelpers(const QString& script)
{
    return read(KVTextId::HtmlScriptCommon) + QLatin1Char('\n') + formulaAttributeDeclaration()
        + read(KVTextId::XmlScriptImportMediaCommon) + QLatin1Char('\n') + script;
}
