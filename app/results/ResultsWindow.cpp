/*
 * Shows the results of one run in four chart views, and a study of many runs in a fifth, each fed
 * by a drawer function that the window hands to a ChartPanel. Files chosen by dialog, drop or
 * recent menu are read on a worker thread and end in display, which replaces the one shared run,
 * results_. The drawers refer to that member rather than to copies. The chosen offset and saved
 * time live in a spin box and a slider: changes to either run through rebuildShape, and Play works
 * by moving the slider. Tab numbers 0 to 4 double as panel numbers throughout.
 */
#include "app/results/ResultsWindow.h"

#include "app/CalculationControl.h"
#include "app/FormControls.h"
#include "app/results/ChartPanel.h"
#include "app/results/QtResultsServices.h"
#include "common/Conversions.h"
#include "output/FileFields.h"
#include "output/PlatformServices.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

QString text(const std::string &s) {
    return QString::fromStdString(s);
}

// The slider's value for screen readers: the saved time in seconds.
class TimeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit TimeSliderAccessible(TimeSlider *slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}
    // Qt reaches the value methods below only through this cast; without it a screen reader would
    // get the plain slider with its index and no seconds.
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // Only the value text is replaced, for example by the time followed by " s"; name, description
    // and the rest come from the widget as usual.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return text(numberText(static_cast<float>(slider()->time()))) + " s";
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->time(); }
    // Seconds that lie between two saved times snap to the nearer one. The slider's valueChanged
    // then redraws the shape just as a drag would.
    void setCurrentValue(const QVariant &value) override {
        slider()->setValue(slider()->indexNearest(value.toDouble()));
    }
    QVariant maximumValue() const override { return slider()->timeAt(slider()->maximum()); }
    QVariant minimumValue() const override { return slider()->timeAt(slider()->minimum()); }
    // Saved times come from a list and need not be evenly spaced, so no fixed step in seconds is
    // given.
    QVariant minimumStepSize() const override { return 0.0; }

  private:
    // The member text(QAccessible::Text) hides the free function text of this file inside the
    // class, so the conversion from std::string has to be offered again here as an overload.
    static QString text(const std::string &s) { return QString::fromStdString(s); }
    TimeSlider *slider() const { return static_cast<TimeSlider *>(widget()); }
};

// Qt calls this with the class name from the meta-object, namespace included. The string has to
// follow if TimeSlider is renamed or moved, or the slider silently falls back to Qt's own
// interface. Null leaves an object to the other factories.
QAccessibleInterface *timeSliderFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("tarnwick::TimeSlider") && object->isWidgetType())
        return new TimeSliderAccessible(static_cast<TimeSlider *>(object));
    return nullptr;
}

// A label beside a control, its name for screen readers as well.
QLabel *labelFor(QWidget *control, const QString &text) {
    // The buddy link also sends the focus to the control when the label's text has an Alt key.
    auto *label = new QLabel(text, control->parentWidget());
    label->setBuddy(control);
    return label;
}

} // namespace

TimeSlider::TimeSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {
    // The initialiser of a function-local static runs once for the whole program, so the factory
    // is installed with the first slider and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(timeSliderFactory);
        return true;
    }();
    (void)installed;
}

// An index beyond either end gives the first or last time instead of reading outside the list;
// setPlaying relies on this when it asks for the time after the current one. Without times the
// result is 0.
double TimeSlider::timeAt(int index) const {
    if (times_.empty())
        return 0;
    return times_[static_cast<std::size_t>(
        std::clamp(index, 0, static_cast<int>(times_.size()) - 1))];
}

int TimeSlider::indexNearest(double seconds) const {
    if (times_.empty())
        return 0;
    // The binary search needs the times in ascending order. With 0, 10, 20 and 14 s it stops at
    // 20, index 2; 14 is 4 from 10 and 6 from 20, so the index steps back to 1. A tie, 15 s, stays
    // with the later time, and 25 s runs off the end and comes back to 2.
    const auto after = std::lower_bound(times_.begin(), times_.end(), seconds);
    std::size_t index = static_cast<std::size_t>(after - times_.begin());
    if (index == times_.size() ||
        (index > 0 && seconds - times_[index - 1] < times_[index] - seconds))
        --index;
    return static_cast<int>(index);
}

