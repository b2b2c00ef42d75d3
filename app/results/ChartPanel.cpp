/*
 * Shows one figure with its read-out and buttons, and turns keys, mouse and buttons into changed
 * axis ranges, points read out, exports and clipboard copies. ChartView translates input into
 * signals, and ChartPanel acts on them. redraw() runs the drawer, which fills the plot and returns
 * its table, and then notes the axes with their ranges in home_. The history of views holds ranges
 * in the order of home_, so the two must be renewed together. An export at another size or with
 * other text runs the same drawer on a separate, hidden plot and leaves the one on screen alone.
 */
#include "app/results/ChartPanel.h"

#include "app/results/ChartExport.h"
#include "app/results/FigureText.h"
#include "app/results/ResultsServices.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace tarnwick {
namespace {

QString number(double value) {
    return figureNumber(value);
}

const QString chartHelp =
    "Drag to pan, turn the wheel or press + and - to zoom, drag with Ctrl to zoom to a "
    "rectangle, the arrow keys to scroll, 0 to reset, Alt with Left and Right to go back and "
    "forward; Ctrl with the arrow keys reads out the points.";

// A figure is an image to a screen reader, named by its title.
class ChartAccessible : public QAccessibleWidget {
  public:
    explicit ChartAccessible(QWidget *chart) : QAccessibleWidget(chart, QAccessible::Graphic) {}
};

// Qt passes the class name from the meta-object, namespace included, so renaming the class or the
// namespace means changing this string too. A null result leaves the object to Qt's other
// factories.
QAccessibleInterface *chartFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("tarnwick::ChartView") && object->isWidgetType())
        return new ChartAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// What a print export starts from: a single column at 8 pt, no title.
FigureSettings &rememberedSettings() {
    // One copy is shared by the panels for as long as the program runs, so the settings chosen in
    // one panel are offered in the next. The zero height means that it follows from the width and
    // the aspect of the figure on screen.
    static FigureSettings settings{columnWidths[0].mm, 0, 8, QString(), false, 300};
    return settings;
}

// Without its title row: a printed figure's caption is beside it.
void removeTitle(QCustomPlot &plot) {
    QCPLayoutGrid *layout = plot.plotLayout();
    // A cell of the grid may be empty, hence the test of e. Removing the element leaves an empty
    // row, which simplify() takes out so that the plot gains its space. The loop must stop there,
    // as the indices have changed.
    for (int i = 0; i < layout->elementCount(); ++i)
        if (QCPLayoutElement *e = layout->elementAt(i); e && e->objectName() == "title") {
            layout->remove(e);
            layout->simplify();
            return;
        }
}

QCPAxis *keyAxisOf(QCPAbstractPlottable *p) {
    return p->keyAxis();
}

} // namespace

void ChartView::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // Alt has to be the sole modifier here. Other combinations go on to the tests below, and the
    // switch at the end ignores modifiers, so Ctrl with + zooms just as + does.
    if (event->modifiers() == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        emit historyStepped(key == Qt::Key_Right ? 1 : -1);
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            emit pointStepped(key == Qt::Key_Right ? 1 : -1, 0);
            event->accept();
            return;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            emit pointStepped(0, key == Qt::Key_Up ? 1 : -1);
            event->accept();
            return;
        }
    }
    switch (key) {
    case Qt::Key_Plus:
    // On many keyboards + is Shift with the = key, so = zooms in without Shift.
    case Qt::Key_Equal:
        // 0.8 and the 1.25 of the minus key are reciprocals, so + followed by - about the same
        // centre brings back the first range.
        emit zoomed(0.8);
        break;
    case Qt::Key_Minus:
        emit zoomed(1.25);
        break;
    case Qt::Key_0:
        emit zoomReset();
        break;
    case Qt::Key_Left:
        emit scrolled(-1, 0);
        break;
    case Qt::Key_Right:
        emit scrolled(1, 0);
        break;
    case Qt::Key_Up:
        emit scrolled(0, 1);
        break;
    case Qt::Key_Down:
        emit scrolled(0, -1);
        break;
    default:
        // Keys without a meaning here go to the base class and are not accepted here, so that a
        // parent widget can still get them.
        QCustomPlot::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChartView::resizeEvent(QResizeEvent *event) {
    // Before the base class, whose resize handler replots: the title must already suit the new
    // width then.
    fitTitle(*this);
    QCustomPlot::resizeEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent *event) {
    QCustomPlot::mouseMoveEvent(event);
    // With a button held the mouse is panning or drawing a zoom rectangle, and the read-out stays
    // as it is.
    if (event->buttons() == Qt::NoButton)
        emit hoveredAt(event->pos());
}

void ChartView::mousePressEvent(QMouseEvent *event) {
    pressedAt_ = event->pos();
    // A drag pans; with Ctrl it draws the rectangle to zoom to.
    setSelectionRectMode(event->modifiers() & Qt::ControlModifier ? QCP::srmZoom : QCP::srmNone);
    // The mode must be set by now, since the base class begins the pan or the selection rectangle
    // in this call.
    QCustomPlot::mousePressEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event) {
    // The base class goes first because it applies a zoom rectangle on release, and viewChanged
    // has to find the final ranges. A left release up to 3 pixels from the press, across and down
    // added, is a click: (2, 1) is one, (2, 2) is a drag. Other buttons report a change too, which
    // recordView ignores when the ranges are the same.
    QCustomPlot::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && (event->pos() - pressedAt_).manhattanLength() <= 3)
        emit clickedAt(event->pos());
    else
        emit viewChanged(true);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent *event) {
    pressedAt_ = event->pos(); // the second press of a double click starts here too
    QCustomPlot::mouseDoubleClickEvent(event);
}

