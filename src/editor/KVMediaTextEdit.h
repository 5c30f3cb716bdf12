#pragma once

#include "KVTextEdit.h"

// The editor of a vocabulary card's question image pane; the forms find it
// by its own class.
class KVMediaTextEdit : public KVTextEdit
{
    Q_OBJECT

public:
    explicit KVMediaTextEdit(QWidget* parent = nullptr);
    ~KVMediaTextEdit() override;
};
