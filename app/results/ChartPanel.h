#pragma once

#include "app/results/ResultCharts.h"

#include <QChartView>
#include <QWidget>

class QLabel;
class QToolButton;
class QXYSeries;

namespace tarnwick {

class ResultsServices;
class PlatformServices;

// A chart view that zooms from the keyboard as well: + and - zoom, the
// arrows scroll, 0 resets. Ctrl with Left and Right steps the read-out
// from point to point, Ctrl with Up and Down from curve to curve.
class ChartView : public QChartView {
    Q_OBJECT
  public:
    using QChartView::QChartView;

  signals:
    void pointStepped(int points, int curves);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// One view of the results window: the chart with rubber-band zoom and its
// reset, a read-out of the point nearest the mouse, export and copy.
class ChartPanel : public QWidget {
    Q_OBJECT
  public:
    ChartPanel(const QString &name, ResultsServices &dialogs, PlatformServices &services,
               QWidget *parent = nullptr);

    // Takes the view's chart; the previous one is deleted.
    void setView(ResultView view);
    QChart *chart() const;
    const ShownTable &table() const { return table_; }
    QChartView *chartView() const { return view_; }
    QLabel *readout() const { return readout_; }
    void setDialogs(ResultsServices &dialogs) { dialogs_ = &dialogs; }

    void resetZoom();
    void exportAs(int format); // an ExportFormat
    // The picture and the CSV text together, so either kind of paste works.
    void copyToClipboard();

  private:
    void follow(QChart *chart);
    void showPoint(QXYSeries *series, QPointF point);
    void stepPoint(int points, int curves);

    ResultsServices *dialogs_;
    PlatformServices &services_;
    ChartView *view_;
    QLabel *readout_;
    ShownTable table_;
    int cursorCurve_ = 0; // the keyboard's place among the curves and points
    int cursorPoint_ = -1;
};

} // namespace tarnwick
