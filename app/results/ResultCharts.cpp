/*
 * Draws a run's results into a QCustomPlot and returns the numbers behind the figure as a table.
 * Each draw function starts by emptying the figure through newFigure, adds axes, curves and marks,
 * and returns a ShownTable with the run's parameters as comments. If the data is lacking,
 * placeholder leaves a title with the reason and an empty table. Object names given while drawing
 * are how plottableNamed and moveChosenTime find the parts later. csvText and aboutText turn the
 * table into text.
 */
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
const QString offsetAxisLabel = "offset x of the nucleation point (nm)";
const QColor curveColour(33, 110, 180);

// Ticks only at whole offsets that exist, 1, 2 or 5 times a power of ten apart.
class OffsetTicker : public FigureTicker<QCPAxisTicker> {
  public:
    // The count must be set before setAxis is called, which takes it as the most ticks there may
    // ever be.
    explicit OffsetTicker(int last) : last_(last) { setTickCount(10); }

  protected:
    double getTickStep(const QCPRange &range) override {
        fitTickCount();
        // Tries 1, 2, 5, 10, 20 and so on until the range holds no more than one step above the
        // tick count. For offsets to 50 the axis spans 54, and with ten ticks 54 and 27 steps are
        // too many while 10.8 pass, so the step is 5. Starting at 1 rules out fractions of an
        // offset however far the view is zoomed in.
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
        // The base class also returns multiples just outside the range, here for instance -5 and
        // 55 for offsets to 50. Those are dropped, and rounding removes the floating-point error
        // from the rest.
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
    // Each styled axis has its own ticker, since setAxis ties the tick count to that axis's length
    // and font. This replaces the ticker the axis had, so a caller that wants a special one must
    // set it after styleAxis.
    auto *ticker = new FigureTicker<QCPAxisTicker>;
    ticker->setAxis(axis);
    axis->setTicker(QSharedPointer<QCPAxisTicker>(ticker));
    axis->grid()->setVisible(grid);
    axis->grid()->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

// A mark of the chosen offset or time that every eye tells apart: a black
// dashed line over a wider white one, across (a value) or up (a key).
QCPItemStraightLine *chosenLine(QCustomPlot &plot, QCPAxisRect *rect, const QString &name,
                                double at, bool upright, double scale = 1) {
    // The halo is made first so that the dashed line is drawn over it. The loop thus ends with the
    // dashed line, and that is the one returned; the halo can be reached by its name alone.
    QCPItemStraightLine *line = nullptr;
    for (const bool halo : {true, false}) {
        line = new QCPItemStraightLine(&plot);
        line->setObjectName(halo ? name + "Halo" : name);
        line->setClipAxisRect(rect);
        for (QCPItemPosition *p : {line->point1, line->point2})
            p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        // Two different points fix the endless line, so 0 and 1 serve for the free coordinate.
        line->point1->setCoords(upright ? at : 0, upright ? 0 : at);
        line->point2->setCoords(upright ? at : 1, upright ? 1 : at);
        line->setPen(halo ? QPen(QColor(255, 255, 255, 200), 3.5 * scale)
                          : QPen(Qt::black, 1.5 * scale, Qt::DashLine));
    }
    return line;
}

// Empties the figure and gives it a title row and one axis rectangle, boxed.
QCPAxisRect *newFigure(QCustomPlot &plot, const QString &title, const ViewOptions &options) {
    // Plottables and items go first because they refer to axes that are deleted with the layout.
    // The plot's default axes and legend go too, so code after this must use the axes of the
    // rectangle returned, not plot.xAxis.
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
    // From here the top and right axes follow the ranges of the bottom and left ones. They do not
    // follow a ticker or scale type set later; callers have to pass those across.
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
    // Relies on a run that is not empty having at least one of the two files. With both, the
    // profile's header is used.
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
    // The columns depend on the figure's width in pixels: one at 350, two at 650, three from 700.
    legend->setWrap(plot.width() < 400 ? 1 : plot.width() < 700 ? 2 : 3); // narrower for print
    legend->setFont(figureFont(options, TextRole::tick));
    legend->setBorderPen(Qt::NoPen);
    legend->setLayer("legend");
    // A factor close to zero gives the row its minimum height and leaves the rest to the plot. It
    // cannot be 0, which QCustomPlot refuses.
    plot.plotLayout()->setRowStretchFactor(row, 0.001);
    return legend;
}

// The value axis over the data with room above for the label of the
// largest, or from 0 as asked; a constant table is said to be one, in a note.
void fitValueAxis(QCustomPlot &plot, QCPAxisRect *rect, const std::vector<double> &values,
                  const ViewOptions &options, const QString &unit) {
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    // The values must not be empty, since both iterators are dereferenced; the draw functions
    // return a placeholder before it comes to that.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double span = *high - *low;
    const double size = std::max(std::abs(*high), std::abs(*low));
    // The tolerance is relative, so rounding noise in equal areas still counts as constant. When
    // all values are 0 this is true as well, and the branch for size 0 below then gives a range
    // from 0 to 1.
    const bool constant = span <= 1e-12 * size;
    // Values from 100 to 110 give an axis from 0 to 143 if it starts at zero, and from 99 to 115
    // otherwise. A constant 100 gives 90 to 120, because a margin taken from a span of 0 would
    // leave the axis without height.
    if (options.fromZero || size == 0) {
        y->setRange(std::min(0.0, *low * 1.3), *high > 0 ? *high * 1.3 : 1);
    } else if (constant) {
        y->setRange(*low - 0.1 * size, *high + 0.2 * size);
    } else {
        y->setRange(*low - 0.1 * span, *high + 0.5 * span);
    }
    // With a single offset there is nothing to compare, so the note is left out.
    if (!constant || values.size() < 2)
        return;
    auto *note = new QCPItemText(&plot);
    note->setObjectName("constantNote");
    note->setClipAxisRect(rect);
    note->position->setType(QCPItemPosition::ptAxisRectRatio);
    note->position->setAxisRect(rect);
    note->position->setCoords(0.5, 0.75);
    note->setText("the same at every offset: " + figureNumber(*low) + " " + unit);
    note->setFont(figureFont(options, TextRole::tick));
}

// An offset table against xoffset, its largest value marked and labelled
// with the texts the result fields show.
QCPAxisRect *byOffsetFigure(QCustomPlot &plot, const QString &title, const QString &name,
                            const QString &yTitle, const std::vector<double> &values, int best,
                            const QString &markName, const QString &markLabel,
                            const ViewOptions &options) {
    QCPAxisRect *rect = newFigure(plot, title, options);
    // The index into values is the offset in nm, for the curve, the marks and the axis alike.
    const int last = static_cast<int>(values.size()) - 1;
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    styleAxis(x, offsetAxisLabel, options, options.grid);
    styleAxis(y, yTitle, options, options.grid);
    // Comes after styleAxis, which would put its own ticker back. The top axis is given the same
    // one so that its marks match those below.
    auto *offsetTicks = new OffsetTicker(last);
    offsetTicks->setAxis(x);
    x->setTicker(QSharedPointer<QCPAxisTicker>(offsetTicks));
    rect->axis(QCPAxis::atTop)->setTicker(x->ticker());
    // Offsets to 50 get 2 nm on either side, so the axis runs from -2 to 52. The minimum of 0.5
    // keeps the range from being empty when there is just one offset.
    const double room = std::max(0.5, 0.04 * last);
    x->setRange(-room, last + room);
    // Takes the unit out of the axis title, so yTitle must have the form "name (unit)": "final
    // area (nm²)" yields "nm²" here and "final area" for the curve's name below.
    fitValueAxis(plot, rect, values, options, yTitle.section(" (", 1).chopped(1));

    QCPGraph *line = newGraph(rect, name, yTitle.section(" (", 0, 0));
    line->setPen(QPen(curveColour, 1.6));
    if (values.size() <= 60) // each point seen; more would only thicken the line
        line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, curveColour, 5));
    for (std::size_t i = 0; i < values.size(); ++i)
        line->addData(static_cast<double>(i), values[i]);

