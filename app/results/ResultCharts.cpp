#include "app/results/ResultCharts.h"

#include "app/results/FigureText.h"
#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "output/ResultSummary.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarnwick {
namespace {

QString text(const std::string &s) {
    return QString::fromStdString(s);
}

// A number of a table: every digit the file has, with a decimal point.
QString numberLabel(double value) {
    return text(numberText(value));
}

const QColor markColour(200, 30, 30);
const QColor curveColour(33, 110, 180);

// Ticks only at whole offsets that exist, 1, 2 or 5 times a power of ten apart.
class OffsetTicker : public FigureTicker<QCPAxisTicker> {
  public:
    explicit OffsetTicker(int last) : last_(last) { setTickCount(10); }

  protected:
    double getTickStep(const QCPRange &range) override {
        double step = 1;
        for (;;) {
            for (const double f : {1.0, 2.0, 5.0})
                if (range.size() / (f * step) <= tickCount() + 1)
                    return f * step;
            step *= 10;
        }
    }
    int getSubTickCount(double) override { return 0; }
    QVector<double> createTickVector(double step, const QCPRange &range) override {
        QVector<double> ticks;
        for (const double t : QCPAxisTicker::createTickVector(step, range))
            if (t >= -1e-9 && t <= last_ + 1e-9)
                ticks << std::round(t);
        return ticks;
    }

  private:
    int last_;
};

void styleAxis(QCPAxis *axis, const QString &label, const ViewOptions &options, bool grid) {
    axis->setLabel(label);
    axis->setLabelFont(figureFont(options, TextRole::label));
    axis->setTickLabelFont(figureFont(options, TextRole::tick));
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new FigureTicker<QCPAxisTicker>));
    axis->grid()->setVisible(grid);
    axis->grid()->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

// Empties the figure and gives it a title row and one axis rectangle, boxed.
QCPAxisRect *newFigure(QCustomPlot &plot, const QString &title, const ViewOptions &options) {
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    plot.plotLayout()->simplify();
    plot.setLocale(QLocale::c());
    plot.setFont(figureFont(options, TextRole::tick));
    auto *heading = new QCPTextElement(&plot, title, figureFont(options, TextRole::title));
    heading->setObjectName("title");
    plot.plotLayout()->addElement(0, 0, heading);
    auto *rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(1, 0, rect);
    rect->setupFullAxesBox(true);
    for (QCPAxis *axis : {rect->axis(QCPAxis::atTop), rect->axis(QCPAxis::atRight)}) {
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
    }
    return rect;
}

// What a view shows when the files lack its table: the title and why.
ShownTable placeholder(QCustomPlot &plot, const QString &title, const QString &why,
                       const ViewOptions &options) {
    QCPAxisRect *rect = newFigure(plot, title + "\n" + why, options);
    rect->setVisible(false);
    return {};
}

QCPGraph *newGraph(QCPAxisRect *rect, const QString &name, const QString &legendName) {
    auto *graph = new QCPGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    graph->setObjectName(name);
    graph->setName(legendName);
    return graph;
}

