/*
 * Draws the price history with Qt Charts. Each shop gets one colour, a line series per segment of
 * its history and a scatter series of its change points, and the stored threshold prices are drawn
 * as dashed horizontal lines across the shown time. setSeries rebuilds everything, axes included,
 * from its arguments and from the thresholds stored by the last setThresholds, so thresholds must
 * be set before it to be drawn. Per-shop visibility lives in m_shops, indexed like 'series', and
 * is toggled by clicking a shop's legend entry; the rubber band zoom changes the x axis, which
 * shownTimeRange reads back.
 */
#include "history/HistoryChart.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <limits>

namespace {

class QtHistoryChart : public HistoryChart
{
public:
    explicit QtHistoryChart(QWidget* parent)
    {
        m_chart = new QChart;
        m_chart->legend()->setAlignment(Qt::AlignBottom);
        m_chart->setMargins(QMargins(4, 4, 4, 4));
        m_view = new QChartView(m_chart, parent);
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->setRubberBand(QChartView::RectangleRubberBand);
        m_view->setObjectName(QStringLiteral("HistoryChart"));
        m_view->setAccessibleName(QStringLiteral("Price history chart"));
    }

    QWidget* widget() override { return m_view; }

    void setSeries(const QList<ChartSeries>& series, qint64 fromMs, qint64 toMs) override
    {
        // Every call starts from an empty chart: the old series, the axes and the per-shop state
        // go, so any visibility toggled earlier is reset to shown.
        m_chart->removeAllSeries();
        for (QAbstractAxis* axis : m_chart->axes())
            m_chart->removeAxis(axis);
        m_shops.clear();

        auto* x = new QDateTimeAxis;
        x->setFormat(QStringLiteral("dd.MM.yy"));
        x->setTitleText(QStringLiteral("date (UTC)"));
        auto* y = new QValueAxis;
        y->setTitleText(QStringLiteral("price"));
        y->setLabelFormat(QStringLiteral("%.2f"));
        m_chart->addAxis(x, Qt::AlignBottom);
        m_chart->addAxis(y, Qt::AlignLeft);

        // low and high start inverted so the first price replaces them; with no price and no
        // threshold they stay inverted, which is caught below.
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        qint64 first = toMs;
        for (const ChartSeries& s : series) {
            Shop shop;
            const QColor color = palette(int(m_shops.size()));
            for (const QList<QPointF>& segment : s.segments) {
                auto* line = new QLineSeries;
                line->setName(s.shop);
                line->setColor(color);
                line->append(segment);
                shop.items << line;
                for (const QPointF& p : segment) {
                    low = std::min(low, p.y());
                    high = std::max(high, p.y());
                    first = std::min(first, qint64(p.x()));
                }
            }
            auto* dots = new QScatterSeries;
            dots->setName(s.shop);
            dots->setColor(color);
            dots->setBorderColor(color);
            dots->setMarkerSize(7);
            dots->append(s.changes);
            shop.items << dots;
            for (QAbstractSeries* item : shop.items) {
                m_chart->addSeries(item);
                item->attachAxis(x);
                item->attachAxis(y);
            }
            // One legend entry per shop: the dots' one, which every shop has.
            for (QAbstractSeries* item : shop.items) {
                // Only the dots' marker stays in the legend; its click handler toggles the shop by
                // its index in m_shops, with m_view as the connection's context object.
                for (QLegendMarker* marker : m_chart->legend()->markers(item)) {
                    marker->setVisible(item == dots);
                    if (item == dots) {
                        const int index = int(m_shops.size());
                        QObject::connect(marker, &QLegendMarker::clicked, m_view,
                                         [this, index] { setSeriesVisible(index, !isSeriesVisible(index)); });
                    }
                }
            }
            m_shops.push_back(shop);
        }
        // The minimum qint64 marks an open start: the axis then begins at the earliest point of
        // any segment (change dots do not count), or at toMs when there is no point.
        if (fromMs == std::numeric_limits<qint64>::min())
            fromMs = first;
        // An empty or reversed span is widened to one day after the start, e.g. fromMs = toMs =
        // 1000 gives an axis from 1000 to 86401000.
        if (toMs <= fromMs)
            toMs = fromMs + 24LL * 3600 * 1000;
        // Thresholds are plain series added after the shops, so they are not in m_shops,
        // seriesCount leaves them out and they cannot be toggled by index; each spans exactly the
        // shown range and widens the price range.
        for (const ChartThreshold& t : m_thresholds) {
            auto* line = new QLineSeries;
            line->setName(t.label);
            QPen pen(QColor(0x60, 0x60, 0x60));
            pen.setStyle(Qt::DashLine);
            pen.setWidthF(1.5);
            line->setPen(pen);
            line->append(double(fromMs), t.price);
            line->append(double(toMs), t.price);
            m_chart->addSeries(line);
            line->attachAxis(x);
            line->attachAxis(y);
            low = std::min(low, t.price);
            high = std::max(high, t.price);
        }
        x->setRange(QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs));
        if (low > high) {
            low = 0;
            high = 1;
        }
        // The padding is 8% of the spread but at least 0.5, and the axis never goes below zero:
        // prices 10 to 12 give 9.5 to 12.5, prices 100 to 200 give 92 to 208, before
        // applyNiceNumbers adjusts them.
        const double pad = std::max((high - low) * 0.08, 0.5);
        y->setRange(std::max(0.0, low - pad), high + pad);
        y->applyNiceNumbers();
    }

