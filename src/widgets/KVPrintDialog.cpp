/*
 * Fills two checkboxes from the stored options when the dialog is built and writes both back on
 * the accepted signal. Rejecting the dialog therefore leaves the stored answers as they were. The
 * options are kept as the strings "1" and "0".
 */
#include "KVPrintDialog.h"

#include "KVLanguageText.h"
#include "KVOptionController.h"
#include "texts/widgets-kit.h"
#include "ui_KVPrintDialog.h"

const QString KVPrintDialog::PrintCribOption = QStringLiteral("printCrib");
const QString KVPrintDialog::PrintSubLessonsOption = QStringLiteral("printSubLessons");

KVPrintDialog::KVPrintDialog(QWidget* parent)
    : KVTranslucentDialog(parent)
    , m_pUi(new Ui_KVPrintDialog)
{
    m_pUi->setupUi(getContentWidget());
    retranslateUi();
    m_pUi->checkBoxPrintCrib->setChecked(isOptionOn(PrintCribOption));
    m_pUi->checkBoxPrintSubLessons->setChecked(isOptionOn(PrintSubLessonsOption));
    connect(this, SIGNAL(accepted()), this, SLOT(slotAccepted()));
}

KVPrintDialog::~KVPrintDialog()
{
    delete m_pUi;
}

void KVPrintDialog::slotAccepted()
{
    KVOptionController::setOptionkey(PrintCribOption, optionValue(m_pUi->checkBoxPrintCrib->isChecked()));
    KVOptionController::setOptionkey(PrintSubLessonsOption, optionValue(m_pUi->checkBoxPrintSubLessons->isChecked()));
}

void KVPrintDialog::retranslateUi()
{
    setWindowTitle(KVLanguageText::ui(KVTextId::PrintDialogTitle));
    m_pUi->checkBoxPrintCrib->setText(KVLanguageText::ui(KVTextId::PrintDialogPrintCrib));
    m_pUi->checkBoxPrintSubLessons->setText(KVLanguageText::ui(KVTextId::PrintDialogPrintSubLessons));
}

// Nothing but "1" counts as on. The value starts empty, so a key for which the getter fills in
// nothing reads as off.
bool KVPrintDialog::isOptionOn(const QString& key)
{
    QString value;
    KVOptionController::getOptionkey(key, value);
    return value == QLatin1String("1");
}

QString KVPrintDialog::optionValue(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
