/*
 * Builds the main window from a table of control specifications and routes its buttons and menu
 * commands to the calculation, the report and the results window. Controls are created first, then
 * found again by name to fill the members, and only then described, ordered and connected. The
 * calculation object holds the run state that the closing paths consult: a quit during a run is
 * only recorded there, and runCalculation closes the window once the run is over. The results
 * window is made on first request and then reused.
 */
#include "app/MainForm.h"

#include "app/CalculationControl.h"
#include "app/DefaultButton.h"
#include "app/FieldChecks.h"
#include "app/FieldTips.h"
#include "app/FormLayout.h"
#include "app/HelpMenu.h"
#include "app/ProgressArea.h"
#include "app/ScreenFit.h"
#include "app/results/ResultsWindow.h"
#include "common/Conversions.h"
#include "model/StartUpFields.h"
#include "output/PlatformServices.h"
#include "output/PrintedReport.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// The client widget is the parent and so the owner of the new control. The object name set at the
// end is the key by which bind and applyTabOrder find the control again.
QWidget *createControl(const ControlSpec &entry, QWidget *client) {
    QWidget *control = nullptr;
    switch (entry.kind) {
    case ControlKind::label: {
        auto *label = new QLabel(QString::fromUtf8(entry.caption), client);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = label;
        break;
    }
    case ControlKind::textField:
        control = new QLineEdit(client);
        break;
    case ControlKind::pushButton: {
        auto *button = new QPushButton(QString::fromUtf8(entry.caption), client);
        button->setAutoDefault(false); // Enter is the window's own affair
        button->setFocusPolicy(Qt::StrongFocus);
        control = button;
        break;
    }
    case ControlKind::frame: {
        auto *frame = new QFrame(client);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        // Clicks pass through the frame to whatever lies beneath it, so a frame drawn around
        // fields does not block them.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        control = frame;
        break;
    }
    case ControlKind::drawingArea:
        control = new ProgressArea(client);
        break;
    }
    control->setObjectName(QString::fromUtf8(entry.name));
    control->setGeometry(twipsRect(entry));
    return control;
}

// The platform's keys for a command; platforms without them (Windows has no
// Quit key) get the usual one.
QList<QKeySequence> desktopKeys(QKeySequence::StandardKey key, QKeyCombination usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys.append(QKeySequence(usual));
    return keys;
}

// The member's own type selects the class to search for, so name and class must both match the
// table entry. A mismatch yields null, on which the assertion stops a debug build.
template <class Widget> void bind(Widget *&member, QWidget *client, const char *name) {
    member = client->findChild<Widget *>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(member);
}

QString qtText(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

MainForm::MainForm(PlatformServices &services, QWidget *parent)
    : QMainWindow(parent), services_(services) {
    setObjectName("MainForm");
    setWindowTitle("Tarnwick 3.0");
    auto *client = new QWidget(this);
    client->setObjectName("client");
    // This fixed size is what the window's size hint is built from in placeWindow.
    client->setFixedSize(twipsToPixels(clientWidthTwips), twipsToPixels(clientHeightTwips));
    // The layout was drawn for a small sans-serif face: two lines of it fit
    // the two-line labels.
    QFont text;
    text.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial",
                      "DejaVu Sans Condensed"});
    text.setStyleHint(QFont::SansSerif);
    text.setPointSize(8);
    client->setFont(text);
    setCentralWidget(client);
    createControls(client);
    bindControls(client);
    nameControlsForScreenReaders();
    createMenu();
    // Needs no member, since the window owns it. It comes after createMenu so that Help stands
    // behind the commands in the menu bar.
    new HelpMenu(*this);
    setFieldTips(*this);
    applyTabOrder(client);

    calculation_ = std::make_unique<CalculationControl>(*this, services_);
    // The checks have to be in place before startUp fills the fields, because setting a text there
    // already sets off a check.
    fieldChecks_ = new FieldChecks(*this, services_, this);
    defaultButton_ = new DefaultButton(AbortCalculation, this);
    // Relies on applyTabOrder having run: it takes the focus from labels and frames, so this test
    // passes over them.
    for (QWidget *control : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control->focusPolicy() & Qt::TabFocus)
            defaultButton_->watch(control);

    connect(Calculate, &QPushButton::clicked, this, &MainForm::runCalculation);
    connect(mnucalc, &QAction::triggered, this, &MainForm::runCalculation);
    connect(AbortCalculation, &QPushButton::clicked, this, &MainForm::requestAbort);
    connect(mnuAbort, &QAction::triggered, this, &MainForm::requestAbort);
    connect(cmdPrint, &QPushButton::clicked, this, &MainForm::printReport);
    connect(mnuPrint, &QAction::triggered, this, &MainForm::printReport);
    connect(Quit, &QPushButton::clicked, this, &MainForm::quitProgram);
    connect(mnuQuit, &QAction::triggered, this, &MainForm::quitProgram);
    connect(mnuResults_, &QAction::triggered, this, &MainForm::showResults);

    placeWindow();
    startUp();
}