void ChartView::wheelEvent(QWheelEvent *event) {
    QCustomPlot::wheelEvent(event);
    // False means not settled: more turns may follow, so the panel waits before it records the
    // view.
    emit viewChanged(false);
}

ChartPanel::ChartPanel(const QString &name, const QString &viewTitle, ResultsServices &dialogs,
                       QWidget *parent)
    : QWidget(parent), viewTitle_(viewTitle), dialogs_(&dialogs) {
    setObjectName(name);
    // The initialiser of a static local runs once, so the factory is installed a single time
    // however many panels are made.
    static const bool accessible = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    (void)accessible;
    view_ = new ChartView(this);
    view_->setObjectName(name + "Chart");
    view_->setAntialiasedElements(QCP::aeAll);
    view_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setMouseTracking(true);
    view_->setMinimumSize(320, 240);
    view_->setAccessibleDescription(chartHelp);
    connect(view_, &ChartView::pointStepped, this, &ChartPanel::stepPoint);
    connect(view_, &ChartView::zoomed, this, &ChartPanel::zoom);
    connect(view_, &ChartView::scrolled, this, &ChartPanel::scroll);
    connect(view_, &ChartView::zoomReset, this, &ChartPanel::resetZoom);
    connect(view_, &ChartView::hoveredAt, this, &ChartPanel::showNearest);
    connect(view_, &ChartView::clickedAt, this, &ChartPanel::clickedAt);
    connect(view_, &ChartView::historyStepped, this, &ChartPanel::stepHistory);
    wheelSettled_.setSingleShot(true);
    // A wheel turn within 400 ms of the last one restarts the timer, so a run of turns becomes one
    // step of the history.
    wheelSettled_.setInterval(400);
    connect(&wheelSettled_, &QTimer::timeout, this, &ChartPanel::recordView);
    connect(view_, &ChartView::viewChanged, this, [this](bool settled) {
        if (settled)
            recordView();
        else
            wheelSettled_.start();
    });

    readout_ = new QLabel(this);
    readout_->setObjectName(name + "Readout");
    readout_->setAccessibleName("Point read out");
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long read-out is cut at the row's end rather than widening the window.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    readout_->setMinimumWidth(60);

    grid_ = new QCheckBox("&Grid", this);
    grid_->setObjectName("grid");
    // Set before toggled is connected, so that building the panel does not trigger a redraw.
    grid_->setChecked(options_.grid);
    connect(grid_, &QCheckBox::toggled, this, [this](bool on) {
        options_.grid = on;
        redraw();
    });

    auto *reset = new QPushButton("Reset &zoom", this);
    reset->setObjectName("resetZoom");
    connect(reset, &QPushButton::clicked, this, &ChartPanel::resetZoom);

    back_ = new QToolButton(this);
    back_->setObjectName("viewBack");
    back_->setArrowType(Qt::LeftArrow);
    back_->setAccessibleName("Back");
    back_->setToolTip("The view shown before (Alt+Left on the figure)");
    back_->setFocusPolicy(Qt::StrongFocus);
    connect(back_, &QToolButton::clicked, this, [this] { stepHistory(-1); });
    forward_ = new QToolButton(this);
    forward_->setObjectName("viewForward");
    forward_->setArrowType(Qt::RightArrow);
    forward_->setAccessibleName("Forward");
    forward_->setToolTip("The view shown after (Alt+Right on the figure)");
    forward_->setFocusPolicy(Qt::StrongFocus);
    connect(forward_, &QToolButton::clicked, this, [this] { stepHistory(1); });

    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName("export");
    exportButton->setText("E&xport"); // Alt+E is the window's Export menu
    exportButton->setAccessibleName("Export");
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setFocusPolicy(Qt::StrongFocus);
    auto *menu = new QMenu("Export", exportButton);
    menu->setObjectName("exportMenu");
    for (const ExportChoice &choice : exportChoices) {
        // Copied out of the loop's reference so that the action's lambda holds the value itself.
        const ExportFormat format = choice.format;
        QAction *action = menu->addAction(QString::fromUtf8(choice.caption));
        action->setObjectName(choice.name);
        connect(action, &QAction::triggered, this,
                [this, format] { exportAs(static_cast<int>(format)); });
    }
    exportButton->setMenu(menu);

    auto *copy = new QPushButton("&Copy", this);
    copy->setObjectName("copy");
    copy->setToolTip("Copy the picture and its data to the clipboard");
    connect(copy, &QPushButton::clicked, this, &ChartPanel::copyToClipboard);

    controls_ = new QHBoxLayout;
    // The read-out alone has a stretch factor and takes the width the buttons leave over.
    controls_->addWidget(readout_, 1);
    controls_->addWidget(grid_);
    controls_->addWidget(back_);
    controls_->addWidget(forward_);
    controls_->addWidget(reset);
    controls_->addWidget(exportButton);
    controls_->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_, 1);
    layout->addLayout(controls_);
}

