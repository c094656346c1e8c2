#pragma once

#include "history/HistoryChartModel.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QWidget;

// A price rule's threshold, drawn across the chart as a dashed line.
struct ChartThreshold
{
    double price = 0;
    QString label; // e.g. "price below 12.5 (before the factor)"
};

// The chart of the history window, behind an interface of our own so that the charting library
// can be swapped (Qt Charts today) without touching the window. Window thread only.
class HistoryChart
{
public:
    virtual ~HistoryChart() = default;
    virtual QWidget* widget() = 0;
    // Replaces what is drawn: one line per series over fromMs..toMs (x), zoom reset.
    virtual void setSeries(const QList<ChartSeries>& series, qint64 fromMs, qint64 toMs) = 0;
    virtual int seriesCount() const = 0;
    // The thresholds the next setSeries draws; they count among no series, and the y axis takes
    // them in.
    virtual void setThresholds(const QList<ChartThreshold>& thresholds) = 0;
    virtual QList<ChartThreshold> thresholds() const = 0;
    // A shop's line shown or hidden, as a click on its legend entry does.
    virtual bool isSeriesVisible(int index) const = 0;
    virtual void setSeriesVisible(int index, bool visible) = 0;
    virtual void resetZoom() = 0;
    // The time the x axis shows now, zoomed in or not, as [first, last] in ms since 1970 UTC.
    virtual std::pair<qint64, qint64> shownTimeRange() const = 0;
};

// The chart drawn with Qt Charts; the mouse zooms (drag a rectangle, right click steps back).
std::unique_ptr<HistoryChart> CreateHistoryChart(QWidget* parent);
