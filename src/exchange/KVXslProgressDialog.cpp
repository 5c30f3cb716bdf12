#include "KVXslProgressDialog.h"

#include "KVLanguageText.h"
#include "texts/exchange-xml.h"
#include "ui_KVXslProgressDialog.h"

KVXslProgressDialog::KVXslProgressDialog(QWidget* parent)
    : QDialog(parent)
    , m_pUi(new Ui_KVXslProgressDialog)
{
    m_pUi->setupUi(this);
    setWindowTitle(KVLanguageText::ui(KVTextId::XmlTransformProgressTitle));
    m_pUi->text->setText(KVLanguageText::ui(KVTextId::XmlTransformProgressText));
    m_pUi->cancel->setText(KVLanguageText::ui(KVTextId::XmlTransformProgressCancel));
    connect(m_pUi->cancel, &QPushButton::clicked, this, &QDialog::reject);
}

KVXslProgressDialog::~KVXslProgressDialog()
{
    delete m_pUi;
}
