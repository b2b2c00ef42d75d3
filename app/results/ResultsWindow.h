#pragma once

#include "app/results/RunResults.h"
#include "app/results/StudyTable.h"

#include <QMainWindow>
#include <QSlider>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QProgressBar;
class QThread;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTabWidget;

namespace tarnwick {

// The saved times of a section on a slider that steps through them; screen
// readers get its value as the time in seconds, not the step's index.
class TimeSlider : public QSlider {
    Q_OBJECT
  public:
    explicit TimeSlider(QWidget *parent = nullptr);
    void setTimes(std::vector<double> times) { times_ = std::move(times); }
    // s; 0 when there is none.
    double timeAt(int index) const;
    double time() const { return timeAt(value()); }
    int indexNearest(double seconds) const;

  private:
    std::vector<double> times_;
};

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
    // Shows these files, as Open data files… does with the ones chosen. The
    // files are read on a thread of their own while a progress bar with
    // Cancel shows how far; the window stays in use meanwhile.
    void openFiles(const QStringList &chosen);
    bool opening() const { return opening_; }
    // Stops the reading under way; what was shown stays.
    void cancelOpening();
    // To the right of the main window when it fits on its screen, else
    // wherever it fits there; before the window is first shown.
    void placeBeside(const QWidget &main);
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
    // The saved times Play steps through, by index, from where it started.
    const std::vector<int> &playFrames() const { return playFrames_; }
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
    void showHeader();
    void findMissingRuns();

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
    QString runDescription_;   // the header while a run's view is shown
    QString studyDescription_; // and while the study's is
    QPushButton *useButton_;
    QTabWidget *tabs_;
    ChartPanel *finalArea_;
    ChartPanel *weightedArea_;
    ChartPanel *areaOverTime_;
    ChartPanel *shape_;
    QSpinBox *shapeOffset_;
    TimeSlider *shapeTime_;
    QLabel *shapeTimeLabel_;
    QPushButton *play_;
    QComboBox *playSpeed_;
    QCheckBox *logTime_;
    QComboBox *heatColour_;
    QTimer playTimer_;
    std::vector<int> playFrames_; // the saved times Play shows, by index
    std::size_t playNext_ = 0;

    QWidget *openProgress_;
    QProgressBar *openBar_;
    QPushButton *cancelOpen_;
    bool opening_ = false;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<std::uint64_t> bytesTotal_{0};
    QThread *reader_ = nullptr;
};

} // namespace tarnwick
