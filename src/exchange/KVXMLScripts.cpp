#include "KVXMLScripts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/content.h"
#include "texts/exchange-xml.h"

QString KVXMLScripts::exportRewrite(const QMap<QString, QString>& fileNames)
{
    QJsonObject names;
    for (auto it = fileNames.cbegin(); it != fileNames.cend(); ++it)
        names.insert(it.key(), it.value());
    return read(KVTextId::HtmlScriptCommon) + QStringLiteral("\nvar kvExportNames = ")
        + QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)) + QStringLiteral(";\n")
        + read(KVTextId::XmlScriptRewriteExportMedia);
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
    return read(KVTextId::HtmlScriptCommon) + QLatin1Char('\n') + read(KVTextId::XmlScriptImportMediaCommon)
        + QLatin1Char('\n') + script;
}
