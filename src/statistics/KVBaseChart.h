#pragma once

#include <QFont>
#include <QStringList>
#include <QtCharts/QChart>

namespace QtCharts {
class QAbstractAxis;
class QAbstractSeries;
class QValueAxis;
}

// The base of the statistics charts: the program's chart fonts, no margins,
// and axes built one per direction for the series a subclass shows.
class KVBaseChart : public QtCharts::QChart
{
    Q_OBJECT

public:
    enum KVAXISDIRECTION { AXIS_X = 0, AXIS_Y = 1 };

    explicit KVBaseChart(QGraphicsItem* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void initBaseFont();
    void initLegendFont();
    void initDefaultAxes();
    void setAxisForDirection(KVAXISDIRECTION direction, QtCharts::QAbstractSeries* series,
                             QtCharts::QAbstractAxis* axis);
    void initValueAxis(QtCharts::QAbstractSeries* series, bool niceNumbers, QString labelFormat, QString title,
                       qint64& min, qint64& max, KVAXISDIRECTION direction);
    void initValueAxis(QtCharts::QAbstractSeries* series, bool niceNumbers, QString labelFormat, QString title,
                       double& min, double& max, KVAXISDIRECTION direction);
    void initCategoryAxis(QtCharts::QAbstractSeries* series, QString title, KVAXISDIRECTION direction,
                          QString minCategory, QString maxCategory);
    virtual void setCategories(QStringList categories);

protected:
    // Removes and deletes the series a chart showed, if any.
    void discardSeries(QtCharts::QAbstractSeries* current);
    // The tick rule of the count axes: 2 up to a maximum of 2, the maximum up
    // to 10, else 10.
    void applyTickCount(QtCharts::QAbstractSeries* series, Qt::Orientation orientation, qint64 max);
    void applyNiceNumbers(QtCharts::QAbstractSeries* series, Qt::Orientation orientation);
    QFont m_baseFont;

private:
    QtCharts::QValueAxis* valueAxis(QtCharts::QAbstractSeries* series, Qt::Orientation orientation) const;

    QFont m_legendFont;
    QStringList m_categories;
};
