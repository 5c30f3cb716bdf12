#pragma once

#include <functional>

#include <QString>

class QDialog;

// Drives a real modal dialog headless: the action runs inside the dialog's
// exec() loop, on the dialog that is then the active modal widget.
class KVModalDialogDriver
{
public:
    static void whenShown(const std::function<void(QDialog&)>& action);
    // Ends the dialog the way a user would: "Escape" and "Return" are keys,
    // any other word is the object name of the button that is clicked.
    static void finish(QDialog& dialog, const QString& how);
};