// The chart panels are given *dialogs_ as they are made, and dialogs_ takes its pointer from
// qtDialogs_, so qtDialogs_ has to be initialised before it. The services and the form are only
// referred to and have to outlive the window.
ResultsWindow::ResultsWindow(const FormControls &form, const CalculationControl &calculation,
                             PlatformServices &services, QWidget *parent)
    : QMainWindow(parent), form_(form), calculation_(calculation), services_(services),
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

    finalArea_ = new ChartPanel("finalAreaView", "final area", *dialogs_, this);
    weightedArea_ = new ChartPanel("weightedAreaView", "weighted area", *dialogs_, this);
    areaOverTime_ = new ChartPanel("areaOverTimeView", "area over time", *dialogs_, this);
    shape_ = new ChartPanel("shapeView", "aggregate shape", *dialogs_, this);
    logTime_ = new QCheckBox("&Log time axis", this);
    logTime_->setObjectName("logTime");
    logTime_->setToolTip("The curves on a logarithmic time axis, for growth that is over early");
    areaOverTime_->addControl(logTime_);
    // Play looks at this box too, but only when it starts: a change during playing alters the axis
    // at once and the spacing of the frames at the next start.
    connect(logTime_, &QCheckBox::toggled, this, [this](bool on) {
        areaOverTime_->options().logTime = on;
        areaOverTime_->redraw();
    });
    heatColour_ = new QComboBox(this);
    heatColour_->setObjectName("heatColour");
    heatColour_->setAccessibleName("Colour of the heat map");
    heatColour_->addItems({"area", "difference from mean"});
    heatColour_->setToolTip("The difference from the mean over the offsets at each time shows "
                            "how the offset changes the area even where it changes by 1 %");
    areaOverTime_->addControl(heatColour_);
    areaOverTime_->addControl(labelFor(heatColour_, "Colour:"));
    // Index 1 is "difference from mean", so the order of the items above matters. The connection
    // is made after they are added, because adding the first one changes the current index and
    // would ask for a redraw of a panel that has no drawer yet.
    connect(heatColour_, &QComboBox::currentIndexChanged, this, [this](int index) {
        areaOverTime_->options().relativeColour = index == 1;
        areaOverTime_->redraw();
    });
    for (ChartPanel *panel : {finalArea_, weightedArea_}) {
        auto *fromZero = new QCheckBox("Start at ze&ro", this);
        fromZero->setObjectName("fromZero");
        fromZero->setToolTip("The value axis from 0 rather than over the data's range");
        panel->addControl(fromZero);
        connect(fromZero, &QCheckBox::toggled, panel, [panel](bool on) {
            panel->options().fromZero = on;
            panel->redraw();
        });
    }
    // The number bound to each panel is the one panel() takes, and clickedIn uses it to decide
    // which axis carries the offset.
    for (ChartPanel *panel : {finalArea_, weightedArea_, areaOverTime_}) {
        const int view = panel == finalArea_ ? 0 : panel == weightedArea_ ? 1 : 2;
        connect(panel, &ChartPanel::clickedAt, this,
                [this, view](QPoint pixel) { clickedIn(view, pixel); });
    }

    shapeOffset_ = new QSpinBox(this);
    shapeOffset_->setObjectName("shapeOffset");
    shapeOffset_->setAccessibleName("Chosen offset x of the nucleation point, nm");
    shapeOffset_->setToolTip("The offset shown in the shape and the area over time; a click "
                             "on an offset in any view chooses it");
    shapeOffset_->setSuffix(" nm");
    shapeOffset_->setPrefix("offset x = ");
    shapeTime_ = new TimeSlider(this);
    shapeTime_->setObjectName("shapeTime");
    shapeTime_->setAccessibleName("Saved time of the shape");
    shapeTime_->setPageStep(10);
    shapeTimeLabel_ = new QLabel(this);
    shapeTimeLabel_->setObjectName("shapeTimeLabel");
    play_ = new QPushButton("&Play", this);
    play_->setObjectName("play");
    playSpeed_ = new QComboBox(this);
    playSpeed_->setObjectName("playSpeed");
    playSpeed_->setAccessibleName("Length of Play");
    // The item's data holds milliseconds, so "in 4 s" carries 4000, which playDuration reads back.
    for (const int seconds : {2, 4, 8, 16})
        playSpeed_->addItem("in " + QString::number(seconds) + " s", seconds * 1000);
    playSpeed_->setCurrentIndex(1);
    // The offset is one choice for all the views: the three charts take it as an option and
    // redraw, and the shape is rebuilt for the new section. display blocks this signal while it
    // sets up a new run and does the same work itself once.
    connect(shapeOffset_, &QSpinBox::valueChanged, this, [this](int offset) {
        for (ChartPanel *panel : {finalArea_, weightedArea_, areaOverTime_}) {
            panel->options().offset = offset;
            panel->redraw();
        }
        rebuildShape();
    });
    // Dragging, keys, screen readers and Play all arrive here, since each of them changes the
    // slider's value.
    connect(shapeTime_, &QSlider::valueChanged, this, &ResultsWindow::rebuildShape);
    connect(play_, &QPushButton::clicked, this, [this] { setPlaying(!playing()); });
    connect(&playTimer_, &QTimer::timeout, this, &ResultsWindow::stepPlay);

    auto *shapeControls = new QHBoxLayout;
    shapeControls->addWidget(shapeOffset_);
    shapeControls->addWidget(shapeTime_, 1);
    shapeControls->addWidget(shapeTimeLabel_);
    shapeControls->addWidget(play_);
    shapeControls->addWidget(labelFor(playSpeed_, "Length of Play:"));
    shapeControls->addWidget(playSpeed_);
    auto *shapePage = new QWidget(this);
    auto *shapeLayout = new QVBoxLayout(shapePage);
    shapeLayout->setContentsMargins(0, 0, 0, 0);
    shapeLayout->addWidget(shape_, 1);
    shapeLayout->addLayout(shapeControls);

    // The order of the tabs has to match the array in panel(), as the Export menu turns the
    // current tab straight into a panel. openStudyFolder and showHeader also count on the study
    // being tab 4.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("views");
    tabs_->addTab(finalArea_, "Fi&nal area"); // Alt+F is the File menu
    tabs_->addTab(weightedArea_, "&Weighted area");
    tabs_->addTab(areaOverTime_, "Area over &time");
    tabs_->addTab(shapePage, "Aggregate &shape");

    // A study: its runs, sortable, beside a result against its parameters.
    studyModel_ = new QStandardItemModel(this);
    studyRuns_ = new QTableView(this);
    studyRuns_->setObjectName("studyRuns");
    studyRuns_->setAccessibleName("Runs of the study");
    studyRuns_->setModel(studyModel_);
    studyRuns_->setSortingEnabled(true);
    studyRuns_->setSelectionBehavior(QAbstractItemView::SelectRows);
    studyRuns_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    studyRuns_->verticalHeader()->hide();
    studyRuns_->setTabKeyNavigation(false); // Tab goes on to the next control
    // The table's corner button, named for screen readers.
    for (QAbstractButton *corner : studyRuns_->findChildren<QAbstractButton *>())
        corner->setAccessibleName("Select all runs");
    studyRuns_->setToolTip("Double-click a run, or press Enter, to show it in the other views");
    // Sorting moves the rows of the model, so the row activated is not the row in the study. The
    // first cell keeps the original number: a run from study row 7 that is sorted to the top has
    // index row 0 but still gives 7 here.
    connect(studyRuns_, &QTableView::activated, this, [this](const QModelIndex &index) {
        if (!study_)
            return;
        const QModelIndex first = studyModel_->index(index.row(), 0);
        openFiles(study_->runFiles(first.data(Qt::UserRole + 2).toUInt()));
    });
    studyResult_ = new QComboBox(this);
    studyResult_->setObjectName("studyResult");
    studyResult_->setAccessibleName("Result drawn");
    // The items follow studyResults one to one, so an index below its size names a result. The
    // extra item added after them gets the index equal to that size, which the drawer and the
    // selection handler take as the comparison of selected runs.
    for (const StudyResult &r : studyResults)
        studyResult_->addItem(QString::fromUtf8(r.label));
    studyResult_->addItem("final area of the runs selected");
    studyPanel_ = new ChartPanel("studyView", "study", *dialogs_, this);
    studyPanel_->addControl(studyResult_);
    studyPanel_->addControl(labelFor(studyResult_, "Result drawn:"));
    // The runs compared follow the selection in the table.
    connect(studyRuns_->selectionModel(), &QItemSelectionModel::selectionChanged, studyPanel_,
            [this] {
                if (studyResult_->currentIndex() == static_cast<int>(std::size(studyResults)))
                    studyPanel_->redraw();
            });
    connect(studyResult_, &QComboBox::currentIndexChanged, studyPanel_, &ChartPanel::redraw);
    auto *openStudyButton = new QPushButton(QString::fromUtf8("Open stud&y…"), this);
    openStudyButton->setObjectName("openStudy");
    connect(openStudyButton, &QPushButton::clicked, this, &ResultsWindow::openStudy);
    auto *studyPage = new QWidget(this);
    auto *studyLayout = new QVBoxLayout(studyPage);
    studyLayout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(studyPage);
    split->addWidget(studyRuns_);
    split->addWidget(studyPanel_);
    split->setStretchFactor(1, 2);
    // A splitter numbers its handles by the widget that follows, and handle 0 is hidden, so the
    // visible divider between two widgets is handle 1.
    split->handle(1)->setAccessibleName("Divider between the runs and the figure");
    studyLayout->addWidget(openStudyButton, 0, Qt::AlignLeft);
    studyLayout->addWidget(split, 1);
    tabs_->addTab(studyPage, "Stu&dy");
    // The text at the top depends on the tab: a study's on the study tab, a run's on the others.
    connect(tabs_, &QTabWidget::currentChanged, this, &ResultsWindow::showHeader);

    auto *top = new QHBoxLayout;
    top->addWidget(open);
    top->addWidget(useButton_);
    top->addWidget(source_, 1);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(top);
    // How far the reading of the chosen files is, shown while it lasts.
    openProgress_ = new QWidget(central);
    openProgress_->setObjectName("openProgress");
    auto *progressRow = new QHBoxLayout(openProgress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto *progressLabel = new QLabel(QString::fromUtf8("Reading the ProfileFile…"), openProgress_);
    openBar_ = new QProgressBar(openProgress_);
    openBar_->setObjectName("openBar");
    // The bar counts thousandths of the bytes, matching the factor of 1000 in openFiles; the text
    // still shows whole percent.
    openBar_->setRange(0, 1000);
    openBar_->setTextVisible(true);
    openBar_->setFormat("%p %");
    openBar_->setAccessibleName("Reading the ProfileFile");
    progressLabel->setBuddy(openBar_);
    cancelOpen_ = new QPushButton("Cancel", openProgress_);
    cancelOpen_->setObjectName("cancelOpen");
    cancelOpen_->setToolTip("Stop reading; the run shown stays");
    connect(cancelOpen_, &QPushButton::clicked, this, &ResultsWindow::cancelOpening);
    progressRow->addWidget(progressLabel);
    progressRow->addWidget(openBar_, 1);
    progressRow->addWidget(cancelOpen_);
    openProgress_->hide();
    layout->addWidget(openProgress_);
    layout->addWidget(tabs_, 1);
    // Scrolled rather than cut off on a screen smaller than the views' rows
    // of controls (1024 × 600).
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("resultsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(central);
    setCentralWidget(scroll);

    QMenu *file = menuBar()->addMenu("&File");
    file->setObjectName("resultsFileMenu");
    QAction *openAction = file->addAction(QString::fromUtf8("&Open data files…"), this,
                                          &ResultsWindow::openDataFiles);
    openAction->setObjectName("openDataFilesAction");
    openAction->setShortcut(QKeySequence::Open);
    QAction *studyAction =
        file->addAction(QString::fromUtf8("Open st&udy…"), this, &ResultsWindow::openStudy);
    studyAction->setObjectName("openStudyAction");
    recentMenu_ = file->addMenu("Open &recent");
    recentMenu_->setObjectName("recentFilesMenu");
    file->addSeparator();
    QAction *closeAction = file->addAction("&Close", this, &QWidget::close);
    closeAction->setObjectName("closeResults");
    closeAction->setShortcut(QKeySequence::Close);
    fillRecentMenu();
    // Export of the view shown, as its Export button does.
    QMenu *exports = menuBar()->addMenu("&Export");
    exports->setObjectName("resultsExportMenu");
    // The captions are matched to exportChoices by position, so both need the same formats in the
    // same order, and a choice added there needs a caption here.
    const char *captions[] = {"&PNG image…", "&TIFF image…", "&SVG drawing…", "P&DF document…",
                              "&CSV table of the data shown…"};
    for (std::size_t i = 0; i < std::size(exportChoices); ++i) {
        const int format = static_cast<int>(exportChoices[i].format);
        exports->addAction(QString::fromUtf8(captions[i]), this, [this, format] {
            // The panel is looked up when the entry is chosen, not when the menu is built. The
            // clamp turns the −1 of a tab widget without a current page into 0, because panel()
            // does not check its index.
            panel(std::clamp(tabs_->currentIndex(), 0, 4))->exportAs(format);
        });
    }
    // The menu bar's button for menus that do not fit, named for screen readers.
    if (auto *more = menuBar()->findChild<QToolButton *>("qt_menubar_ext_button"))
        more->setAccessibleName("More menus");
    setAcceptDrops(true);

    setTabOrder(open, useButton_);
    setTabOrder(useButton_, tabs_);
    // Showing an empty run gives the panels their drawers and puts the buttons, labels and slider
    // into their starting state. It touches nearly all the widgets made above, so it has to come
    // last.
    display(RunResults());
}

// The reader's callback uses members of this window, so the thread has to end before they are
// destroyed. The flag makes the callback ask for a stop and wait() holds until the thread is
// through.
ResultsWindow::~ResultsWindow() {
    cancelRequested_ = true;
    if (reader_ != nullptr)
        reader_->wait();
}

// The window goes to the right of the main one with a gap of 8 pixels, else to its left, else to a
// screen edge. On a screen 1920 wide, a main frame from 100 to 899 puts a 900 wide window at 908.
// With the main frame from 600 to 1399 neither side has room; its centre, 999, is right of the
// screen's, 959, so the window goes to the left edge.
void ResultsWindow::placeBeside(const QWidget &main) {
    const QRect frame = main.frameGeometry();
    const QScreen *onScreen = main.screen();
    if (onScreen == nullptr)
        return;
    const QRect screen = onScreen->availableGeometry();
    // No larger than the screen: the views scroll inside.
    const QSize border = frameGeometry().size().expandedTo(this->size()) - this->size();
    // The window's size excludes the frame, so the border is taken off the screen's size first.
    // Before the window is shown the frame may not be known; expandedTo then keeps the border from
    // falling below 0.
    resize(this->size().boundedTo(screen.size() - border));
    const QSize size = frameGeometry().size().expandedTo(this->size());
    const int gap = 8;
    QRect place(QPoint(frame.right() + 1 + gap, frame.top()), size);
    if (!screen.contains(place)) {
        // Left of it, else the screen's edge the farther from it.
        place.moveRight(frame.left() - 1 - gap);
        if (!screen.contains(place))
            place.moveLeft(frame.center().x() < screen.center().x()
                               ? screen.right() + 1 - size.width()
                               : screen.left());
    }
    // A QRect's bottom() is the last row inside it, hence the + 1. The inner max keeps the upper
    // limit from falling below the lower one when the window is larger than the screen, as
    // std::clamp requires; the top left corner then wins.
    place.moveTop(std::clamp(place.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - size.height())));
    place.moveLeft(std::clamp(place.left(), screen.left(),
                              std::max(screen.left(), screen.right() + 1 - size.width())));
    move(place.topLeft());
}

