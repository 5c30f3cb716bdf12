#pragma once

#include <QColor>

// The colours of right and wrong answers, bars and donut alike.
namespace KVChartColours {
inline const QColor Right(135, 185, 32);
inline const QColor Wrong(207, 39, 31);
}