// Defined here because the header only declares CalculationControl, and unique_ptr needs the
// complete type to delete it.
MainForm::~MainForm() = default;

void MainForm::createControls(QWidget *client) {
    for (const ControlSpec &entry : mainFormControls())
        createControl(entry, client);
}

// Each name must be that of a direct child made by createControls. A control added to the form
// needs both a table entry and a line here before its member can be used.
void MainForm::bindControls(QWidget *client) {
    bind(Label7, client, "Label7");
    bind(corralradius, client, "corralradius");
    bind(Label1, client, "Label1");
    bind(diffcoef, client, "diffcoef");
    bind(Label2, client, "Label2");
    bind(conc, client, "conc");
    bind(Label4, client, "Label4");
    bind(refillflux, client, "refillflux");
    bind(Label5, client, "Label5");
    bind(tinc, client, "tinc");
    bind(Label6, client, "Label6");
    bind(tmax, client, "tmax");
    bind(Label8, client, "Label8");
    bind(xtaldensity, client, "xtaldensity");
    bind(Label9, client, "Label9");
    bind(Label3, client, "Label3");
    bind(savetheta, client, "savetheta");
    bind(Label11, client, "Label11");
    bind(Label10, client, "Label10");
    bind(savetime, client, "savetime");
    bind(Label12, client, "Label12");
    bind(Calculate, client, "Calculate");
    bind(AbortCalculation, client, "AbortCalculation");
    bind(cmdPrint, client, "cmdPrint");
    bind(Quit, client, "Quit");
    bind(lblProg, client, "lblProg");
    bind(Picture1, client, "Picture1");
    bind(lblpct, client, "lblpct");
    bind(Shape2, client, "Shape2");
    bind(Label13, client, "Label13");
    bind(txtmostprob, client, "txtmostprob");
    bind(Label14, client, "Label14");
    bind(txtmarea, client, "txtmarea");
    bind(Shape1, client, "Shape1");
    bind(lblmost, client, "lblmost");
    bind(txtm2prob, client, "txtm2prob");
    bind(Label15, client, "Label15");
    bind(txtm2area, client, "txtm2area");

    // A font of its own, as Label7 would otherwise inherit the 8-point font of the client widget.
    // The size of 13.5 is not a whole number and needs the floating-point setter.
    QFont heading("MS Sans Serif");
    heading.setStyleHint(QFont::SansSerif);
    heading.setPointSizeF(13.5);
    heading.setWeight(QFont::Normal);
    heading.setItalic(false);
    heading.setUnderline(false);
    heading.setStrikeOut(false);
    Label7->setFont(heading);
}

// Copies the captions as they stand, so it must run after bindControls, and a caption changed
// later does not reach the accessible name.
void MainForm::nameControlsForScreenReaders() {
    // Each field is announced by the caption beside it; no buddy, so that no
    // label gains an access key.
    const std::pair<QLineEdit *, const QLabel *> captioned[] = {
        {corralradius, Label1}, {diffcoef, Label2},   {conc, Label4},        {refillflux, Label5},
        {tinc, Label6},         {tmax, Label8},       {xtaldensity, Label9}, {txtmostprob, Label13},
        {txtmarea, Label14},    {txtm2prob, lblmost}, {txtm2area, Label15},
    };
    for (const auto &[field, label] : captioned)
        field->setAccessibleName(label->text());
    // The two thinning fields share their first caption; the one after the
    // field tells them apart.
    savetheta->setAccessibleName(Label3->text() + QString::fromUtf8(" … ") + Label11->text());
    savetime->setAccessibleName(Label10->text() + QString::fromUtf8(" … ") + Label12->text());

    // text() returns a copy, so the colon goes from the accessible name only and stays in the
    // visible caption.
    Picture1->setAccessibleName(lblProg->text().remove(QLatin1Char(':')));
    Picture1->setPercentageLabel(lblpct);
}

void MainForm::createMenu() {
    // Top-level commands without drop-downs: choosing one runs it at once.
    auto command = [this](const char *name, const char *caption) {
        QAction *action = menuBar()->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        return action;
    };
    mnucalc = command("mnucalc", "&Calculate");
    mnuAbort = command("mnuAbort", "&Abort");
    mnuPrint = command("mnuPrint", "&Print");
    mnuQuit = command("mnuQuit", "&Quit");
    // The desktop's usual keys, besides the access keys.
    mnuPrint->setShortcuts(desktopKeys(QKeySequence::Print, Qt::CTRL | Qt::Key_P));
    mnuQuit->setShortcuts(desktopKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    mnuResults_ = command("mnuResults", "&Results");
}

// Collects the controls that are neither labels nor frames, sorts them by tabIndex and links each
// to its successor. Entries with indices 3, 1 and 2 become 1, 2, 3 and take two calls: 1 to 2,
// then 2 to 3. Equal indices would come out in no particular order. Every table entry must already
// exist as a control, since the lookup result is used without a test.
void MainForm::applyTabOrder(QWidget *client) {
    std::vector<const ControlSpec *> order;
    for (const ControlSpec &entry : mainFormControls()) {
        QWidget *control =
            client->findChild<QWidget *>(QString::fromUtf8(entry.name), Qt::FindDirectChildrenOnly);
        if (entry.kind == ControlKind::label || entry.kind == ControlKind::frame) {
            control->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        order.push_back(&entry);
    }
    std::sort(order.begin(), order.end(),
              [](const ControlSpec *a, const ControlSpec *b) { return a->tabIndex < b->tabIndex; });
    // Starts at 1 because each step looks back one place; with fewer than two entries nothing is
    // linked.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(client->findChild<QWidget *>(QString::fromUtf8(order[i - 1]->name),
                                                 Qt::FindDirectChildrenOnly),
                    client->findChild<QWidget *>(QString::fromUtf8(order[i]->name),
                                                 Qt::FindDirectChildrenOnly));
}