void ChartPanel::addControl(QWidget *control) {
    // Place 1 is just right of the read-out, so a control added later stands left of those added
    // before: adding A and then B gives read-out, B, A, grid. The tab order is therefore built
    // again for the entire row.
    controls_->insertWidget(1, control);
    // Tab follows the row from left to right, after the figure.
    QWidget *before = view_;
    for (int i = 0; i < controls_->count(); ++i)
        if (QWidget *w = controls_->itemAt(i)->widget(); w && w->focusPolicy() & Qt::TabFocus) {
            setTabOrder(before, w);
            before = w;
        }
}

QCustomPlot *ChartPanel::plot() const {
    return view_;
}

void ChartPanel::setDrawer(Drawer drawer) {
    drawer_ = std::move(drawer);
    redraw();
}

void ChartPanel::redraw() {
    // shown_ points into the plot's curves, which the drawer may replace, so it is cleared before
    // the drawer runs.
    shown_.reset();
    // Without a drawer the plot and table_ stay as they are, and the rest of the method still
    // starts the views afresh.
    if (drawer_)
        table_ = drawer_(*view_, options_);
    if (!options_.titles)
        removeTitle(*view_);
    fitTitle(*view_);
    QString title;
    if (auto *t = view_->findChild<QCPTextElement *>("title"))
        title = t->property("wholeText").toString().section('\n', 0, 0);
    view_->setAccessibleName(title);
    // The axes may be new after drawing, so their pointers are collected again together with the
    // ranges the drawer gave them. These are what resetZoom returns to.
    home_.clear();
    for (QCPAxisRect *rect : view_->axisRects())
        for (QCPAxis *axis : rect->axes())
            home_.emplace_back(axis, axis->range());
    // The history begins again with the view just drawn, also after a mere change of the grid;
    // earlier entries belong to the former axes.
    history_ = {rangesShown()};
    historyAt_ = 0;
    back_->setEnabled(false);
    forward_->setEnabled(false);
    setReadout(QString());
    cursorCurve_ = 0;
    // One before the first point, so that the first step to the right lands on point 0; stepPoint
    // clamps a first step to the left to 0 as well.
    cursorPoint_ = -1;
    view_->replot();
}