QCPCurve *newCurve(QCPAxisRect *rect, const QString &name, const QString &legendName,
                   const QPen &pen) {
    auto *curve = new QCPCurve(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    curve->setObjectName(name);
    curve->setName(legendName);
    curve->setPen(pen);
    return curve;
}

QStringList runComments(const RunResults &run) {
    QStringList lines;
    if (run.empty())
        return lines;
    const DataFileHeader &h = run.profile ? run.profile->header : run.area->header;
    lines << "run of " + isoDate(h.date);
    if (run.profile)
        lines << "ProfileFile: " + text(run.profileFile);
    if (run.area)
        lines << "AreaFile: " + text(run.areaFile);
    lines << "corralradius = " + text(h.corralradius) + " nm"
          << "diffcoef = " + text(h.diffcoef) + " nm^2/s"
          << "conc = " + text(h.conc) + " molecules/nm^2"
          << "refillflux = " + text(h.refillflux) + " molecules/(nm^2 s)"
          << "tinc = " + text(h.tinc) + " s"
          << "tmax = " + text(h.tmax) + " s"
          << "xtaldensity = " + text(h.xtaldensity) + " molecules/nm^2";
    return lines;
}

// A legend of its own row under the plot, so that its width never moves the axes.
QCPLegend *legendBelow(QCustomPlot &plot, int row, const ViewOptions &options) {
    auto *legend = new QCPLegend;
    plot.plotLayout()->addElement(row, 0, legend);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(3);
    legend->setFont(figureFont(options, TextRole::tick));
    legend->setBorderPen(Qt::NoPen);
    legend->setLayer("legend");
    plot.plotLayout()->setRowStretchFactor(row, 0.001);
    return legend;
}

// An offset table against xoffset, its largest value marked and labelled
// with the texts the result fields show.
QCPAxisRect *byOffsetFigure(QCustomPlot &plot, const QString &title, const QString &name,
                            const QString &yTitle, const std::vector<double> &values, int best,
                            const QString &markName, const QString &markLabel,
                            const ViewOptions &options) {
    QCPAxisRect *rect = newFigure(plot, title, options);
    const int last = static_cast<int>(values.size()) - 1;
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    styleAxis(x, "xoffset (nm)", options, options.grid);
    styleAxis(y, yTitle, options, options.grid);
    x->setTicker(QSharedPointer<QCPAxisTicker>(new OffsetTicker(last)));
    rect->axis(QCPAxis::atTop)->setTicker(x->ticker());
    const double room = std::max(0.5, 0.04 * last);
    x->setRange(-room, last + room);
    const double top = *std::max_element(values.begin(), values.end());
    y->setRange(0, top > 0 ? top * 1.15 : 1);

    QCPGraph *line = newGraph(rect, name, yTitle.section(" (", 0, 0));
    line->setPen(QPen(curveColour, 1.6));
    if (values.size() <= 60) // each point seen; more would only thicken the line
        line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, curveColour, 5));
    for (std::size_t i = 0; i < values.size(); ++i)
        line->addData(static_cast<double>(i), values[i]);

    QCPGraph *mark = newGraph(rect, "largest", markName);
    mark->setLineStyle(QCPGraph::lsNone);
    mark->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(markColour, 2), Qt::NoBrush, 13));
    mark->addData(best, values[static_cast<std::size_t>(best)]);

    auto *label = new QCPItemText(&plot);
    label->setObjectName("largestLabel");
    label->setClipAxisRect(rect);
    label->position->setAxes(x, y);
    label->position->setCoords(best, values[static_cast<std::size_t>(best)]);
    label->setPositionAlignment(Qt::AlignBottom |
                                (best > last / 2 ? Qt::AlignRight : Qt::AlignLeft));
    label->setPadding(QMargins(6, 0, 6, 10));
    label->setText(markLabel);
    label->setColor(markColour);
    label->setFont(figureFont(options, TextRole::tick));
    return rect;
}

struct Summary {
    ResultSummary numbers;
    ResultTexts texts;
    std::vector<double> weighted;
};

// The window's own summary and weighting, on the final areas shown.
Summary summaryOf(const std::vector<double> &finalArea) {
    FinalAreaSummary s = summariseFinalAreas(finalArea);
    return {s.summary, std::move(s.texts), std::move(s.weightedArea)};
}

QString finalTimeText(const RunResults &run) {
    return text(numberText(static_cast<float>(run.finalTime)));
}

QCPColorGradient scaleGradient() {
    QCPColorGradient gradient;
    gradient.clearColorStops();
    for (int i = 0; i <= 8; ++i)
        gradient.setColorStopAt(i / 8.0, offsetColour(i / 8.0));
    return gradient;
}

// Where a direction of the nucleation point meets the corral wall, nm from it.
double wallDistance(double R, double x0, double theta) {
    const double c = std::cos(theta);
    return x0 * c + std::sqrt(std::max(0.0, x0 * x0 * c * c - x0 * x0 + R * R));
}

} // namespace