// Only the flag is set here. The reader sees it the next time it reports progress, and openFiles
// carries on once the thread has ended.
void ResultsWindow::cancelOpening() {
    cancelRequested_ = true;
}

// Null goes back to the window's own dialogs. The window does not take ownership of the object
// given, which has to live as long as it is in use; the panels are switched too, since they keep
// their own reference.
void ResultsWindow::setDialogs(ResultsServices *dialogs) {
    dialogs_ = dialogs != nullptr ? dialogs : qtDialogs_.get();
    for (ChartPanel *panel : {finalArea_, weightedArea_, areaOverTime_, shape_, studyPanel_})
        panel->setDialogs(*dialogs_);
}

void ResultsWindow::openStudy() {
    const QString folder = dialogs_->openStudyFolder();
    if (!folder.isEmpty())
        openStudyFolder(folder);
}

void ResultsWindow::openStudyFolder(const QString &folder) {
    QString error;
    std::optional<StudyTable> read = readStudy(folder, error);
    // A folder that cannot be read leaves the earlier study, its table and its figure as they
    // were.
    if (!read) {
        dialogs_->showMessage(error.toStdString());
        return;
    }
    study_ = std::move(read);
    // This has to come before the table is filled, because the rows below are greyed by
    // study_->missing, which it sets up.
    findMissingRuns();
    studyModel_->clear();
    // The run, its swept parameters, the results, its status.
    QStringList shown{"run"};
    shown << study_->swept;
    for (const StudyResult &r : studyResults)
        shown << study_->columns[study_->column(r)];
    shown << "status";
    QStringList headers;
    for (const QString &name : shown)
        headers << quantityName(name);
    studyModel_->setHorizontalHeaderLabels(headers);
    // Sorting goes by a value kept apart from the text shown. A cell that reads as a number is
    // stored as one, so 9 comes before 10, whereas as text "10" would come first; other cells sort
    // by their text.
    studyModel_->setSortRole(Qt::UserRole + 1);
    for (std::size_t row = 0; row < study_->rows.size(); ++row) {
        QList<QStandardItem *> items;
        for (const QString &name : shown) {
            const QString value = study_->rows[row][study_->column(name)].trimmed();
            auto *item = new QStandardItem(value);
            bool numeric = false;
            const double number = value.toDouble(&numeric);
            item->setData(numeric ? QVariant(number) : QVariant(value), Qt::UserRole + 1);
            items << item;
        }
        // The row's number in study_->rows stays with its first cell however the table is sorted,
        // and the drawer and the double-click find the run by it.
        items.first()->setData(static_cast<uint>(row), Qt::UserRole + 2);
        if (study_->missing[row])
            for (QStandardItem *item : items) {
                item->setForeground(QColor(120, 120, 120));
                item->setToolTip("The folder of this run is missing");
            }
        studyModel_->appendRow(items);
    }
    studyRuns_->resizeColumnsToContents();
    // The reference is to the study inside the optional member. A later study is assigned into the
    // same place, so a drawer set earlier would see the new one rather than a dangling object.
    const StudyTable &study = *study_;
    studyPanel_->setRunName(QDir(folder).dirName());
    studyPanel_->setDrawer([this, &study](QCustomPlot &plot, const ViewOptions &o) {
        // A combo box without a current item gives −1, which is drawn as the first result.
        const int result = std::max(0, studyResult_->currentIndex());
        if (result < static_cast<int>(std::size(studyResults)))
            return drawStudy(plot, study, result, o);
        // Several runs compared: the rows selected in the table.
        std::vector<std::size_t> rows;
        // Selected rows are positions in the sorted table and are turned back into rows of the
        // study. Sorting them makes the figure independent of the table's order and of the order
        // in which the runs were clicked.
        for (const QModelIndex &index : studyRuns_->selectionModel()->selectedRows())
            rows.push_back(studyModel_->index(index.row(), 0).data(Qt::UserRole + 2).toUInt());
        std::sort(rows.begin(), rows.end());
        return drawStudyRuns(plot, study, rows, o);
    });
    tabs_->setCurrentIndex(4);
    // Setting the tab calls showHeader only if the tab changes. When a second study is opened from
    // the study tab itself, this call brings in the new description.
    showHeader();
}

