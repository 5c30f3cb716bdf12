#pragma once

#include "KVTranslucentDialog.h"

class Ui_KVPrintDialog;

// Asks, before a lesson is printed, whether its crib and its sub-lessons are
// printed too, and keeps both answers as the user's options.
class KVPrintDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    explicit KVPrintDialog(QWidget* parent = nullptr);
    ~KVPrintDialog() override;

    static const QString PrintCribOption;
    static const QString PrintSubLessonsOption;

public slots:
    void slotAccepted();
    void retranslateUi();

private:
    static bool isOptionOn(const QString& key);
    static QString optionValue(bool on);

    Ui_KVPrintDialog* m_pUi;
};