void MainForm::placeWindow() {
    // The window keeps the size of its client area and menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Lays the window out now, before it is shown, so that the position read next already includes
    // the height of the menu bar.
    layout()->activate();
    const int menuHeight = centralWidget()->y();
    // The stored position is that of the client area, so the window starts higher by the menu's
    // height. With a client top of 100 pixels and a menu 22 high, the window starts at 78 and the
    // client area lands at 100.
    const QRect fixed(
        QPoint(twipsToPixels(clientLeftTwips), twipsToPixels(clientTopTwips) - menuHeight),
        sizeHint());
    // On a small screen the fixed place would hide the results below its edge.
    const QScreen *onScreen = QGuiApplication::screenAt(fixed.topLeft());
    // screenAt gives null when the point lies on no screen; the window's own screen then sets the
    // limits.
    setGeometry(keptOnScreen(fixed, (onScreen ? onScreen : screen())->availableGeometry()));
}

// Runs last in the constructor, when the members are bound and the checks are made.
void MainForm::startUp() {
    const FieldTexts start = startUpFields();
    corralradius->setText(qtText(start.corralradius));
    diffcoef->setText(qtText(start.diffcoef));
    conc->setText(qtText(start.conc));
    refillflux->setText(qtText(start.refillflux));
    tinc->setText(qtText(start.tinc));
    tmax->setText(qtText(start.tmax));
    xtaldensity->setText(qtText(start.xtaldensity));
    savetheta->setText(qtText(start.savetheta));
    savetime->setText(qtText(start.savetime)); // a change: its check runs, and passes
    Calculate->setFocus();
}

// The tests of running() cover a call that comes back while a run is still going on: the results
// must not be refreshed and the window must not close until that run has ended.
void MainForm::runCalculation() {
    calculation_->runCalculation();
    // An open results window follows each run that completes.
    if (results_ && calculation_->lastCompletedRun() && !calculation_->running())
        results_->showCompletedRun();
    // Completes a quit recorded during the run. closeEvent now finds no run and accepts.
    if (calculation_->quitRequested() && !calculation_->running())
        close();
}

void MainForm::requestAbort() {
    calculation_->requestAbort();
}

// Most texts are read from the fields as they stand now, but conc comes from the last run, so
// editing that field afterwards does not change the report.
void MainForm::printReport() {
    if (!printer_)
        return;
    // The values are matched by position, so their order must follow the members of ReportFields.
    const ReportFields fields{
        corralradius->text().toStdString(), diffcoef->text().toStdString(),
        refillflux->text().toStdString(),   tinc->text().toStdString(),
        tmax->text().toStdString(),         xtaldensity->text().toStdString(),
        txtmostprob->text().toStdString(),  txtmarea->text().toStdString(),
        txtm2prob->text().toStdString(),    txtm2area->text().toStdString(),
    };
    // The qualified name is needed: a plain printReport would find this member function instead of
    // the free one.
    tarnwick::printReport(fields, calculation_->lastRun().conc, services_.today(), *printer_);
}

// Placing and filling happen only on creation; afterwards runCalculation keeps the window up to
// date, and it stays where the user moved it. The pointer is not cleared anywhere here, so the
// results window must survive being closed.
void MainForm::showResults() {
    if (!results_) {
        results_ = new ResultsWindow(*this, *calculation_, services_, this);
        results_->placeBeside(*this);
        results_->showCompletedRun();
    }
    results_->show();
    results_->raise();
    results_->activateWindow();
}

void MainForm::openDataFiles(const QStringList &files) {
    // Also makes the window if there is none yet, so results_ can be used on the next line.
    showResults();
    results_->openFiles(files);
}

// During a run this only leaves a request and returns; the actual close then comes from
// runCalculation. Otherwise close() goes through closeEvent, which accepts.
void MainForm::quitProgram() {
    if (calculation_->running()) {
        calculation_->requestQuit();
        emit quitWhileRunning();
    } else
        close();
}

void MainForm::closeEvent(QCloseEvent *event) {
    // During a run the window closes once the sweep has stopped and the
    // first data file is closed (see runCalculation).
    if (calculation_->running()) {
        calculation_->requestQuit();
        emit quitWhileRunning();
        // Keeps the window open, and with it the objects the run is still using.
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tarnwick
