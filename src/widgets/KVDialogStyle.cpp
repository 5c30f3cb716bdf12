/*
 * Helpers for widgets that take their look from a style sheet. They keep no state, but two depend
 * on the moment of the call: painting belongs in a paint event, and settling the size comes before
 * showing.
 */
#include "KVDialogStyle.h"

#include <QFile>
#include <QLayout>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

const char* const KVDialogStyle::DialogStyleSheetPath = ":/qss/recources/qss/general/kvinputdialog.qss";

void KVDialogStyle::applyDialogStyleSheet(QWidget* widget)
{
    QFile file(QString::fromLatin1(DialogStyleSheetPath));
    if (!file.open(QIODevice::ReadOnly))
        return;
    widget->setStyleSheet(QString::fromUtf8(file.readAll()));
}

void KVDialogStyle::paintStyledBackground(QWidget* widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

void KVDialogStyle::settleSizeBeforeShowing(QWidget* widget)
{
    // Polishing comes first because the style sheet can change fonts and padding, and the layout
    // computes its sizes from them.
    widget->ensurePolished();
    if (QLayout* layout = widget->layout())
        layout->activate();
}
