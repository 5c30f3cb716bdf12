/*
 * Builds the multiple-choice form: a centred heading above a table of two columns that starts
 * without rows. setupUi configures the table for drag and drop and hides its headers, so it looks
 * like a plain list; filling it is left to the user of the form. retranslateUi runs last, since it
 * needs the heading label.
 */
#include "Ui_KVMultipleChoiceWidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>

#include "KVTableWidget.h"

void Ui_KVMultipleChoiceWidget::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("KVMultipleChoiceWidget"));
    widget->resize(488, 376);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gridLayout = new QGridLayout(widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    labelPossibleAnswers = new QLabel(widget);
    labelPossibleAnswers->setObjectName(QStringLiteral("labelPossibleAnswers"));
    labelPossibleAnswers->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    labelPossibleAnswers->setMinimumSize(0, 20);
    labelPossibleAnswers->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(labelPossibleAnswers, 0, 0);

    auto* table = new KVTableWidget(widget);
    tableWidgetMultipleChoice = table;
    table->setObjectName(QStringLiteral("tableWidgetMultipleChoice"));
    table->setColumnCount(2);
    table->setRowCount(0);
    table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A right click opens no menu by itself; the table emits customContextMenuRequested, and
    // whoever wants a menu connects to that.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setFrameShape(QFrame::NoFrame);
    table->setAutoFillBackground(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // During a drag, the table starts to scroll once the pointer is within 16 pixels of its edge.
    table->setAutoScrollMargin(16);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    // A drop asks for a move rather than a copy unless the user chooses another action.
    table->setDefaultDropAction(Qt::MoveAction);
    table->setProperty("showDropIndicator", true);
    table->setAlternatingRowColors(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Scrolling by item would jump a whole row at a time, which is awkward when rows are tall; by
    // pixel, each part of a row can be reached.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(true);
    table->setSortingEnabled(false);
    table->setCornerButtonEnabled(false);
    table->horizontalHeader()->setVisible(false);
    table->horizontalHeader()->setCascadingSectionResizes(true);
    // The second column takes the width the first leaves over. This matters because the horizontal
    // scroll bar is switched off.
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setProperty("showSortIndicator", false);
    table->verticalHeader()->setStretchLastSection(false);
    gridLayout->addWidget(table, 1, 0);
    retranslateUi(widget);
}

void Ui_KVMultipleChoiceWidget::retranslateUi(QWidget* widget)
{
    widget->setWindowTitle(QCoreApplication::translate("KVMultipleChoiceWidget", "Form"));
    labelPossibleAnswers->setText(QCoreApplication::translate("KVMultipleChoiceWidget", "I18N_MultipleChoiceWidget_Answers_C"));
}
