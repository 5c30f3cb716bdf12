/*
 * Shows right and wrong answers as two slices of a ring. changeSeries() drops the old series,
 * picks the colours, then adds and styles the slices and puts the series into the chart.
 */
#include "KVCakeChart.h"

#include <QPen>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

#include "KVChartColours.h"
#include "KVLanguageText.h"
#include "texts/statistics.h"

using namespace QtCharts;

namespace {
const qreal HoleSize = 0.15;
const qreal ExplodeDistance = 0.075;
// Without answers both halves are equal and grey.
const QColor NoAnswerColour(240, 240, 240);

QString sliceLabel(qint64 textId, qint64 count)
{
    return QStringLiteral("%1: %2").arg(KVLanguageText::ui(textId)).arg(count);
}
}

KVCakeChart::KVCakeChart(QGraphicsItem* parent, Qt::WindowFlags flags)
    : KVBaseChart(parent, flags)
{
}

// Must run before the border pen is made and the slices are filled, as both use these brushes.
void KVCakeChart::chooseBrushes(bool anyAnswer)
{
    m_rightBrush = QBrush(anyAnswer ? KVChartColours::Right : NoAnswerColour);
    m_wrongBrush = QBrush(anyAnswer ? KVChartColours::Wrong : NoAnswerColour);
    m_borderBrush = QBrush(anyAnswer ? QColor(Qt::lightGray) : NoAnswerColour);
}

void KVCakeChart::changeSeries(QPieSeries* series, qint64 right, qint64 wrong)
{
    // Deletes the old slices before the series itself is removed and deleted.
    if (m_pSeries)
        m_pSeries->clear();
    discardSeries(m_pSeries);
    m_pSeries = series;
    const bool anyAnswer = right != 0 || wrong != 0;
    chooseBrushes(anyAnswer);
    // Without answers both slices get the value 1, so each fills half the ring, while the labels
    // still show the true count of 0. With 3 right and 1 wrong, the slices take 75 % and 25 %.
    QPieSlice* rightSlice = series->append(sliceLabel(KVTextId::StatisticsRightAnswers, right),
                                           anyAnswer ? double(right) : 1.0);
    QPieSlice* wrongSlice = series->append(sliceLabel(KVTextId::StatisticsWrongAnswers, wrong),
                                           anyAnswer ? double(wrong) : 1.0);
    series->setHoleSize(HoleSize);
    const QPen border(m_borderBrush, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    wrongSlice->setExploded(true);
    wrongSlice->setExplodeDistanceFactor(ExplodeDistance);
    for (QPieSlice* slice : {rightSlice, wrongSlice}) {
        slice->setLabelVisible(true);
        slice->setPen(border);
        slice->setLabelFont(m_baseFont);
    }
    rightSlice->setBrush(m_rightBrush);
    wrongSlice->setBrush(m_wrongBrush);
    addSeries(series);
    // The slices carry their own labels, so the legend would only repeat them.
    legend()->hide();
}
