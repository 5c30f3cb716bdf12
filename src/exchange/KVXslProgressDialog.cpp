/*
 * Hands the base dialog its title, text and cancel label, looked up afresh each time a dialog is
 * built.
 */
#include "KVXslProgressDialog.h"

#include "KVLanguageText.h"
#include "texts/exchange-xml.h"

KVXslProgressDialog::KVXslProgressDialog(QWidget* parent)
    : KVProgressDialog(KVLanguageText::ui(KVTextId::XmlTransformProgressTitle),
                       KVLanguageText::ui(KVTextId::XmlTransformProgressText),
                       KVLanguageText::ui(KVTextId::XmlTransformProgressCancel), parent)
{
}
