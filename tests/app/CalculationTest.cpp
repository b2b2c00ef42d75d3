// Whole calculations driven from the window: progress, results, files,
// Abort, refused input, Calculate and Quit during a run.

#include "FormFixture.h"

#include <QMenuBar>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Works the form by clicks, keys and menu commands, then compares the window, the logged dialogs
// and messages, and the written files with what is expected, often with golden files. The
// fixture's services stand in for file dialogs and message boxes: names holds the answers in the
// order they are asked for. A run takes place inside the click that starts it, so a test steps
// into it through onYield, whose callback receives a rising count and acts at a chosen one. With
// start-up parameters an offset takes 1800 yields, which is how a test aims at a particular
// xoffset.
constexpr long directionsPerOffset = 10 * 180; // start-up parameters: ten steps
// Section k of a profile file starts after headerLines + k * sectionLines lines: section 3 after
// 11 + 552 = 563.
constexpr std::size_t headerLines = 11;
constexpr std::size_t sectionLines = 184;

// The first lines of a data file.
std::vector<std::string> firstLines(const std::string &contents, std::size_t count) {
    std::vector<std::string> lines = dataLines(contents).lines;
    // The minimum matters for a short file: resizing to a larger count would pad the list with
    // empty lines.
    lines.resize(std::min(count, lines.size()));
    return lines;
}

} // namespace

class CalculationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    // lblpct and the bar each time the caption changed during the run.
    QStringList captions;
    // Grows in step with captions, so bars[i] is the bar's fraction at the moment captions[i]
    // appeared.
    std::vector<double> bars;

    // Compares with the last entry only, so a caption that returns later, such as 0% after an
    // abort, is recorded again.
    void recordProgress() {
        if (captions.isEmpty() || captions.back() != fx->caption()) {
            captions << fx->caption();
            bars.push_back(barFraction(fx->control<ProgressArea>("Picture1")));
        }
    }
    void followProgress() {
        fx->onYield([this](long) { recordProgress(); });
    }
    // The order matters: the first dialog asks for the profile file, and the one for the area file
    // comes only after the sweep. An aborted run therefore uses just the first name.
    void scriptFiles() { fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")}; }

  private slots:
    void init() {
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->open());
        // Qt Test runs all the tests on one object, so these lists would otherwise carry over from
        // the test before.
        captions.clear();
        bars.clear();
    }
    void cleanup() { fx.reset(); }

    void defaultCalculation() {
        scriptFiles();
        followProgress();
        // A leftover that the run has to replace, so the check of txtmarea below cannot pass on an
        // untouched field.
        fx->set("txtmarea", "old result");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // The final caption may be set after the last yield, where the callback no longer sees it.
        recordProgress();

        QCOMPARE(captions, QStringList({"0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%",
                                        "80%", "90%", "100%"}));
        for (std::size_t i = 0; i < bars.size(); ++i)
            QVERIFY2(std::abs(bars[i] - 0.1 * static_cast<double>(i)) < 0.01,
                     qPrintable(QString("bar %1 at %2").arg(i).arg(bars[i])));
        QCOMPARE(fx->caption(), QString("100%"));
        QCOMPARE(barFraction(fx->control<ProgressArea>("Picture1")), 1.0);
        // The last row of the area file: offset 0 has the largest final area,
        // 82.41 nm^2; offset 9 the largest weighted one, 81.19 * 2 * 3.14159 * 9.
        QCOMPARE(fx->text("txtmostprob"), QString("  0"));
        QCOMPARE(fx->text("txtmarea"), QString("8.24E+01"));
        QCOMPARE(fx->text("txtm2prob"), QString("  9"));
        // 81.19 * 56.55 is about 4591, shown as 4.59E+03. The weight grows with the offset and is
        // 0 at offset 0, which is why the two results name different offsets.
        QCOMPARE(fx->text("txtm2area"), QString("4.59E+03"));

        QCOMPARE(fileContents(fx->path("profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(fx->path("area.dat")), goldenFile("area-defaults.dat"));
        QCOMPARE(fx->services.dialogFileNames, std::vector<std::string>(2, "*.dat"));
        QCOMPARE(fx->services.dialogFilters,
                 std::vector<std::string>(2, "Data File (*.dat)|*.dat"));
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QVERIFY(!fx->services.busy());
        QCOMPARE(fx->services.events.back(), std::string("message Calculation Complete"));
        QCOMPARE(fx->form->calculation().abortRequested(), std::int16_t{0});
    }

    // Types the numbers in unusual but valid spellings and checks which of them the run rewrites
    // in the fields.
    void fieldsAreNormalised() {
        scriptFiles();
        fx->set("corralradius", "2.0");
        fx->set("diffcoef", "1E7");
        fx->set("conc", "1e-2");
        fx->set("refillflux", " 0.00125 ");
        // The difference from 30 is smaller than a double can hold at this size, so the value is
        // exactly 30 and the field reads "30".
        fx->set("tinc", "30.000000000000001");
        fx->set("tmax", "3e1");
        fx->set("xtaldensity", "+3");
        fx->set("savetheta", "1.0");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        const QStringList after{
            fx->text("corralradius"), fx->text("diffcoef"),  fx->text("conc"),
            fx->text("refillflux"),   fx->text("tinc"),      fx->text("tmax"),
            fx->text("xtaldensity"),  fx->text("savetheta"), fx->text("savetime")};
        // Not every field is rewritten: conc keeps "1e-2" and savetheta keeps "1.0", while
        // diffcoef is spelled out and the blanks around refillflux go.
        QCOMPARE(after,
                 QStringList({"2", "10000000", "1e-2", "0.00125", "30", "30", "3", "1.0", "1"}));
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        // The text of conc stayed as typed, so this shows that the run still took its numeric
        // value.
        QCOMPARE(fx->form->calculation().lastRun().conc, 0.01);
    }

    void progressCaptions_data() {
        QTest::addColumn<QString>("radius");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<double>("bar");
        QTest::newRow("R 3") << "3" << QStringList{"0%", "33%", "66%", "100%"} << 1.0;
        // An offset adds 100 / 2.5 = 40 percent and only two whole offsets fit in the radius, so a
        // completed run ends at 80%.
        QTest::newRow("R 2.5") << "2.5" << QStringList{"0%", "40%", "80%"} << 0.8;
        QTest::newRow("R 1") << "1" << QStringList{"0%", "100%"} << 1.0;
        // The caption drops the fraction of 66.67 instead of rounding it up, while the bar keeps
        // the full two thirds.
        QTest::newRow("R 1.5") << "1.5" << QStringList{"0%", "66%"} << 2.0 / 3;
    }
    void progressCaptions() {
        QFETCH(QString, radius);
        QFETCH(QStringList, expected);
        QFETCH(double, bar);
        scriptFiles();
        followProgress();
        fx->set("corralradius", radius);
        // The captions depend on the number of offsets, not of time steps, so the time limit can
        // be small without changing what is expected.
        fx->set("tmax", "60");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        recordProgress();
        QCOMPARE(captions, expected);
        QVERIFY(std::abs(barFraction(fx->control<ProgressArea>("Picture1")) - bar) < 0.01);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
    }

    // 100 / 97 * 97 falls just short of 100 in double precision.
    void lastOffsetReadsHundred() {
        scriptFiles();
        fx->set("corralradius", "97");
        fx->set("tmax", "30");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // Dropping the fraction of such a value would give 99%, so this run catches a caption
        // computed without allowing for the rounding.
        QCOMPARE(fx->caption(), QString("100%"));
        QCOMPARE(barFraction(fx->control<ProgressArea>("Picture1")), 1.0);
    }

    void abortDuringTheSweep_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("menu") << "menu";
        QTest::newRow("Enter in a field") << "enter";
    }
    void abortDuringTheSweep() {
        QFETCH(QString, how);
        scriptFiles();
        fx->set("txtm2prob", "old");
        // 3 * 1800 + 100 = 5500: three offsets are finished and the caption reads 30% when the
        // abort comes.
        const long abortAt = 3 * directionsPerOffset + 100; // inside xoffset 3
        fx->onYield([&](long n) {
            recordProgress();
            if (n != abortAt)
                return;
            if (how == "button") {
                QTest::mouseClick(fx->control("AbortCalculation"), Qt::LeftButton);
            } else if (how == "menu") {
                fx->form->findChild<QAction *>("mnuAbort")->trigger();
            } else {
                // Return is pressed in an ordinary field, not on the button: during a run it must
                // abort from there too.
                fx->field("savetheta")->setFocus(Qt::TabFocusReason);
                QTest::keyClick(fx->field("savetheta"), Qt::Key_Return);
            }
            // Records the cleared display at once, while the run is still unwinding from the
            // abort.
            recordProgress();
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        recordProgress();

        // The last entry goes from 30% straight to 0%: the offset that was interrupted never
        // counts as done.
        QCOMPARE(captions, QStringList({"0%", "10%", "20%", "30%", "0%"}));
        QCOMPARE(fx->caption(), QString("0%"));
        QCOMPARE(barFraction(fx->control<ProgressArea>("Picture1")), 0.0);
        // txtm2prob held "old" before the run, so an empty field here was really cleared.
        for (const char *name : {"txtmostprob", "txtmarea", "txtm2prob", "txtm2area"})
            QCOMPARE(fx->text(name), QString());
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{1});
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Aborted"});
        QVERIFY(!fx->services.busy());
        // The request stays set after the aborted run; abortBeforeARunDoesNotStopIt checks that
        // such a leftover does not stop the next one.
        QCOMPARE(fx->form->calculation().abortRequested(), std::int16_t{1});

        // Three whole sections, then the first two lines of the fourth.
        const DataLines profile = dataLines(fileContents(fx->path("profile.dat")));
        QVERIFY(profile.complete);
        // 11 + 3 * 184 = 563 lines, which must match the golden file exactly; the two lines after
        // them belong to the interrupted section.
        const std::size_t kept = headerLines + 3 * sectionLines;
        QCOMPARE(profile.lines.size(), kept + 2);
        std::vector<std::string> expected = firstLines(goldenFile("profile-defaults.dat"), kept);
        expected.insert(expected.end(), {"xoffset = 3", " "});
        QVERIFY(profile.lines == expected);
        QVERIFY(!QFile::exists(QString::fromStdString(fx->path("area.dat"))));
    }

    // Abort with no run going must leave nothing behind that would end the run started after it.
    void abortBeforeARunDoesNotStopIt() {
        scriptFiles();
        QTest::mouseClick(fx->control("AbortCalculation"), Qt::LeftButton);
        fx->set("tmax", "30");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QCOMPARE(fx->caption(), QString("100%"));
    }

    void secondRunClearsBeforeItsDialog() {
        scriptFiles();
        fx->set("tmax", "30");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->text("txtmostprob"), QString("  0"));
        QCOMPARE(fx->caption(), QString("100%"));

        // Cancelled once, the dialog comes back; the window is already reset.
        QStringList seen;
        // Takes four values at each dialog: the caption, two of the result fields and the bar.
        fx->services.onDialog = [&] {
            seen << fx->caption() << fx->text("txtmostprob") << fx->text("txtm2area")
                 << QString::number(barFraction(fx->control<ProgressArea>("Picture1")));
        };
        // Answering with the unchanged pattern counts as cancelling, so the profile dialog appears
        // twice before the area dialog.
        fx->services.names = {"*.dat", fx->path("p2.dat"), fx->path("a2.dat")};
        fx->services.messages.clear();
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // Eight values cover the two profile dialogs. The third comes after the sweep, when the
        // progress has moved on, and is left out.
        QCOMPARE(seen.mid(0, 8), QStringList({"0%", "", "", "0", "0%", "", "", "0"}));
        // The log still holds the first run's two dialogs; the second run adds three.
        QCOMPARE(fx->services.dialogFileNames, std::vector<std::string>(5, "*.dat"));
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QVERIFY(QFile::exists(QString::fromStdString(fx->path("a2.dat"))));
    }

    void refusedInput_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // A field without a number is named by its caption, as the limits are.
        QTest::newRow("corralradius not numeric")
            << "corralradius"
            << "abc"
            << "Invalid Data\n\nCorral Radius must be a number. Type a number such as 10, 2.5 "
               "or 1E7.";
        // Built with fromUtf8 because the caption in the message contains an ellipsis outside
        // ASCII.
        QTest::newRow("savetime empty")
            << "savetime"
            << ""
            << QString::fromUtf8("Invalid Data\n\nSave 1 of every \u2026 time points must be a "
                                 "number. Type a number such as 10, 2.5 or 1E7.");
        QTest::newRow("conc with a decimal comma")
            << "conc"
            << "1,5"
            << "Invalid Data\n\nSurface concentration must be a number. Type a number such as "
               "10, 2.5 or 1E7.";
        QTest::newRow("xtaldensity blank")
            << "xtaldensity"
            << "  "
            << "Invalid Data\n\nCrystal Density must be a number. Type a number such as 10, 2.5 "
               "or 1E7.";
        QTest::newRow("corralradius below 1")
            << "corralradius"
            << "0.5"
            << "Invalid Data\n\nCorral Radius must be at least 1 nm and less than 16385 nm. Type a "
               "radius in that range.";
        QTest::newRow("tinc 0")
            << "tinc"
            << "0"
            << "Invalid Data\n\nTime Increment must not be 0. Type the length of one time "
               "step, such as 30.";
        QTest::newRow("xtaldensity 0") << "xtaldensity"
                                       << "0"
                                       << "Invalid Data\n\nCrystal Density must be greater than 0. "
                                          "Type a density such as 3.";
        // 0.4 is a valid number but rounds to 0, which would mean saving one of every zero
        // directions.
        QTest::newRow("savetheta 0.4")
            << "savetheta"
            << "0.4"
            << QString::fromUtf8(
                   "Invalid Data\n\nSave 1 of every \u2026 Theta points must round to a "
                   "whole number from -32768 to 32767 other than 0. Type 1 to "
                   "save every direction.");
        // With a time increment of 30 this asks for more than 33 million steps, far over the
        // limit. The fault lies in two fields together, so the message names both, while the focus
        // goes to tmax.
        QTest::newRow("tmax too many steps")
            << "tmax"
            << "1e9"
            << "Invalid Data\n\nMaximum time allowed divided by Time Increment must give from 1 "
               "to 32767 time steps. Change one of the two.";
    }
    // The menu command moves no focus, so no field check runs before it.
    void refusedInput() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QByteArray field = name.toUtf8();
        fx->set(field, typed);
        fx->set("txtmostprob", "  5");
        // A run that is accepted rewrites this as 10000000, so finding "1E7" afterwards shows that
        // a refusal normalises no field, not even a valid one.
        fx->set("diffcoef", "1E7");
        // Drops anything logged while the fields were being filled, so the check below sees only
        // the refusal.
        fx->services.messages.clear();
        fx->form->findChild<QAction *>("mnucalc")->trigger();

        QCOMPARE(fx->services.messages, std::vector<std::string>{message.toStdString()});
        QCOMPARE(fx->focusName(), name);
        QCOMPARE(fx->text(field), typed);
        QCOMPARE(fx->text("txtmostprob"), QString("  5"));
        QCOMPARE(fx->text("diffcoef"), QString("1E7"));
        // The refusal has to come before the first file dialog and before the pointer is changed.
        QVERIFY(fx->services.dialogFileNames.empty());
        QVERIFY(fx->services.pointerCalls.empty());
        QVERIFY(!fx->form->calculation().running());
    }

    void calculateDuringARunIsIgnored() {
        scriptFiles();
        // Tries the button, the menu, Return and the shortcut at different points, all within the
        // 18000 yields of a run with ten offsets: 500 falls in xoffset 0, 2500 in 1 and 7000 in 3.
        fx->onYield([&](long n) {
            if (n == 500) {
                QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
            } else if (n == 2500) {
                fx->form->findChild<QAction *>("mnucalc")->trigger();
            } else if (n == 7000) {
                fx->control("Calculate")->setFocus(Qt::TabFocusReason);
                QTest::keyClick(fx->control("Calculate"), Qt::Key_Return);
            } else if (n == 9000) {
                QTest::keyClick(fx->control("Calculate"), Qt::Key_C, Qt::AltModifier);
            }
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // A second run, nested or queued, would have asked for two more names. The golden files
        // below show that the attempts did not disturb the first run either.
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{2});
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QCOMPARE(fileContents(fx->path("profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(fx->path("area.dat")), goldenFile("area-defaults.dat"));
    }

    // A run reads its parameters once, at the start; typing in the fields and the check on leaving
    // one must not reach it.
    void editsDuringARunDoNotReachIt() {
        scriptFiles();
        fx->onYield([&](long n) {
            if (n == 10) {
                fx->type("tinc", "abc");
                QTest::keyClick(fx->field("tinc"), Qt::Key_Tab); // "Invalid Data", run goes on
                fx->type("tinc", "15");
                fx->type("conc", "0.5");
            }
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // The order shows that the field check spoke up in the middle of the run, which then went
        // on to its normal end.
        QCOMPARE(fx->services.messages,
                 std::vector<std::string>({"Invalid Data", "Calculation Complete"}));
        QCOMPARE(fileContents(fx->path("profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fx->form->calculation().lastRun().conc, 0.01);
    }

    void printDuringARun() {
        scriptFiles();
        // Counted inside the callback, to show that the page was printed during the run and not
        // held back until its end.
        std::size_t printedAtOnce = 0;
        fx->onYield([&](long n) {
            if (n == 100) {
                fx->set("conc", "0.5");
                QTest::mouseClick(fx->control("cmdPrint"), Qt::LeftButton);
                printedAtOnce = fx->printer.documents.size();
            }
        });
        // Set before the run, unlike the 0.5 typed at yield 100, so the printed value tells which
        // of the two was used.
        fx->set("conc", "0.02");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(printedAtOnce, std::size_t{1});
        QCOMPARE(fx->printer.documents.size(), std::size_t{1});
        // The running calculation's concentration, not the field's later text.
        const std::vector<std::string> &lines = fx->printer.documents.front();
        QCOMPARE(lines[6], std::string("  surface concentration (molecules/nm^2) = 2.00E-02"));
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
    }

    void quitDuringARun_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Quit button") << "button";
        QTest::newRow("menu command") << "menu";
        QTest::newRow("closing the window") << "close";
    }
    void quitDuringARun() {
        QFETCH(QString, how);
        scriptFiles();
        long yields = 0;
        // 2 * 1800 + 900 = 4500, halfway through xoffset 2.
        const long quitAt = 2 * directionsPerOffset + 900; // inside xoffset 2
        fx->onYield([&](long n) {
            yields = n;
            if (n != quitAt)
                return;
            fx->quitBy(how);
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);

        // The callback stores each count it gets, so equality means that the sweep never yielded
        // again after the quit.
        QCOMPARE(yields, quitAt);
        QVERIFY(!fx->form->isVisible());

        // Unlike Abort, quitting ends the run without a message box, which would otherwise hold up
        // the closing window.
        QVERIFY(fx->services.messages.empty());
        QVERIFY(!fx->services.busy());
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{1});
        const DataLines profile = dataLines(fileContents(fx->path("profile.dat")));
        QVERIFY(profile.complete);
        // 11 + 2 * 184 = 379 whole lines, followed by the two opening lines of the interrupted
        // section, just as after an abort.
        const std::size_t kept = headerLines + 2 * sectionLines;
        std::vector<std::string> expected = firstLines(goldenFile("profile-defaults.dat"), kept);
        expected.insert(expected.end(), {"xoffset = 2", " "});
        QVERIFY(profile.lines == expected);
    }

    // A device, a pipe or a socket would swallow the data or hold the window
    // until something reads it: the user is told and asked again.
    void deviceAsDataFileIsRefused() {
        // A device comes first for both files, so each dialog has to refuse once and then accept
        // the name that follows.
        fx->services.names = {"/dev/full", fx->path("profile.dat"), "/dev/null",
                              fx->path("area.dat")};
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // Two refusals and two accepted names make four dialogs; the completion message comes on
        // top of the two refusals.
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{4});
        QCOMPARE(fx->services.messages.size(), std::size_t{3});
        for (const auto &[message, name] : {std::pair{fx->services.messages[0], "/dev/full"},
                                            {fx->services.messages[1], "/dev/null"}}) {
            QVERIFY2(
                QString::fromStdString(message).contains(QString("\"%1\" is a device").arg(name)),
                message.c_str());
            QVERIFY2(QString::fromStdString(message).contains("Choose another name or folder"),
                     message.c_str());
        }
        QCOMPARE(fx->services.messages[2], std::string("Calculation Complete"));
        QCOMPARE(fileContents(fx->path("profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(fx->path("area.dat")), goldenFile("area-defaults.dat"));
        QVERIFY(!fx->services.busy());
    }

    // The largest run the limits allow needs about 1.6 TB of data files and
    // 10 GB of memory: refused up front, never a failure hours into the run.
    void runTooLargeForTheMachineIsRefused() {
        scriptFiles();
        // The top of the limits: 16384 offsets, 32767 steps and 180 directions come to about
        // 9.7e10 single steps.
        fx->set("corralradius", "16384");
        fx->set("tinc", "1");
        fx->set("tmax", "32767");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->services.messages.size(), std::size_t{1});
        const QString message = QString::fromStdString(fx->services.messages.front());
        QVERIFY2(message.startsWith("The calculation was not started: "), qPrintable(message));
        // The refusal must come before either file is created, so no empty file is left under the
        // chosen names.
        QVERIFY(!QFile::exists(QString::fromStdString(fx->path("profile.dat"))));
        QVERIFY(!QFile::exists(QString::fromStdString(fx->path("area.dat"))));
        QCOMPARE(fx->text("txtmostprob"), QString());
        QVERIFY(!fx->services.busy());
        QVERIFY(!fx->form->calculation().running());

        // The window stays usable: the next run, within the machine, completes.
        fx->services.messages.clear();
        fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")};
        // Back to ten offsets and 300 / 30 = ten steps.
        fx->set("corralradius", "10");
        fx->set("tinc", "30");
        fx->set("tmax", "300");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->services.messages.back(), std::string("Calculation Complete"));
    }
};

QTEST_MAIN(CalculationTest)
#include "CalculationTest.moc"
