#pragma once

#include <QByteArray>
#include <QString>

#include "KVSeam.h"

class QWidget;

// Where the card editor asks for a formula: the formula dialog by default;
// tests answer it themselves.
class KVFormulaDialogPresenter : public KVSeam<KVFormulaDialogPresenter>
{
public:
    struct Answer
    {
        bool accepted = false;
        QString latex;
        // The rendered formula as SVG markup.
        QByteArray graphics;
    };

    virtual ~KVFormulaDialogPresenter();

    virtual Answer present(QWidget* parent, const QString& startLatex);
};
