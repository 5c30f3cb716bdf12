/*
 * Shows a language choice whose own texts follow the language picked in the combo box. Each change
 * of the selection runs retranslateUi, which maps the shown language name back to its code and
 * looks up every text with that code. The choice is not stored here; the caller reads it with
 * getSelectedProgramLanguage.
 */
#include "KVLanguageSelectionDialog.h"

#include <QEvent>
#include <QFile>

#include "KVApplicationName.h"
#include "KVLanguageText.h"
#include "texts/preferences.h"
#include "ui_KVLanguageSelectionDialog.h"

KVLanguageSelectionDialog::KVLanguageSelectionDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_KVLanguageSelectionDialog)
    , m_languages(this)
{
    ui->setupUi(this);
    ui->comboBox->setModel(&m_languages);
    QFile styleSheet(QStringLiteral(":/qss/recources/qss/general/icons.qss"));
    styleSheet.open(QIODevice::ReadOnly);
    setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    connect(ui->pushButtonAccept, SIGNAL(clicked()), this, SLOT(accept()));
    connect(ui->pushButtonReject, SIGNAL(clicked()), this, SLOT(reject()));
    // Connected after the model is set, so filling the combo box does not translate early; the
    // call below sets the first texts.
    connect(ui->comboBox, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotLangChanged(QString)));
    retranslateUi();
}

KVLanguageSelectionDialog::~KVLanguageSelectionDialog()
{
    delete ui;
}

QString KVLanguageSelectionDialog::getSelectedProgramLanguage()
{
    // A reverse lookup from value to key, so it relies on the model showing the same names that
    // languages() holds.
    return KVLanguageText::languages().key(ui->comboBox->currentText());
}

void KVLanguageSelectionDialog::slotLangChanged(const QString& language)
{
    Q_UNUSED(language)
    retranslateUi();
}

QString KVLanguageSelectionDialog::textInChosenLanguage(qint64 textId)
{
    return KVLanguageText::lookup(textId, getSelectedProgramLanguage());
}

void KVLanguageSelectionDialog::retranslateUi()
{
    ui->labelWelcome->setText(textInChosenLanguage(KVTextId::LanguageWelcome).arg(KVApplicationName));
    ui->pushButtonAccept->setText(textInChosenLanguage(KVTextId::LanguageApply));
    ui->pushButtonReject->setText(textInChosenLanguage(KVTextId::LanguageCancel));
    ui->groupBoxChoser->setTitle(textInChosenLanguage(KVTextId::LanguageChoiceTitle));
    setWindowTitle(textInChosenLanguage(KVTextId::LanguageChoiceTitle));
}

void KVLanguageSelectionDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
