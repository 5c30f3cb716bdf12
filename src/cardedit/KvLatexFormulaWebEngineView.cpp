#include "KvLatexFormulaWebEngineView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "KVExternalLinkPolicy.h"
#include "KVLanguageText.h"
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

void KvLatexFormulaWebEngineView::applyLocalPageSettings(QWebEngineSettings* web)
{
    web->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    web->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    web->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    web->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebEngineSettings::LinksIncludedInFocusChain, true);
    web->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    // The renderer files are local; formulas from outside get no road out.
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebEngineSettings::XSSAuditingEnabled, false);
    web->setAttribute(QWebEngineSettings::SpatialNavigationEnabled, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    web->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    web->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, true);
    web->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    web->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    web->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    web->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    web->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, true);
    web->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, true);
    web->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    web->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    web->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    web->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    web->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    web->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    web->setAttribute(QWebEngineSettings::ShowScrollBars, true);
}

void KvLatexFormulaWebEngineView::initWebViewSettings()
{
    applyLocalPageSettings(settings());
    setContextMenuPolicy(Qt::NoContextMenu);
}

QString KvLatexFormulaWebEngineView::formulaGraphicsScript()
{
    QFile file(KVLanguageText::sys(KVTextId::LatexFormulaGraphicsScript));
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Formula script %1 missing").arg(file.fileName()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

void KvLatexFormulaWebEngineView::getFormulaGraphicsFromWebView()
{
    page()->runJavaScript(formulaGraphicsScript(), QWebEngineScript::ApplicationWorld,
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