    // The offset chosen in any view: a line up through it, a square on its point.
    if (options.offset >= 0 && options.offset <= last) {
        chosenLine(plot, rect, "chosenOffset", options.offset, true);
        auto *point = new QCPItemTracer(&plot);
        point->setObjectName("chosenPoint");
        point->setClipAxisRect(rect);
        // The square takes its height from the curve at the chosen key, so no value is passed for
        // it.
        point->setGraph(line);
        point->setGraphKey(options.offset);
        point->setStyle(QCPItemTracer::tsSquare);
        point->setSize(10);
        point->setPen(QPen(Qt::black, 2));
        point->setBrush(Qt::NoBrush);
    }

    // A graph of one point, which lets the mark have its own name and pen. best must be a valid
    // index of values.
    QCPGraph *mark = newGraph(rect, "largest", markName);
    mark->setLineStyle(QCPGraph::lsNone);
    mark->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(markColour, 2), Qt::NoBrush, 13));
    mark->addData(best, values[static_cast<std::size_t>(best)]);

    auto *label = new QCPItemText(&plot);
    label->setObjectName("largestLabel");
    label->setClipAxisRect(rect);
    // Above the mark, in the room kept free at the top of the axes.
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxes(x, y);
    label->position->setAxisRect(rect);
    // Across, the label follows the marked offset when the view is moved or zoomed; up, it stays 2
    // % below the top edge.
    label->position->setCoords(best, 0.02);
    // In the right half the text runs to the left of the mark, otherwise it would be clipped at
    // the edge. With offsets to 50 that starts at 26.
    label->setPositionAlignment(Qt::AlignTop | (best > last / 2 ? Qt::AlignRight : Qt::AlignLeft));
    label->setPadding(QMargins(6, 0, 6, 0));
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
    // offsetColour has five colours a quarter apart, so every second stop here is one of them and
    // the others lie halfway between two.
    for (int i = 0; i <= 8; ++i)
        gradient.setColorStopAt(i / 8.0, offsetColour(i / 8.0));
    return gradient;
}