void ResultsWindow::showHeader() {
    // What the tab shown shows: the study's folder on its tab, else the run's files.
    const bool studyShown = tabs_->currentIndex() == 4 && study_;
    // Until a study has been opened its tab shows the run's files as the others do.
    const QString text = studyShown ? studyDescription_ : runDescription_;
    source_->setText(text);
    source_->setAccessibleName(studyShown ? "Shown study" : "Shown files");
    source_->setAccessibleDescription(text); // read by screen readers as well
}

// The runs whose folder is gone, told when the study opens and drawn as missing.
void ResultsWindow::findMissingRuns() {
    StudyTable &study = *study_;
    // One entry per row, as the table filled afterwards reads it by row number.
    study.missing.assign(study.rows.size(), false);
    QStringList names;
    // What is tested is the folder holding the run's first file, not the file: a run whose folder
    // exists without the file is not counted as missing here.
    for (std::size_t row = 0; row < study.rows.size(); ++row)
        if (!QFileInfo(QFileInfo(study.runFiles(row)[0]).path()).isDir()) {
            study.missing[row] = true;
            names << study.rows[row][study.column("run")];
        }
    // At most two swept parameters are named, as in "12 runs, by … and …"; with none swept the
    // line ends after the number of runs.
    studyDescription_ =
        "Study: " + study.folder + "\n" + QString::number(study.rows.size()) + " runs" +
        (study.swept.isEmpty()
             ? QString()
             : ", by " + quantityOf(study.swept[0]) +
                   (study.swept.size() > 1 ? " and " + quantityOf(study.swept[1]) : QString()));
    if (names.isEmpty())
        return;
    const QString missing = QString::number(names.size()) + " of the " +
                            QString::number(study.rows.size()) +
                            " runs have no folder: " + names.join(", ") +
                            ". They are drawn as missing (×); restore their folders to show them.";
    studyDescription_ += "\n" + missing;
    dialogs_->showMessage(missing.toStdString());
}

