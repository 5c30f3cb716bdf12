/*
 * Answers two form layout hints with fixed values, whatever the option or widget, and passes every
 * other hint to the base style, whose answer stands unchanged.
 */
#include "KVProxyStyle.h"

#include <QFormLayout>

KVProxyStyle::KVProxyStyle()
    : QProxyStyle()
{
}

int KVProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_FormLayoutFieldGrowthPolicy:
        return QFormLayout::AllNonFixedFieldsGrow;
    case SH_FormLayoutFormAlignment:
        return int(Qt::AlignLeft | Qt::AlignTop);
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
