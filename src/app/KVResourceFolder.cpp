/*
 * Finds the folder of the page files: a path in the public registry wins, else one is built from
 * the program's own folder. Either way the result ends in a slash, so a file name can be appended
 * directly.
 */
#include "KVResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariant>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemRegistryDAO.h"
#include "texts/content.h"

QString KVResourceFolder::formulaRenderer()
{
    return path(KVTextId::SettingsKeyLatexRendererFolder, QStringLiteral("latex"));
}

QString KVResourceFolder::path(qint64 settingsKeyTextId, const QString& bundleFolder)
{
    const QString configured = KVRegistryDAOAccessor::instance()
                                   ->getSystemRegistryDAO(PUBLIC_REGISTRY)
                                   ->readFromSystemRegistry(KVLanguageText::sys(settingsKeyTextId), QVariant())
                                   .toString();
    if (!configured.isEmpty())
        return configured.endsWith(QLatin1Char('/')) ? configured : configured + QLatin1Char('/');
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    QDir folder(applicationFolder);
    QString parent = applicationFolder;
    // If the parent can't be entered, the program's own folder stands in, so a path still comes
    // back.
    if (folder.cd(QStringLiteral("..")))
        parent = folder.absolutePath();
    else
        KVLogger::instance()->logError(QStringLiteral("wrong basepath %1").arg(applicationFolder));
    // A program in /opt/app/bin gives /opt/app/Resources/latex/ for latex.
    return parent + QStringLiteral("/Resources/") + bundleFolder + QLatin1Char('/');
}