// The spin box does the rest: it limits the value to the offsets there are, and its valueChanged
// redraws the views. Choosing the offset already shown therefore does nothing.
void ResultsWindow::chooseOffset(int offset) {
    shapeOffset_->setValue(offset);
}

void ResultsWindow::clickedIn(int view, QPoint pixel) {
    QCustomPlot *plot = panel(view)->plot();
    if (plot->axisRectCount() == 0)
        return;
    // On the offset axes a click chooses the nearest offset; on the heat map
    // its row, on the curves the curve nearest the click.
    for (int i = 0; i < plot->axisRectCount(); ++i) {
        QCPAxisRect *rect = plot->axisRect(i);
        if (!rect->visible() || !rect->rect().contains(pixel))
            continue;
        // Both area views have the offset along the bottom axis. A click at 3.4 chooses 3; one
        // beyond the last offset is brought back into range by the spin box.
        if (view < 2) {
            chooseOffset(static_cast<int>(
                std::lround(rect->axis(QCPAxis::atBottom)->pixelToCoord(pixel.x()))));
            return;
        }
        // In the area over time the second axis rect is the heat map, with the offset on its left
        // axis, so a click at a height of 4.6 chooses row 5.
        if (i == 1) {
            chooseOffset(static_cast<int>(
                std::lround(rect->axis(QCPAxis::atLeft)->pixelToCoord(pixel.y()))));
            return;
        }
        if (!results_.area || results_.area->times.empty())
            return;
        const AreaData &area = *results_.area;
        const double t = rect->axis(QCPAxis::atBottom)->pixelToCoord(pixel.x());
        // The loop finds the last saved time not after the click, or the first one if the click
        // lies before it. With times 0, 1, 2 a click at 1.7 s gives row 1.
        std::size_t row = 0;
        while (row + 1 < area.times.size() && area.times[row + 1] <= t)
            ++row;
        const double y = rect->axis(QCPAxis::atLeft)->pixelToCoord(pixel.y());
        // At that time the curves are compared by their vertical distance from the click; an equal
        // distance keeps the lower offset. The column's index is passed on as the offset, in line
        // with display, which sets the spin box's range from the number of columns.
        std::size_t best = 0;
        for (std::size_t o = 1; o < area.xoffsets.size(); ++o)
            if (std::abs(area.areaAt(row, o) - y) < std::abs(area.areaAt(row, best) - y))
                best = o;
        chooseOffset(static_cast<int>(best));
        return;
    }
}

// In milliseconds. It is read when Play starts, so another length chosen during playing applies
// from the next start.
int ResultsWindow::playDuration() const {
    return playSpeed_->currentData().toInt();
}