QCPAbstractPlottable *plottableNamed(QCustomPlot &plot, const QString &name) {
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (plot.plottable(i)->objectName() == name)
            return plot.plottable(i);
    return nullptr;
}

QString isoDate(const std::string &fileDate) {
    const QStringList parts = text(fileDate).split('/');
    bool ok[3] = {false, false, false};
    if (parts.size() != 3)
        return text(fileDate);
    const int yy = parts[0].toInt(&ok[0]);
    const int month = parts[1].toInt(&ok[1]);
    const int day = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || parts[0].size() != 2)
        return text(fileDate);
    // The file keeps two digits of the year: files of the 1998 program say
    // 98 or 99, this program's the years from 2000.
    const int year = yy >= 70 ? 1900 + yy : 2000 + yy;
    return QString("%1-%2-%3")
        .arg(year, 4, 10, QChar('0'))
        .arg(month, 2, 10, QChar('0'))
        .arg(day, 2, 10, QChar('0'));
}

QString runCaption(const RunResults &run) {
    if (run.empty())
        return {};
    const DataFileHeader &h = run.profile ? run.profile->header : run.area->header;
    return "R = " + text(h.corralradius) + " nm, run of " + isoDate(h.date);
}

std::vector<double> growthStopTimes(const AreaData &area) {
    std::vector<double> stops;
    if (area.times.empty())
        return stops;
    const std::size_t last = area.times.size() - 1;
    for (std::size_t o = 0; o < area.xoffsets.size(); ++o) {
        std::size_t t = last;
        while (t > 0 && area.areaAt(t - 1, o) == area.areaAt(last, o))
            --t;
        stops.push_back(area.times[t]);
    }
    return stops;
}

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

ShownTable drawFinalArea(QCustomPlot &plot, const RunResults &run, const ViewOptions &options) {
    const QString title = "Final area by offset";
    if (run.finalArea.empty())
        return placeholder(plot, title, "Open an AreaFile with at least one saved time.", options);
    const Summary s = summaryOf(run.finalArea);
    const QString numbers = "x = " + text(s.texts.txtmostprob).trimmed() + " nm, " +
                            text(s.texts.txtmarea).trimmed() + " nm²";
    byOffsetFigure(plot, title + " at t = " + finalTimeText(run) + " s\n" + runCaption(run),
                   "finalArea", "final area (nm²)", run.finalArea, s.numbers.bestOffset,
                   "largest: " + numbers, "largest\n" + numbers, options);
    ShownTable table{{"xoffset (nm)", "final area (nm^2)"}, {}, runComments(run)};
    for (std::size_t x = 0; x < run.finalArea.size(); ++x)
        table.rows.push_back({static_cast<double>(x), run.finalArea[x]});
    return table;
}

ShownTable drawWeightedArea(QCustomPlot &plot, const RunResults &run, const ViewOptions &options) {
    const QString title = "Weighted area by offset: final area × 2πx";
    if (run.finalArea.empty())
        return placeholder(plot, title, "Open an AreaFile with at least one saved time.", options);
    const Summary s = summaryOf(run.finalArea);
    const double sum = std::accumulate(s.weighted.begin(), s.weighted.end(), 0.0);
    const auto best = static_cast<std::size_t>(s.numbers.bestWeightedOffset);
    const double bestShare = sum > 0 ? s.weighted[best] / sum : 0;
    const QString numbers = "x = " + text(s.texts.txtm2prob).trimmed() + " nm, " +
                            text(s.texts.txtm2area).trimmed() + " nm³";
    QCPAxisRect *rect = byOffsetFigure(
        plot, title + "\n" + runCaption(run), "weightedArea", "weighted area (nm³)", s.weighted,
        s.numbers.bestWeightedOffset, "most probable annulus: " + numbers,
        "most probable annulus\n" + numbers +
            "\np = " + text(numberText(static_cast<float>(bestShare))),
        options);
    // The same curve read as the probability of nucleating in each annulus.
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    QCPAxis *p = rect->axis(QCPAxis::atRight);
    styleAxis(p, "probability of the annulus", options, false);
    p->setTickLabels(true);
    if (sum > 0) {
        auto follow = [p, sum](const QCPRange &r) { p->setRange(r.lower / sum, r.upper / sum); };
        QObject::connect(y, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), p, follow);
        follow(y->range());
    }
    auto *bars = new QCPBars(rect->axis(QCPAxis::atBottom), p);
    bars->setObjectName("probability");
    bars->setName("probability");
    bars->setWidth(0.6);
    bars->setPen(Qt::NoPen);
    bars->setBrush(QColor(33, 110, 180, 45));
    ShownTable table{{"xoffset (nm)", "weighted area (nm^3)", "probability"}, {}, runComments(run)};
    for (std::size_t x = 0; x < s.weighted.size(); ++x) {
        const double share = sum > 0 ? s.weighted[x] / sum : 0;
        bars->addData(static_cast<double>(x), share);
        table.rows.push_back({static_cast<double>(x), s.weighted[x], share});
    }
    table.comments << "probability: the weighted area over its sum";
    return table;
}

