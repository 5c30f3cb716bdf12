#pragma once

#include <QDialog>

#include "KVProgramLanguagesModel.h"

class Ui_KVLanguageSelectionDialog;

// Asks a first-time user for the program language, speaking to them in the
// language being chosen. Nothing opens it yet.
class KVLanguageSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVLanguageSelectionDialog(QWidget* parent);
    ~KVLanguageSelectionDialog() override;

    // "DE", "EN" or "PT"; empty when the shown name is no program language.
    QString getSelectedProgramLanguage();

public slots:
    void slotLangChanged(const QString& language);
    void retranslateUi();

protected:
    void changeEvent(QEvent* event) override;

private:
    QString textInChosenLanguage(qint64 textId);

    Ui_KVLanguageSelectionDialog* ui;
    KVProgramLanguagesModel m_languages;
};
