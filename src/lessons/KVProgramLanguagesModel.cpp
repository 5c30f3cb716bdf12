/*
 * Fills a string list with the available language codes and turns a code into its name or flag
 * when a view asks for it.
 */
#include "KVProgramLanguagesModel.h"

#include <QFile>
#include <QIcon>

#include "KVLanguageText.h"
#include "KVSettingsService.h"

const QString KVProgramLanguagesModel::FlagPathPattern = QStringLiteral(":/images/recources/img/lang/%1.jpg");

KVProgramLanguagesModel::KVProgramLanguagesModel(QObject* parent)
    : QStringListModel(parent)
{
    setStringList(KVSettingsService::getAvailableProgramLanguages());
}

// The code itself is under no role: users take it from the string list.
QVariant KVProgramLanguagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= stringList().size())
        return QVariant();
    const QString code = stringList().at(index.row());
    if (role == Qt::DisplayRole)
        return KVLanguageText::languages().value(code);
    if (role == Qt::DecorationRole) {
        // The whole path is lower-cased, so flag files need lower-case names: a code "EN" looks
        // for en.jpg, and a missing file gives an empty icon.
        const QString path = FlagPathPattern.arg(code).toLower();
        return QFile::exists(path) ? QIcon(path) : QIcon();
    }
    return QVariant();
}