// Blue below the mean, white at it, red above (ColorBrewer's RdBu, safe
// for the common colour blindnesses).
QCPColorGradient divergingGradient() {
    QCPColorGradient gradient;
    gradient.clearColorStops();
    gradient.setColorStopAt(0, QColor(33, 102, 172));
    gradient.setColorStopAt(0.25, QColor(146, 197, 222));
    gradient.setColorStopAt(0.5, QColor(247, 247, 247));
    gradient.setColorStopAt(0.75, QColor(244, 165, 130));
    gradient.setColorStopAt(1, QColor(178, 24, 43));
    return gradient;
}

// Each cell as its difference from the mean over the offsets at its time,
// %: growth over time is the same for every offset, so what the offset
// changes shows even where the areas differ by 1 %.
void toDifferenceFromMean(QCPColorMapData &data) {
    for (int k = 0; k < data.keySize(); ++k) {
        // The mean is complete before a cell of the column is overwritten, so the work can be done
        // in place. Areas of 98, 100 and 102 become -2, 0 and 2. Where the mean is 0, before any
        // growth, the cells are set to 0 instead of being divided by it.
        double sum = 0;
        for (int o = 0; o < data.valueSize(); ++o)
            sum += data.cell(k, o);
        const double mean = sum / std::max(1, data.valueSize());
        for (int o = 0; o < data.valueSize(); ++o)
            data.setCell(k, o, mean > 0 ? (data.cell(k, o) / mean - 1) * 100 : 0);
    }
}

