/*
 * Overrides the minimum size hint that QWidget would take from its layout.
 */
#include "KVCentralWidget.h"

KVCentralWidget::KVCentralWidget(QWidget* parent)
    : QWidget(parent)
{
}

KVCentralWidget::~KVCentralWidget() = default;

QSize KVCentralWidget::minimumSizeHint() const
{
    return QSize(0, 0);
}
