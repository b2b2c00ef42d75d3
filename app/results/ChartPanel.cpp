#include "app/results/ChartPanel.h"

#include "app/results/ChartExport.h"
#include "app/results/ResultsServices.h"
#include "common/Conversions.h"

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
    return QString::fromStdString(numberText(value));
}

QCPAxis *keyAxisOf(QCPAbstractPlottable *p) {
    return p->keyAxis();
}

} // namespace

void ChartView::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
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
    case Qt::Key_Equal:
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
        QCustomPlot::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent *event) {
    QCustomPlot::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton)
        emit hoveredAt(event->pos());
}

void ChartView::mousePressEvent(QMouseEvent *event) {
    pressedAt_ = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event) {
    QCustomPlot::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && (event->pos() - pressedAt_).manhattanLength() <= 3)
        emit clickedAt(event->pos());
}

ChartPanel::ChartPanel(const QString &name, const QString &viewTitle, ResultsServices &dialogs,
                       QWidget *parent)
    : QWidget(parent), viewTitle_(viewTitle), dialogs_(&dialogs) {
    setObjectName(name);
    view_ = new ChartView(this);
    view_->setObjectName(name + "Chart");
    view_->setAntialiasedElements(QCP::aeAll);
    view_->setSelectionRectMode(QCP::srmZoom);
    view_->setInteractions(QCP::iRangeZoom);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setMouseTracking(true);
    view_->setMinimumSize(320, 240);
    view_->setAccessibleDescription(
        "Drag a rectangle or press + and - to zoom, the arrow keys to scroll, 0 to reset; "
        "Ctrl with the arrow keys reads out the points.");
    connect(view_, &ChartView::pointStepped, this, &ChartPanel::stepPoint);
    connect(view_, &ChartView::zoomed, this, &ChartPanel::zoom);
    connect(view_, &ChartView::scrolled, this, &ChartPanel::scroll);
    connect(view_, &ChartView::zoomReset, this, &ChartPanel::resetZoom);
    connect(view_, &ChartView::hoveredAt, this, &ChartPanel::showNearest);
    connect(view_, &ChartView::clickedAt, this, &ChartPanel::clickedAt);

    readout_ = new QLabel(this);
    readout_->setObjectName(name + "Readout");
    readout_->setAccessibleName("Point read out");
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    grid_ = new QCheckBox("&Grid", this);
    grid_->setObjectName("grid");
    grid_->setChecked(options_.grid);
    connect(grid_, &QCheckBox::toggled, this, [this](bool on) {
        options_.grid = on;
        redraw();
    });

    auto *reset = new QPushButton("Reset &zoom", this);
    reset->setObjectName("resetZoom");
    connect(reset, &QPushButton::clicked, this, &ChartPanel::resetZoom);

    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName("export");
    exportButton->setText("&Export");
    exportButton->setAccessibleName("Export");
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setFocusPolicy(Qt::StrongFocus);
    auto *menu = new QMenu("Export", exportButton);
    menu->setObjectName("exportMenu");
    const std::pair<const char *, ExportFormat> formats[] = {
        {"PNG image…", ExportFormat::png},
        {"SVG drawing…", ExportFormat::svg},
        {"PDF document…", ExportFormat::pdf},
        {"CSV table of the data shown…", ExportFormat::csv},
    };
    const char *names[] = {"exportPng", "exportSvg", "exportPdf", "exportCsv"};
    int i = 0;
    for (const auto &[caption, format] : formats) {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(names[i++]);
        connect(action, &QAction::triggered, this,
                [this, format] { exportAs(static_cast<int>(format)); });
    }
    exportButton->setMenu(menu);

    auto *copy = new QPushButton("&Copy", this);
    copy->setObjectName("copy");
    copy->setToolTip("Copy the picture and its data to the clipboard");
    connect(copy, &QPushButton::clicked, this, &ChartPanel::copyToClipboard);

    controls_ = new QHBoxLayout;
    controls_->addWidget(readout_, 1);
    controls_->addWidget(grid_);
    controls_->addWidget(reset);
    controls_->addWidget(exportButton);
    controls_->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_, 1);
    layout->addLayout(controls_);
}

void ChartPanel::addControl(QWidget *control) {
    controls_->insertWidget(1, control);
}

QCustomPlot *ChartPanel::plot() const {
    return view_;
}

void ChartPanel::setDrawer(Drawer drawer) {
    drawer_ = std::move(drawer);
    redraw();
}

void ChartPanel::redraw() {
    shown_.reset();
    if (drawer_)
        table_ = drawer_(*view_, options_);
    QString title;
    for (int i = 0; i < view_->plotLayout()->elementCount(); ++i)
        if (auto *t = qobject_cast<QCPTextElement *>(view_->plotLayout()->elementAt(i)))
            title = t->text().section('\n', 0, 0);
    view_->setAccessibleName(title);
    home_.clear();
    for (QCPAxisRect *rect : view_->axisRects())
        for (QCPAxis *axis : rect->axes())
            home_.emplace_back(axis, axis->range());
    setReadout(QString());
    cursorCurve_ = 0;
    cursorPoint_ = -1;
    view_->replot();
}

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
        if (!pointsOf(p).empty())
            shown << p;
    }
    return shown;
}

void ChartPanel::setReadout(const QString &text) {
    readout_->setText(text);
    readout_->setAccessibleDescription(text); // what a screen reader reads
}

void ChartPanel::showPoint(const Point &point) {
    shown_ = point;
    setReadout(point.plottable->name().section('\n', 0, 0) + ": " +
               point.plottable->keyAxis()->label() + " = " + number(point.at.x()) + ", " +
               point.plottable->valueAxis()->label() + " = " + number(point.at.y()));
}

