#pragma once

#include "KVTranslucentDialog.h"

class QLabel;

// A box with one explanation, shown while a sharing or password request runs.
// Without its buttons the user cannot close it; its creator does.
class KVShareDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    explicit KVShareDialog(QWidget* parent = nullptr);

    void setExplanation(QString& text);
    void setButtonsVisible(bool visible);

private:
    QLabel* m_pExplanation;
};
