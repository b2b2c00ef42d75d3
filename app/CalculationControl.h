#pragma once

#include "model/OffsetSweep.h"
#include "model/RunLimits.h"
#include "model/RunParameters.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QLineEdit;

namespace tarnwick {

struct RunPlan;

struct FormControls;
class PlatformServices;

// Carries one calculation from the input fields to its closing message, in
// one synchronous call on the window's thread, and follows it on the
// progress display. Commands given while the sweep yields to the window
// (Abort, Quit, Print, typing) run inside that call.
class CalculationControl {
  public:
    CalculationControl(const FormControls &form, PlatformServices &services);

    void runCalculation();
    void requestAbort();
    void clearProgress();
    // The sweep's offsetDone, after the data files have written the offset.
    void showProgress(int xIndex);

    // Quit while a run is under way: the sweep stops at its next poll, the
    // first data file is closed with what it holds, and the run returns
    // without a message; the caller then ends the program.
    void requestQuit();
    bool quitRequested() const { return quitRequested_; }

    bool running() const { return running_; }
    // Whether the sweep is under way: the first data file is open, and the
    // window's commands run inside the sweep's yields.
    bool sweeping() const { return sweeping_; }
    std::int16_t abortRequested() const { return abortRequested_; }
    // The parameters of the most recent calculation; all 0 before the first.
    const RunParameters &lastRun() const { return parameters_; }

    // What the latest completed run left: its two files and the final area
    // of every offset (nm^2). Empty before the first completed run.
    struct CompletedRun {
        std::string profileFile;
        std::string areaFile;
        std::vector<double> finalArea;
    };
    const std::optional<CompletedRun> &lastCompletedRun() const { return completedRun_; }

    // Lets the window process its pending events; the sweep calls it after
    // every direction. Replaceable, so that it can be throttled or scripted.
    void setYieldToEvents(std::function<void()> yieldToEvents);

    // Called when a data file could not be written.
    void stopForWriteFailure();

  private:
    class Hooks;

    // While the sweep runs on worker threads: serves the window's events
    // until the sweep's notification is readable or a stop is asked for.
    void awaitProgress(int notification);
    FieldTexts typedFields() const;
    // The run admitted, or the refusal shown: "Invalid Data", the field's
    // caption and what to type, and the focus on the first field a run cannot
    // start from; or why the machine cannot take it.
    std::optional<RunPlan> admittedRun(const FieldTexts &typed);
    QLineEdit *fieldOf(InputField field) const;
    void showNormalisedFields(const FieldTexts &normalised);

    const FormControls &form_;
    PlatformServices &services_;
    std::function<void()> yieldToEvents_;
    bool scriptedYield_ = false;       // set by setYieldToEvents
    QEventLoop *followLoop_ = nullptr; // while awaitProgress serves the window
    bool stopHeard_ = false;           // the run was handed the Abort

    // 0 or 1, written inside the sweep's yields and read right after them.
    std::int16_t abortRequested_ = 0;
    RunParameters parameters_;
    std::optional<CompletedRun> completedRun_;
    bool running_ = false;
    bool sweeping_ = false;
    bool quitRequested_ = false;
};

} // namespace tarnwick