void ChartPanel::showNearest(QPoint pixel) {
    // The data point nearest the mouse, not the place between two points.
    double best = std::numeric_limits<double>::infinity();
    std::optional<Point> nearest;
    for (QCPAbstractPlottable *p : curves()) {
        if (!p->keyAxis()->axisRect()->rect().contains(pixel))
            continue;
        for (const Point &point : pointsOf(p)) {
            const QPointF at = p->coordsToPixels(point.at.x(), point.at.y());
            const double d = QLineF(at, pixel).length();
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
            double key = 0;
            double value = 0;
            map->pixelsToCoords(pixel, key, value);
            int k = 0;
            int v = 0;
            map->data()->coordToCell(key, value, &k, &v);
            if (k < 0 || v < 0 || k >= map->data()->keySize() || v >= map->data()->valueSize())
                return;
            double t = 0;
            double o = 0;
            map->data()->cellToCoord(k, v, &t, &o);
            // Cells even in log t name the saved time they show.
            if (const QVariantList times = map->property("cellTimes").toList(); !times.isEmpty())
                t = times.value(k).toDouble();
            shown_.reset();
            // A study's cells are named by the swept values their axes tick.
            const auto keyTicks = map->keyAxis()->ticker().dynamicCast<QCPAxisTickerText>();
            const auto valueTicks = map->valueAxis()->ticker().dynamicCast<QCPAxisTickerText>();
            if (keyTicks && valueTicks) {
                setReadout(map->keyAxis()->label() + " = " + keyTicks->ticks().value(k) + ", " +
                           map->valueAxis()->label() + " = " + valueTicks->ticks().value(v) + ": " +
                           map->name() + " = " + number(map->data()->cell(k, v)));
                return;
            }
            setReadout("xoffset = " + number(o) + " nm, time = " + number(t) +
                       " s: area = " + number(map->data()->cell(k, v)) + " nm²");
            return;
        }
    if (nearest)
        showPoint(*nearest);
}

void ChartPanel::stepPoint(int points, int curvesBy) {
    const QList<QCPAbstractPlottable *> shown = curves();
    if (shown.isEmpty())
        return;
    const int n = static_cast<int>(shown.size());
    cursorCurve_ = ((cursorCurve_ + curvesBy) % n + n) % n;
    const std::vector<Point> all = pointsOf(shown[cursorCurve_]);
    cursorPoint_ = std::clamp(cursorPoint_ + points, 0, static_cast<int>(all.size()) - 1);
    showPoint(all[static_cast<std::size_t>(cursorPoint_)]);
}

void ChartPanel::zoom(double factor) {
    // About the point read out (stepped to or under the mouse), else the
    // data under the mouse, else the middle.
    const QPoint mouse = view_->mapFromGlobal(QCursor::pos());
    for (QCPAxisRect *rect : view_->axisRects()) {
        if (!rect->visible())
            continue;
        QCPAxis *x = rect->axis(QCPAxis::atBottom);
        QCPAxis *y = rect->axis(QCPAxis::atLeft);
        double cx = x->range().center();
        double cy = y->range().center();
        if (shown_ && keyAxisOf(shown_->plottable) == x) {
            cx = shown_->at.x();
            cy = shown_->at.y();
        } else if (view_->underMouse() && rect->rect().contains(mouse)) {
            cx = x->pixelToCoord(mouse.x());
            cy = y->pixelToCoord(mouse.y());
        }
        x->scaleRange(factor, cx);
        y->scaleRange(factor, cy);
    }
    view_->replot();
}

void ChartPanel::scroll(int dx, int dy) {
    for (QCPAxisRect *rect : view_->axisRects()) {
        QCPAxis *x = rect->axis(QCPAxis::atBottom);
        QCPAxis *y = rect->axis(QCPAxis::atLeft);
        if (dx != 0)
            x->moveRange(dx * x->range().size() * 0.1);
        if (dy != 0)
            y->moveRange(dy * y->range().size() * 0.1);
    }
    view_->replot();
}

void ChartPanel::resetZoom() {
    for (const auto &[axis, range] : home_)
        axis->setRange(range);
    view_->replot();
}

QString ChartPanel::suggestedName(int formatIndex) const {
    static const char *extensions[] = {".png", ".svg", ".pdf", ".csv"};
    QString view = viewTitle_;
    view.replace(' ', '-');
    return (runName_.isEmpty() ? QString() : runName_ + "-") + view + extensions[formatIndex];
}

void ChartPanel::exportAs(int formatIndex) {
    const auto format = static_cast<ExportFormat>(formatIndex);
    static const char *filters[] = {"PNG image (*.png)", "SVG drawing (*.svg)",
                                    "PDF document (*.pdf)", "CSV table (*.csv)"};
    static const char *kinds[] = {"as a PNG image", "as an SVG drawing", "as a PDF document",
                                  "data as a CSV table"};
    static const char *extensions[] = {".png", ".svg", ".pdf", ".csv"};
    int dpi = 300;
    if (format == ExportFormat::png) {
        dpi = dialogs_->pngResolution(dpi);
        if (dpi <= 0)
            return;
    }
    QString fileName =
        dialogs_->exportFileName("Export the " + viewTitle_ + " " + kinds[formatIndex],
                                 filters[formatIndex], suggestedName(formatIndex));
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += extensions[formatIndex];
    const QString failure = exportView(*view_, table_, format, fileName, dpi);
    if (!failure.isEmpty())
        dialogs_->showMessage(("\"" + fileName + "\" could not be exported: " + failure +
                               ". Choose another name or folder.")
                                  .toStdString());
}

void ChartPanel::copyToClipboard() {
    auto *data = new QMimeData;
    data->setImageData(view_->toPixmap(view_->width(), view_->height(), 2.0).toImage());
    data->setText(csvText(table_));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace tarnwick
