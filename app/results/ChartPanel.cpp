#include "app/results/ChartPanel.h"

#include "app/results/ChartExport.h"
#include "app/results/ResultsServices.h"
#include "common/Conversions.h"
#include "output/PlatformServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QChart>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <limits>

namespace tarnwick {
namespace {

QString axisTitle(QChart *chart, Qt::Orientation orientation) {
    const QList<QAbstractAxis *> axes = chart->axes(orientation);
    return axes.isEmpty() ? QString() : axes.first()->titleText();
}

QString number(double value) {
    return QString::fromStdString(numberText(value));
}

} // namespace

void ChartView::keyPressEvent(QKeyEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        const int key = event->key();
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
    switch (event->key()) {
    case Qt::Key_Plus:
        chart()->zoomIn();
        break;
    case Qt::Key_Minus:
        chart()->zoomOut();
        break;
    case Qt::Key_0:
        chart()->zoomReset();
        break;
    case Qt::Key_Left:
        chart()->scroll(-20, 0);
        break;
    case Qt::Key_Right:
        chart()->scroll(20, 0);
        break;
    case Qt::Key_Up:
        chart()->scroll(0, 20);
        break;
    case Qt::Key_Down:
        chart()->scroll(0, -20);
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}

ChartPanel::ChartPanel(const QString &name, ResultsServices &dialogs, PlatformServices &services,
                       QWidget *parent)
    : QWidget(parent), dialogs_(&dialogs), services_(services) {
    setObjectName(name);
    view_ = new ChartView(new QChart, this);
    view_->setObjectName(name + "Chart");
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::RectangleRubberBand);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setAccessibleDescription(
        "Drag a rectangle or press + and - to zoom, the arrow keys to scroll, 0 to reset; "
        "Ctrl with the arrow keys reads out the points.");
    connect(view_, &ChartView::pointStepped, this, &ChartPanel::stepPoint);

    readout_ = new QLabel(this);
    readout_->setObjectName(name + "Readout");
    readout_->setAccessibleName("Point under the mouse");
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *reset = new QPushButton("Reset &zoom", this);
    reset->setObjectName("resetZoom");
    connect(reset, &QPushButton::clicked, this, &ChartPanel::resetZoom);

    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName("export");
    exportButton->setText("&Export");
    exportButton->setAccessibleName("Export");
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setFocusPolicy(Qt::StrongFocus);
    auto *menu = new QMenu(exportButton);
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

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(readout_, 1);
    buttons->addWidget(reset);
    buttons->addWidget(exportButton);
    buttons->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
}

QChart *ChartPanel::chart() const {
    return view_->chart();
}

void ChartPanel::setView(ResultView view) {
    QChart *old = view_->chart();
    view_->setChart(view.chart);
    view_->setAccessibleName(view.chart->title().section('\n', 0, 0));
    delete old;
    table_ = std::move(view.table);
    readout_->clear();
    cursorCurve_ = 0;
    cursorPoint_ = -1;
    follow(view.chart);
}

void ChartPanel::follow(QChart *chart) {
    // The read-out names the data point nearest to where the mouse is on
    // a curve, not the place between two points.
    for (QAbstractSeries *abstract : chart->series()) {
        auto *series = qobject_cast<QXYSeries *>(abstract);
        if (series == nullptr)
            continue;
        connect(series, &QXYSeries::hovered, this,
                [this, series, chart](const QPointF &at, bool on) {
                    if (!on)
                        return;
                    const QList<QPointF> points = series->points();
                    if (points.isEmpty())
                        return;
                    const QPointF scale = chart->mapToPosition(QPointF(1, 1), series) -
                                          chart->mapToPosition(QPointF(0, 0), series);
                    QPointF nearest = points.first();
                    double best = std::numeric_limits<double>::infinity();
                    for (const QPointF &p : points) {
                        const double dx = (p.x() - at.x()) * scale.x();
                        const double dy = (p.y() - at.y()) * scale.y();
                        if (dx * dx + dy * dy < best) {
                            best = dx * dx + dy * dy;
                            nearest = p;
                        }
                    }
                    showPoint(series, nearest);
                });
    }
}

void ChartPanel::showPoint(QXYSeries *series, QPointF point) {
    readout_->setText(series->name() + ": " + axisTitle(chart(), Qt::Horizontal) + " = " +
                      number(point.x()) + ", " + axisTitle(chart(), Qt::Vertical) + " = " +
                      number(point.y()));
}

void ChartPanel::stepPoint(int points, int curves) {
    QList<QXYSeries *> curvesShown;
    for (QAbstractSeries *abstract : chart()->series())
        if (auto *series = qobject_cast<QXYSeries *>(abstract); series && series->count() > 0)
            curvesShown << series;
    if (curvesShown.isEmpty())
        return;
    const int n = static_cast<int>(curvesShown.size());
    cursorCurve_ = ((cursorCurve_ + curves) % n + n) % n;
    QXYSeries *series = curvesShown[cursorCurve_];
    cursorPoint_ = std::clamp(cursorPoint_ + points, 0, static_cast<int>(series->count()) - 1);
    showPoint(series, series->at(cursorPoint_));
}

void ChartPanel::resetZoom() {
    chart()->zoomReset();
}

void ChartPanel::exportAs(int formatIndex) {
    const auto format = static_cast<ExportFormat>(formatIndex);
    static const char *filters[] = {"PNG image (*.png)", "SVG drawing (*.svg)",
                                    "PDF document (*.pdf)", "CSV table (*.csv)"};
    static const char *extensions[] = {".png", ".svg", ".pdf", ".csv"};
    QString fileName =
        dialogs_->exportFileName(filters[formatIndex], objectName() + extensions[formatIndex]);
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += extensions[formatIndex];
    const QString failure = exportView(*chart(), table_, format, fileName);
    if (!failure.isEmpty())
        services_.showMessage(("\"" + fileName + "\" could not be exported: " + failure +
                               ". Choose another name or folder.")
                                  .toStdString());
}

void ChartPanel::copyToClipboard() {
    QImage image(view_->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintChart(*chart(), painter, QRectF(QPointF(0, 0), QSizeF(view_->size())));
    painter.end();
    auto *data = new QMimeData;
    data->setImageData(image);
    data->setText(csvText(table_));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace tarnwick