ShownTable drawAreaOverTime(QCustomPlot &plot, const RunResults &run, const ViewOptions &options) {
    const QString title = "Area over time";
    if (!run.area || run.area->times.empty())
        return placeholder(plot, title, "Open an AreaFile with at least one saved time.", options);
    const AreaData &area = *run.area;
    const std::size_t offsets = area.xoffsets.size();
    const std::size_t times = area.times.size();
    const auto chosen =
        static_cast<std::size_t>(std::clamp(options.offset, 0, static_cast<int>(offsets) - 1));

    // Left: every offset's curve in grey, the chosen one in colour.
    QCPAxisRect *curves = newFigure(plot, title + "\n" + runCaption(run), options);
    // The title spans the row of the three parts below it.
    plot.plotLayout()->take(curves);
    auto *parts = new QCPLayoutGrid;
    plot.plotLayout()->addElement(1, 0, parts);
    parts->addElement(0, 0, curves);
    QCPAxis *t = curves->axis(QCPAxis::atBottom);
    QCPAxis *a = curves->axis(QCPAxis::atLeft);
    styleAxis(t, "time (s)", options, options.grid);
    styleAxis(a, "area (nm²)", options, options.grid);
    double top = 0;
    for (std::size_t o = 0; o < offsets; ++o) {
        const QString name = "xoffset = " + QString::number(area.xoffsets[o]);
        QCPGraph *graph = newGraph(curves, name, name + " nm");
        graph->setPen(QPen(QColor(190, 190, 190), 1));
        for (std::size_t i = 0; i < times; ++i) {
            graph->addData(area.times[i], area.areaAt(i, o));
            top = std::max(top, area.areaAt(i, o));
        }
    }
    QCPGraph *chosenCurve =
        newGraph(curves, "chosen", "xoffset = " + QString::number(area.xoffsets[chosen]) + " nm");
    chosenCurve->setPen(QPen(markColour, 2.2));
    for (std::size_t i = 0; i < times; ++i)
        chosenCurve->addData(area.times[i], area.areaAt(i, chosen));
    auto *curveLabel = new QCPItemText(&plot);
    curveLabel->setObjectName("chosenLabel");
    curveLabel->setClipAxisRect(curves);
    curveLabel->position->setType(QCPItemPosition::ptAxisRectRatio);
    curveLabel->position->setAxisRect(curves);
    curveLabel->position->setCoords(0.97, 0.95);
    curveLabel->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
    curveLabel->setText(chosenCurve->name());
    curveLabel->setColor(markColour);
    curveLabel->setFont(figureFont(options, TextRole::tick));
    a->setRange(0, top > 0 ? top * 1.05 : 1);
    if (options.logTime) {
        t->setScaleType(QCPAxis::stLogarithmic);
        t->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog));
        const auto firstPositive =
            std::find_if(area.times.begin(), area.times.end(), [](double v) { return v > 0; });
        const double low = firstPositive != area.times.end() ? *firstPositive : 1;
        t->setRange(low, std::max(low * 10, area.times.back()));
    } else {
        t->setRange(0, area.times.back());
    }

    // Right: offset × time → area, with its colour scale and the time growth stops.
    auto *heat = new QCPAxisRect(&plot);
    parts->addElement(0, 1, heat);
    heat->setupFullAxesBox(true);
    for (QCPAxis *axis : {heat->axis(QCPAxis::atTop), heat->axis(QCPAxis::atRight)}) {
        axis->setTickLabels(false);
        axis->grid()->setVisible(false);
    }
    QCPAxis *ht = heat->axis(QCPAxis::atBottom);
    QCPAxis *ho = heat->axis(QCPAxis::atLeft);
    styleAxis(ht, "time (s)", options, false);
    styleAxis(ho, "xoffset (nm)", options, false);
    const int last = static_cast<int>(offsets) - 1;
    ho->setTicker(QSharedPointer<QCPAxisTicker>(new OffsetTicker(last)));
    heat->axis(QCPAxis::atRight)->setTicker(ho->ticker());
    auto *map = new QCPColorMap(ht, ho);
    map->setObjectName("heatMap");
    map->setName("area");
    // On a log time axis the cells are even in log t, each showing the saved
    // time at or before its middle; the heat map's time axis then holds log10 t.
    const auto firstPositive =
        std::find_if(area.times.begin(), area.times.end(), [](double v) { return v > 0; });
    const bool logCells = options.logTime && firstPositive != area.times.end();
    auto key = [logCells](double t) { return logCells ? std::log10(t) : t; };
    if (logCells) {
        const double low = std::log10(*firstPositive);
        const double high = std::max(low + 1, std::log10(area.times.back()));
        const int columns = 300;
        const double width = (high - low) / columns;
        map->data()->setSize(columns, static_cast<int>(offsets));
        map->data()->setRange(QCPRange(low + width / 2, high - width / 2), QCPRange(0, last));
        QVariantList cellTimes;
        auto row = static_cast<std::size_t>(firstPositive - area.times.begin());
        for (int k = 0; k < columns; ++k) {
            const double t = std::pow(10.0, low + (k + 0.5) * width);
            while (row + 1 < times && area.times[row + 1] <= t)
                ++row;
            cellTimes << area.times[row];
            for (std::size_t o = 0; o < offsets; ++o)
                map->data()->setCell(k, static_cast<int>(o), area.areaAt(row, o));
        }
        map->setProperty("cellTimes", cellTimes);
        QSharedPointer<QCPAxisTickerText> ticks(new QCPAxisTickerText);
        for (double decade = std::pow(10.0, std::floor(low)); decade <= std::pow(10.0, high);
             decade *= 10)
            for (const double f : {1.0, 2.0, 5.0})
                if (const double at = std::log10(f * decade); at >= low && at <= high)
                    ticks->addTick(at, numberLabel(f * decade));
        ht->setTicker(ticks);
        heat->axis(QCPAxis::atTop)->setTicker(ticks);
    } else {
        map->data()->setSize(static_cast<int>(times), static_cast<int>(offsets));
        map->data()->setRange(QCPRange(area.times.front(), area.times.back()), QCPRange(0, last));
        for (std::size_t i = 0; i < times; ++i)
            for (std::size_t o = 0; o < offsets; ++o)
                map->data()->setCell(static_cast<int>(i), static_cast<int>(o), area.areaAt(i, o));
    }
    map->setInterpolate(false);
    auto *scale = new QCPColorScale(&plot);
    scale->setObjectName("colourScale");
    parts->addElement(0, 2, scale);
    scale->setType(QCPAxis::atRight);
    scale->setLabel("area (nm²)");
    scale->axis()->setLabelFont(figureFont(options, TextRole::label));
    scale->axis()->setTickLabelFont(figureFont(options, TextRole::tick));
    scale->axis()->setTicker(QSharedPointer<QCPAxisTicker>(new FigureTicker<QCPAxisTicker>));
    scale->setBarWidth(14);
    map->setColorScale(scale);
    scale->setGradient(scaleGradient()); // after joining: the scale's gradient is the map's
    map->rescaleDataRange(true);
    if (logCells) {
        ht->setRange(map->data()->keyRange());
        ht->scaleRange(1 + 1.0 / 299); // to the cells' outer edges
    } else {
        const double step = times > 1 ? (area.times.back() - area.times.front()) / (times - 1) : 1;
        ht->setRange(area.times.front() - step / 2, area.times.back() + step / 2);
    }
    ho->setRange(-0.5, last + 0.5);
    auto *group = new QCPMarginGroup(&plot);
    for (QCPLayoutElement *e :
         {static_cast<QCPLayoutElement *>(curves), static_cast<QCPLayoutElement *>(heat),
          static_cast<QCPLayoutElement *>(scale)})
        e->setMarginGroup(QCP::msTop | QCP::msBottom, group);

    const std::vector<double> stops = growthStopTimes(area);
    QCPCurve *stopCurve = newCurve(heat, "growthStops", "growth stops", QPen(Qt::black, 1.2));
    stopCurve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, 4));
    for (std::size_t o = 0; o < offsets; ++o)
        stopCurve->addData(key(stops[o]), area.xoffsets[o]);
    auto *row = new QCPItemStraightLine(&plot);
    row->setObjectName("chosenRow");
    row->setClipAxisRect(heat);
    row->point1->setAxes(ht, ho);
    row->point2->setAxes(ht, ho);
    row->point1->setCoords(0, static_cast<double>(chosen));
    row->point2->setCoords(1, static_cast<double>(chosen));
    row->setPen(QPen(markColour, 1.2, Qt::DashLine));
    auto *heatTitle =
        new QCPTextElement(&plot, "black: when growth stops", figureFont(options, TextRole::tick));
    heatTitle->setObjectName("heatMapNote");
    parts->addElement(1, 1, heatTitle);
    parts->setRowStretchFactor(1, 0.001);
    parts->setColumnStretchFactors({1.0, 1.0, 0.01});

    ShownTable table{{"time (s)"}, {}, runComments(run)};
    for (std::size_t o = 0; o < offsets; ++o)
        table.columns << "area (nm^2) xoffset = " + QString::number(area.xoffsets[o]);
    for (std::size_t i = 0; i < times; ++i) {
        std::vector<double> values{area.times[i]};
        for (std::size_t o = 0; o < offsets; ++o)
            values.push_back(area.areaAt(i, o));
        table.rows.push_back(std::move(values));
    }
    QString stopLine = "growth stops (s) by xoffset:";
    for (const double stop : stops)
        stopLine += " " + numberLabel(stop);
    table.comments << stopLine;
    return table;
}