// Copies the data of graphs and curves. Another kind, such as a colour map, gives an empty list,
// by which curves() leaves it out. Graph data is sorted by key and curve data by its parameter, so
// stepping runs along the axis in the one case and along the line in the other.
std::vector<ChartPanel::Point> ChartPanel::pointsOf(QCPAbstractPlottable *plottable) const {
    std::vector<Point> points;
    if (auto *graph = qobject_cast<QCPGraph *>(plottable)) {
        for (const QCPGraphData &d : *graph->data())
            points.push_back({plottable, {d.key, d.value}});
    } else if (auto *curve = qobject_cast<QCPCurve *>(plottable)) {
        for (const QCPCurveData &d : *curve->data())
            points.push_back({plottable, {d.key, d.value}});
    }
    return points;
}

QList<QCPAbstractPlottable *> ChartPanel::curves() const {
    QList<QCPAbstractPlottable *> shown;
    for (int i = 0; i < view_->plottableCount(); ++i) {
        QCPAbstractPlottable *p = view_->plottable(i);
        const QString name = p->objectName();
        // The grey curves of every offset are context; the chosen one is read.
        if (name.startsWith("xoffset = ") || name == "corral" || name == "halfWall")
            continue;
        // Each curve returned has at least one point, which stepPoint relies on.
        if (!pointsOf(p).empty())
            shown << p;
    }
    return shown;
}

void ChartPanel::setReadout(const QString &text) {
    readout_->setText(text);
    readout_->setAccessibleDescription(text); // what a screen reader reads
    // The figure, an image to a screen reader, tells the point read out too.
    view_->setAccessibleDescription((text.isEmpty() ? QString() : text + ". ") + chartHelp);
}

namespace {

// "final area (nm²)" at 82.4: "final area = 82.4 nm²".
QString quantityIs(const QString &axisLabel, double value) {
    // The last bracket is taken as the unit, so "width (mean) (nm)" keeps "width (mean)" as the
    // name. A label that does not end in a bracket is used whole, without a unit.
    const qsizetype open = axisLabel.lastIndexOf(" (");
    if (open < 0 || !axisLabel.endsWith(')'))
        return axisLabel + " = " + number(value);
    // For "final area (nm²)" open is 10: the name is the first 10 characters, and open + 2 skips
    // the space and the bracket, leaving "nm²)" to lose its last character.
    return axisLabel.left(open) + " = " + number(value) + " " + axisLabel.mid(open + 2).chopped(1);
}

} // namespace

void ChartPanel::showPoint(const Point &point) {
    // Kept beyond the text because zoom() centres on this point while it is in view.
    shown_ = point;
    setReadout(point.plottable->name().section('\n', 0, 0) + ": " +
               quantityIs(point.plottable->keyAxis()->label(), point.at.x()) + ", " +
               quantityIs(point.plottable->valueAxis()->label(), point.at.y()));
}

void ChartPanel::showNearest(QPoint pixel) {
    // The data point nearest the mouse, not the place between two points.
    double best = std::numeric_limits<double>::infinity();
    std::optional<Point> nearest;
    for (QCPAbstractPlottable *p : curves()) {
        // Plots with several axis rectangles: a curve competes just inside its own, so a point of
        // the neighbouring plot cannot win.
        if (!p->keyAxis()->axisRect()->rect().contains(pixel))
            continue;
        for (const Point &point : pointsOf(p)) {
            // Distances are measured in pixels, as the two axes have different units and scales.
            const QPointF at = p->coordsToPixels(point.at.x(), point.at.y());
            const double d = QLineF(at, pixel).length();
            // The strict comparison lets the earlier curve win a tie, and a point whose distance
            // is not a number fails it and is passed over.
            if (d < best) {
                best = d;
                nearest = point;
            }
        }
    }
    // On the heat map, the cell under the mouse.
    for (int i = 0; i < view_->plottableCount(); ++i)
        if (auto *map = qobject_cast<QCPColorMap *>(view_->plottable(i));
            map && map->keyAxis()->axisRect()->rect().contains(pixel) && best > 6) {
            // The map is read when no curve point lies within 6 pixels of the mouse, so curves
            // drawn over it can still be picked.
            double key = 0;
            double value = 0;
            map->pixelsToCoords(pixel, key, value);
            int k = 0;
            int v = 0;
            map->data()->coordToCell(key, value, &k, &v);
            // Beside the cells there is nothing to name, and the read-out stays as it was.
            if (k < 0 || v < 0 || k >= map->data()->keySize() || v >= map->data()->valueSize())
                return;
            double t = 0;
            double o = 0;
            // Gives the cell's centre, so the read-out names the cell and not the exact place of
            // the mouse. The key is the time here and the value the offset.
            map->data()->cellToCoord(k, v, &t, &o);
            // Cells even in log t name the saved time they show.
            if (const QVariantList times = map->property("cellTimes").toList(); !times.isEmpty())
                t = times.value(k).toDouble();
            // A cell is not a curve point: without this, zoom() would go on centring on the point
            // read out before.
            shown_.reset();
            // A study's cells are named by the swept values their axes tick.
            const auto keyTicks = map->keyAxis()->ticker().dynamicCast<QCPAxisTickerText>();
            const auto valueTicks = map->valueAxis()->ticker().dynamicCast<QCPAxisTickerText>();
            // Both axes need text tickers for this form. Their labels are looked up by the cell's
            // index, so the ticks have to stand at 0, 1, 2 and so on.
            if (keyTicks && valueTicks) {
                setReadout(map->keyAxis()->label() + " = " + keyTicks->ticks().value(k) + ", " +
                           map->valueAxis()->label() + " = " + valueTicks->ticks().value(v) + ": " +
                           map->name() + " = " + number(map->data()->cell(k, v)));
                return;
            }
            const QString shownValue =
                map->property("relative").toBool()
                    ? "difference from the mean = " + number(map->data()->cell(k, v)) + " %"
                    : "area = " + number(map->data()->cell(k, v)) + " nm²";
            setReadout("offset x = " + number(o) + " nm, time = " + number(t) +
                       " s: " + shownValue);
            return;
        }
    // Without a cell to show, the nearest curve point is read out however far away it is.
    if (nearest)
        showPoint(*nearest);
}

