#pragma once

#include "KVProgressDialog.h"

// Shown while a style sheet runs longer than a moment; cancelling it ends the run.
class KVXslProgressDialog : public KVProgressDialog
{
    Q_OBJECT

public:
    explicit KVXslProgressDialog(QWidget* parent = nullptr);
};
