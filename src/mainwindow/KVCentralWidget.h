#pragma once

#include <QWidget>

// The main window's central widget; it may shrink to nothing so that the
// window decides its own minimum size.
class KVCentralWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KVCentralWidget(QWidget* parent = nullptr);
    ~KVCentralWidget() override;

    QSize minimumSizeHint() const override;
};