ShownTable drawShape(QCustomPlot &plot, const RunResults &run, std::size_t sectionIndex,
                     std::size_t timeIndex, const ViewOptions &options) {
    const QString title = "Aggregate shape";
    if (!run.profile || sectionIndex >= run.sectionCount())
        return placeholder(plot, title, "Open a ProfileFile with at least one completed offset.",
                           options);
    const OffsetProfile *read = run.section(sectionIndex);
    if (read == nullptr)
        return placeholder(plot, title,
                           "The section of xoffset = " + QString::number(sectionIndex) +
                               " cannot be shown:\n" + QString::fromStdString(run.sectionFault()),
                           options);
    const OffsetProfile &section = *read;
    timeIndex = std::min(timeIndex, section.times.size() - 1);
    const double R = toNumber(run.profile->header.corralradius);
    const double x0 = section.xoffset;
    const QString time = text(numberText(static_cast<float>(section.times[timeIndex])));

    QCPAxisRect *rect = newFigure(plot,
                                  title + ": xoffset = " + QString::number(section.xoffset) +
                                      " nm, t = " + time + " s\n" + runCaption(run),
                                  options);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    styleAxis(x, "x (nm)", options, options.grid);
    styleAxis(y, "y (nm)", options, options.grid);
    const double reach = R * 1.08;
    x->setRange(-reach, reach);
    y->setRange(-reach, reach);
    QCPLegend *legend = legendBelow(plot, 2, options);

    QCPCurve *corral = newCurve(
        rect, "corral", "corral wall, R = " + text(run.profile->header.corralradius) + " nm",
        QPen(Qt::darkGray, 1.5));
    QCPCurve *halfWall = newCurve(rect, "halfWall", "half the distance to the wall",
                                  QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    for (int degree = 0; degree <= 360; ++degree) {
        const double a = degree * (modelPi / 180);
        corral->addData(degree, R * std::cos(a), R * std::sin(a));
        // Growth in a direction ends at half its distance to the wall.
        const double theta = (degree <= 180 ? degree : 360 - degree) * (modelPi / 180);
        const double h = wallDistance(R, x0, theta) / 2;
        halfWall->addData(degree, x0 - h * std::cos(theta),
                          degree <= 180 ? h * std::sin(theta) : -h * std::sin(theta));
    }

    // The file holds the half-plane above the axis through the nucleation
    // point; its mirror image below closes the outline. Directions are
    // measured from the ray through the corral centre, which lies at the
    // origin with the nucleation point at (xoffset, 0): theta 0 points to -x.
    QCPCurve *outline =
        newCurve(rect, "outline", "aggregate at t = " + time + " s", QPen(curveColour, 2));
    outline->setBrush(QColor(33, 110, 180, 40));
    std::vector<std::vector<double>> upper;
    for (std::size_t row = 0; row < section.rowCount(); ++row) {
        if (section.radiusCount(row) <= timeIndex)
            continue; // the direction's radius was kept for the first time only
        const double theta = section.theta[row];
        const double r = section.radiusAt(row, timeIndex);
        upper.push_back({theta, r, x0 - r * std::cos(theta), r * std::sin(theta), 0});
    }
    std::vector<std::vector<double>> points = upper;
    for (auto it = upper.rbegin(); it != upper.rend(); ++it)
        points.push_back({-(*it)[0], (*it)[1], (*it)[2], -(*it)[3], 1});
    if (!upper.empty())
        points.push_back(upper.front());
    for (std::size_t i = 0; i < points.size(); ++i)
        outline->addData(static_cast<double>(i), points[i][2], points[i][3]);

    QCPGraph *nucleation =
        newGraph(rect, "nucleation", "nucleation point, x = " + QString::number(x0) + " nm");
    nucleation->setLineStyle(QCPGraph::lsNone);
    nucleation->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, markColour, 8));
    nucleation->addData(x0, 0);
    for (QCPAbstractPlottable *p :
         std::initializer_list<QCPAbstractPlottable *>{corral, halfWall, outline, nucleation})
        p->addToLegend(legend);

    // To scale: a nanometre as long across as up, the height fixed.
    QObject::connect(&plot, &QCustomPlot::afterLayout, rect, [&plot, x, y] {
        const QCPRange before = x->range();
        x->setScaleRatio(y, 1.0);
        // The ticks were laid out for the range before: once more with this one.
        if (std::abs(x->range().size() - before.size()) > 1e-9 * before.size())
            plot.replot(QCustomPlot::rpQueuedReplot);
    });

    ShownTable table{{"theta (rad)", "radius (nm)", "x (nm)", "y (nm)", "mirrored"},
                     std::move(points),
                     runComments(run)};
    table.comments << "xoffset = " + QString::number(section.xoffset) + " nm, t = " + time + " s"
                   << "mirrored = 1: the point below the axis, the mirror image of the file's "
                      "direction -theta";
    return table;
}

QString csvText(const ShownTable &table) {
    QString csv;
    for (const QString &comment : table.comments)
        csv += "# " + comment + '\n';
    csv += table.columns.join(',') + '\n';
    for (const std::vector<double> &row : table.rows) {
        QStringList fields;
        for (const double value : row)
            fields << numberLabel(value);
        csv += fields.join(',') + '\n';
    }
    return csv;
}

} // namespace tarnwick
