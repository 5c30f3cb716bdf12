#pragma once

#include "KVTranslucentDialog.h"

class QCheckBox;
class QLabel;

// A word-wrapped explanation with a do-not-show-again box under it, for
// one-time reminders and notices.
class KVExplanationDialog : public KVTranslucentDialog
{
    Q_OBJECT

public:
    explicit KVExplanationDialog(QWidget* parent = nullptr);

    void setExplanation(const QString& text);
    bool doNotShowAgain() const;
    // Leaves only the title and the explanation: the dialog then offers no
    // way to close it.
    void hideControls();

private:
    QCheckBox* m_pDoNotShowAgain;
    QLabel* m_pExplanation;
    QLabel* m_pCaption;
};
