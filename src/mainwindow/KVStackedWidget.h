#pragma once

#include <QStackedWidget>

// The main window's page stack; a class of its own so that the style sheet
// can address it.
class KVStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    explicit KVStackedWidget(QWidget* parent = nullptr);
    ~KVStackedWidget() override;
};