    int seriesCount() const override { return int(m_shops.size()); }
    void setThresholds(const QList<ChartThreshold>& thresholds) override { m_thresholds = thresholds; }
    QList<ChartThreshold> thresholds() const override { return m_thresholds; }
    bool isSeriesVisible(int index) const override
    {
        return index >= 0 && index < int(m_shops.size()) && m_shops[index].visible;
    }
    void setSeriesVisible(int index, bool visible) override
    {
        // Out-of-range indexes are ignored; the dots are the last item of a shop because setSeries
        // appends them after the segments.
        if (index < 0 || index >= int(m_shops.size()))
            return;
        Shop& shop = m_shops[index];
        shop.visible = visible;
        for (QAbstractSeries* item : shop.items)
            item->setVisible(visible);
        // Hiding a series hides its legend entry too; the entry stays, greyed, so it can be clicked back.
        QAbstractSeries* dots = shop.items.back();
        // The dots' marker is made visible again, with its label at 40% opacity while hidden or in
        // the text colour while shown; the segments' markers are then hidden again.
        for (QLegendMarker* marker : m_chart->legend()->markers(dots)) {
            marker->setVisible(true);
            QColor label = m_view->palette().color(QPalette::Text);
            if (!visible)
                label.setAlphaF(0.4);
            marker->setLabelBrush(label);
        }
        for (QAbstractSeries* item : shop.items) {
            if (item == dots)
                continue;
            for (QLegendMarker* marker : m_chart->legend()->markers(item))
                marker->setVisible(false);
        }
    }
    void resetZoom() override { m_chart->zoomReset(); }
    std::pair<qint64, qint64> shownTimeRange() const override
    {
        // Reads the x axis, so a rubber band zoom narrows the result; before the first setSeries
        // there is no axis and the whole qint64 range is returned.
        const auto* x = qobject_cast<QDateTimeAxis*>(m_chart->axes(Qt::Horizontal).value(0));
        if (!x)
            return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
        return {x->min().toMSecsSinceEpoch(), x->max().toMSecsSinceEpoch()};
    }

private:
    struct Shop
    {
        QList<QAbstractSeries*> items; // the line segments, then the dots
        bool visible = true;
    };

    static QColor palette(int index)
    {
        static const QColor colors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                        QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                        QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                        QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
        const int n = int(std::size(colors));
        // Index 12 gives the third colour darkened by factor 125, index 25 the sixth colour
        // darkened by factor 150.
        QColor c = colors[index % n];
        // Past ten shops the colours repeat, a shade darker each round.
        return index >= n ? c.darker(100 + 25 * (index / n)) : c;
    }

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QList<Shop> m_shops;
    QList<ChartThreshold> m_thresholds;
};

} // namespace

std::unique_ptr<HistoryChart> CreateHistoryChart(QWidget* parent)
{
    return std::make_unique<QtHistoryChart>(parent);
}