// Times to mark on a log axis from 10^low to 10^high s: 1, 2 and 5 in each
// decade over one decade, 1 and 3 over up to three, else whole decades, a
// step of several when there are many.
std::vector<double> logTimeTicks(double low, double high) {
    // The arguments are powers of ten, the result is in seconds. From -2 to 1 there are three
    // decades, which gives 0.01, 0.03, 0.1, 0.3, 1, 3 and 10; 30 lies beyond the end.
    const double decades = high - low;
    const std::vector<double> factors = decades <= 1.3   ? std::vector<double>{1, 2, 5}
                                        : decades <= 3.2 ? std::vector<double>{1, 3}
                                                         : std::vector<double>{1};
    // Thirteen decades get a mark at every third one. The step exceeds 1 only above six decades,
    // where 1 is the one factor left.
    const int step = std::max(1, static_cast<int>(std::ceil(decades / 6)));
    std::vector<double> ticks;
    for (int d = static_cast<int>(std::floor(low)); d <= static_cast<int>(std::ceil(high));
         d += step)
        for (const double f : factors)
            if (const double at = std::log10(f) + d; at >= low - 1e-9 && at <= high + 1e-9)
                ticks.push_back(f * std::pow(10.0, d));
    return ticks;
}

// Where a direction of the nucleation point meets the corral wall, nm from it.
double wallDistance(double R, double x0, double theta) {
    // The positive root of the quadratic for a ray from (x0, 0) meeting a circle of radius R about
    // the origin. With R = 100 and x0 = 40 it gives 140 at theta 0, through the centre, and 60 at
    // pi. The maximum with 0 stops rounding from making the root NaN when the point lies on the
    // wall.
    const double c = std::cos(theta);
    return x0 * c + std::sqrt(std::max(0.0, x0 * x0 * c * c - x0 * x0 + R * R));
}

} // namespace

void moveChosenTime(QCustomPlot &plot, double seconds) {
    // Shifts the existing lines without drawing the figure anew; the caller has to replot. The
    // prefix covers the dashed lines and halos of both panels and passes over chosenOffset and
    // chosenRow. If the figure was drawn without a chosen time, nothing matches and nothing
    // happens.
    for (QCPItemStraightLine *line : plot.findChildren<QCPItemStraightLine *>()) {
        const QString name = line->objectName();
        if (!name.startsWith("chosenTime"))
            continue;
        // The heat map holds log10 of the time on a linear axis, so its lines need the logarithm,
        // while the curves' axis takes seconds in either case. The property sits on the dashed
        // line alone, hence the lookup by name also for its halo.
        const bool log =
            plot.findChild<QCPItemStraightLine *>("chosenTimeHeat") &&
            name.startsWith("chosenTimeHeat") &&
            plot.findChild<QCPItemStraightLine *>("chosenTimeHeat")->property("log").toBool();
        // The floor keeps the logarithm finite at time 0; the line then lies at -300, far left of
        // the axis.
        const double at = log ? std::log10(std::max(seconds, 1e-300)) : seconds;
        line->point1->setCoords(at, 0);
        line->point2->setCoords(at, 1);
    }
}

QCPAbstractPlottable *plottableNamed(QCustomPlot &plot, const QString &name) {
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (plot.plottable(i)->objectName() == name)
            return plot.plottable(i);
    return nullptr;
}

