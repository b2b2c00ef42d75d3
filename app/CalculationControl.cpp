#include "app/CalculationControl.h"

#include "app/EventYield.h"
#include "app/FormControls.h"
#include "output/MachineMemory.h"
#include "app/ProgressArea.h"
#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "model/OffsetSweep.h"
#include "model/RunLimits.h"
#include "output/PlatformServices.h"
#include "output/ResultSummary.h"
#include "output/RunDataFiles.h"
#include "output/DataFilesObserver.h"
#include "output/ParallelSweep.h"
#include "output/RunSize.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <utility>

namespace tarnwick {
namespace {

std::string textOf(const QLineEdit *field) {
    return field->text().toStdString();
}

void setTextOf(QLineEdit *field, const std::string &text) {
    field->setText(QString::fromStdString(text));
}

} // namespace

CalculationControl::CalculationControl(const FormControls &form, PlatformServices &services)
    : form_(form), services_(services), yieldToEvents_(EventYield()) {}

void CalculationControl::setYieldToEvents(std::function<void()> yieldToEvents) {
    yieldToEvents_ = std::move(yieldToEvents);
    scriptedYield_ = true;
}

SweepOutcome CalculationControl::sweepInParallel(RunDataFiles &files, GrowthTables &tables,
                                                 int threads) {
    // The workers grow and write; this thread serves the window meanwhile
    // and follows the sections into the file, in offset order.
    SweepProgress progress;
    std::atomic<bool> finished{false};
    SweepOutcome outcome = SweepOutcome::aborted;
    std::exception_ptr failure;
    std::thread sweep([&] {
        try {
            outcome = runParallelSweep(parameters_, tables, files, threads, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true);
    });
    int shown = 0;
    const auto showWritten = [&] {
        const int written = progress.offsetsWritten.load();
        while (shown < written)
            showProgress(++shown);
    };
    while (!finished.load()) {
        showWritten();
        if (scriptedYield_)
            yieldToEvents_();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (abortRequested_ == 1)
            progress.stop.store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    sweep.join();
    if (failure)
        std::rethrow_exception(failure);
    showWritten();
    if (files.failed())
        stopForWriteFailure();
    else if (outcome == SweepOutcome::completed)
        abortRequested_ = 0; // an Abort that came once every section was written
    return outcome;
}

FieldTexts CalculationControl::typedFields() const {
    return {textOf(form_.corralradius), textOf(form_.diffcoef),  textOf(form_.conc),
            textOf(form_.refillflux),   textOf(form_.tinc),      textOf(form_.tmax),
            textOf(form_.xtaldensity),  textOf(form_.savetheta), textOf(form_.savetime)};
}

bool CalculationControl::acceptsInput(const FieldTexts &typed) {
    const std::optional<LimitBreach> breach = checkRunLimits(typed);
    if (!breach) {
        // A run too large for the machine is refused before anything changes.
        const RunParameters p = readRunParameters(normalisedFields(typed));
        RunSize size = estimateRunSize(p);
        if (const int threads = sweepThreads(); threads > 1)
            size.memoryBytes += parallelSweepExtraBytes(p, threads);
        if (const std::optional<std::string> shortage = memoryShortage(size, availableMemoryBytes())) {
            services_.showMessage(*shortage);
            return false;
        }
        return true;
    }
    services_.showMessage("Invalid Data\n\n" + breach->message);
    fieldOf(breach->field)->setFocus(Qt::OtherFocusReason);
    return false;
}

QLineEdit *CalculationControl::fieldOf(InputField field) const {
    switch (field) {
    case InputField::corralradius:
        return form_.corralradius;
    case InputField::diffcoef:
        return form_.diffcoef;
    case InputField::conc:
        return form_.conc;
    case InputField::refillflux:
        return form_.refillflux;
    case InputField::tinc:
        return form_.tinc;
    case InputField::tmax:
        return form_.tmax;
    case InputField::xtaldensity:
        return form_.xtaldensity;
    case InputField::savetheta:
        return form_.savetheta;
    case InputField::savetime:
        return form_.savetime;
    }
    return form_.corralradius;
}

void CalculationControl::showNormalisedFields(const FieldTexts &normalised) {
    setTextOf(form_.corralradius, normalised.corralradius);
    setTextOf(form_.diffcoef, normalised.diffcoef);
    setTextOf(form_.refillflux, normalised.refillflux);
    setTextOf(form_.tinc, normalised.tinc);
    setTextOf(form_.tmax, normalised.tmax);
    setTextOf(form_.xtaldensity, normalised.xtaldensity);
}

void CalculationControl::runCalculation() {
    // A Calculate given inside the sweep's yield would start a second run on
    // this run's tables and open file.
    if (running_)
        return;
    const FieldTexts typed = typedFields();
    if (!acceptsInput(typed))
        return;
    running_ = true;
    quitRequested_ = false;
    completedRun_.reset();

    form_.Picture1->setScale(0, 100, 100, 0);
    clearProgress();
    form_.txtmostprob->clear();
    form_.txtmarea->clear();
    form_.txtm2prob->clear();
    form_.txtm2area->clear();
    const FieldTexts normalised = normalisedFields(typed);
    showNormalisedFields(normalised);

    parameters_ = readRunParameters(normalised);
    GrowthTables tables(parameters_);
    abortRequested_ = 0;

    RunDataFiles files(services_);
    files.openProfileFile(parameters_);
    SweepOutcome outcome = SweepOutcome::aborted;
    if (!files.failed()) {
        sweeping_ = true;
        if (const int threads = sweepThreads(); threads > 1) {
            outcome = sweepInParallel(files, tables, threads);
        } else {
            DataFilesObserver observer(files, abortRequested_,
                                       [this](int xIndex) { showProgress(xIndex); });
            outcome = runOffsetSweep(parameters_, tables, observer, abortRequested_,
                                     [this] { yieldToEvents_(); });
        }
        sweeping_ = false;
    }
    // An aborted run waits for no disk. A completed one is told how its file
    // went, and Quit leaves only once the file is whole.
    files.closeProfileFile(outcome == SweepOutcome::completed || quitRequested_
                               ? RunDataFiles::Closing::wait
                               : RunDataFiles::Closing::inBackground);

    if (quitRequested_) {
        services_.setBusyPointer(false);
        running_ = false;
        return;
    }
    if (outcome == SweepOutcome::completed && !files.failed()) {
        files.writeAreaFile(parameters_);
        const ResultTexts texts =
            resultTexts(summariseResults(tables.finalArea, tables.weightedArea));
        setTextOf(form_.txtmostprob, texts.txtmostprob);
        setTextOf(form_.txtmarea, texts.txtmarea);
        setTextOf(form_.txtm2prob, texts.txtm2prob);
        setTextOf(form_.txtm2area, texts.txtm2area);
        completedRun_ = CompletedRun{files.profileFileName(), files.areaFileName(), {}};
        for (int x = 0; x < tables.finalArea.size(); ++x)
            completedRun_->finalArea.push_back(tables.finalArea[x]);
    }
    services_.setBusyPointer(false);
    running_ = false;

    if (files.failed()) {
        if (outcome != SweepOutcome::completed)
            clearProgress();
        services_.showMessage(files.failureMessage());
    } else if (abortRequested_ == 1) {
        clearProgress();
        services_.showMessage("Calculation Aborted");
    } else {
        services_.showMessage("Calculation Complete");
    }
}

void CalculationControl::requestAbort() {
    abortRequested_ = 1;
    form_.lblpct->setText("0%");
}

void CalculationControl::requestQuit() {
    quitRequested_ = true;
    abortRequested_ = 1;
}

void CalculationControl::stopForWriteFailure() {
    abortRequested_ = 1;
}

void CalculationControl::clearProgress() {
    form_.Picture1->fillRect(0, 0, 100, 100, form_.Picture1->palette().color(QPalette::Button));
    form_.lblpct->setText("0%");
}

void CalculationControl::showProgress(int xIndex) {
    const double corralradius = parameters_.corralradius;
    const double pct = (100 / corralradius) * xIndex;
    form_.Picture1->fillRect(0, 0, static_cast<float>(pct), 100, Qt::black);
    QString caption = QString::fromStdString(numberText(std::floor(pct))) + "%";
    if (static_cast<double>(xIndex) == corralradius)
        caption = "100%";
    form_.lblpct->setText(caption);
}

} // namespace tarnwick