// Moves a cursor of its own, which reading out by mouse does not change, so the keys go on from
// where they last were.
void ChartPanel::stepPoint(int points, int curvesBy) {
    const QList<QCPAbstractPlottable *> shown = curves();
    if (shown.isEmpty())
        return;
    const int n = static_cast<int>(shown.size());
    // Up and down wrap round the curves. In C++ the remainder of a negative number is not
    // positive, hence the added n: with 3 curves, one back from curve 0 is (-1 + 3) % 3 = 2.
    cursorCurve_ = ((cursorCurve_ + curvesBy) % n + n) % n;
    const std::vector<Point> all = pointsOf(shown[cursorCurve_]);
    // Along a curve the cursor stops at the ends instead of wrapping. The clamp also covers a
    // change to a shorter curve, where an index past the end becomes its last point. The upper
    // bound is at least 0, since curves() leaves out empty ones.
    cursorPoint_ = std::clamp(cursorPoint_ + points, 0, static_cast<int>(all.size()) - 1);
    showPoint(all[static_cast<std::size_t>(cursorPoint_)]);
}

void ChartPanel::zoom(double factor) {
    // About the point read out (stepped to or under the mouse) while it is
    // in view, else the data under the mouse, else the middle.
    const QPoint mouse = view_->mapFromGlobal(QCursor::pos());
    for (QCPAxisRect *rect : view_->axisRects()) {
        if (!rect->visible())
            continue;
        QCPAxis *x = rect->axis(QCPAxis::atBottom);
        QCPAxis *y = rect->axis(QCPAxis::atLeft);
        double cx = x->range().center();
        double cy = y->range().center();
        // The point must belong to this rectangle's own bottom axis and lie inside its frame. In
        // the other rectangles of the figure the zoom falls back to the mouse or the middle.
        const bool pointSeen =
            shown_ && keyAxisOf(shown_->plottable) == x &&
            rect->rect().contains(
                shown_->plottable->coordsToPixels(shown_->at.x(), shown_->at.y()).toPoint());
        if (pointSeen) {
            cx = shown_->at.x();
            cy = shown_->at.y();
        } else if (view_->underMouse() && rect->rect().contains(mouse)) {
            cx = x->pixelToCoord(mouse.x());
            cy = y->pixelToCoord(mouse.y());
        }
        // The centre keeps its place on screen: a linear axis from 0 to 10 scaled by 0.8 about 2
        // shows 0.4 to 8.4 afterwards. A factor below 1 zooms in.
        x->scaleRange(factor, cx);
        y->scaleRange(factor, cy);
    }
    view_->replot();
    recordView();
}

