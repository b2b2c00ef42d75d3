#pragma once

#include "app/results/RunResults.h"
#include "app/results/StudyTable.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTabWidget;

namespace tarnwick {

class CalculationControl;
class ChartPanel;
class PlatformServices;
class ResultsServices;
struct FormControls;

// The plots of a run: final and weighted area by offset, area over time and
// the aggregate's shape, from the latest completed run of the main window or
// from data files opened here. A top-level window of its own, with a File
// menu of recent files, that takes data files dropped on it.
class ResultsWindow : public QMainWindow {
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
    // Shows these files, as Open data files… does with the ones chosen.
    void openFiles(const QStringList &chosen);
    // A study folder of tarnwick-run: its runs in a table, a result against
    // the swept parameters; choosing a run opens it in the other views.
    void openStudy();
    void openStudyFolder(const QString &folder);
    const std::optional<StudyTable> &study() const { return study_; }
    QTableView *studyRuns() const { return studyRuns_; }
    // The files opened lately, newest first, each entry the files opened together.
    QList<QStringList> recentFiles() const;
    // Puts the parameters of the files' run into the main window's fields.
    void useParameters();

    const RunResults &results() const { return results_; }
    ChartPanel *panel(int index) const;
    // The offset chosen in any view, shown in every view.
    void chooseOffset(int offset);
    // Play lasts about this long whatever the number of saved times, ms.
    int playDuration() const;
    bool playing() const { return playTimer_.isActive(); }

  protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void display(RunResults results);
    void rememberRecent(const QStringList &files);
    void fillRecentMenu();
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

    std::optional<StudyTable> study_;
    QStandardItemModel *studyModel_;
    QTableView *studyRuns_;
    QComboBox *studyResult_;
    ChartPanel *studyPanel_;
    QPushButton *openButton_;
    QMenu *recentMenu_;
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
