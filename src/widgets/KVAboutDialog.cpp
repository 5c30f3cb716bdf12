#include "KVAboutDialog.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "KVAboutDialogWebPage.h"
#include "KVApplicationName.h"
#include "KVExternalLinkWebPage.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "texts/widgets-kit.h"
#include "ui_KVAboutDialog.h"

const char* const KVAboutDialog::LogoPath = ":/images/recources/img/assets/AboutDialog.png";

namespace {

const QSize LogoSize(181, 116);

// The least picture that holds the logo at the ratio: decoding the large one
// takes longer than the rest of the login window's set-up. The smaller ones
// are the large one scaled smoothly to the logo's size and twice that.
QString logoPicture(qreal ratio)
{
    if (ratio <= 1)
        return QStringLiteral(":/images/recources/img/assets/AboutDialog-1x.png");
    if (ratio <= 2)
        return QStringLiteral(":/images/recources/img/assets/AboutDialog-2x.png");
    return QString::fromLatin1(KVAboutDialog::LogoPath);
}

// The form's size: the box around it sizes itself to its content, and a web
// view asks for hardly any room of its own, so the licence gets a few lines'
// height of its own.
const QSize ContentSize(688, 346);
const int LicenceMinimumHeight = 160;

} // namespace

KVAboutDialog::KVAboutDialog(QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pUi(new Ui_KVAboutDialog)
    , m_pPage(new KVAboutDialogWebPage)
{
    m_pUi->setupUi(getContentWidget());
    getContentWidget()->setMinimumSize(ContentSize);
    m_pUi->licenseEdit->setMinimumHeight(LicenceMinimumHeight);
    setAllButtonsVisible(false);
    m_pUi->licenseEdit->setPage(m_pPage);
    KVExternalLinkWebPage::applyStaticDocumentSettings(m_pUi->licenseEdit->settings());
    retranslateUi();
    m_pUi->licenseEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_pUi->logo->setPixmap(scaledLogo());
    // The licence view has the focus and keeps every key, Escape among them.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, SLOT(reject()));
}

KVAboutDialog::~KVAboutDialog()
{
    delete m_pPage;
    delete m_pUi;
}

QPixmap KVAboutDialog::scaledLogo()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    QPixmap logo(logoPicture(ratio));
    logo.setDevicePixelRatio(ratio);
    return logo.scaled(int(LogoSize.width() * ratio), int(LogoSize.height() * ratio), Qt::KeepAspectRatio,
                       Qt::SmoothTransformation);
}

// The compiler's date and time of this file: the moment the program was built.
QString KVAboutDialog::buildText()
{
    const QString date = QString::fromLatin1(__DATE__).simplified();
    return QStringLiteral(" RELEASE BUILD %1 %2").arg(date, QString::fromLatin1(__TIME__));
}

void KVAboutDialog::retranslateUi()
{
    setWindowTitle(KVLanguageText::ui(KVTextId::AboutDialogTitle).arg(KVApplicationName));
    m_pUi->labelProgramName->setText(KVLanguageText::ui(KVTextId::AboutDialogProgramName).arg(KVApplicationName));
    KVSystemInformation* information = KVSystemInformation::instance();
    m_pUi->labelBuildNumber->setText(KVLanguageText::ui(KVTextId::AboutDialogBuildNumber)
                                     + QStringLiteral(": %1 %2").arg(information->getInternalVersionNumber())
                                           .arg(buildText()));
    m_pUi->labelProgramVersion->setText(KVLanguageText::ui(KVTextId::AboutDialogProgramVersion)
                                        + QStringLiteral(": %1").arg(information->getProgramVersionString()));
    m_pUi->licenseEdit->setHtml(licenceAgreement(), QUrl());
}

// The licence agreement of the program language, a resource of the program.
QString KVAboutDialog::licenceAgreement()
{
    QFile licence(QStringLiteral(":textresources/license_") + KVSettingsService::getProgramLanguage());
    if (!licence.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(licence.readAll());
}
