#include "app/results/ResultsWindow.h"

#include "app/CalculationControl.h"
#include "app/FormControls.h"
#include "app/results/ChartPanel.h"
#include "app/results/QtResultsServices.h"
#include "common/Conversions.h"
#include "output/FileFields.h"
#include "output/PlatformServices.h"

#include <QBoxLayout>
#include <QChart>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

namespace tarnwick {
namespace {

QString text(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

ResultsWindow::ResultsWindow(const FormControls &form, const CalculationControl &calculation,
                             PlatformServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window), form_(form), calculation_(calculation), services_(services),
      qtDialogs_(std::make_unique<QtResultsServices>(this)), dialogs_(qtDialogs_.get()) {
    setObjectName("ResultsWindow");
    setWindowTitle("Tarnwick 3.0 – Results");
    resize(900, 640);

    auto *open = openButton_ = new QPushButton(QString::fromUtf8("&Open data files…"), this);
    open->setObjectName("openDataFiles");
    connect(open, &QPushButton::clicked, this, &ResultsWindow::openDataFiles);
    useButton_ = new QPushButton("&Use these parameters", this);
    useButton_->setObjectName("useParameters");
    useButton_->setToolTip("Put the parameters of these files into the main window's fields");
    connect(useButton_, &QPushButton::clicked, this, &ResultsWindow::useParameters);
    source_ = new QLabel(this);
    source_->setObjectName("source");
    source_->setWordWrap(true);
    source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    source_->setAccessibleName("Shown files");

    finalArea_ = new ChartPanel("finalAreaView", *dialogs_, services_, this);
    weightedArea_ = new ChartPanel("weightedAreaView", *dialogs_, services_, this);
    areaOverTime_ = new ChartPanel("areaOverTimeView", *dialogs_, services_, this);
    shape_ = new ChartPanel("shapeView", *dialogs_, services_, this);

    shapeOffset_ = new QSpinBox(this);
    shapeOffset_->setObjectName("shapeOffset");
    shapeOffset_->setAccessibleName("xoffset of the shape, nm");
    shapeOffset_->setSuffix(" nm");
    shapeOffset_->setPrefix("xoffset = ");
    shapeTime_ = new QSlider(Qt::Horizontal, this);
    shapeTime_->setObjectName("shapeTime");
    shapeTime_->setAccessibleName("Saved time of the shape");
    shapeTime_->setPageStep(10);
    shapeTimeLabel_ = new QLabel(this);
    shapeTimeLabel_->setObjectName("shapeTimeLabel");
    play_ = new QPushButton("&Play", this);
    play_->setObjectName("play");
    play_->setCheckable(true);
    connect(shapeOffset_, &QSpinBox::valueChanged, this, &ResultsWindow::rebuildShape);
    connect(shapeTime_, &QSlider::valueChanged, this, &ResultsWindow::rebuildShape);
    connect(play_, &QPushButton::toggled, this, [this](bool on) {
        play_->setText(on ? "&Pause" : "&Play");
        if (on && shapeTime_->value() == shapeTime_->maximum())
            shapeTime_->setValue(0);
        on ? playTimer_.start() : playTimer_.stop();
    });
    playTimer_.setInterval(120);
    connect(&playTimer_, &QTimer::timeout, this, &ResultsWindow::stepPlay);

    auto *shapeControls = new QHBoxLayout;
    shapeControls->addWidget(shapeOffset_);
    shapeControls->addWidget(shapeTime_, 1);
    shapeControls->addWidget(shapeTimeLabel_);
    shapeControls->addWidget(play_);
    auto *shapePage = new QWidget(this);
    auto *shapeLayout = new QVBoxLayout(shapePage);
    shapeLayout->setContentsMargins(0, 0, 0, 0);
    shapeLayout->addWidget(shape_, 1);
    shapeLayout->addLayout(shapeControls);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("views");
    tabs_->addTab(finalArea_, "&Final area");
    tabs_->addTab(weightedArea_, "&Weighted area");
    tabs_->addTab(areaOverTime_, "Area over &time");
    tabs_->addTab(shapePage, "Aggregate &shape");

    auto *top = new QHBoxLayout;
    top->addWidget(open);
    top->addWidget(useButton_);
    top->addWidget(source_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs_, 1);

    setTabOrder(open, useButton_);
    setTabOrder(useButton_, tabs_);
    display(RunResults());
}

ResultsWindow::~ResultsWindow() = default;

void ResultsWindow::setDialogs(ResultsServices *dialogs) {
    dialogs_ = dialogs != nullptr ? dialogs : qtDialogs_.get();
    for (ChartPanel *panel : {finalArea_, weightedArea_, areaOverTime_, shape_})
        panel->setDialogs(*dialogs_);
}

ChartPanel *ResultsWindow::panel(int index) const {
    ChartPanel *panels[] = {finalArea_, weightedArea_, areaOverTime_, shape_};
    return panels[index];
}

void ResultsWindow::showCompletedRun() {
    const std::optional<CalculationControl::CompletedRun> &run = calculation_.lastCompletedRun();
    if (!run)
        return;
    display(loadCompletedRun(run->profileFile, run->areaFile, run->finalArea));
}

void ResultsWindow::openDataFiles() {
    const QStringList chosen = dialogs_->openDataFiles();
    if (chosen.isEmpty())
        return;
    std::vector<std::string> names;
    for (const QString &name : chosen)
        names.push_back(name.toStdString());
    RunResults loaded = loadRunResults(names);
    if (loaded.empty()) {
        std::string message;
        for (const std::string &note : loaded.notes)
            message += (message.empty() ? "" : "\n") + note;
        services_.showMessage(message);
        return; // what was shown stays
    }
    display(std::move(loaded));
}

void ResultsWindow::display(RunResults results) {
    playTimer_.stop();
    play_->setChecked(false);
    results_ = std::move(results);

    QString described;
    if (results_.empty()) {
        described = "No run yet: choose Calculate in the main window, or open the data files "
                    "of an earlier run.";
    } else {
        if (results_.profile)
            described += "ProfileFile: " + text(results_.profileFile);
        if (results_.area)
            described +=
                QString(described.isEmpty() ? "" : "\n") + "AreaFile: " + text(results_.areaFile);
        const DataFileHeader &h =
            results_.profile ? results_.profile->header : results_.area->header;
        described += "\nR = " + text(h.corralradius) + " nm, run of " + text(h.date);
    }
    for (const std::string &note : results_.notes)
        described += "\n" + text(note);
    source_->setText(described);
    useButton_->setEnabled(!results_.empty());
    if (results_.empty())
        openButton_->setFocus(Qt::OtherFocusReason); // what there is to do before a run

    finalArea_->setView(finalAreaView(results_));
    weightedArea_->setView(weightedAreaView(results_));
    areaOverTime_->setView(areaOverTimeView(results_));

    const int sections = results_.profile ? static_cast<int>(results_.profile->sections.size()) : 0;
    const QSignalBlocker offsetBlock(shapeOffset_);
    const QSignalBlocker timeBlock(shapeTime_);
    shapeOffset_->setRange(0, std::max(0, sections - 1));
    shapeOffset_->setValue(0);
    shapeTime_->setValue(shapeTime_->maximum());
    rebuildShape();
}

void ResultsWindow::rebuildShape() {
    const auto section = static_cast<std::size_t>(shapeOffset_->value());
    std::size_t times = 0;
    if (results_.profile && section < results_.profile->sections.size())
        times = results_.profile->sections[section].times.size();
    const bool enabled = times > 0;
    shapeOffset_->setEnabled(enabled);
    shapeTime_->setEnabled(enabled);
    play_->setEnabled(enabled && times > 1);
    {
        const QSignalBlocker block(shapeTime_);
        const bool atEnd = shapeTime_->value() >= shapeTime_->maximum();
        shapeTime_->setRange(0, enabled ? static_cast<int>(times) - 1 : 0);
        if (atEnd)
            shapeTime_->setValue(shapeTime_->maximum());
    }
    const auto time = static_cast<std::size_t>(shapeTime_->value());
    shapeTimeLabel_->setText(enabled ? "t = " +
                                           text(numberText(static_cast<float>(
                                               results_.profile->sections[section].times[time]))) +
                                           " s"
                                     : QString());
    shape_->setView(shapeView(results_, section, time));
}

void ResultsWindow::stepPlay() {
    if (shapeTime_->value() >= shapeTime_->maximum()) {
        play_->setChecked(false);
        return;
    }
    shapeTime_->setValue(shapeTime_->value() + 1);
}

void ResultsWindow::useParameters() {
    if (calculation_.running()) {
        services_.showMessage("The parameters cannot be taken over while a calculation runs. "
                              "Abort it or wait until it ends, then choose Use these parameters "
                              "again.");
        return;
    }
    const std::optional<FileFields> fields = fileFields(
        results_.profile ? &*results_.profile : nullptr, results_.area ? &*results_.area : nullptr);
    if (!fields) {
        services_.showMessage(results_.empty()
                                  ? "Open the data files of a run first."
                                  : "The two files are of different runs: their headers differ. "
                                    "Open the files of one run.");
        return;
    }
    const FieldTexts &t = fields->texts;
    const std::pair<QLineEdit *, const std::string *> texts[] = {
        {form_.corralradius, &t.corralradius}, {form_.diffcoef, &t.diffcoef}, {form_.conc, &t.conc},
        {form_.refillflux, &t.refillflux},     {form_.tinc, &t.tinc},         {form_.tmax, &t.tmax},
        {form_.xtaldensity, &t.xtaldensity},
    };
    for (const auto &[field, value] : texts)
        field->setText(text(*value));
    if (fields->saveThetaKnown)
        form_.savetheta->setText(text(t.savetheta));
    if (fields->saveTimeKnown)
        form_.savetime->setText(text(t.savetime));
    if (!fields->saveThetaKnown || !fields->saveTimeKnown)
        services_.showMessage(
            std::string("The seven parameters were put into the main window. ") +
            (!fields->saveThetaKnown ? "The interval of the directions (Theta points)" : "") +
            (!fields->saveThetaKnown && !fields->saveTimeKnown ? " and " : "") +
            (!fields->saveTimeKnown ? "the interval of the time points" : "") +
            (fields->saveThetaKnown || fields->saveTimeKnown
                 ? " cannot be told from the files; its field keeps its text."
                 : " cannot be told from the files; their fields keep their texts."));
}

} // namespace tarnwick
