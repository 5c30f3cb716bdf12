#pragma once

#include <QProxyStyle>

// The application style: the platform's own style, except that form layouts
// behave the same everywhere (fields grow, the form sits at the top left).
class KVProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    KVProxyStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
