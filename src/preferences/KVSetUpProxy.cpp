/*
 * Shows the stored proxy choice in a form and writes the user's choice back on OK. The constructor
 * connects the toggle signals, disables both panels, then calls updateFromSettings() and
 * retranslateUi(). From then on the radio buttons and the check box enable or disable their
 * panels. Only slotAccepted() stores anything, so Cancel leaves the settings as they were. Both
 * directions go through the one KVNetworkSettingsService instance.
 */
#include "KVSetUpProxy.h"

#include "KVLanguageText.h"
#include "KVNetworkSettingsService.h"
#include "texts/account-login.h"
#include "texts/account-signin.h"
#include "ui_KVSetUpProxy.h"

namespace {
const QSize DialogSize(515, 425);
const QString CaptionPadding = QStringLiteral("   ");
}

// The panels follow the radio buttons and the check box only through their
// toggle signals, also while the stored choice is filled in.
KVSetUpProxy::KVSetUpProxy(QWidget* parent)
    : KVDialog(parent, Qt::black, Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVSetUpProxy)
{
    m_pUi->setupUi(centralWidget());
    setFixedSize(DialogSize);
    connect(m_pUi->checkBoxAuthRequired, SIGNAL(toggled(bool)), this, SLOT(slotEvaluateCheckBox()));
    connect(m_pUi->pushButtonOK, SIGNAL(clicked()), this, SLOT(slotAccepted()));
    connect(m_pUi->pushButtonCancel, SIGNAL(clicked()), this, SLOT(reject()));
    connect(m_pUi->radioButtonNoProxy, SIGNAL(toggled(bool)), this, SLOT(slotEvaluateRadioButtons()));
    connect(m_pUi->radioButtonSysProxy, SIGNAL(toggled(bool)), this, SLOT(slotEvaluateRadioButtons()));
    connect(m_pUi->radioButtonUserProxy, SIGNAL(toggled(bool)), this, SLOT(slotEvaluateRadioButtons()));
    // A toggle signal comes only when a button changes state, so a box that stays unchecked sends
    // none. Both panels therefore start disabled, and the stored choice enables what it needs.
    m_pUi->widgetManualProxySettings->setEnabled(false);
    m_pUi->widgetProxyAuthSettings->setEnabled(false);
    updateFromSettings();
    retranslateUi();
}

KVSetUpProxy::~KVSetUpProxy()
{
    // The form object only holds pointers; the widgets are deleted by their Qt parents.
    delete m_pUi;
}

// Asks for the type alone first, and for the host, port and credentials only when the type is
// manual. For the other two types the manual fields are left as they are.
void KVSetUpProxy::updateFromSettings()
{
    KVNetworkSettingsService* settings = KVNetworkSettingsService::instance();
    // Starts as NoProxy, so that choice stands if the call leaves the variable untouched.
    KVNetworkSettingsService::ProxyType type = KVNetworkSettingsService::NoProxy;
    settings->loadProxyConfigFromSettings(type);
    if (type == KVNetworkSettingsService::SystemProxy) {
        m_pUi->radioButtonSysProxy->setChecked(true);
        return;
    }
    // A type that is neither system nor manual is shown as no proxy.
    if (type != KVNetworkSettingsService::ManualProxy) {
        m_pUi->radioButtonNoProxy->setChecked(true);
        return;
    }
    m_pUi->radioButtonUserProxy->setChecked(true);
    QString host;
    // These start values are what the fields show wherever the load leaves a variable unchanged.
    int port = KVNetworkSettingsService::DefaultProxyPort;
    bool requiresAuthentication = false;
    QString user;
    QString password;
    settings->loadProxyConfigFromSettings(type, host, port, requiresAuthentication, user, password);
    // The toggle this may send enables the credentials panel through slotEvaluateCheckBox().
    m_pUi->checkBoxAuthRequired->setChecked(requiresAuthentication);
    m_pUi->lineEditHttpProxy->setText(host);
    m_pUi->spinBoxProxyPort->setValue(port);
    m_pUi->lineEditUser->setText(user);
    m_pUi->lineEditPass->setText(password);
}

void KVSetUpProxy::retranslateUi()
{
    const QString title = KVLanguageText::ui(KVTextId::ProxyTitle);
    setWindowTitle(title);
    m_pUi->tabWidget->setCurrentIndex(0);
    m_pUi->tabWidget->setTabText(0, CaptionPadding + title + CaptionPadding);
    // Only the first page of the tab widget is used. On a repeated call index 1 no longer exists,
    // and removeTab() then does nothing.
    m_pUi->tabWidget->removeTab(1);
    m_pUi->radioButtonNoProxy->setText(KVLanguageText::ui(KVTextId::ProxyNone));
    m_pUi->radioButtonSysProxy->setText(KVLanguageText::ui(KVTextId::ProxySystem));
    m_pUi->radioButtonUserProxy->setText(KVLanguageText::ui(KVTextId::ProxyManual));
    m_pUi->labelHttpUrl->setText(KVLanguageText::ui(KVTextId::ProxyHostLabel));
    m_pUi->spinBoxProxyPort->setPrefix(KVLanguageText::ui(KVTextId::ProxyPortLabel) + QLatin1Char(' '));
    m_pUi->checkBoxAuthRequired->setText(KVLanguageText::ui(KVTextId::ProxyRequiresAuthentication));
    m_pUi->labelUser->setText(KVLanguageText::ui(KVTextId::ProxyUserLabel));
    m_pUi->labelPass->setText(KVLanguageText::ui(KVTextId::ProxyPasswordLabel));
    m_pUi->pushButtonCancel->setText(KVLanguageText::ui(KVTextId::ProxyCancel));
    m_pUi->pushButtonOK->setText(KVLanguageText::ui(KVTextId::SignInMessageButton));
}

// Stores the choice before closing. The host, port and credentials are passed on only for a manual
// proxy, and the credentials only while the check box is set, so text left in a disabled field is
// not handed over.
void KVSetUpProxy::slotAccepted()
{
    KVNetworkSettingsService* settings = KVNetworkSettingsService::instance();
    if (m_pUi->radioButtonUserProxy->isChecked()) {
        const QString host = m_pUi->lineEditHttpProxy->text();
        const int port = m_pUi->spinBoxProxyPort->value();
        if (m_pUi->checkBoxAuthRequired->isChecked())
            settings->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, host, port, true,
                                                m_pUi->lineEditUser->text(), m_pUi->lineEditPass->text());
        else
            settings->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, host, port);
    } else {
        // With the manual button ruled out, a system button that is not checked means no proxy.
        settings->saveProxyConfigToSettings(m_pUi->radioButtonSysProxy->isChecked()
                                                ? KVNetworkSettingsService::SystemProxy
                                                : KVNetworkSettingsService::NoProxy);
    }
    accept();
}

// Switching from one button to another toggles both, so this runs twice. It reads the manual
// button itself and not the sender, so the result does not depend on which signal comes last.
void KVSetUpProxy::slotEvaluateRadioButtons()
{
    m_pUi->widgetManualProxySettings->setEnabled(m_pUi->radioButtonUserProxy->isChecked());
}

void KVSetUpProxy::slotEvaluateCheckBox()
{
    m_pUi->widgetProxyAuthSettings->setEnabled(m_pUi->checkBoxAuthRequired->isChecked());
}
