#include "KVLoginMainView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommonStyle>
#include <QCompleter>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QWebEngineProfile>

#include "KVAboutDialog.h"
#include "KVApplicationName.h"
#include "KVDialogPresenter.h"
#include "KVLanguageText.h"
#include "KVProgramLanguagesModel.h"
#include "KVSettingsService.h"
#include "KVSetUpProxy.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryService.h"
#include "KVTranslucentMenu.h"
#include "KVTrayIcon.h"
#include "texts/account-login.h"
#include "ui_KVLoginMainView.h"

const QString KVLoginMainView::LoginMainViewWindowTitle = KVApplicationName + QStringLiteral(" - %1");
const QString KVLoginMainView::LinkColour = QStringLiteral("#6892c0");

namespace {
const QSize LogoSize(181, 116);
const QSize WindowSize(590, 460);
}

KVLoginMainView::KVLoginMainView(QWidget* parent)
    : KVDialog(parent, Qt::black, Qt::FramelessWindowHint)
    , m_updaterUi(nullptr)
    , m_pUi(new Ui_KVLoginMainView)
{
    m_pUi->setupUi(centralWidget());
    setWindowIcon(QIcon(QStringLiteral(":/images/Kalvorin_Icon")));
    addSingleSignOnButton();
    m_firstTime = false;
    auto* nativeLookFree = new QCommonStyle;
    nativeLookFree->setParent(m_pUi->comboBoxUserName);
    m_pUi->comboBoxUserName->setStyle(nativeLookFree);
    m_pUi->progressBarInfiniteProgress->hide();
    initLanguageBox();
    KVTranslucentMenu::getInstance()->apply(*this);
    loadStyleSheet();
    initLogo();
    initCompleter();
    setViewGeometry();
    m_pUi->startAtSystemBootCheck->hide();
    disableForbiddenControllsForSSO();
    update();
    initConnects();
    m_inputDisabled = false;
}

KVLoginMainView::~KVLoginMainView()
{
    delete m_pUi;
}

