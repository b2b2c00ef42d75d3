#include "app/results/ResultCharts.h"

#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "output/ResultSummary.h"

#include <QChart>
#include <QGraphicsItem>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

QString text(const std::string &s) {
    return QString::fromStdString(s);
}

QString numberLabel(double value) {
    return text(numberText(value));
}

QChart *newChart(const QString &title) {
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QValueAxis *addAxis(QChart *chart, Qt::Alignment side, const QString &title) {
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    chart->addAxis(axis, side);
    return axis;
}

void attach(QChart *chart, QAbstractSeries *series, QValueAxis *x, QValueAxis *y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// A tick interval of 1, 2 or 5 times a power of ten giving at most ten ticks.
double wholeStep(double span) {
    double step = 1;
    for (;;) {
        for (const double f : {1.0, 2.0, 5.0})
            if (span / (f * step) <= 10)
                return f * step;
        step *= 10;
    }
}

// What a view shows when the files lack its table.
ResultView placeholder(const QString &title, const QString &why) {
    QChart *chart = newChart(title + "\n" + why);
    chart->legend()->hide();
    return {chart, {}};
}

// An offset table against xoffset, its largest value marked and labelled
// with the texts the result fields show.
ResultView byOffsetView(const QString &title, const char *seriesName, const QString &yTitle,
                        const std::vector<double> &values, int best, const QString &markLabel) {
    ResultView view{newChart(title), {{"xoffset (nm)", yTitle}, {}}};
    auto *line = new QLineSeries;
    line->setObjectName(seriesName);
    line->setName(yTitle.section(" (", 0, 0));
    line->setPointsVisible(true);
    for (std::size_t x = 0; x < values.size(); ++x) {
        line->append(static_cast<double>(x), values[x]);
        view.table.rows.push_back({static_cast<double>(x), values[x]});
    }
    auto *mark = new QScatterSeries;
    mark->setObjectName("largest");
    mark->setName(markLabel);
    mark->setMarkerSize(14);
    mark->setColor(QColor(200, 30, 30));
    mark->append(best, values[static_cast<std::size_t>(best)]);
    mark->setPointLabelsFormat(markLabel.section(": ", 1));
    mark->setPointLabelsVisible(true);
    mark->setPointLabelsClipping(false);

    QValueAxis *x = addAxis(view.chart, Qt::AlignBottom, "xoffset (nm)");
    QValueAxis *y = addAxis(view.chart, Qt::AlignLeft, yTitle);
    attach(view.chart, line, x, y);
    attach(view.chart, mark, x, y);
    // Room at both ends for the mark's label, ticks at whole offsets.
    const double last = std::max<double>(1, static_cast<double>(values.size()) - 1);
    const double room = std::max(0.6, 0.12 * last);
    x->setRange(-room, last + room);
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(wholeStep(last));
    x->setLabelFormat("%.0f");
    const double top = *std::max_element(values.begin(), values.end());
    y->setRange(0, top > 0 ? top * 1.12 : 1);
    y->applyNiceNumbers();
    return view;
}

struct Summary {
    ResultSummary numbers;
    ResultTexts texts;
    std::vector<double> weighted;
};

// The window's own summary and weighting, on the final areas shown.
Summary summaryOf(const std::vector<double> &finalArea) {
    const int n = static_cast<int>(finalArea.size());
    IndexedTable areas(0, n);
    IndexedTable weighted(0, n);
    for (int x = 0; x < n; ++x)
        areas[x] = finalArea[static_cast<std::size_t>(x)];
    Summary s;
    s.numbers = summariseResults(areas, weighted);
    s.texts = resultTexts(s.numbers);
    for (int x = 0; x < n; ++x)
        s.weighted.push_back(weighted[x]);
    return s;
}

QString finalTimeText(const RunResults &run) {
    return text(numberText(static_cast<float>(run.finalTime)));
}

// A vertical bar of the offset colours beside the plot, with its ends named.
class ColourScaleItem : public QGraphicsItem {
  public:
    ColourScaleItem(int offsets, QGraphicsItem *parent)
        : QGraphicsItem(parent), offsets_(offsets) {}

    void setHeight(qreal height) {
        prepareGeometryChange();
        height_ = height;
    }
    QRectF boundingRect() const override { return QRectF(0, -20, 90, height_ + 40); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override {
        QLinearGradient gradient(0, height_, 0, 0);
        for (int i = 0; i <= 10; ++i)
            gradient.setColorAt(i / 10.0, offsetColour(i / 10.0));
        const QRectF bar(0, 0, 16, height_);
        painter->fillRect(bar, gradient);
        painter->setPen(Qt::black);
        painter->drawRect(bar);
        painter->drawText(QPointF(22, 10), QString::number(offsets_ - 1) + " nm");
        painter->drawText(QPointF(22, height_), "0 nm");
        painter->drawText(QPointF(0, -8), "xoffset");
    }

  private:
    int offsets_;
    qreal height_ = 100;
};

} // namespace

QColor offsetColour(double share) {
    // Stops of a perceptually even scale, from dark blue to yellow.
    static const QColor stops[] = {
        {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    const double at = std::clamp(share, 0.0, 1.0) * 4;
    const int i = std::min(3, static_cast<int>(at));
    const double f = at - i;
    const QColor &a = stops[i];
    const QColor &b = stops[i + 1];
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
}

ResultView finalAreaView(const RunResults &run) {
    const QString title = "Final area by offset";
    if (run.finalArea.empty())
        return placeholder(title, "Open an AreaFile with at least one saved time.");
    const Summary s = summaryOf(run.finalArea);
    const QString mark = "largest: x = " + text(s.texts.txtmostprob).trimmed() + " nm, " +
                         text(s.texts.txtmarea).trimmed() + " nm^2";
    return byOffsetView(title + " (t = " + finalTimeText(run) + " s)", "finalArea",
                        "final area (nm^2)", run.finalArea, s.numbers.bestOffset, mark);
}

ResultView weightedAreaView(const RunResults &run) {
    const QString title = "Weighted area by offset: final area x 2 pi x";
    if (run.finalArea.empty())
        return placeholder(title, "Open an AreaFile with at least one saved time.");
    const Summary s = summaryOf(run.finalArea);
    const QString mark = "most probable annulus: x = " + text(s.texts.txtm2prob).trimmed() +
                         " nm, " + text(s.texts.txtm2area).trimmed() + " nm^3";
    return byOffsetView(title, "weightedArea", "weighted area (nm^3)", s.weighted,
                        s.numbers.bestWeightedOffset, mark);
}

ResultView areaOverTimeView(const RunResults &run) {
    const QString title = "Area over time, one curve per offset";
    if (!run.area || run.area->times.empty())
        return placeholder(title, "Open an AreaFile with at least one saved time.");
    const AreaData &area = *run.area;
    ResultView view{newChart(title), {{"time (s)"}, {}}};
    view.chart->legend()->hide(); // the colour scale names the offsets
    QValueAxis *x = addAxis(view.chart, Qt::AlignBottom, "time (s)");
    QValueAxis *y = addAxis(view.chart, Qt::AlignLeft, "area (nm^2)");
    const std::size_t offsets = area.xoffsets.size();
    double top = 0;
    for (std::size_t o = 0; o < offsets; ++o) {
        view.table.columns << "area (nm^2) xoffset = " + QString::number(area.xoffsets[o]);
        auto *series = new QLineSeries;
        const QString name = "xoffset = " + QString::number(area.xoffsets[o]);
        series->setObjectName(name);
        series->setName(name + " nm");
        QPen pen(offsetColour(offsets > 1 ? static_cast<double>(o) / (offsets - 1) : 0));
        pen.setWidthF(1.5);
        series->setPen(pen);
        for (std::size_t t = 0; t < area.times.size(); ++t) {
            series->append(area.times[t], area.areaAt(t, o));
            top = std::max(top, area.areaAt(t, o));
        }
        attach(view.chart, series, x, y);
    }
    for (std::size_t t = 0; t < area.times.size(); ++t) {
        std::vector<double> row{area.times[t]};
        for (std::size_t o = 0; o < offsets; ++o)
            row.push_back(area.areaAt(t, o));
        view.table.rows.push_back(std::move(row));
    }
    x->setRange(0, area.times.back());
    y->setRange(0, top > 0 ? top * 1.05 : 1);
    y->applyNiceNumbers();

    view.chart->setMargins(QMargins(10, 10, 90, 10));
    auto *scale = new ColourScaleItem(static_cast<int>(offsets), view.chart);
    QChart *chart = view.chart;
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [scale](const QRectF &plot) {
        scale->setPos(plot.right() + 16, plot.top());
        scale->setHeight(plot.height());
    });
    return view;
}

ResultView shapeView(const RunResults &run, std::size_t sectionIndex, std::size_t timeIndex) {
    const QString title = "Aggregate shape";
    if (!run.profile || sectionIndex >= run.profile->sections.size())
        return placeholder(title, "Open a ProfileFile with at least one completed offset.");
    const OffsetProfile &section = run.profile->sections[sectionIndex];
    timeIndex = std::min(timeIndex, section.times.size() - 1);
    const double R = toNumber(run.profile->header.corralradius);
    const double x0 = section.xoffset;
    const QString time = text(numberText(static_cast<float>(section.times[timeIndex])));

    ResultView view{newChart(title + ": xoffset = " + QString::number(section.xoffset) +
                             " nm, t = " + time + " s"),
                    {{"theta (rad)", "radius (nm)", "x (nm)", "y (nm)"}, {}}};
    QChart *chart = view.chart;
    chart->legend()->setAlignment(Qt::AlignRight);
    QValueAxis *x = addAxis(chart, Qt::AlignBottom, "x (nm)");
    QValueAxis *y = addAxis(chart, Qt::AlignLeft, "y (nm)");
    const double reach = R * 1.05;
    x->setRange(-reach, reach);
    y->setRange(-reach, reach);

    auto *corral = new QLineSeries;
    corral->setObjectName("corral");
    corral->setName("corral wall, R = " + text(run.profile->header.corralradius) + " nm");
    corral->setPen(QPen(Qt::darkGray, 1.5));
    for (int degree = 0; degree <= 360; ++degree) {
        const double a = degree * (modelPi / 180);
        corral->append(R * std::cos(a), R * std::sin(a));
    }
    attach(chart, corral, x, y);

    // The file holds the half-plane above the axis through the nucleation
    // point; its mirror image below closes the outline. Directions are
    // measured from the ray through the corral centre, which lies at the
    // origin with the nucleation point at (xoffset, 0): theta 0 points to -x.
    auto *outline = new QLineSeries;
    outline->setObjectName("outline");
    outline->setName("aggregate at t = " + time + " s");
    outline->setPen(QPen(QColor(33, 110, 180), 2));
    std::vector<std::vector<double>> upper;
    for (std::size_t row = 0; row < section.rowCount(); ++row) {
        if (section.radiusCount(row) <= timeIndex)
            continue; // the direction's radius was kept for the first time only
        const double theta = section.theta[row];
        const double r = section.radiusAt(row, timeIndex);
        upper.push_back({theta, r, x0 - r * std::cos(theta), r * std::sin(theta)});
    }
    std::vector<std::vector<double>> points = upper;
    for (auto it = upper.rbegin(); it != upper.rend(); ++it)
        points.push_back({-(*it)[0], (*it)[1], (*it)[2], -(*it)[3]});
    if (!upper.empty())
        points.push_back(upper.front());
    for (const std::vector<double> &p : points)
        outline->append(p[2], p[3]);
    view.table.rows = std::move(points);
    attach(chart, outline, x, y);

    auto *nucleation = new QScatterSeries;
    nucleation->setObjectName("nucleation");
    nucleation->setName("nucleation point, x = " + QString::number(section.xoffset) + " nm");
    nucleation->setMarkerSize(9);
    nucleation->setColor(QColor(200, 30, 30));
    nucleation->append(x0, 0);
    attach(chart, nucleation, x, y);

    // To scale: the longer side of the plot area shows more nanometres.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [x, y, reach](const QRectF &plot) {
        if (plot.width() <= 0 || plot.height() <= 0)
            return;
        const double across = reach * std::max(1.0, plot.width() / plot.height());
        const double up = reach * std::max(1.0, plot.height() / plot.width());
        if (std::abs(x->max() - across) > 1e-9 * reach)
            x->setRange(-across, across);
        if (std::abs(y->max() - up) > 1e-9 * reach)
            y->setRange(-up, up);
    });
    return view;
}

QString csvText(const ShownTable &table) {
    QString csv = table.columns.join(',') + '\n';
    for (const std::vector<double> &row : table.rows) {
        QStringList fields;
        for (const double value : row)
            fields << numberLabel(value);
        csv += fields.join(',') + '\n';
    }
    return csv;
}

} // namespace tarnwick
