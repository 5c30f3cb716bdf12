#pragma once

class QGridLayout;
class QWidget;

// The form of the special-character table: an inner widget whose grid the
// table takes over as its own layout.
class Ui_KVCharTable
{
public:
    QWidget* gridLayoutWidget;
    QGridLayout* gridLayout;

    void setupUi(QWidget* table);
    void retranslateUi(QWidget* table);
};
