#pragma once

#include "app/results/ChartExport.h"
#include "app/results/ResultCharts.h"

#include <qcustomplot.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tarnwick {

class ResultsServices;

// The export menus' entries, in the order they are offered.
struct ExportChoice {
    const char *caption;
    const char *name; // the action's object name
    ExportFormat format;
};
inline constexpr ExportChoice exportChoices[] = {
    {"PNG image…", "exportPng", ExportFormat::png},
    {"TIFF image…", "exportTiff", ExportFormat::tiff},
    {"SVG drawing…", "exportSvg", ExportFormat::svg},
    {"PDF document…", "exportPdf", ExportFormat::pdf},
    {"CSV table of the data shown…", "exportCsv", ExportFormat::csv},
};

// A figure that a drag pans, the wheel zooms and a drag with Ctrl zooms to
// its rectangle; from the keyboard + and - zoom about the point under the
// mouse or the point read out, the arrows scroll, 0 resets, Alt with Left
// and Right goes back and forward through the views shown.
// Ctrl with Left and Right steps the read-out from point to point, Ctrl with
// Up and Down from curve to curve.
class ChartView : public QCustomPlot {
    Q_OBJECT
  public:
    using QCustomPlot::QCustomPlot;

  signals:
    void pointStepped(int points, int curves);
    void zoomed(double factor);
    void scrolled(int dx, int dy);
    void zoomReset();
    void hoveredAt(QPoint pixel);
    void clickedAt(QPoint pixel);
    // A drag or a rectangle has changed the ranges shown, or the wheel
    // (more turns may follow: not settled).
    void viewChanged(bool settled);
    // Alt+Left and Alt+Right: the view before or after in its history.
    void historyStepped(int by);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    QPoint pressedAt_;
};

// One view of the results window: the figure with rubber-band zoom and its
// reset, a read-out of the point nearest the mouse, a grid toggle, export
// and copy.
class ChartPanel : public QWidget {
    Q_OBJECT
  public:
    using Drawer = std::function<ShownTable(QCustomPlot &, const ViewOptions &)>;

    // viewTitle names the view in dialogs ("final area"), fileWord in file names.
    ChartPanel(const QString &name, const QString &viewTitle, ResultsServices &dialogs,
               QWidget *parent = nullptr);

    // Draws the figure anew with this drawer from now on.
    void setDrawer(Drawer drawer);
    void redraw();
    ViewOptions &options() { return options_; }
    // The start of export names: the run the figure shows.
    void setRunName(const QString &name) { runName_ = name; }
    void addControl(QWidget *control);

    QCustomPlot *plot() const;
    const ShownTable &table() const { return table_; }
    ChartView *chartView() const { return view_; }
    QLabel *readout() const { return readout_; }
    void setDialogs(ResultsServices &dialogs) { dialogs_ = &dialogs; }
    // The name an export of the format suggests, "R10-2026-12-20-final-area.png".
    QString suggestedName(int format) const;

    void resetZoom();
    // The ranges shown before or after these in the view's history.
    void stepHistory(int by);
    bool canStepHistory(int by) const;
    void exportAs(int format); // an ExportFormat
    // The figure drawn anew for the settings, written to the file; the
    // reason when it fails.
    QString exportFigure(ExportFormat format, const QString &fileName,
                         FigureSettings settings) const;
    // The picture and the CSV text together, so either kind of paste works.
    void copyToClipboard();

  signals:
    // A click on the figure, in pixels of the figure.
    void clickedAt(QPoint pixel);

  private:
    struct Point {
        QCPAbstractPlottable *plottable;
        QPointF at;
    };
    std::vector<Point> pointsOf(QCPAbstractPlottable *plottable) const;
    QList<QCPAbstractPlottable *> curves() const;
    void showPoint(const Point &point);
    void setReadout(const QString &text);
    void showNearest(QPoint pixel);
    void stepPoint(int points, int curves);
    void zoom(double factor);
    void scroll(int dx, int dy);

    QString viewTitle_;
    QString runName_;
    ResultsServices *dialogs_;
    Drawer drawer_;
    ViewOptions options_;
    ChartView *view_;
    QLabel *readout_;
    QCheckBox *grid_;
    QHBoxLayout *controls_;
    ShownTable table_;
    std::vector<std::pair<QCPAxis *, QCPRange>> home_;
    void recordView();
    std::vector<QCPRange> rangesShown() const;
    std::vector<std::vector<QCPRange>> history_; // each the ranges of home_'s axes
    std::size_t historyAt_ = 0;
    QTimer wheelSettled_; // one step of history for a turn of the wheel
    QToolButton *back_;
    QToolButton *forward_;
    int cursorCurve_ = 0; // the keyboard's place among the curves and points
    int cursorPoint_ = -1;
    std::optional<Point> shown_;
};

} // namespace tarnwick
