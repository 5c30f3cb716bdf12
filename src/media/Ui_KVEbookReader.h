#pragma once

class QHBoxLayout;
class QWidget;

// The form of the e-book reader: one empty layout; the reader sizes its web
// view itself.
class Ui_KVEbookReader
{
public:
    QHBoxLayout* ebookLayout;

    void setupUi(QWidget* reader);
    void retranslateUi(QWidget* reader);
};
