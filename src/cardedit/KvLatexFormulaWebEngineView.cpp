#include "KvLatexFormulaWebEngineView.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineScript>

#include "KVExternalLinkPolicy.h"
#include "KVFormulaRendererFiles.h"
#include "KVLanguageText.h"
#include "KVLocalPageSettings.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemRegistryDAO.h"
#include "KVWindowAddressCatcher.h"
#include "texts/content.h"

KvLatexFormulaWebEngineView::KvLatexFormulaWebEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
}

QString KvLatexFormulaWebEngineView::getBasePath()
{
    setWindowFlag(Qt::Window);
    return rendererFolder();
}

QString KvLatexFormulaWebEngineView::rendererFolder()
{
    return resourceFolder(KVTextId::SettingsKeyLatexRendererFolder, QStringLiteral("latex"));
}

QString KvLatexFormulaWebEngineView::resourceFolder(qint64 settingsKeyTextId, const QString& bundleFolder)
{
    const QString configured = KVRegistryDAOAccessor::instance()
                                   ->getSystemRegistryDAO(PUBLIC_REGISTRY)
                                   ->readFromSystemRegistry(KVLanguageText::sys(settingsKeyTextId), QVariant())
                                   .toString();
    if (!configured.isEmpty())
        return configured.endsWith(QLatin1Char('/')) ? configured : configured + QLatin1Char('/');
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    QDir folder(applicationFolder);
    QString path = applicationFolder;
    if (folder.cd(QStringLiteral("..")))
        path = folder.absolutePath();
    else
        KVLogger::instance()->logError(QStringLiteral("wrong basepath %1").arg(applicationFolder));
    return path + QStringLiteral("/Resources/") + bundleFolder + QLatin1Char('/');
}

void KvLatexFormulaWebEngineView::initWebViewSettings()
{
    KVLocalPageSettings::apply(settings());
    setContextMenuPolicy(Qt::NoContextMenu);
}

void KvLatexFormulaWebEngineView::getFormulaGraphicsFromWebView()
{
    page()->runJavaScript(KVFormulaRendererFiles::installedExtractionScript(), QWebEngineScript::ApplicationWorld,
                          [view = m_whole.pointer()](const QVariant& value) {
                              if (!view || !value.isValid())
                                  return;
                              view->m_formulaGraphics = value.toByteArray();
                              emit view->signalFormulaGraphicsReceived();
                          });
}

QByteArray KvLatexFormulaWebEngineView::getFormulaGraphics() const
{
    return m_formulaGraphics;
}

// A window the formula page opens loads nothing: its address goes to the
// system for the editor's link schemes only.
QWebEngineView* KvLatexFormulaWebEngineView::createWindow(QWebEnginePage::WebWindowType)
{
    auto* window = new QWebEngineView(this);
    window->setWindowFlag(Qt::Window);
    auto* catcher = new KVWindowAddressCatcher(page()->profile(), KVExternalLinkPolicy::CardLinks, window);
    window->setPage(catcher);
    connect(catcher, &KVWindowAddressCatcher::signalAddressCaught, this,
            &KvLatexFormulaWebEngineView::newWindowFinished);
    return window;
}

void KvLatexFormulaWebEngineView::newWindowFinished(bool)
{
    auto* catcher = qobject_cast<KVWindowAddressCatcher*>(sender());
    if (catcher)
        catcher->parent()->deleteLater();
}
