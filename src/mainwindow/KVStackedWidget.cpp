/*
 * Passes the parent on and adds no behaviour to QStackedWidget.
 */
#include "KVStackedWidget.h"

KVStackedWidget::KVStackedWidget(QWidget* parent)
    : QStackedWidget(parent)
{
}

KVStackedWidget::~KVStackedWidget() = default;