// Starting works out the whole list of slider positions in advance; stepPlay then takes one per
// tick. Stopping needs only the timer and the button's text, so it may be called when nothing is
// playing, as display does.
void ResultsWindow::setPlaying(bool on) {
    play_->setText(on ? "&Pause" : "&Play");
    if (!on) {
        playTimer_.stop();
        return;
    }
    // Play at the last time begins again from the first; anywhere else it goes on from where the
    // slider stands.
    if (shapeTime_->value() == shapeTime_->maximum())
        shapeTime_->setValue(0);
    // A few seconds whatever the number of saved times: at most 25 frames a
    // second, several saved times a frame when there are many; even steps
    // in log t when the time axis is logarithmic, so early growth is seen.
    const int from = shapeTime_->value();
    const int steps = std::max(1, shapeTime_->maximum() - from);
    // 40 ms is the shortest frame. In 4 s there is room for 100 frames, so 30 remaining steps get
    // a frame each, while 1000 are shown about ten at a time.
    const int frames = std::min(steps, playDuration() / 40);
    playFrames_.clear();
    playNext_ = 0;
    // A logarithm cannot start at 0, the usual first time. The start is raised to a tenth of the
    // next saved time if it is earlier than that: from 0 with 0.01 s next, the steps begin at
    // 0.001 s. Without a positive start and a later end, even steps in the index are used.
    const double first = std::max(shapeTime_->timeAt(from), shapeTime_->timeAt(from + 1) / 10);
    const double last = shapeTime_->timeAt(shapeTime_->maximum());
    const bool log = logTime_->isChecked() && first > 0 && last > first;
    for (int f = 1; f <= frames; ++f) {
        // In log time frame f lies at first · (last / first)^(f / frames): from 0.1 s to 100 s the
        // middle frame is at about 3.2 s. In the linear case 1000 steps in 100 frames give 10, 20,
        // 30 and so on after the start.
        const int index =
            log ? shapeTime_->indexNearest(first * std::pow(last / first, double(f) / frames))
                : from + static_cast<int>(std::lround(double(steps) * f / frames));
        // Early log steps can fall on the same saved time several times. Keeping only positions
        // beyond the previous one makes the list strictly rising, so no tick is spent on an
        // unchanged picture.
        if (index > (playFrames_.empty() ? from : playFrames_.back()))
            playFrames_.push_back(index);
    }
    // Play has to end on the last saved time, and this also makes sure the list is not empty
    // before its size divides the duration below.
    if (playFrames_.empty() || playFrames_.back() != shapeTime_->maximum())
        playFrames_.push_back(shapeTime_->maximum());
    // The duration is shared among the frames kept, not those planned, so the chosen length holds
    // after repeats are dropped: 30 frames in 4000 ms are 133 ms apart.
    playTimer_.setInterval(playDuration() / static_cast<int>(playFrames_.size()));
    playTimer_.start();
}

// The index is not checked; callers pass 0 to 4.
ChartPanel *ResultsWindow::panel(int index) const {
    ChartPanel *panels[] = {finalArea_, weightedArea_, areaOverTime_, shape_, studyPanel_};
    return panels[index];
}

// The run just calculated is loaded directly on the window's thread, without the progress row, and
// does not enter the list of recent files. Before a first completed run nothing changes.
void ResultsWindow::showCompletedRun() {
    const std::optional<CalculationControl::CompletedRun> &run = calculation_.lastCompletedRun();
    if (!run)
        return;
    display(loadCompletedRun(run->profileFile, run->areaFile, run->finalArea));
}

void ResultsWindow::openDataFiles() {
    openFiles(dialogs_->openDataFiles());
}

namespace {

// A QSettings cannot be copied; returning it by value works because the object is built directly
// in the caller.
QSettings recentSettings() {
    return QSettings(QSettings::UserScope, "tarnwick", "tarnwick");
}
const char *const recentKey = "results/recentFiles";
constexpr int recentCount = 8;

} // namespace

// One entry is the list of files opened together, so a run's two files come back as one choice.
// Empty entries are passed over.
QList<QStringList> ResultsWindow::recentFiles() const {
    QList<QStringList> recent;
    for (const QVariant &entry : recentSettings().value(recentKey).toList())
        if (const QStringList files = entry.toStringList(); !files.isEmpty())
            recent << files;
    return recent;
}

void ResultsWindow::rememberRecent(const QStringList &files) {
    QList<QStringList> recent = recentFiles();
    // Files opened again move to the front instead of appearing twice. Two entries are equal only
    // with the same paths in the same order, so the same pair chosen the other way round counts as
    // another entry.
    recent.removeAll(files);
    recent.prepend(files);
    QVariantList stored;
    for (const QStringList &entry : recent.mid(0, recentCount))
        stored << entry;
    QSettings settings = recentSettings();
    settings.setValue(recentKey, stored);
    settings.sync();
    fillRecentMenu();
}