void ChartPanel::scroll(int dx, int dy) {
    for (QCPAxisRect *rect : view_->axisRects()) {
        QCPAxis *x = rect->axis(QCPAxis::atBottom);
        QCPAxis *y = rect->axis(QCPAxis::atLeft);
        // A step is a tenth of the span in view, whatever the zoom: a linear axis showing 20 to 70
        // moves by 5.
        if (dx != 0)
            x->moveRange(dx * x->range().size() * 0.1);
        if (dy != 0)
            y->moveRange(dy * y->range().size() * 0.1);
    }
    view_->replot();
    recordView();
}

void ChartPanel::resetZoom() {
    for (const auto &[axis, range] : home_)
        axis->setRange(range);
    view_->replot();
    // The reset is a step of the history itself, so Back returns to the view zoomed before it.
    recordView();
}

// Lists the ranges in the order of home_; stepHistory puts them back by the same positions.
std::vector<QCPRange> ChartPanel::rangesShown() const {
    std::vector<QCPRange> ranges;
    for (const auto &[axis, range] : home_)
        ranges.push_back(axis->range());
    return ranges;
}

void ChartPanel::recordView() {
    // The view is recorded now, so a wheel timer still running has nothing left to do.
    wheelSettled_.stop();
    std::vector<QCPRange> now = rangesShown();
    // Unchanged ranges make no entry, so a right click, or a reset when nothing was moved, adds no
    // empty step to Back.
    if (!history_.empty() && history_[historyAt_] == now)
        return;
    // With 4 views and the second shown (historyAt_ is 1), two are kept, the new one becomes the
    // third and historyAt_ is 2.
    history_.resize(history_.empty() ? 0 : historyAt_ + 1); // what was ahead is dropped
    history_.push_back(std::move(now));
    historyAt_ = history_.size() - 1;
    back_->setEnabled(canStepHistory(-1));
    forward_->setEnabled(canStepHistory(1));
}

bool ChartPanel::canStepHistory(int by) const {
    // Signed arithmetic, so that one step back from 0 gives -1 and fails the test instead of
    // wrapping to a huge index.
    const auto at = static_cast<std::ptrdiff_t>(historyAt_) + by;
    return at >= 0 && at < static_cast<std::ptrdiff_t>(history_.size());
}

void ChartPanel::stepHistory(int by) {
    // A wheel zoom still waiting for its timer is not in the history yet. Without recording it,
    // Back would go past the view it started from, and Forward could not return to the zoomed one.
    if (wheelSettled_.isActive())
        recordView(); // the wheel's last turn first
    if (!canStepHistory(by))
        return;
    historyAt_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(historyAt_) + by);
    // Matches ranges to axes by position, bounded by the shorter of the two lists.
    for (std::size_t i = 0; i < home_.size() && i < history_[historyAt_].size(); ++i)
        home_[i].first->setRange(history_[historyAt_][i]);
    view_->replot();
    back_->setEnabled(canStepHistory(-1));
    forward_->setEnabled(canStepHistory(1));
}

QString ChartPanel::suggestedName(int formatIndex) const {
    // Indexed by the value of ExportFormat, like the three tables in exportAs: a new or moved
    // format has to be entered at the same place in each. A run "run7" and the view "Final area"
    // give "run7-Final-area.pdf" for a PDF.
    static const char *extensions[] = {".png", ".svg", ".pdf", ".csv", ".tif"};
    QString view = viewTitle_;
    view.replace(' ', '-');
    return (runName_.isEmpty() ? QString() : runName_ + "-") + view + extensions[formatIndex];
}

