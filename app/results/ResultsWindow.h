#pragma once

#include "app/results/RunResults.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace tarnwick {

class CalculationControl;
class ChartPanel;
class PlatformServices;
class ResultsServices;
struct FormControls;

// The plots of a run: final and weighted area by offset, area over time and
// the aggregate's shape, from the latest completed run of the main window or
// from data files opened here.
class ResultsWindow : public QWidget {
    Q_OBJECT
  public:
    ResultsWindow(const FormControls &form, const CalculationControl &calculation,
                  PlatformServices &services, QWidget *parent = nullptr);
    ~ResultsWindow() override;

    // Replaces the file dialogs, as tests do.
    void setDialogs(ResultsServices *dialogs);

    // Shows the run the main window has just completed.
    void showCompletedRun();
    void openDataFiles();
    // Puts the parameters of the files' run into the main window's fields.
    void useParameters();

    const RunResults &results() const { return results_; }
    ChartPanel *panel(int index) const;
    // The offset chosen in any view, shown in every view.
    void chooseOffset(int offset);
    // Play lasts about this long whatever the number of saved times, ms.
    int playDuration() const;
    bool playing() const { return playTimer_.isActive(); }

  private:
    void display(RunResults results);
    void rebuildShape();
    void stepPlay();
    void setPlaying(bool on);
    void clickedIn(int view, QPoint pixel);

    const FormControls &form_;
    const CalculationControl &calculation_;
    PlatformServices &services_;
    std::unique_ptr<ResultsServices> qtDialogs_;
    ResultsServices *dialogs_;
    RunResults results_;

    QPushButton *openButton_;
    QLabel *source_;
    QPushButton *useButton_;
    QTabWidget *tabs_;
    ChartPanel *finalArea_;
    ChartPanel *weightedArea_;
    ChartPanel *areaOverTime_;
    ChartPanel *shape_;
    QSpinBox *shapeOffset_;
    QSlider *shapeTime_;
    QLabel *shapeTimeLabel_;
    QPushButton *play_;
    QComboBox *playSpeed_;
    QCheckBox *logTime_;
    QTimer playTimer_;
    int playStep_ = 1; // saved times per frame
};

} // namespace tarnwick
