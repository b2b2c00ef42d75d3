#pragma once

#include "app/FormControls.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace tarnwick {

class CalculationControl;
class DefaultButton;
class FieldChecks;
class PlatformServices;
class ReportPrinter;
class ResultsWindow;

// The one window of the program: the nine input fields, the four result
// fields, the progress display, four buttons and the same four commands in
// the menu bar. Each button and its menu command run the same operation.
class MainForm : public QMainWindow, public FormControls {
    Q_OBJECT
  public:
    explicit MainForm(PlatformServices &services, QWidget *parent = nullptr);
    ~MainForm() override;

    void runCalculation();
    void requestAbort();
    void printReport();
    // Ends the program at once; during a run, as soon as the sweep has
    // stopped and the first data file is closed.
    void quitProgram();
    // Opens the results window, showing the latest completed run.
    void showResults();
    // Opens the results window on these data files, as its Open data files… does.
    void openDataFiles(const QStringList &files);

    // Where printReport sends the report; without one, Print does nothing.
    void setReportPrinter(ReportPrinter *printer) { printer_ = printer; }

    CalculationControl &calculation() { return *calculation_; }

  signals:
    // Quit, or closing the window, asked for while a run goes on.
    void quitWhileRunning();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void createControls(QWidget *client);
    void bindControls(QWidget *client);
    void createMenu();
    void nameControlsForScreenReaders();
    void applyTabOrder(QWidget *client);
    void placeWindow();
    void startUp();

    PlatformServices &services_;
    ReportPrinter *printer_ = nullptr;
    std::unique_ptr<CalculationControl> calculation_;
    FieldChecks *fieldChecks_ = nullptr;
    DefaultButton *defaultButton_ = nullptr;
    QAction *mnuResults_ = nullptr;
    ResultsWindow *results_ = nullptr; // made when first asked for
};

} // namespace tarnwick
