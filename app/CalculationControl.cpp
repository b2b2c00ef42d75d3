/*
 * Carries a calculation from the texts typed in the form to the result fields and the closing
 * message. runCalculation lets planRun admit or refuse the texts, then calls carryOut with the
 * growth tables, the data files and a Hooks object, and stays in that call until the sweep ends.
 * Meanwhile the sweep calls back through Hooks to paint progress, serve window events and ask
 * whether to stop. Abort and Quit arrive inside those served events, where they set flags and wake
 * a waiting loop, so the flags have to be reset before each sweep.
 */
#include "app/CalculationControl.h"

#include "app/EventYield.h"
#include "app/FormControls.h"
#include "app/ProgressArea.h"
#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "model/InputFields.h"
#include "output/Calculation.h"
#include "output/PlatformServices.h"
#include "output/RunDataFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSocketNotifier>

#include <cmath>
#include <string>
#include <utility>
#include <variant>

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

// scriptedYield_ stays set from here on and makes awaitProgress call the function too. The
// function must not be empty, because calling an empty std::function throws.
void CalculationControl::setYieldToEvents(std::function<void()> yieldToEvents) {
    yieldToEvents_ = std::move(yieldToEvents);
    scriptedYield_ = true;
}

// The window's side of a run: progress on the bar, Abort and Quit through
// the flag, and the window served while the sweep works.
class CalculationControl::Hooks : public CalculationHooks {
  public:
    explicit Hooks(CalculationControl &control) : control_(control) {}

    void sweepUnderway(bool underway) override { control_.sweeping_ = underway; }
    void offsetWritten(int xIndex) override { control_.showProgress(xIndex); }
    bool yieldsAfterEveryDirection() override { return true; }
    void yieldToEvents() override { control_.yieldToEvents_(); }
    void awaitProgress(int notification) override { control_.awaitProgress(notification); }
    // A quit answers true here as well, since requestQuit also sets the abort flag; programEnding
    // tells the two apart.
    bool stopRequested() override { return control_.abortRequested_ == 1; }
    bool programEnding() override { return control_.quitRequested_; }

  private:
    CalculationControl &control_;
};

void CalculationControl::awaitProgress(int notification) {
    // Runs before the flag is tested, so an Abort given by the function itself is acted on in this
    // same call.
    if (scriptedYield_)
        yieldToEvents_();
    // Back at once with an Abort the run has not heard of; once it has, the
    // sweep's end wakes this wait.
    if (abortRequested_ == 1 && !stopHeard_) {
        stopHeard_ = true;
        return;
    }
    // A negative value is no descriptor to wait on, so pending events are served once without
    // blocking.
    if (notification < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QSocketNotifier notifier(notification, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // Lets requestAbort and requestQuit end the loop from a handler it runs. It points at a local,
    // so it has to be null again before this method returns.
    followLoop_ = &loop;
    loop.exec();
    followLoop_ = nullptr;
    if (abortRequested_ == 1)
        stopHeard_ = true; // the run reads the flag as this returns
}

FieldTexts CalculationControl::typedFields() const {
    FieldTexts typed;
    for (const InputFieldFacts &facts : inputFields)
        typed.*facts.text = textOf(fieldOf(facts.field));
    return typed;
}

std::optional<RunPlan> CalculationControl::admittedRun(const FieldTexts &typed) {
    std::variant<RunPlan, RunRefusal> admission = planRun(typed, thisMachine());
    if (RunPlan *plan = std::get_if<RunPlan>(&admission))
        return std::move(*plan);
    const RunRefusal &refusal = std::get<RunRefusal>(admission);
    if (refusal.reason == RunRefusal::Reason::memory) {
        services_.showMessage(refusal.message);
        return std::nullopt;
    }
    services_.showMessage("Invalid Data\n\n" + refusal.message);
    // FieldChecks counts this reason as a move inside the window, so a field it watches for focus
    // gets its text selected.
    fieldOf(refusal.field)->setFocus(Qt::OtherFocusReason);
    return std::nullopt;
}

QLineEdit *CalculationControl::fieldOf(InputField field) const {
    // The enumerator's value is the index, so InputField and inputControls have to keep the same
    // order.
    return form_.*inputControls[static_cast<std::size_t>(field)];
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
    // Admission comes before any state changes, so a refusal leaves the last results and
    // lastCompletedRun() as they were.
    std::optional<RunPlan> plan = admittedRun(typedFields());
    if (!plan)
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
    showNormalisedFields(plan->normalised);

    // showProgress divides by the radius kept here, so it has to be this run's before carryOut
    // reports an offset.
    parameters_ = plan->parameters;
    GrowthTables tables(parameters_);
    // An Abort given while no run was under way leaves the flag at 1, which would otherwise stop
    // this sweep too.
    abortRequested_ = 0;

    RunDataFiles files(services_);
    Hooks hooks(*this);
    stopHeard_ = false;
    const CalculationResult result = carryOut(*plan, tables, files, hooks);

    if (quitRequested_) {
        services_.setBusyPointer(false);
        running_ = false;
        return;
    }
    if (files.failed())
        stopForWriteFailure();
    else if (result.outcome == SweepOutcome::completed)
        abortRequested_ = 0; // an Abort that came once every section was written
    // Whether results are shown depends on the texts being present, not on the abort flag.
    if (const std::optional<ResultTexts> &texts = result.record.texts) {
        setTextOf(form_.txtmostprob, texts->txtmostprob);
        setTextOf(form_.txtmarea, texts->txtmarea);
        setTextOf(form_.txtm2prob, texts->txtm2prob);
        setTextOf(form_.txtm2area, texts->txtm2area);
        completedRun_ =
            CompletedRun{files.profileFileName(), files.areaFileName(), result.record.finalArea};
    }
    services_.setBusyPointer(false);
    running_ = false;

    // Tested before the flag, because stopForWriteFailure has set that to 1 as well and the
    // message would otherwise be the one for an Abort.
    if (files.failed()) {
        if (result.outcome != SweepOutcome::completed)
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
    if (followLoop_)
        followLoop_->quit();
}

void CalculationControl::requestQuit() {
    quitRequested_ = true;
    abortRequested_ = 1;
    if (followLoop_)
        followLoop_->quit();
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
    // With a radius of 30, offset 7 gives 23.33: the bar is filled to that width and the caption
    // reads 23%.
    const double pct = (100 / corralradius) * xIndex;
    form_.Picture1->fillRect(0, 0, static_cast<float>(pct), 100, Qt::black);
    QString caption = QString::fromStdString(numberText(std::floor(pct))) + "%";
    // Dividing and multiplying back can land just under 100, which floor would turn into 99%.
    if (static_cast<double>(xIndex) == corralradius)
        caption = "100%";
    form_.lblpct->setText(caption);
}

} // namespace tarnwick