void KVLoginMainView::addSingleSignOnButton()
{
    pushButtonSSOLogin = new QPushButton(centralWidget());
    pushButtonSSOLogin->setObjectName(QStringLiteral("pushButtonSSOLogin"));
    pushButtonSSOLogin->setMinimumSize(0, 30);
    pushButtonSSOLogin->setAutoDefault(true);
    pushButtonSSOLogin->setFlat(true);
    m_pSpacerAboveSSOButton = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pSpacerBelowSSOButton = new QSpacerItem(20, 80, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pUi->verticalLayoutLoginInformation->addItem(m_pSpacerAboveSSOButton);
    m_pUi->verticalLayoutLoginInformation->addWidget(pushButtonSSOLogin);
    m_pUi->verticalLayoutLoginInformation->addItem(m_pSpacerBelowSSOButton);
    connect(pushButtonSSOLogin, SIGNAL(clicked()), this, SLOT(slotButtonSSOLoginClicked()));
}

void KVLoginMainView::initLanguageBox()
{
    auto* languages = new KVProgramLanguagesModel(m_pUi->comboBoxUILanguage);
    m_pUi->comboBoxUILanguage->setModel(languages);
    m_pUi->comboBoxUILanguage->setCurrentIndex(languages->stringList().indexOf(KVSettingsService::getProgramLanguage()));
    m_pUi->comboBoxUILanguage->setEnabled(false);
}

void KVLoginMainView::initLogo()
{
    QPixmap logo(QStringLiteral(":/images/recources/img/assets/LoginScreenLogo.png"));
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    logo.setDevicePixelRatio(ratio);
    m_pUi->labelIcon->setPixmap(logo.scaled(int(LogoSize.width() * ratio), int(LogoSize.height() * ratio),
                                            Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void KVLoginMainView::initCompleter()
{
    if (QCompleter* completer = m_pUi->comboBoxUserName->completer())
        completer->setCaseSensitivity(Qt::CaseInsensitive);
    retranslateUi();
    setFixedSize(WindowSize);
}

void KVLoginMainView::loadStyleSheet()
{
    QFile file(KVLanguageText::sys(KVTextId::LoginStylesheet));
    setStyleSheet(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
}

void KVLoginMainView::initConnects()
{
    connect(m_pUi->startAtSystemBootCheck, SIGNAL(clicked()), this, SLOT(slotOnStartAtSystemBootChecked()));
    connect(m_pUi->comboBoxUserName, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotUserSelected(QString)));
    connect(m_pUi->close, SIGNAL(released()), this, SLOT(slotClosebuttonClicked()));
    if (QSystemTrayIcon* trayIcon = KVTrayIcon::instance()->kalvorinTrayIcon())
        connect(trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
                SLOT(slotIconActivated(QSystemTrayIcon::ActivationReason)));
    connect(m_pUi->pushButtonProxyConfig, SIGNAL(clicked()), this, SLOT(slotShowProxyConfig()));
    connect(m_pUi->comboBoxUILanguage, SIGNAL(currentIndexChanged(QString)), this, SLOT(retranslateUi(QString)));
    setDefaultProfileLanguage();
}

void KVLoginMainView::setDefaultProfileLanguage()
{
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(KVSettingsService::getProgramLanguage());
}

void KVLoginMainView::startSSO(bool autoLogin)
{
    if (!autoLogin)
        show();
}

void KVLoginMainView::doLoginFromSSOController()
{
    emit signalDoLoginFromSSOController();
}

void KVLoginMainView::startSyncFromSSOController()
{
    emit signalStartSyncFromSSOController();
}

void KVLoginMainView::doAutoLoginFromSSOController()
{
    doAutologin();
}

void KVLoginMainView::slotOnPushButtonLoginClicked()
{
}

void KVLoginMainView::doAutologin()
{
}

void KVLoginMainView::disableInputComponents(bool disabled, bool showProgress)
{
    m_pUi->progressBarInfiniteProgress->setVisible(showProgress);
    m_inputDisabled = disabled;
    const QList<QWidget*> inputs{m_pUi->close, m_pUi->comboBoxUserName, m_pUi->lineEditPassword,
                                 m_pUi->pushButtonLogin, m_pUi->pushButtonNewUser, m_pUi->pushButtonProxyConfig,
                                 m_pUi->autologinCheck, m_pUi->startAtSystemBootCheck,
                                 m_pUi->labelIForgotMyPassword};
    for (QWidget* input : inputs)
        input->setEnabled(!disabled);
}

void KVLoginMainView::disableForbiddenControllsForSSO()
{
    const QList<QWidget*> unused{m_pUi->labelPassWord, m_pUi->labelUserName, m_pUi->comboBoxUserName,
                                 m_pUi->lineEditPassword, m_pUi->labelIForgotMyPassword, m_pUi->pushButtonNewUser,
                                 m_pUi->pushButtonLogin};
    for (QWidget* widget : unused)
        widget->hide();
}

// The check boxes come last: the list changes untick them.
void KVLoginMainView::update()
{
    clear();
    m_pUi->comboBoxUserName->addItems(KVSettingsService::getUserNames());
    m_pUi->comboBoxUserName->setCurrentIndex(
        m_pUi->comboBoxUserName->findText(KVSettingsService::getLastUser(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pUi->autologinCheck->setChecked(KVSettingsService::getAutologin());
    m_pUi->startAtSystemBootCheck->setChecked(KVSystemRegistryService::instance()->getAutorun());
}

void KVLoginMainView::clear()
{
    m_pUi->comboBoxUserName->clear();
    m_pUi->lineEditPassword->clear();
}

void KVLoginMainView::show()
{
    setViewGeometry();
    KVDialog::show();
    update();
}

void KVLoginMainView::hide()
{
    KVDialog::hide();
}

// The screen's own origin is not added: the window centres on the primary
// screen's size.
void KVLoginMainView::setViewGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->virtualSiblings().size() < 2)
        return;
    const QRect geometry = screen->geometry();
    move(geometry.width() / 2 - width() / 2, geometry.height() / 2 - height() / 2);
}

void KVLoginMainView::slotClosebuttonClicked()
{
    close();
}

void KVLoginMainView::slotShowProxyConfig()
{
    KVSetUpProxy proxyDialog(this);
    KVDialogPresenter::active()->present(proxyDialog);
    retranslateUi();
}

void KVLoginMainView::closeEvent(QCloseEvent* event)
{
    KVDialog::closeEvent(event);
    event->accept();
}

// The dialog's own key handling is skipped: Escape must not close the window
// and Return must not press a default button.
void KVLoginMainView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void KVLoginMainView::slotUserSelected(const QString& name)
{
    m_pUi->lineEditPassword->clear();
    m_pUi->comboBoxUserName->setCurrentIndex(
        m_pUi->comboBoxUserName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pUi->autologinCheck->setChecked(false);
    m_pUi->startAtSystemBootCheck->setChecked(false);
}

void KVLoginMainView::slotOnStartAtSystemBootChecked()
{
    KVSystemRegistryService::instance()->setAutorun(m_pUi->startAtSystemBootCheck->isChecked());
}

void KVLoginMainView::slotIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    QMenu* menu = trayIconContext();
    KVTranslucentMenu::getInstance()->apply(*menu);
    if (QSystemTrayIcon* trayIcon = KVTrayIcon::instance()->kalvorinTrayIcon())
        trayIcon->setContextMenu(menu);
}

// Each activation builds another menu; the window owns them all.
QMenu* KVLoginMainView::trayIconContext()
{
    auto* menu = new QMenu(this);
    const QString maximize = KVLanguageText::ui(KVTextId::LoginTrayMaximize);
    const QString minimize = KVLanguageText::ui(KVTextId::LoginTrayMinimize);
    const QString restore = KVLanguageText::ui(KVTextId::LoginTrayRestore);
    if (isVisible()) {
        menu->addAction(maximize, this, &QWidget::showMaximized);
        menu->addAction(minimize, this, &QWidget::showMinimized);
        menu->addAction(restore, this, &QWidget::showNormal);
    } else {
        menu->addAction(minimize, this, &KVLoginMainView::slotEmitMinimize);
        menu->addAction(maximize, this, &KVLoginMainView::slotEmitMaximize);
        menu->addAction(restore, this, &KVLoginMainView::slotEmitRestore);
    }
    menu->addAction(KVLanguageText::ui(KVTextId::LoginTrayQuit), qApp, &QCoreApplication::quit);
    return menu;
}

void KVLoginMainView::slotEmitMinimize()
{
    emit signalMinimize();
}

void KVLoginMainView::slotEmitRestore()
{
    emit signalRestore();
}

void KVLoginMainView::slotEmitMaximize()
{
    emit signalMaximize();
}

void KVLoginMainView::doLogout()
{
    show();
}

void KVLoginMainView::reauthSSO()
{
}

void KVLoginMainView::retranslateUi()
{
    setWindowTitle(LoginMainViewWindowTitle.arg(KVLanguageText::ui(KVTextId::LoginWindowTitle)));
    m_pUi->labelPassWord->setText(KVLanguageText::ui(KVTextId::LoginPasswordLabel));
    m_pUi->labelUserName->setText(KVLanguageText::ui(KVTextId::LoginUserNameLabel));
    m_pUi->pushButtonLogin->setText(KVLanguageText::ui(KVTextId::LoginButton));
    m_pUi->labelIForgotMyPassword->setText(
        QStringLiteral("<a href = \"signalRequestNewPassword\" style = \"color: %1;\">%2</a>")
            .arg(LinkColour, KVLanguageText::ui(KVTextId::LoginForgotPassword)));
    m_pUi->pushButtonNewUser->setText(KVLanguageText::ui(KVTextId::LoginNewUser));
    m_pUi->autologinCheck->setText(KVLanguageText::ui(KVTextId::LoginAutoSignIn).arg(KVApplicationName));
    m_pUi->startAtSystemBootCheck->setText(KVLanguageText::ui(KVTextId::LoginStartWithSystem).arg(KVApplicationName));
    pushButtonSSOLogin->setText(KVLanguageText::ui(KVTextId::LoginButton));
    KVSystemInformation* information = KVSystemInformation::instance();
    m_pUi->labelVersionNumber->setText(KVLanguageText::ui(KVTextId::LoginBuildLabel)
                                       + QStringLiteral(": %1 %2")
                                             .arg(information->getInternalVersionNumber())
                                             .arg(KVAboutDialog::buildText()));
    m_pUi->labelVersionNumberProgram->setText(KVLanguageText::ui(KVTextId::LoginVersionLabel)
                                              + QStringLiteral(": %1").arg(information->getProgramVersionString()));
    m_pUi->labelServerURL->hide();
}

void KVLoginMainView::retranslateUi(const QString& languageName)
{
    const auto languages = KVLanguageText::languages();
    QString code;
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        if (language.value() == languageName)
            code = language.key();
    }
    KVSettingsService::setProgramLanguage(code);
    setDefaultProfileLanguage();
    retranslateUi();
}

void KVLoginMainView::slotButtonSSOLoginClicked()
{
    pushButtonSSOLogin->setEnabled(false);
}

void KVLoginMainView::slotEnableButtonSSOLogin()
{
    pushButtonSSOLogin->setEnabled(true);
}

void KVLoginMainView::slotDisableButtonSSOLogin()
{
    pushButtonSSOLogin->setEnabled(false);
}
