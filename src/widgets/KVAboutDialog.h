#pragma once

#include <QPixmap>
#include <QPointer>

#include "KVTranslucentDialog.h"

class KVAboutDialogWebPage;
class Ui_KVAboutDialog;

// The about box: logo, program name, version and build, and the licence
// agreement, whose links open in the system browser.
class KVAboutDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    explicit KVAboutDialog(QWidget* parent = nullptr);
    ~KVAboutDialog() override;

    // The logo at 181 x 116 device-independent pixels, drawn at the screen's resolution.
    static QPixmap scaledLogo();
    // A blank, "RELEASE BUILD", a blank, then the build's date and time.
    static QString buildText();

    static const char* const LogoPath;

public slots:
    void retranslateUi();

private:
    static QString licenceAgreement();

    Ui_KVAboutDialog* m_pUi;
    QPointer<KVAboutDialogWebPage> m_pPage;
};