// The menu is built anew from the stored settings, so rememberRecent has to store the list before
// it calls this.
void ResultsWindow::fillRecentMenu() {
    recentMenu_->clear();
    const QList<QStringList> recent = recentFiles();
    int n = 0;
    for (const QStringList &files : recent) {
        QStringList names;
        for (const QString &f : files)
            names << QFileInfo(f).fileName();
        // The number is the entry's Alt key; with the eight entries that rememberRecent keeps it
        // stays a single digit.
        QAction *action =
            recentMenu_->addAction("&" + QString::number(++n) + " " + names.join(", "));
        action->setToolTip(files.join("\n"));
        // The handler holds its own copy of the list, since recent ends with this function.
        connect(action, &QAction::triggered, this, [this, files] { openFiles(files); });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

// One local file among the things dragged is enough. A drag that is not accepted here does not
// reach dropEvent.
void ResultsWindow::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        for (const QUrl &url : event->mimeData()->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
}

void ResultsWindow::dropEvent(QDropEvent *event) {
    QStringList files;
    // Links that are not local files are left out, and a drop with nothing else is ignored.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openFiles(files);
}

// The reading runs on a thread while this function waits in an event loop of its own, so the
// caller gets control back only when the files are shown, refused or given up, yet the window goes
// on painting and taking clicks. The new run replaces the old one only at the end, which is why
// the three early returns after the reading can leave the display alone.
void ResultsWindow::openFiles(const QStringList &chosen) {
    if (chosen.isEmpty())
        return;
    std::vector<std::string> names;
    for (const QString &name : chosen)
        names.push_back(name.toStdString());
    // Disabling the button is not enough: the menu, the recent files and a drop can still call
    // this function from inside the event loop below.
    if (opening_)
        return; // one reading at a time
    opening_ = true;
    cancelRequested_ = false;
    bytesRead_ = 0;
    bytesTotal_ = 0;
    openButton_->setEnabled(false);
    openBar_->setValue(0);
    openProgress_->show();
    RunResults loaded;
    // The thread works on names and loaded of this very call by reference, so the function must
    // not leave before the thread has ended. It reads nothing from the widgets; progress and the
    // wish to cancel pass through members.
    reader_ = QThread::create([this, &names, &loaded] {
        loaded = loadRunResults(names, [this](std::uint64_t done, std::uint64_t total) {
            bytesRead_ = done;
            bytesTotal_ = total;
            return !cancelRequested_;
        });
    });
    QEventLoop wait;
    QTimer progress;
    connect(&progress, &QTimer::timeout, this, [this] {
        // The total is 0 until the reader first reports, and dividing by it has to be avoided. It
        // is read once so that the test and the division use the same number; 30 MB of 120 MB
        // gives 250, shown as 25 %.
        const std::uint64_t total = bytesTotal_;
        openBar_->setValue(total > 0 ? static_cast<int>(bytesRead_ * 1000 / total) : 0);
    });
    // The thread's signal reaches the loop as a queued event. A reading that is over before exec()
    // begins therefore still ends the loop.
    connect(reader_, &QThread::finished, &wait, &QEventLoop::quit);
    progress.start(50);
    reader_->start();
    wait.exec(); // the window stays in use while the files are read
    progress.stop();
    // finished is emitted shortly before the thread has really stopped, and deleting a QThread
    // that still runs aborts the program.
    reader_->wait();
    delete reader_;
    reader_ = nullptr;
    // These resets come before the returns below, so that a cancelled or refused reading leaves
    // the window ready for the next one.
    opening_ = false;
    openProgress_->hide();
    openButton_->setEnabled(true);
    if (loaded.cancelled)
        return; // what was shown stays
    if (!loaded.refusal.empty()) {
        dialogs_->showMessage(loaded.refusal);
        return; // what was shown stays
    }
    // Nothing was refused but nothing can be drawn either; the notes, a line each, say why.
    if (loaded.empty()) {
        std::string message;
        for (const std::string &note : loaded.notes)
            message += (message.empty() ? "" : "\n") + note;
        dialogs_->showMessage(message);
        return; // what was shown stays
    }
    // Only files that gave something to show are remembered, so a cancelled or refused choice does
    // not push out an older entry.
    rememberRecent(chosen);
    // A run killed with its writer: shown as far as it is whole, and said.
    std::string cut = loaded.profile ? cutNote(*loaded.profile) : std::string();
    if (loaded.area && loaded.area->cutBytes)
        cut += (cut.empty() ? "" : "\n") + cutNote(*loaded.area);
    // The notes about cut files were collected first because the move empties loaded. Their
    // message comes after display, so the run is already in view behind the box.
    display(std::move(loaded));
    if (!cut.empty())
        dialogs_->showMessage(cut);
}

// All runs come in here, the empty one at the start included. The order matters: playing stops
// before the data changes, the drawers and options are set next, and rebuildShape comes last, when
// the controls fit the new run.
void ResultsWindow::display(RunResults results) {
    setPlaying(false);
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
        // The ProfileFile's header is preferred when both files are there. This relies on a run
        // that is not empty having at least one of the two.
        const DataFileHeader &h =
            results_.profile ? results_.profile->header : results_.area->header;
        described += "\nR = " + text(h.corralradius) + " nm, run of " + isoDate(h.date);
    }
    for (const std::string &note : results_.notes)
        described += "\n" + text(note);
    runDescription_ = described;
    showHeader();
    useButton_->setEnabled(!results_.empty());
    if (results_.empty())
        openButton_->setFocus(Qt::OtherFocusReason); // what there is to do before a run

    QString runName;
    if (!results_.empty()) {
        const DataFileHeader &h =
            results_.profile ? results_.profile->header : results_.area->header;
        // For example "R10-2026-12-20"; isoDate gives the date without the slashes of the file,
        // which would not do in a file name.
        runName = "R" + text(h.corralradius) + "-" + isoDate(h.date);
    }
    for (ChartPanel *panel : {finalArea_, weightedArea_, areaOverTime_, shape_})
        panel->setRunName(runName);
    // The drawers keep a reference to the member, not to the run as it is now. Drawing later, on a
    // change of options, reads what results_ holds then.
    const RunResults &run = results_;
    finalArea_->setDrawer(
        [&run](QCustomPlot &plot, const ViewOptions &o) { return drawFinalArea(plot, run, o); });
    weightedArea_->setDrawer(
        [&run](QCustomPlot &plot, const ViewOptions &o) { return drawWeightedArea(plot, run, o); });
    // The options have to agree with the spin box, which is put to 0 below with its signals
    // blocked and so cannot pass the value on.
    for (ChartPanel *panel : {finalArea_, weightedArea_, areaOverTime_})
        panel->options().offset = 0;
    finalArea_->redraw();
    weightedArea_->redraw();
    // No time counts as marked, so rebuildShape draws this view anew for the first time shown
    // instead of moving marks that belong to the previous run.
    areaOverTime_->options().time = -1;
    areaOverTime_->setDrawer(
        [&run](QCustomPlot &plot, const ViewOptions &o) { return drawAreaOverTime(plot, run, o); });

    // Either file may hold more offsets, or be absent, so the larger count decides: 11 offsets
    // give a range of 0 to 10. With none the range is 0 to 0.
    int offsets = static_cast<int>(results_.sectionCount());
    if (results_.area)
        offsets = std::max(offsets, static_cast<int>(results_.area->xoffsets.size()));
    // Each setRange or setValue below could otherwise redraw the views halfway through the change.
    // The blockers last to the end of the function, and the single rebuildShape stands in for the
    // signals held back.
    const QSignalBlocker offsetBlock(shapeOffset_);
    const QSignalBlocker timeBlock(shapeTime_);
    shapeOffset_->setRange(0, std::max(0, offsets - 1));
    shapeOffset_->setValue(0);
    // At its old maximum the slider counts as being at the end, so rebuildShape moves it to the
    // last saved time of the new run, however many there are.
    shapeTime_->setValue(shapeTime_->maximum());
    rebuildShape();
}

// Brings the slider, its label, the time mark and the shape's drawer into line with the chosen
// offset and time. It runs for any change of either, so a step of Play passes through it too.
void ResultsWindow::rebuildShape() {
    const auto section = static_cast<std::size_t>(shapeOffset_->value());
    // Only this section of a ProfileFile is in memory; it is checked as it is read.
    const OffsetProfile *shown = results_.section(section);
    // No section, as in a run with only an AreaFile or with a faulty section, is treated like one
    // without times: the controls are switched off and the drawer is still set.
    const std::size_t times = shown != nullptr ? shown->times.size() : 0;
    const bool enabled = times > 0;
    shapeOffset_->setEnabled(shapeOffset_->maximum() > 0);
    shapeTime_->setEnabled(enabled);
    play_->setEnabled(enabled && times > 1);
    playSpeed_->setEnabled(play_->isEnabled());
    {
        // This function is itself the slot of the slider's valueChanged, so changing the range or
        // value unblocked would call it again from within.
        const QSignalBlocker block(shapeTime_);
        // This is read before the range changes. A slider at the end of 100 times goes to the end
        // of 120, index 119, while one at index 40 stays there, or moves to the new end if the
        // section is shorter.
        const bool atEnd = shapeTime_->value() >= shapeTime_->maximum();
        shapeTime_->setRange(0, enabled ? static_cast<int>(times) - 1 : 0);
        if (atEnd)
            shapeTime_->setValue(shapeTime_->maximum());
    }
    shapeTime_->setTimes(shown != nullptr ? shown->times : std::vector<double>());
    const auto time = static_cast<std::size_t>(shapeTime_->value());
    QString timeText;
    if (enabled)
        timeText = "t = " + text(numberText(static_cast<float>(shown->times[time]))) + " s";
    else if (!results_.sectionFault().empty() && section < results_.sectionCount()) {
        timeText = "This section of the ProfileFile is faulty";
        // Kept in the notes of the files shown, where a screen reader finds it too.
        const QString fault = text(results_.sectionFault());
        // The same faulty section can be visited many times; its fault is added to the description
        // once.
        if (!runDescription_.contains(fault)) {
            runDescription_ += "\n" + fault;
            showHeader();
        }
    }
    shapeTimeLabel_->setText(timeText);
    shapeTime_->setAccessibleDescription(shapeTimeLabel_->text());
    // The shape's time marked over time as well, without drawing that view anew.
    const double shownTime = enabled ? shown->times[time] : -1;
    // Moving the existing marks is enough when a time was marked before and another follows. When
    // the first mark appears or the last one goes, the marks have to be made or removed, which
    // takes a full redraw. An unchanged time does neither.
    if (areaOverTime_->options().time != shownTime) {
        const bool marked = areaOverTime_->options().time >= 0;
        areaOverTime_->options().time = shownTime;
        if (marked && shownTime >= 0) {
            moveChosenTime(*areaOverTime_->plot(), shownTime);
            // A queued replot merges requests that come close together, as they do in Play or a
            // quick drag, into one.
            areaOverTime_->plot()->replot(QCustomPlot::rpQueuedReplot);
        } else {
            areaOverTime_->redraw();
        }
    }
    if (QAccessible::isActive()) {
        // The event carries the time in seconds; the slider's own event would carry the index.
        QAccessibleValueChangeEvent changed(shapeTime_, shapeTime_->time());
        QAccessible::updateAccessibility(&changed);
    }
    const RunResults &run = results_;
    // The section and time are captured as numbers and the run by reference. The pointer shown is
    // not kept, since another section may be read before the next drawing.
    shape_->setDrawer([&run, section, time](QCustomPlot &plot, const ViewOptions &o) {
        return drawShape(plot, run, section, time, o);
    });
}

// One tick of Play. The positions come from the list made in setPlaying, so a slider moved by hand
// meanwhile returns to the list at the next tick; moved to the end, it stops Play. After the last
// frame one more tick passes before the button turns back to Play.
void ResultsWindow::stepPlay() {
    if (shapeTime_->value() >= shapeTime_->maximum()) {
        setPlaying(false);
        return;
    }
    if (playNext_ < playFrames_.size())
        shapeTime_->setValue(playFrames_[playNext_++]);
    else
        setPlaying(false);
}

void ResultsWindow::useParameters() {
    // The fields belong to the main window and are left alone while a calculation runs, so the
    // refusal comes before anything is written.
    if (calculation_.running()) {
        dialogs_->showMessage("The parameters cannot be taken over while a calculation runs. "
                              "Abort it or wait until it ends, then choose Use these parameters "
                              "again.");
        return;
    }
    // An absent file is passed as null. No result means either no run at all or two files whose
    // headers differ, and the message is chosen by which of these it is.
    const std::optional<FileFields> fields = fileFields(
        results_.profile ? &*results_.profile : nullptr, results_.area ? &*results_.area : nullptr);
    if (!fields) {
        dialogs_->showMessage(results_.empty()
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
    // The two save intervals may not follow from the files. Such a field keeps the text it had,
    // which the message below points out.
    if (fields->saveThetaKnown)
        form_.savetheta->setText(text(t.savetheta));
    if (fields->saveTimeKnown)
        form_.savetime->setText(text(t.savetime));
    // The sentence is put together from what is missing. With only the time interval unknown it
    // names the time points and ends in "its field keeps its text"; with both unknown the two are
    // joined by "and" and the ending is plural.
    if (!fields->saveThetaKnown || !fields->saveTimeKnown)
        dialogs_->showMessage(
            std::string("The seven parameters were put into the main window. ") +
            (!fields->saveThetaKnown ? "The interval of the directions (Theta points)" : "") +
            (!fields->saveThetaKnown && !fields->saveTimeKnown ? " and " : "") +
            (!fields->saveTimeKnown ? "the interval of the time points" : "") +
            (fields->saveThetaKnown || fields->saveTimeKnown
                 ? " cannot be told from the files; its field keeps its text."
                 : " cannot be told from the files; their fields keep their texts."));
}

} // namespace tarnwick