void ChartPanel::exportAs(int formatIndex) {
    const auto format = static_cast<ExportFormat>(formatIndex);
    static const char *filters[] = {"PNG image (*.png)", "SVG drawing (*.svg)",
                                    "PDF document (*.pdf)", "CSV table (*.csv)",
                                    "TIFF image (*.tif *.tiff)"};
    static const char *kinds[] = {"as a PNG image", "as an SVG drawing", "as a PDF document",
                                  "data as a CSV table", "as a TIFF image"};
    static const char *extensions[] = {".png", ".svg", ".pdf", ".csv", ".tif"};
    FigureSettings settings = rememberedSettings();
    // A table has no size or font to choose, so CSV goes straight to the file name. An empty
    // answer from the settings dialog ends the export.
    if (format != ExportFormat::csv) {
        const std::optional<FigureSettings> chosen = dialogs_->figureSettings(format, settings);
        if (!chosen)
            return;
        settings = *chosen;
        // Remembered before the file name is asked for, so the choice is kept even if that dialog
        // is cancelled.
        rememberedSettings() = settings;
    }
    QString fileName =
        dialogs_->exportFileName("Export the " + viewTitle_ + " " + kinds[formatIndex],
                                 filters[formatIndex], suggestedName(formatIndex));
    if (fileName.isEmpty())
        return;
    // A name typed with a suffix is kept as it is, even when the suffix belongs to another format;
    // the format written is the one chosen in the menu.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += extensions[formatIndex];
    // The table is exported as last drawn, while a picture may have to be drawn again for its
    // settings.
    const QString failure = format == ExportFormat::csv
                                ? exportView(*view_, table_, format, fileName, settings)
                                : exportFigure(format, fileName, settings);
    if (!failure.isEmpty())
        dialogs_->showMessage(("\"" + fileName + "\" could not be exported: " + failure +
                               ". Choose another name or folder.")
                                  .toStdString());
}

QString ChartPanel::exportFigure(ExportFormat format, const QString &fileName,
                                 FigureSettings settings) const {
    // With nothing to change about the size or the text, the plot on screen is exported itself.
    if (settings.onScreenSize() && settings.fontFamily.isEmpty() && settings.titles)
        return exportView(*view_, table_, format, fileName, settings);
    // Drawn anew at the size and with the text chosen, in the range shown.
    QSize pixels = view_->size();
    if (!settings.onScreenSize()) {
        // A view of 800 by 600 pixels at a width of 85 mm gives 85 * 600 / 800 = 63.75 mm.
        // settings is this method's own copy: the height reaches the PDF writer, but the
        // remembered settings keep their 0 and follow the aspect anew next time.
        if (settings.heightMm <= 0)
            settings.heightMm = settings.widthMm * pixels.height() / std::max(1, pixels.width());
        // Millimetres to pixels at 96 per inch: 85 mm is 321.3, rounded to 321, and 63.75 mm is
        // 240.9, rounded to 241. The resolution of PNG and TIFF comes in later as a scale, so that
        // text keeps its size in points.
        pixels = QSize(static_cast<int>(std::lround(settings.widthMm / 25.4 * screenDpi)),
                       static_cast<int>(std::lround(settings.heightMm / 25.4 * screenDpi)));
    }
    // A separate plot without a parent, never shown and gone when the method returns, so the zoom,
    // history and read-out on screen stay untouched.
    ChartView figure;
    figure.setAntialiasedElements(QCP::aeAll);
    figure.resize(pixels);
    ViewOptions options = options_;
    // On screen size the font size from the settings is ignored and 0 leaves the screen's text
    // sizes in force.
    options.fontPt = settings.onScreenSize() ? 0 : settings.fontPt;
    options.fontFamily = settings.fontFamily;
    options.titles = settings.titles;
    const ShownTable table = drawer_ ? drawer_(figure, options) : table_;
    if (!options.titles)
        removeTitle(figure);
    // Called by hand because a hidden widget gets no resize event until it is shown.
    fitTitle(figure);
    const QList<QCPAxisRect *> shown = view_->axisRects();
    const QList<QCPAxisRect *> drawn = figure.axisRects();
    // The drawer has set its own ranges, so the zoomed view is copied over, rectangle by rectangle
    // in layout order. The smaller count bounds the loop should the two layouts differ.
    for (qsizetype r = 0; r < std::min(shown.size(), drawn.size()); ++r)
        for (const QCPAxis::AxisType side : {QCPAxis::atBottom, QCPAxis::atLeft})
            drawn[r]->axis(side)->setRange(shown[r]->axis(side)->range());
    // Laid out once so that the ticks are as many as fit the size.
    figure.toPixmap(pixels.width(), pixels.height());
    return exportView(figure, table, format, fileName, settings);
}

void ChartPanel::copyToClipboard() {
    auto *data = new QMimeData;
    // Drawn at twice the size on screen, so 800 by 600 pixels are copied as 1600 by 1200.
    data->setImageData(view_->toPixmap(view_->width(), view_->height(), 2.0).toImage());
    data->setText(csvText(table_));
    // The clipboard takes ownership of data, so it must not be deleted here. The program pasted
    // into picks the picture or the CSV text.
    QApplication::clipboard()->setMimeData(data);
}

} // namespace tarnwick
