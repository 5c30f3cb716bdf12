#pragma once

#include <QFileDialog>
#include <QString>

#include "KVSeam.h"

class QWidget;

// The one place where the program's file dialogs are run. The default shows
// the platform dialogs; tests install a presenter that answers without a
// window.
class KVFileDialogPresenter : public KVSeam<KVFileDialogPresenter>
{
public:
    enum class Mode { Open, Save };

    struct Request
    {
        Mode mode;
        QWidget* parent;
        QString caption;
        QString directory;
        QString filter;
        QString* selectedFilter;
        QFileDialog::Options options;
    };

    virtual ~KVFileDialogPresenter();

    // Returns the chosen file, empty when the user cancelled.
    virtual QString present(const Request& request);
};