QString isoDate(const std::string &fileDate) {
    // Expects year, month and day parted by slashes: "26/12/20" becomes 2026-12-20 and "98/3/5"
    // becomes 1998-03-05. Text that does not split into three numbers with a two-digit year comes
    // back as it was.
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
        // Walks back from the last saved time as long as the area equals the final one, which
        // finds the first time of the closing plateau. Areas 1, 3, 5, 5, 5 at times 0 to 4 give 2.
        // An offset still growing at the end gets the last time. There is one entry per offset, in
        // the order of xoffsets.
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
    // Four intervals lie between the five stops: a share of 0.6 gives 2.4, which is 40 % of the
    // way from the third colour to the fourth. At 1 the index is held at 3 and the fraction
    // becomes 1, so the last stop is reached without reading past the table.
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
    const QString numbers = "x = " + QString::number(s.numbers.bestOffset) + " nm, " +
                            figureNumber(s.numbers.bestArea) + " nm²";
    byOffsetFigure(plot, title + " at t = " + finalTimeText(run) + " s\n" + runCaption(run),
                   "finalArea", "final area (nm²)", run.finalArea, s.numbers.bestOffset,
                   "largest: " + numbers, "largest\n" + numbers, options);
    // Column heads write ^2 where the figure has ², which keeps them plain ASCII in the CSV text.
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
    // The sum is 0 when no offset has grown, and both the share and the table's probabilities are
    // then 0 instead of NaN.
    const double sum = std::accumulate(s.weighted.begin(), s.weighted.end(), 0.0);
    const auto best = static_cast<std::size_t>(s.numbers.bestWeightedOffset);
    const double bestShare = sum > 0 ? s.weighted[best] / sum : 0;
    const QString numbers = "x = " + QString::number(s.numbers.bestWeightedOffset) + " nm, " +
                            figureNumber(s.numbers.bestWeightedArea) + " nm³";
    // One series on one axis: the probability of each annulus is the same
    // curve over its sum, so it is told for the most probable one and kept
    // in the table.
    byOffsetFigure(plot, title + "\n" + runCaption(run), "weightedArea", "weighted area (nm³)",
                   s.weighted, s.numbers.bestWeightedOffset, "most probable annulus: " + numbers,
                   "most probable annulus\n" + numbers + "\np = " + figureNumber(bestShare, 3),
                   options);
    ShownTable table{{"xoffset (nm)", "weighted area (nm^3)", "probability"}, {}, runComments(run)};
    for (std::size_t x = 0; x < s.weighted.size(); ++x)
        table.rows.push_back(
            {static_cast<double>(x), s.weighted[x], sum > 0 ? s.weighted[x] / sum : 0});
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
    // This is an index into the offsets. One out of range is brought to the nearest end, so a
    // curve is always picked out: -1 takes the first.
    const auto chosen =
        static_cast<std::size_t>(std::clamp(options.offset, 0, static_cast<int>(offsets) - 1));

    // Left: every offset's curve in grey, the chosen one in colour.
    QCPAxisRect *curves = newFigure(plot, title + "\n" + runCaption(run), options);
    // The title spans the row of the three parts below it.
    plot.plotLayout()->take(curves);
    // take() removed the curves from their cell without deleting them, which frees the cell for
    // this inner grid. Its first row holds the curves, the heat map and the colour scale, its
    // second the note under the map.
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
        QCPGraph *graph =
            newGraph(curves, name, "offset x = " + QString::number(area.xoffsets[o]) + " nm");
        graph->setPen(QPen(QColor(190, 190, 190), 1));
        for (std::size_t i = 0; i < times; ++i) {
            graph->addData(area.times[i], area.areaAt(i, o));
            top = std::max(top, area.areaAt(i, o));
        }
    }
    // The chosen offset is drawn a second time, after all the grey curves, so that none of them
    // covers it.
    QCPGraph *chosenCurve =
        newGraph(curves, "chosen", "offset x = " + QString::number(area.xoffsets[chosen]) + " nm");
    chosenCurve->setPen(QPen(markColour, 2.2));
    // Diamonds along it as well as its colour and weight, about ten of them.
    chosenCurve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, markColour, 7));
    // The skip is the number of points between two diamonds: 200 times give 20, so every 21st
    // point has one. With fewer than ten times it is 0 and each point is marked.
    chosenCurve->setScatterSkip(static_cast<int>(times / 10));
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
    styleAxis(ho, offsetAxisLabel, options, false);
    const int last = static_cast<int>(offsets) - 1;
    auto *offsetTicks = new OffsetTicker(last);
    offsetTicks->setAxis(ho);
    ho->setTicker(QSharedPointer<QCPAxisTicker>(offsetTicks));
    heat->axis(QCPAxis::atRight)->setTicker(ho->ticker());
    auto *map = new QCPColorMap(ht, ho);
    map->setObjectName("heatMap");
    map->setName("area");
    // On a log time axis the cells are even in log t, each showing the saved
    // time at or before its middle; the heat map's time axis then holds log10 t.
    const auto firstPositive =
        std::find_if(area.times.begin(), area.times.end(), [](double v) { return v > 0; });
    // Without a time above 0 there is no logarithm to take, and the figure falls back to the
    // linear axis even though the option is set.
    const bool logCells = options.logTime && firstPositive != area.times.end();
    // Turns seconds into the heat map's own time coordinate; marks placed on that panel go through
    // it, those on the curves do not.
    auto key = [logCells](double t) { return logCells ? std::log10(t) : t; };
    if (logCells) {
        const double low = std::log10(*firstPositive);
        // At least one decade wide, so that a single positive time does not leave cells of no
        // width.
        const double high = std::max(low + 1, std::log10(area.times.back()));
        const int columns = 300;
        const double width = (high - low) / columns;
        map->data()->setSize(columns, static_cast<int>(offsets));
        // QCPColorMapData takes the centres of the outer cells as its range, so both ends move in
        // by half a cell.
        map->data()->setRange(QCPRange(low + width / 2, high - width / 2), QCPRange(0, last));
        QVariantList cellTimes;
        // Starts at the first positive time and only moves forward, since both the cells and the
        // saved times ascend. With times 0.1, 1 and 10, a cell whose middle is at 5 s shows the
        // areas saved at 1 s.
        auto row = static_cast<std::size_t>(firstPositive - area.times.begin());
        for (int k = 0; k < columns; ++k) {
            const double t = std::pow(10.0, low + (k + 0.5) * width);
            while (row + 1 < times && area.times[row + 1] <= t)
                ++row;
            cellTimes << area.times[row];
            for (std::size_t o = 0; o < offsets; ++o)
                map->data()->setCell(k, static_cast<int>(o), area.areaAt(row, o));
        }
        // A cell's position no longer tells which saved time it shows, so the times are kept with
        // the map, one per column.
        map->setProperty("cellTimes", cellTimes);
        // The same times marked on both panels, few enough not to collide.
        QSharedPointer<QCPAxisTickerText> logTicks(new QCPAxisTickerText);
        // Two tickers for the same times, as the panels' coordinates differ: 0.01 s stands at -2
        // on the heat map and at 0.01 on the curves' logarithmic axis.
        QSharedPointer<QCPAxisTickerText> ticks(new QCPAxisTickerText);
        for (const double at : logTimeTicks(low, high)) {
            ticks->addTick(std::log10(at), figureNumber(at));
            logTicks->addTick(at, figureNumber(at));
        }
        ht->setTicker(ticks);
        heat->axis(QCPAxis::atTop)->setTicker(ticks);
        t->setScaleType(QCPAxis::stLogarithmic);
        t->setTicker(logTicks);
        // The box passes on ranges but not the scale type, so the top axis has to be switched as
        // well.
        curves->axis(QCPAxis::atTop)->setScaleType(QCPAxis::stLogarithmic);
        curves->axis(QCPAxis::atTop)->setTicker(logTicks);
    } else {
        // One column for each saved time. The columns are equally wide, with the first and last
        // centred on the first and last time.
        map->data()->setSize(static_cast<int>(times), static_cast<int>(offsets));
        map->data()->setRange(QCPRange(area.times.front(), area.times.back()), QCPRange(0, last));
        for (std::size_t i = 0; i < times; ++i)
            for (std::size_t o = 0; o < offsets; ++o)
                map->data()->setCell(static_cast<int>(i), static_cast<int>(o), area.areaAt(i, o));
    }
    // Keeps each cell a flat block of one saved value instead of blending it with its neighbours.
    map->setInterpolate(false);
    if (options.relativeColour)
        toDifferenceFromMean(*map->data());
    auto *scale = new QCPColorScale(&plot);
    scale->setObjectName("colourScale");
    parts->addElement(0, 2, scale);
    scale->setType(QCPAxis::atRight);
    scale->setLabel(options.relativeColour ? "difference from the mean over offsets (%)"
                                           : "area (nm²)");
    scale->axis()->setLabelFont(figureFont(options, TextRole::label));
    scale->axis()->setTickLabelFont(figureFont(options, TextRole::tick));
    scale->axis()->setTicker(QSharedPointer<QCPAxisTicker>(new FigureTicker<QCPAxisTicker>));
    scale->setBarWidth(14);
    map->setColorScale(scale);
    // after joining: the scale's gradient is the map's
    scale->setGradient(options.relativeColour ? divergingGradient() : scaleGradient());
    // With true the limits are found anew from the cells. The limits kept while cells are set can
    // only widen, so after toDifferenceFromMean they would still include the raw areas.
    map->rescaleDataRange(true);
    if (options.relativeColour) {
        const QCPRange r = map->dataRange();
        // Taking the larger side for both puts 0 in the middle of the gradient: differences from
        // -1.2 to 0.8 are shown on -1.2 to 1.2. The tiny floor keeps the range from collapsing
        // when every offset grew alike.
        const double reach = std::max({std::abs(r.lower), std::abs(r.upper), 1e-9});
        map->setDataRange(QCPRange(-reach, reach)); // white at the mean
    }
    map->setProperty("relative", options.relativeColour);
    if (logCells) {
        ht->setRange(map->data()->keyRange());
        // keyRange runs between the centres of the first and last of the 300 cells, which are 299
        // widths apart. Enlarging it by 1/299 adds half a cell at each end.
        ht->scaleRange(1 + 1.0 / 299); // to the cells' outer edges
        // The curves' axis gets the same limits in seconds, so that a time stands at the same
        // place on both panels.
        t->setRange(std::pow(10.0, ht->range().lower), std::pow(10.0, ht->range().upper));
    } else {
        // The average step, of which half is added at each end to show the outer columns in full.
        // A single time gets a step of 1 and so a range of 1 s around it.
        const double step = times > 1 ? (area.times.back() - area.times.front()) / (times - 1) : 1;
        ht->setRange(area.times.front() - step / 2, area.times.back() + step / 2);
        t->setRange(ht->range());
    }
    curves->axis(QCPAxis::atTop)->setRange(t->range());
    // Rows are centred on whole offsets, so half a row is added at the bottom and top.
    ho->setRange(-0.5, last + 0.5);
    // The shared margins line up the top and bottom edges of the curves, the map and the scale,
    // whose labels differ in height.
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
    chosenLine(plot, heat, "chosenRow", static_cast<double>(chosen), false);
    // The time the shape shows, on both panels.
    if (options.time >= 0) {
        chosenLine(plot, curves, "chosenTime", options.time, true);
        // chosenLine returns the dashed line, so that is where the property lands which
        // moveChosenTime reads to place these lines again. The floor keeps key() finite for a
        // chosen time of 0.
        chosenLine(plot, heat, "chosenTimeHeat", key(std::max(options.time, 1e-300)), true)
            ->setProperty("log", logCells);
    }
    auto *heatTitle =
        new QCPTextElement(&plot, "black: when growth stops", figureFont(options, TextRole::tick));
    heatTitle->setObjectName("heatMapNote");
    parts->addElement(1, 1, heatTitle);
    parts->setRowStretchFactor(1, 0.001);
    // The two panels share the width equally, and the colour scale gets no more than it needs.
    parts->setColumnStretchFactors({1.0, 1.0, 0.01});

    // The table holds seconds and areas as saved, one column per offset, even when the figure
    // shows a log axis or differences from the mean.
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
    // A section can be counted and still not be readable; the fault the run reports then goes into
    // the title in place of a figure.
    if (read == nullptr)
        return placeholder(plot, title,
                           "The section of offset x = " + QString::number(sectionIndex) +
                               " cannot be shown:\n" + QString::fromStdString(run.sectionFault()),
                           options);
    const OffsetProfile &section = *read;
    // A time index beyond this section's last time shows the last one.
    timeIndex = std::min(timeIndex, section.times.size() - 1);
    const double R = toNumber(run.profile->header.corralradius);
    const double x0 = section.xoffset;
    const QString time = text(numberText(static_cast<float>(section.times[timeIndex])));

    QCPAxisRect *rect = newFigure(plot,
                                  title + ": offset x = " + QString::number(section.xoffset) +
                                      " nm, t = " + time + " s\n" + runCaption(run),
                                  options);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    styleAxis(x, "x (nm)", options, options.grid);
    styleAxis(y, "y (nm)", options, options.grid);
    // Leaves 8 % of the radius free around the wall.
    const double reach = R * 1.08;
    x->setRange(-reach, reach);
    y->setRange(-reach, reach);
    QCPLegend *legend = legendBelow(plot, 2, options);

    QCPCurve *corral = newCurve(
        rect, "corral", "corral wall, R = " + text(run.profile->header.corralradius) + " nm",
        QPen(Qt::darkGray, 1.5));
    QCPCurve *halfWall = newCurve(rect, "halfWall", "half the distance to the wall",
                                  QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    // The degree is the curve's parameter, by which QCPCurve orders its points. Running to 360
    // repeats the first point and closes both curves.
    for (int degree = 0; degree <= 360; ++degree) {
        const double a = degree * (modelPi / 180);
        corral->addData(degree, R * std::cos(a), R * std::sin(a));
        // Growth in a direction ends at half its distance to the wall.
        const double theta = (degree <= 180 ? degree : 360 - degree) * (modelPi / 180);
        // Below the axis theta is folded back, so that 270 degrees uses the distance of 90 with y
        // negated. With R = 100 and x0 = 40 the dashed curve crosses the axis at x = -30 towards
        // the centre (half of 140) and at x = 70 on the other side (half of 60).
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
        // The order is that of the table's columns below: theta, radius, x, y, mirrored. The
        // outline reads x and y as entries 2 and 3.
        upper.push_back({theta, r, x0 - r * std::cos(theta), r * std::sin(theta), 0});
    }
    std::vector<std::vector<double>> points = upper;
    // Taken backwards, so the path continues from the last direction above the axis and returns
    // below it to the first. Three directions give three points, three mirrored ones and the first
    // again to close: seven. The closing point is also a row of the table.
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
    // The entries are added by hand to the legend under the plot, as the default legend was
    // deleted along with the axis rectangle it sat in.
    for (QCPAbstractPlottable *p :
         std::initializer_list<QCPAbstractPlottable *>{corral, halfWall, outline, nucleation})
        p->addToLegend(legend);

    // To scale: a nanometre as long across as up, the height fixed.
    QObject::connect(&plot, &QCustomPlot::afterLayout, rect, [&plot, x, y] {
        // rect is the connection's context object, so the handler ends when the next newFigure
        // deletes the rectangle. Redraws therefore do not pile up handlers, and the captured axes
        // are not used after their deletion.
        const QCPRange before = x->range();
        // Changes the x range to suit y and the shape of the rectangle. The extra replot below is
        // queued only if that range really changed, so the next pass finds it right and the cycle
        // stops.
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
    // Nothing is quoted, so the column heads must be free of commas. The table's comments are left
    // out here; aboutText gives them for a file of their own.
    QString csv = table.columns.join(',') + '\n';
    for (const std::vector<double> &row : table.rows) {
        QStringList fields;
        for (const double value : row)
            fields << numberLabel(value);
        csv += fields.join(',') + '\n';
    }
    return csv;
}

QString aboutText(const ShownTable &table) {
    return table.comments.isEmpty() ? QString() : table.comments.join('\n') + '\n';
}

QString aboutFileName(const QString &csvFile) {
    // "R10.CSV" gives "R10.about.txt"; a name with another ending keeps it, so "data.txt" gives
    // "data.txt.about.txt".
    const QString stem =
        csvFile.endsWith(".csv", Qt::CaseInsensitive) ? csvFile.chopped(4) : csvFile;
    return stem + ".about.txt";
}

} // namespace tarnwick
