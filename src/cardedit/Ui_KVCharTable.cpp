/*
 * Builds the bare form of the character table: an inner widget with an empty grid, left for the
 * caller to fill. setupUi creates and names the objects, then calls retranslateUi, which sets only
 * the window title and can be called again on its own.
 */
#include "Ui_KVCharTable.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QWidget>

void Ui_KVCharTable::setupUi(QWidget* table)
{
    if (table->objectName().isEmpty())
        table->setObjectName(QStringLiteral("KVCharTable"));
    table->resize(200, 200);
    table->setMinimumSize(1, 1);
    table->setContextMenuPolicy(Qt::NoContextMenu);
    table->setAutoFillBackground(false);
    gridLayoutWidget = new QWidget(table);
    gridLayoutWidget->setObjectName(QStringLiteral("gridLayoutWidget"));
    gridLayoutWidget->setGeometry(0, 0, 401, 301);
    gridLayout = new QGridLayout(gridLayoutWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(4);
    gridLayout->setContentsMargins(8, 8, 8, 8);
    gridLayout->setSizeConstraint(QLayout::SetMaximumSize);
    retranslateUi(table);
}

void Ui_KVCharTable::retranslateUi(QWidget* table)
{
    table->setWindowTitle(QCoreApplication::translate("KVCharTable", "Form"));
}
