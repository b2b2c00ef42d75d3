// The results window after a default calculation: what each figure holds,
// against the result fields and the data files as written; its axes, linked
// views, export, copy, zoom, opening files and taking their parameters over.

#include "FormFixture.h"

#include "app/results/ChartPanel.h"
#include "app/results/FigureText.h"
#include "app/results/ResultCharts.h"
#include "app/results/ResultsServices.h"
#include "app/results/ResultsWindow.h"

#include <qcustomplot.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <fstream>

#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The file dialogs of the results window, answered from a script.
class FakeDialogs : public ResultsServices {
  public:
    // Handed out once: openDataFiles takes this list and leaves it empty, so a test sets it before
    // each open. A further call without setting it gets an empty list.
    QStringList nextOpen;
    // Unlike nextOpen this answer stays after use, so a test can read the path back from it once
    // the export is done. It also answers later exports until another name is set;
    // altEOpensTheExportMenu clears it to answer with no name.
    QString nextExport;
    // figureSettings writes this over the resolution in nextSettings, so a test that wants another
    // one must change it here, as tiffAtThePrintSize does with 600, and put 300 back afterwards.
    int nextDpi = 300;
    // The three lists below grow together, one entry for each call of exportFileName, and are not
    // cleared between tests. Tests therefore look at back() or compare the size before and after.
    QStringList exportFilters;
    QStringList exportTitles;
    QStringList suggestedNames;

    // std::exchange returns the scripted list and empties it in the same step, which is what makes
    // the answer good for one call only.
    QStringList openDataFiles() override { return std::exchange(nextOpen, {}); }
    QString nextStudy;
    // The same one-time answer as openDataFiles. Tests that call ResultsWindow::openStudyFolder
    // with a path do not need it; only the openStudy button asks here.
    QString openStudyFolder() override { return std::exchange(nextStudy, {}); }
    QString exportFileName(const QString &title, const QString &filter,
                           const QString &suggested) override {
        // Recorded before the answer is returned, so a request counts even when nextExport is
        // empty. altEOpensTheExportMenu relies on this: it sees exportTitles grow by one although
        // no file name is given.
        exportTitles << title;
        exportFilters << filter;
        suggestedNames << suggested;
        return nextExport;
    }
    FigureSettings nextSettings; // as on screen unless a test asks for print
    // Both arguments are ignored and a value is returned on each call, so this fake cannot stand
    // for a cancelled settings dialog. The export goes on with nextSettings, its resolution
    // replaced by nextDpi.
    std::optional<FigureSettings> figureSettings(ExportFormat, const FigureSettings &) override {
        FigureSettings s = nextSettings;
        s.dpi = nextDpi;
        return s;
    }
    // Kept over the whole test run, separate from the main window's messages in fx.services. A
    // test that expects one new message takes the size first and checks for size + 1.
    std::vector<std::string> messages;
    void showMessage(const std::string &text) override { messages.push_back(text); }
};

// A data file's lines as tab-separated fields, read without the program's reader.
std::vector<QStringList> fieldsOf(const std::string &path) {
    // fileContents first waits for files still being closed, and dataLines drops the CR LF. split
    // keeps empty fields, so a column keeps its index: in an AreaFile row field 0 is the time and
    // field x + 1 the area of xoffset x.
    std::vector<QStringList> rows;
    for (const std::string &line : dataLines(fileContents(path)).lines)
        rows.push_back(QString::fromStdString(line).split('\t'));
    return rows;
}

// Reads back what is drawn, as (key, value) pairs, whether the plottable is a graph or a curve. A
// graph holds its points sorted by key, a curve in the order of its parameter, so an outline keeps
// its drawing order. A null pointer or another kind, such as the colour map, passes both casts as
// null and gives an empty list.
QList<QPointF> pointsOf(QCustomPlot *plot, const QString &name) {
    QList<QPointF> points;
    QCPAbstractPlottable *p = plottableNamed(*plot, name);
    if (auto *graph = qobject_cast<QCPGraph *>(p))
        for (const QCPGraphData &d : *graph->data())
            points << QPointF(d.key, d.value);
    if (auto *curve = qobject_cast<QCPCurve *>(p))
        for (const QCPCurveData &d : *curve->data())
            points << QPointF(d.key, d.value);
    return points;
}

// rect picks one of the figure's axis rectangles. In the area over time view 0 holds the curves
// and 1 the heat map, so a test that works on the heat map must pass 1 or it gets pixel positions
// of the wrong panel.
QCPAxis *axisOf(QCustomPlot *plot, QCPAxis::AxisType side, int rect = 0) {
    return plot->axisRect(rect)->axis(side);
}

// The whole title, before its lines are broken to fit the figure.
QString titleOf(QCustomPlot *plot) {
    // Tests look for phrases such as "R = 10 nm, run of 1999-08-18", which a line break put in to
    // fit a narrow figure could split. The property holds the unbroken text; where it is not set,
    // the text shown is taken.
    const auto *title = plot->findChild<QCPTextElement *>("title");
    const QVariant whole = title->property("wholeText");
    return whole.isValid() ? whole.toString() : title->text();
}

// These serve both as the argument of panel() and chart() and as the index in the "views" tab
// widget, so the two must stay in the same order. The loops over tabs 0 to 3 rely on these values
// too; the study's view is index 4.
constexpr int finalAreaTab = 0;
constexpr int weightedAreaTab = 1;
constexpr int areaOverTimeTab = 2;
constexpr int shapeTab = 3;

} // namespace

// All tests share one main window, one results window and the files of one default calculation. Qt
// Test runs the private slots in the order they are declared, and several tests leave state that a
// later one needs, such as the files opened, the study shown or a field's text. A test moved,
// added or run alone must find or set up that state. A test that changes the size, tab, log axis
// or dialogs puts them back for those after it.
class ResultsWindowTest : public QObject {
    Q_OBJECT
    FormFixture fx;
    // The window gets the address of this object, so it is a member and not a local of one test.
    // Tests that go through Qt's own dialogs call setDialogs(nullptr) and must hand this one back
    // before their checks, as a failed check leaves the function at once.
    FakeDialogs dialogs;
    // Set by openResults and owned by the main form, whose child it is. Closing the window only
    // hides it: ctrlWClosesEscapeDoesNot goes on using this pointer after the close.
    ResultsWindow *results = nullptr;
    // Rows 0 to 11 are the header, rows 12 to 21 the ten times 30 to 300 s. So area[12 + t][x + 1]
    // is the area of xoffset x at the time with index t, and area.back() holds the final areas.
    std::vector<QStringList> area;    // AreaFile of the default run
    // Read once in initTestCase. It keeps describing the default run when a later test has opened
    // other files, so it may be compared only while the window shows that run.
    std::vector<QStringList> profile; // ProfileFile of the default run
    QTemporaryDir settingsDir;        // recent files and folders, not the user's

    // Valid only once openResults has found the window. Index 4, the study's panel, is asked of
    // results directly in the tests below.
    ChartPanel *panel(int tab) const { return results->panel(tab); }
    // The plot itself stays, but redrawing may replace the axes in it, so axis pointers are
    // fetched again after a redraw; zoomAndReset shows this.
    QCustomPlot *chart(int tab) const { return panel(tab)->plot(); }

    // Opens the window from the keyboard: Alt+R is the access key of the "&Results" command,
    // pressed while a text field has the focus. When no window comes up findChild gives null,
    // which initTestCase checks before any test uses the pointer.
    void openResults() {
        fx.field("conc")->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(fx.field("conc"), 'R', Qt::AltModifier);
        results = fx.form->findChild<ResultsWindow *>("ResultsWindow");
    }

  private slots:
    void initTestCase() {
        // Must come before fx.open(), which builds the main window: settings read or written from
        // then on go to the temporary folder. Otherwise the recent files of the person running the
        // tests would change the outcome and be changed by it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QVERIFY(fx.open());
        // The save dialog answers from this list in order: the ProfileFile is asked for first, the
        // AreaFile second. Swapped names would put each content under the other's name.
        fx.services.names = {fx.path("profile.dat"), fx.path("area.dat")};
        // The click returns only when the calculation has ended, because the run processes events
        // from inside the button's handler. The message can therefore be checked on the next line
        // without waiting.
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx.services.messages, std::vector<std::string>{"Calculation Complete"});
        area = fieldsOf(fx.path("area.dat"));
        profile = fieldsOf(fx.path("profile.dat"));
        // 12 header lines and one row for each of the 300 / 30 = 10 saved times. The fixed row
        // numbers 12 and 21 in the tests below rest on this count.
        QCOMPARE(area.size(), std::size_t{22});

        openResults();
        QVERIFY(results);
        // Many tests turn coordinates into pixels and send mouse events there, which needs a
        // window that has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(results));
        results->setDialogs(&dialogs);
    }

    // A window of its own before any run: it offers to open data files.
    void beforeAnyRunOffersToOpenFiles() {
        // A second main window with its own temporary folder, so that no run has been made in it.
        // The shared window already shows the default run and could not be used for this.
        FormFixture fresh;
        QVERIFY(fresh.open());
        fresh.form->findChild<QAction *>("mnuResults")->trigger();
        auto *window = fresh.form->findChild<ResultsWindow *>("ResultsWindow");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->findChild<QLabel *>("source")->text().startsWith("No run yet"));
        // The button has the focus from the start, so a user without any run can press a key at
        // once to choose files.
        QVERIFY(window->findChild<QPushButton *>("openDataFiles")->hasFocus());
        QVERIFY(!window->findChild<QPushButton *>("useParameters")->isEnabled());
        // The four views of a run hold no curve at all, not even an empty one under its usual
        // name.
        for (int tab = 0; tab < 4; ++tab)
            QCOMPARE(window->panel(tab)->plot()->plottableCount(), 0);
        fresh.quitBy("menu");
    }

    // The position matters because the four older commands keep their places: index 4, counted
    // from 0, must be Results, and whatever follows must be a menu.
    void resultsIsTheFifthCommand() {
        // After the four commands, before the Help menu.
        const QList<QAction *> actions = fx.form->menuBar()->actions();
        QVERIFY(actions.size() >= 5);
        QCOMPARE(actions[4]->objectName(), QString("mnuResults"));
        QCOMPARE(actions[4]->text(), QString("&Results"));
        // Without a menu of its own the entry acts at once when chosen, which openResults needs: a
        // single Alt+R has to open the window.
        QVERIFY(actions[4]->menu() == nullptr);
        for (qsizetype i = 5; i < actions.size(); ++i)
            QVERIFY(actions[i]->menu() != nullptr);
        QVERIFY(results->isVisible());
        QVERIFY(results->findChild<QLabel *>("source")->text().contains("profile.dat"));
    }

    // The final areas are the AreaFile's last row; the mark sits where
    // txtmostprob says, labelled with the area txtmarea rounds.
    void finalAreaChartHoldsTheFinalRow() {
        // Compared with the file read by fieldsOf, not with the window's own reader, so a fault in
        // that reader cannot cancel out. Field 0 of the row is the time, hence x + 1 for offset x.
        const QList<QPointF> points = pointsOf(chart(finalAreaTab), "finalArea");
        QCOMPARE(points.size(), 10);
        for (int x = 0; x < 10; ++x) {
            QCOMPARE(points[x].x(), double(x));
            QCOMPARE(points[x].y(), area.back()[x + 1].toDouble());
        }
        // The mark is a plottable of its own with a single point. Its position comes from the main
        // window's field and its height from the curve; indexing the curve by the offset works
        // because the offsets are 0, 1, 2 and so on.
        const QList<QPointF> largest = pointsOf(chart(finalAreaTab), "largest");
        QCOMPARE(largest.size(), 1);
        QCOMPARE(largest[0].x(), fx.text("txtmostprob").trimmed().toDouble());
        QCOMPARE(largest[0].y(), points[int(largest[0].x())].y());
        // The area as every number of the figures is written, not the field's three digits.
        const QString numbers = "x = " + fx.text("txtmostprob").trimmed() + " nm, " +
                                figureNumber(largest[0].y()) + " nm²";
        // The field keeps three digits, so it may differ from the full number by up to half a unit
        // in the third, at worst 0.5 %. For example 82.414 shown as 82.4 gives a ratio of 1.00017,
        // well within 0.005.
        QVERIFY(std::abs(largest[0].y() / fx.text("txtmarea").trimmed().toDouble() - 1) < 0.005);
        // The name of the plottable and the text item on the figure are made separately, so both
        // are checked for the same numbers.
        const QString label = plottableNamed(*chart(finalAreaTab), "largest")->name();
        QVERIFY2(label.contains(numbers), qPrintable(label));
        // The label on the figure carries the same texts.
        const auto *drawn = chart(finalAreaTab)->findChild<QCPItemText *>("largestLabel");
        // Checked before use, since findChild gives null when the item was not drawn and the next
        // line reads its text.
        QVERIFY(drawn);
        QVERIFY2(drawn->text().contains(numbers), qPrintable(drawn->text()));
        // Quantities in words with their units, not the program's names.
        QCOMPARE(axisOf(chart(finalAreaTab), QCPAxis::atBottom)->label(),
                 QString("offset x of the nucleation point (nm)"));
        QCOMPARE(axisOf(chart(finalAreaTab), QCPAxis::atLeft)->label(),
                 QString("final area (nm²)"));
        // The title names the run: its radius and its date in ISO form.
        QVERIFY2(titleOf(chart(finalAreaTab)).contains("R = 10 nm, run of 1999-08-18"),
                 qPrintable(titleOf(chart(finalAreaTab))));
    }

    // Final area x 2 x 3.14159 x xoffset, the most probable annulus marked as
    // txtm2prob and txtm2area say.
    void weightedAreaChartHoldsTheWeighting() {
        // The weight of an annulus is its area times 2 x 3.14159 x offset. An area of 80 nm² at
        // offset 9 gives 160 x 3.14159 x 9 = 4523.89 nm³, while offset 0 gives 0 whatever its
        // area, so the largest weight can lie elsewhere than the largest area.
        const QList<QPointF> points = pointsOf(chart(weightedAreaTab), "weightedArea");
        QCOMPARE(points.size(), 10);
        for (int x = 0; x < 10; ++x)
            QCOMPARE(points[x].y(), ((area.back()[x + 1].toDouble() * 2) * 3.14159) * x);
        const QList<QPointF> largest = pointsOf(chart(weightedAreaTab), "largest");
        QCOMPARE(largest.size(), 1);
        // The field is padded with spaces to a fixed width; for the default parameters it reads "
        // 9". It is trimmed so that the same text can be built into the label expected below.
        QCOMPARE(largest[0].x(), fx.text("txtm2prob").trimmed().toDouble());
        const QString label = plottableNamed(*chart(weightedAreaTab), "largest")->name();
        QVERIFY2(label.contains("x = " + fx.text("txtm2prob").trimmed() + " nm, " +
                                figureNumber(largest[0].y()) + " nm³"),
                 qPrintable(label));
        QCOMPARE(axisOf(chart(weightedAreaTab), QCPAxis::atLeft)->label(),
                 QString("weighted area (nm³)"));
        // One series on one axis; its table has the same weights as a
        // probability over the offsets: they sum to 1, the largest where the
        // most probable annulus is.
        QCOMPARE(chart(weightedAreaTab)->plottableCount(), 2); // the curve and its mark
        // A right axis with tick labels would suggest a second scale. The probability appears in
        // the table only.
        QVERIFY(!axisOf(chart(weightedAreaTab), QCPAxis::atRight)->tickLabels());
        double weights = 0;
        for (const QPointF &p : points)
            weights += p.y();
        double sum = 0;
        // Column 0 is the offset, 1 the weighted area and 2 the probability, which is the weight
        // divided by the sum of all weights. Weights of 0, 1 and 3 would give 0, 0.25 and 0.75.
        // The sum is formed here from the drawn points, so table and curve must agree.
        for (const std::vector<double> &row : panel(weightedAreaTab)->table().rows) {
            sum += row[2];
            QCOMPARE(row[2], points[int(row[0])].y() / weights);
        }
        // Ten quotients added up may miss 1 in the last bits, so the comparison allows for
        // rounding.
        QVERIFY(qFuzzyCompare(sum, 1.0));
    }

    // The curves are found by their names "xoffset = 0" to "xoffset = 9". Each has one point for
    // each saved time, taken from rows 12 to 21 of the AreaFile, with the time in field 0.
    void areaOverTimeHasACurvePerOffset() {
        QCustomPlot *c = chart(areaOverTimeTab);
        for (int x = 0; x < 10; ++x) {
            const QList<QPointF> points = pointsOf(c, "xoffset = " + QString::number(x));
            QCOMPARE(points.size(), 10);
            for (int t = 0; t < 10; ++t) {
                QCOMPARE(points[t].x(), area[12 + t][0].toDouble());
                QCOMPARE(points[t].y(), area[12 + t][x + 1].toDouble());
            }
        }
        // The table behind the export turns the curves into columns: column 0 is the time and
        // column x + 1 the area of offset x, which makes 11 columns for 10 offsets.
        const ShownTable &table = panel(areaOverTimeTab)->table();
        QCOMPARE(table.columns.size(), 11);
        QCOMPARE(table.columns[10], QString("area (nm^2) xoffset = 9"));
        for (int t = 0; t < 10; ++t)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(table.rows[t][x + 1],
                         pointsOf(c, "xoffset = " + QString::number(x))[t].y());
        QCOMPARE(axisOf(c, QCPAxis::atBottom)->label(), QString("time (s)"));
        QCOMPARE(axisOf(c, QCPAxis::atLeft)->label(), QString("area (nm²)"));
        // Neighbouring offsets have curves that lie close together, so at least the first two must
        // not share a colour.
        QVERIFY(offsetColour(0) != offsetColour(1));
    }

    // Offset × time → area: every cell is the AreaFile's number; the colour
    // scale is labelled; growth stops at the first time of the final area.
    void heatMapCellsAreTheAreaFile() {
        QCustomPlot *c = chart(areaOverTimeTab);
        // The cast gives null when the plottable is missing or is not a colour map, and the check
        // stops the test before the map is read.
        auto *map = qobject_cast<QCPColorMap *>(plottableNamed(*c, "heatMap"));
        QVERIFY(map);
        QCOMPARE(map->data()->keySize(), 10);
        QCOMPARE(map->data()->valueSize(), 10);
        for (int t = 0; t < 10; ++t)
            for (int x = 0; x < 10; ++x) {
                // A cell is addressed by key first, then value: the time index and then the
                // offset. QCOMPARE allows doubles a relative difference of about 1 in 10^12, so
                // the text of the file read again must give practically the same number.
                QCOMPARE(map->data()->cell(t, x), area[12 + t][x + 1].toDouble());
                double time = 0;
                double offset = 0;
                // cellToCoord gives the middle of a cell. It has to fall on the saved time and the
                // whole offset, otherwise the picture would be shifted against its axes by part of
                // a cell.
                map->data()->cellToCoord(t, x, &time, &offset);
                QCOMPARE(time, area[12 + t][0].toDouble());
                QCOMPARE(offset, double(x));
            }
        auto *scale = c->findChild<QCPColorScale *>("colourScale");
        QVERIFY(scale);
        QCOMPARE(scale->label(), QString("area (nm²)"));
        QVERIFY(scale->axis()->tickVectorLabels().size() >= 3); // labelled, not only its ends
        // One point for each offset at the time its area stops changing, given as (time, offset)
        // to lie on the heat map.
        const QList<QPointF> stops = pointsOf(c, "growthStops");
        QCOMPARE(stops.size(), 10);
        for (int x = 0; x < 10; ++x) {
            // Walks back from the last row while the row before holds the same text. If rows 19 to
            // 21 are equal and 18 differs, it stops at 19, the time 240 s. An offset still growing
            // in the last step stays at 21, which is 300 s, and row 12 is the earliest it can
            // reach.
            int first = 21;
            while (first > 12 && area[first - 1][x + 1] == area[21][x + 1])
                --first;
            QCOMPARE(stops[x], QPointF(area[first][0].toDouble(), x));
        }
    }

    // xoffset 3 at t = 150 s: the outline is the file's row, mirrored, closed.
    void shapeFollowsTheFileRow() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(shapeTab);
        // Set through the controls a user has, so the test also covers the way from the box and
        // the slider to the figure.
        results->findChild<QSpinBox *>("shapeOffset")->setValue(3);
        // The slider holds the index of a time, not the seconds: index 4 is the fifth saved time,
        // (4 + 1) x 30 = 150 s.
        results->findChild<QSlider *>("shapeTime")->setValue(4);
        QCOMPARE(results->findChild<QLabel *>("shapeTimeLabel")->text(), QString("t = 150 s"));
        const QList<QPointF> outline = pointsOf(chart(shapeTab), "outline");
        // 180 directions of the file, the same 180 mirrored below the x axis, and the first point
        // once more to close the line: 361 points.
        QCOMPARE(outline.size(), 2 * 180 + 1);
        // Eleven header lines come before the first section and each section takes 184 lines.
        // Section 3 thus starts at index 11 + 552 = 563 with its "xoffset" line, and its column
        // header is two further on, at 565. The two checks below confirm the position before the
        // rows are read.
        const std::size_t header = 11 + 3 * 184 + 2; // the column header of xoffset 3
        QCOMPARE(profile[header - 2][0], QString("xoffset = 3"));
        // Column 0 holds theta and column 5 the fifth time, the one the slider was set to. The
        // radii are read from this column below.
        QCOMPARE(profile[header][5], QString("150"));
        for (int i = 0; i < 180; ++i) {
            const QStringList &row = profile[header + 1 + i];
            const double theta = row[0].toDouble();
            // The radius is measured from the nucleation point at x = 3, not from the centre of
            // the corral. With theta 0 and a radius of 2 the outline point is (3 - 2, 0) = (1, 0).
            const double radius = row[5].toDouble();
            // theta 0 points from the nucleation point to the centre, at x = 0.
            QCOMPARE(outline[i].x(), 3 - radius * std::cos(theta));
            QCOMPARE(outline[i].y(), radius * std::sin(theta));
            // The mirrored half runs backwards so that the line goes round without a jump: point
            // 179 is followed by its mirror image 180, and point 0 has its image at 359.
            QCOMPARE(outline[359 - i].x(), outline[i].x());
            QCOMPARE(outline[359 - i].y(), -outline[i].y());
        }
        // Point 360 repeats point 0; without it the outline would be left open at the start.
        QCOMPARE(outline.last(), outline.first());
        // The CSV export holds exactly the outline drawn.
        const ShownTable &table = panel(shapeTab)->table();
        QCOMPARE(table.columns,
                 QStringList({"theta (rad)", "radius (nm)", "x (nm)", "y (nm)", "mirrored"}));
        QCOMPARE(table.rows.size(), std::size_t(outline.size()));
        for (int i = 0; i < outline.size(); ++i) {
            QCOMPARE(QPointF(table.rows[i][2], table.rows[i][3]), outline[i]);
            // Rows 180 to 359 are the mirrored half. Row 360 repeats row 0, a point of the file,
            // and so carries 0 again.
            QCOMPARE(table.rows[i][4], i >= 180 && i < 360 ? 1.0 : 0.0);
        }
        // Inside the corral: no radius beyond its wall.
        for (const QPointF &p : outline)
            QVERIFY(std::hypot(p.x(), p.y()) <= 10 * (1 + 1e-6));
        // The nucleation point lies at the chosen offset on the x axis, so it must have moved with
        // the offset box.
        QCOMPARE(pointsOf(chart(shapeTab), "nucleation"), QList<QPointF>{QPointF(3, 0)});
        // The circle is centred on the origin with the corral's radius. Checked not to be empty
        // first, since a loop over no points would pass.
        const QList<QPointF> corral = pointsOf(chart(shapeTab), "corral");
        QVERIFY(!corral.isEmpty());
        for (const QPointF &p : corral)
            QVERIFY(qFuzzyCompare(std::hypot(p.x(), p.y()), 10.0));
        // Half the distance to the wall in every direction: twice as far
        // from the nucleation point lies on the wall.
        const QList<QPointF> half = pointsOf(chart(shapeTab), "halfWall");
        QCOMPARE(half.size(), 361);
        for (const QPointF &p : half) {
            // Doubling the distance from the nucleation point undoes the halving. Towards the
            // centre the wall is at x = -10, 13 nm from x = 3; the half point is at -3.5, and 3 +
            // 2 x (-6.5) = -10 again.
            const QPointF wall = QPointF(3, 0) + 2 * (p - QPointF(3, 0));
            QVERIFY(std::abs(std::hypot(wall.x(), wall.y()) - 10) < 1e-9);
        }
        // Drawn to scale: a nanometre is as long across as up, whatever the
        // width of the window; the height shows the whole corral.
        QCustomPlot *c = chart(shapeTab);
        // One wide, one square and one low size: in each a different side limits the scale, and
        // the axes must give way to keep circles round.
        for (const QSize size : {QSize(900, 640), QSize(700, 700), QSize(1100, 500)}) {
            results->resize(size);
            // Lets the resize reach the layout before the figure is drawn again. Without it the
            // pixel positions below could be those of the former size.
            QTest::qWait(20);
            c->replot();
            QCPAxis *x = axisOf(c, QCPAxis::atBottom);
            QCPAxis *y = axisOf(c, QCPAxis::atLeft);
            const double across = x->coordToPixel(5) - x->coordToPixel(0);
            // Pixels count downwards while the axis counts upwards, so the difference is taken the
            // other way round than for x to come out positive.
            const double up = y->coordToPixel(0) - y->coordToPixel(5);
            QVERIFY2(std::abs(across - up) < 0.5, qPrintable(QString::number(across - up)));
            QVERIFY(y->range().lower < -10 && y->range().upper > 10);
        }
        // Back to the size the other tests start from.
        results->resize(900, 640);
    }

    // The offset chosen is marked in every view of offsets by a line and a
    // square, not by hue alone; the shape's time on both panels over time.
    void chosenOffsetAndTimeAreMarkedEverywhere() {
        // Offset 4 is set in one call; the checks then go through the views to see that each has
        // followed.
        results->chooseOffset(4);
        for (const int tab : {finalAreaTab, weightedAreaTab}) {
            auto *line = chart(tab)->findChild<QCPItemStraightLine *>("chosenOffset");
            QVERIFY(line);
            // The line is vertical, so only the x of its point says where it stands; its dash
            // pattern keeps it apart from a curve.
            QCOMPARE(line->point1->coords().x(), 4.0);
            QCOMPARE(line->pen().style(), Qt::DashLine);
            // The halo is a second line drawn with the first, by name, so that the mark can be
            // told from whatever lies behind it.
            QVERIFY(chart(tab)->findChild<QCPItemStraightLine *>("chosenOffsetHalo"));
            auto *square = chart(tab)->findChild<QCPItemTracer *>("chosenPoint");
            QVERIFY(square);
            QCOMPARE(square->style(), QCPItemTracer::tsSquare);
            // The square is a tracer bound to a graph and placed by key, which here is the offset.
            QCOMPARE(square->graphKey(), 4.0);
        }
        // In the heat map the offsets run upwards, so the chosen one is a row and the y of the
        // line counts.
        auto *row = chart(areaOverTimeTab)->findChild<QCPItemStraightLine *>("chosenRow");
        QCOMPARE(row->point1->coords().y(), 4.0);
        QCOMPARE(qobject_cast<QCPGraph *>(plottableNamed(*chart(areaOverTimeTab), "chosen"))
                     ->scatterStyle()
                     .shape(),
                 QCPScatterStyle::ssDiamond);
        auto *slider = results->findChild<TimeSlider *>("shapeTime");
        // Two settings one after the other, 90 s and 180 s, show that the marks follow the slider.
        // With one value a mark that happened to stand there would pass.
        for (const int index : {2, 5}) {
            slider->setValue(index);
            for (const char *name : {"chosenTime", "chosenTimeHeat"}) {
                auto *mark = chart(areaOverTimeTab)->findChild<QCPItemStraightLine *>(name);
                QVERIFY2(mark, name);
                QCOMPARE(mark->point1->coords().x(), slider->time());
            }
        }
        // On the log axis the heat map keeps a linear axis that counts log10 t, so its mark sits
        // at the logarithm of the time. The slider is still at index 5: 180 s is placed at about
        // 2.255.
        results->findChild<QCheckBox *>("logTime")->click();
        QCOMPARE(chart(areaOverTimeTab)
                     ->findChild<QCPItemStraightLine *>("chosenTimeHeat")
                     ->point1->coords()
                     .x(),
                 std::log10(slider->time()));
        results->findChild<QCheckBox *>("logTime")->click();
        // Last time and offset 0 are put back for the tests that follow.
        slider->setValue(slider->maximum());
        results->chooseOffset(0);
    }

    // A drag pans, a drag with Ctrl zooms to its rectangle; Back and Forward
    // go through the views shown.
    void dragPansAndHistoryGoesBack() {
        auto *tabs = results->findChild<QTabWidget *>("views");
        tabs->setCurrentIndex(finalAreaTab);
        QCustomPlot *c = chart(finalAreaTab);
        // Draws with the present size and ranges, so that the axis rectangle used for the drag is
        // up to date.
        c->replot();
        QCPAxis *x = axisOf(c, QCPAxis::atBottom);
        const QCPRange home = x->range();
        const QPoint from = c->axisRect()->center();
        // Presses at the centre of the axes, moves by the given pixels and releases there. The
        // move is built by hand so that it carries the held left button and the modifiers, which
        // decide between panning and zooming.
        auto drag = [&](QPoint by, Qt::KeyboardModifiers modifiers) {
            QTest::mousePress(c, Qt::LeftButton, modifiers, from);
            QMouseEvent move(QEvent::MouseMove, from + by, c->mapToGlobal(from + by),
                             Qt::LeftButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(c, &move);
            QTest::mouseRelease(c, Qt::LeftButton, modifiers, from + by);
        };
        // Pulling the figure 60 pixels to the left brings larger offsets into view: both ends of
        // the range go up by the same amount and its width stays.
        drag(QPoint(-60, 0), Qt::NoModifier);
        const QCPRange panned = x->range();
        QVERIFY(qFuzzyCompare(panned.size(), home.size()));
        QVERIFY(panned.lower > home.lower);
        // With Ctrl the same gesture draws a rectangle of 80 x 40 pixels, which then fills the
        // axes. It is much smaller than half the figure, so the range must shrink below half.
        drag(QPoint(80, 40), Qt::ControlModifier);
        const QCPRange zoomed = x->range();
        QVERIFY2(zoomed.size() < panned.size() * 0.5, qPrintable(QString::number(zoomed.size())));
        auto *back = panel(finalAreaTab)->findChild<QToolButton *>("viewBack");
        auto *forward = panel(finalAreaTab)->findChild<QToolButton *>("viewForward");
        // The newest of three views, home, panned and zoomed, is shown, so there is something to
        // go back to and nothing to go forward to.
        QVERIFY(back->isEnabled() && !forward->isEnabled());
        back->click();
        QCOMPARE(x->range(), panned);
        // Alt+Left has to do the same as the Back button; the second step back is made with it. It
        // ends at the oldest view, where Back is switched off.
        QTest::keyClick(panel(finalAreaTab)->chartView(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(x->range(), home);
        QVERIFY(!back->isEnabled());
        forward->click();
        QCOMPARE(x->range(), panned);
        // Leaves the axes at their starting range for the next test and shows that a reset works
        // from the middle of the history.
        panel(finalAreaTab)->resetZoom();
        QCOMPARE(x->range(), home);
    }

    // On the log time axis Play steps evenly in log t: growth early in the
    // run takes as many frames as the rest.
    void playStepsEvenlyInLogTime() {
        auto *slider = results->findChild<TimeSlider *>("shapeTime");
        results->findChild<QCheckBox *>("logTime")->click();
        // Play begins at the slider's place, so it is set to the first time to get the frames of
        // the whole run.
        slider->setValue(0);
        // The first click starts Play, which works out the frames; they are copied at once and the
        // second click pauses it, so the test does not wait for the animation.
        QTest::mouseClick(results->findChild<QPushButton *>("play"), Qt::LeftButton);
        const std::vector<int> frames = results->playFrames();
        QTest::mouseClick(results->findChild<QPushButton *>("play"), Qt::LeftButton);
        results->findChild<QCheckBox *>("logTime")->click();
        // The last frame has to be the last time even when the even steps in log t do not land on
        // it.
        QCOMPARE(frames.back(), slider->maximum());
        // Times 30, 60, …, 300 s: every one shown up to the middle of log t
        // (95 s), later ones skipped as the steps in log t shrink.
        QStringList shown;
        for (const int f : frames)
            shown << QString::number(slider->timeAt(f));
        // The first time, 30 s, is on screen already, so the frames start at 60. With ten times
        // there are nine further indices, and skipping late ones must leave fewer than nine
        // frames.
        QVERIFY2(shown.startsWith("60") && shown.contains("90") && shown.contains("120"),
                 qPrintable(shown.join(' ')));
        QVERIFY2(frames.size() < std::size_t(slider->maximum()), qPrintable(shown.join(' ')));
        slider->setValue(slider->maximum());
    }

    // Choosing an offset in one view shows it in all: a click on the final
    // area, on a row of the heat map, or the offset box.
    void chosenOffsetIsLinkedAcrossViews() {
        auto *views = results->findChild<QTabWidget *>("views");
        auto *offset = results->findChild<QSpinBox *>("shapeOffset");
        views->setCurrentIndex(finalAreaTab);
        QCustomPlot *final = chart(finalAreaTab);
        // Redrawn before a coordinate is turned into a pixel, as the click has to hit the point
        // where it is drawn now.
        final->replot();
        const QPoint at(
            int(axisOf(final, QCPAxis::atBottom)->coordToPixel(4)),
            int(axisOf(final, QCPAxis::atLeft)->coordToPixel(area.back()[5].toDouble())));
        // The click lands on the point of offset 4, whose area is in field 5 of the last row. The
        // offset box, the thicker curve and the shape's title are then checked in turn.
        QTest::mouseClick(final, Qt::LeftButton, {}, at);
        QCOMPARE(offset->value(), 4);
        // The graph "chosen" repeats the curve of the chosen offset point for point, to be drawn
        // over it.
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "chosen"),
                 pointsOf(chart(areaOverTimeTab), "xoffset = 4"));
        QVERIFY(titleOf(chart(shapeTab)).contains("offset x = 4 nm"));

        views->setCurrentIndex(areaOverTimeTab);
        QCustomPlot *heat = chart(areaOverTimeTab);
        heat->replot();
        // Axis rectangle 1 is the heat map. The time is given as 150 directly, which is right only
        // while the log axis is off; with it on the axis would count log10 t.
        const QPoint row(int(axisOf(heat, QCPAxis::atBottom, 1)->coordToPixel(150)),
                         int(axisOf(heat, QCPAxis::atLeft, 1)->coordToPixel(7)));
        QTest::mouseClick(heat, Qt::LeftButton, {}, row);
        QCOMPARE(offset->value(), 7);
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "chosen"),
                 pointsOf(chart(areaOverTimeTab), "xoffset = 7"));
        QVERIFY(titleOf(chart(shapeTab)).contains("offset x = 7 nm"));
        // The third way in: a change of the box must reach the shape as the clicks did.
        offset->setValue(3);
        QVERIFY(titleOf(chart(shapeTab)).contains("offset x = 3 nm"));
    }

    // Tick labels are round numbers without a trailing ".0", offsets only
    // where an offset exists.
    void tickTextsAreRound_data() {
        // Each row gives an axis range and the labels expected in it. The upper ends lie between
        // two round numbers, so the last label shows that no tick is placed beyond the range: to
        // 84 in steps of 20 it ends at 80, to 45000 in steps of 10000 at 40000.
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QStringList>("labels");
        QTest::addRow("areas to 40000")
            << 0.0 << 45000.0 << QStringList{"0", "10000", "20000", "30000", "40000"};
        QTest::addRow("areas to 75") << 0.0 << 84.0 << QStringList{"0", "20", "40", "60", "80"};
        // Below zero with a minus sign, not a hyphen.
        QTest::addRow("shape of R 200")
            << -316.0 << 316.0 << QStringList{"−300", "−200", "−100", "0", "100", "200", "300"};
        QTest::addRow("shape of R 15")
            << -16.2 << 16.2 << QStringList{"−15", "−10", "−5", "0", "5", "10", "15"};
        // A step of 0.0005 needs four decimals, yet the labels that can do with fewer drop their
        // last zeros, as in 0.001 between 0.0005 and 0.0015.
        QTest::addRow("small areas")
            << 0.0 << 0.0031
            << QStringList{"0", "0.0005", "0.001", "0.0015", "0.002", "0.0025", "0.003"};
        // From 100000 on as a power of ten, its exponent raised.
        QTest::addRow("millions") << 0.0 << 2.6e6 << QStringList{"0",       "5×10⁵", "1×10⁶",
                                                                 "1.5×10⁶", "2×10⁶", "2.5×10⁶"};
    }
    void tickTextsAreRound() {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QStringList, labels);
        QCustomPlot *c = chart(finalAreaTab);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QCPAxis *y = axisOf(c, QCPAxis::atLeft);
        // Sets the range on the axis itself, without the data changing, so one figure serves for
        // all rows. resetZoom at the end brings the range of the data back.
        y->setRange(lower, upper);
        c->replot();
        const QVector<QString> drawn = y->tickVectorLabels();
        // The drawn labels are available only after the replot above, which works out the ticks
        // for the new range.
        QCOMPARE(QStringList(drawn.begin(), drawn.end()), labels);
        panel(finalAreaTab)->resetZoom();
    }

    void offsetTicksOnlyAtOffsets_data() {
        QTest::addColumn<int>("offsets");
        QTest::addColumn<QStringList>("labels");
        // 10 offsets fit with one tick each. 20 offsets get a step of 2 and end at 18, as the
        // highest offset is 19; 200 get a step of 20 and end at 180.
        QTest::addRow("10") << 10 << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        QTest::addRow("20") << 20
                            << QStringList{"0", "2", "4", "6", "8", "10", "12", "14", "16", "18"};
        QTest::addRow("200") << 200 << QStringList{"0",   "20",  "40",  "60",  "80",
                                                   "100", "120", "140", "160", "180"};
        // With one offset only 0 exists. An axis that has to span something around a single point
        // must still not show fractions or the offset 1.
        QTest::addRow("1") << 1 << QStringList{"0"};
    }
    void offsetTicksOnlyAtOffsets() {
        QFETCH(int, offsets);
        QFETCH(QStringList, labels);
        // Only finalArea is filled, the offset being the index. This gives runs of any number of
        // offsets without calculating them.
        RunResults run;
        for (int x = 0; x < offsets; ++x)
            run.finalArea.push_back(100.0 + x);
        QCustomPlot plot;
        // The plot is not shown in a window, so its size has to be set; the number of ticks that
        // fit depends on it.
        plot.resize(800, 500);
        drawFinalArea(plot, run, {});
        plot.replot();
        QCPAxis *x = plot.axisRect(0)->axis(QCPAxis::atBottom);
        const QVector<QString> drawn = x->tickVectorLabels();
        QCOMPARE(QStringList(drawn.begin(), drawn.end()), labels);
    }

    // Play, a push button, lasts the length chosen, not a time per frame.
    void playStepsThroughTheTimes() {
        auto *slider = results->findChild<QSlider *>("shapeTime");
        // Back to the first time, so that Play has the whole run to go through.
        slider->setValue(0);
        auto *play = results->findChild<QPushButton *>("play");
        QVERIFY(!play->isCheckable());
        auto *speed = results->findChild<QComboBox *>("playSpeed");
        // The first entry stands for a length of 2000 ms, whatever the number of times in the run.
        speed->setCurrentIndex(0);
        QCOMPARE(results->playDuration(), 2000);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(results->playing());
        QCOMPARE(play->text(), QString("&Pause"));
        // Waits in the event loop, which also drives the animation, and gives up after 8 s if Play
        // does not stop by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!results->playing(), 8000);
        // A little less than the 2000 ms chosen is allowed for. An animation that ran through its
        // frames without regard to the length would end well before that.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(slider->value(), slider->maximum());
        QCOMPARE(play->text(), QString("&Play"));
        QCOMPARE(results->findChild<QLabel *>("shapeTimeLabel")->text(), QString("t = 300 s"));
        // Another speed is left set for the later tests, no longer the shortest.
        speed->setCurrentIndex(1);
    }

    void exportWritesEveryFormat_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("action");
        // Four views by four formats make 16 rows; the row names start with the view so that a
        // failure tells which one it was.
        const char *tabs[] = {"final area", "weighted area", "area over time", "shape"};
        for (int tab = 0; tab < 4; ++tab)
            for (const char *action : {"exportPng", "exportSvg", "exportPdf", "exportCsv"})
                QTest::addRow("%s %s", tabs[tab], action) << tab << QString(action);
    }
    void exportWritesEveryFormat() {
        QFETCH(int, tab);
        QFETCH(QString, action);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(tab);
        // mid(6) cuts "export" off the action's name: "exportPng" becomes "png" and, with the tab
        // in front, the file "export0.png". Each row writes a file of its own and cannot read one
        // left by another.
        const QString file = QString::fromStdString(fx.path("export")) + QString::number(tab) +
                             "." + action.mid(6).toLower();
        dialogs.nextExport = file;
        panel(tab)->findChild<QAction *>(action)->trigger();
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // A first look that something was written at all; the checks per format follow.
        QVERIFY(bytes.size() > 100);
        const QSize figure = chart(tab)->size();
        if (action == "exportPng") {
            // 300 dpi at the figure's size on screen, 96 dpi.
            QImage image;
            // The image is 300 / 96 = 3.125 times as large as the figure on screen: 800 pixels
            // become 2500. The file must carry the resolution as well, so that a program placing
            // it gets the size seen on screen.
            QVERIFY(image.loadFromData(bytes, "PNG"));
            QCOMPARE(image.size(), QSize(qRound(figure.width() * 300 / 96.0),
                                         qRound(figure.height() * 300 / 96.0)));
            QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 300);
        } else if (action == "exportSvg") {
            QSvgRenderer svg(bytes);
            QVERIFY(svg.isValid());
            // The view box counts in the figure's own pixels, so the drawing keeps its size
            // although it is not made of pixels.
            QCOMPARE(svg.viewBox().size(), figure);
        } else if (action == "exportPdf") {
            QVERIFY(bytes.startsWith("%PDF"));
        } else {
            // Compared with the table as text, so separators, header and digits all count, not
            // only the numbers.
            QCOMPARE(QString::fromUtf8(bytes), csvText(panel(tab)->table()));
        }
        // Titled for what it saves, named from the run and the view.
        const char *views[] = {"final area", "weighted area", "area over time", "aggregate shape"};
        QVERIFY2(dialogs.exportTitles.back().startsWith(QString("Export the ") + views[tab]),
                 qPrintable(dialogs.exportTitles.back()));
        // The suggested name is put together from the radius, the run's date and the view, for
        // example "R10-1999-08-18-final-area.png". Spaces become hyphens and the ending follows
        // the format.
        QCOMPARE(dialogs.suggestedNames.back(), "R10-1999-08-18-" +
                                                    QString(views[tab]).replace(' ', '-') +
                                                    file.mid(file.lastIndexOf('.')));
    }

    // A PDF page is the figure's size, a point for a pixel, and its text is
    // text a reader finds ("offset", not a ligature glyph).
    void pdfIsTheFigureWithSearchableText() {
        const QString file = QString::fromStdString(fx.path("figure.pdf"));
        dialogs.nextExport = file;
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        panel(finalAreaTab)->findChild<QAction *>("exportPdf")->trigger();
        // pdfinfo and pdftotext are separate programs that must be on the path. If one cannot be
        // started waitForFinished returns false and the test fails here.
        QProcess info;
        info.start("pdfinfo", {file});
        QVERIFY(info.waitForFinished(20000));
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        const QSize figure = chart(finalAreaTab)->size();
        // Page sizes are given in points of 1/72 inch. The figure's pixel counts are used as they
        // are, so an 800 pixel wide figure makes an 800 pts wide page.
        QVERIFY2(
            infoText.contains(
                QString("Page size:       %1 x %2 pts").arg(figure.width()).arg(figure.height())),
            qPrintable(infoText));
        QProcess text;
        // The "-" sends the text to standard output, where it is read, instead of to a file beside
        // the PDF.
        text.start("pdftotext", {file, "-"});
        QVERIFY(text.waitForFinished(20000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains("offset x of the nucleation point (nm)"), qPrintable(words));
        QVERIFY2(words.contains("Final area by offset"), qPrintable(words));
    }

    // For print: each view at a single column's 85 mm with 8 pt text, its
    // title left to the caption: the page that wide, fonts embedded, no JPEG,
    // words a reader finds at the size chosen (no "fi" ligature), SVG text as
    // text in a generic family; the same view gives the same bytes apart
    // from the PDF's dates.
    void printExportIsSizedAndVector_data() {
        // The third column is a word that stands in the figure outside its title, since the title
        // is left out in this export and could not be found.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("word");
        const char *tabs[] = {"final area", "weighted area", "area over time", "shape"};
        const char *words[] = {"final", "weighted", "time", "nucleation"};
        for (int tab = 0; tab < 4; ++tab)
            for (const char *format : {"Pdf", "Svg"})
                QTest::addRow("%s %s", tabs[tab], format)
                    << tab << QString(format) << QString(words[tab]);
    }
    void printExportIsSizedAndVector() {
        QFETCH(int, tab);
        QFETCH(QString, format);
        QFETCH(QString, word);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(tab);
        // 85 mm wide with text of 8 pt and no title, in place of the settings as on screen that
        // the fake gives otherwise.
        dialogs.nextSettings = FigureSettings{85, 0, 8, QString(), false, 300};
        const QString file = QString::fromStdString(fx.path("print")) + QString::number(tab) + "." +
                             format.toLower();
        // The same view is exported twice to the same file and both results kept, to be compared
        // with each other below.
        QByteArray twice[2];
        for (QByteArray &bytes : twice) {
            dialogs.nextExport = file;
            panel(tab)->findChild<QAction *>("export" + format)->trigger();
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            bytes = written.readAll();
        }
        // Put back before the checks of the content: a failed check returns from the function at
        // once, and the tests after it would then export at the print size.
        dialogs.nextSettings = FigureSettings{};
        if (format == "Svg") {
            // SVG holds no date, so the two exports must agree in each byte. For the PDF the dates
            // are taken out first.
            QCOMPARE(twice[0], twice[1]);
            QVERIFY(QSvgRenderer(twice[0]).isValid());
            QXmlStreamReader svg(twice[0]);
            QString width;
            QString texts;
            // Collects the width of the drawing and the words of its text elements. atEnd is also
            // true after a fault in the XML, so the error is asked for after the loop.
            while (!svg.atEnd())
                if (svg.readNext() == QXmlStreamReader::StartElement) {
                    if (svg.name() == u"svg")
                        width = svg.attributes().value("width").toString();
                    // Text may be nested in child elements; they are included so that the words of
                    // one label come out together.
                    if (svg.name() == u"text")
                        texts += svg.readElementText(QXmlStreamReader::IncludeChildElements) + " ";
                }
            QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
            // The width reads like "84.93mm"; the last two characters are cut off to get the
            // number. 85 mm is 321.26 pixels at 96 dpi, so a figure of whole pixels cannot be
            // exactly 85 mm wide and half a millimetre is allowed.
            QVERIFY2(width.endsWith("mm") && std::abs(width.chopped(2).toDouble() - 85) <= 0.5,
                     qPrintable(width));
            QVERIFY2(texts.contains(word), qPrintable(texts));
            QVERIFY(!texts.contains("R = 10 nm, run of")); // the caption is left out
            QVERIFY(twice[0].contains("sans-serif"));
            QVERIFY(!twice[0].contains("font-family=\"Sans Serif\""));
            return;
        }
        // Runs one of the PDF tools on the exported file and returns what it printed. The file
        // goes between the options and the trailing arguments, as in "pdftotext -bbox file -".
        auto tool = [&file](const QString &program, const QStringList &options,
                            const QStringList &after = {}) {
            QProcess p;
            p.start(program, QStringList(options) << file << after);
            p.waitForFinished(20000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        // Matches the two ways a PDF writes its date: "D:" with 14 digits, up to the closing
        // bracket, and the ISO form with a T in the XML metadata, up to the next tag.
        static const QRegularExpression dates("D:[0-9]{14}[^)]*|[0-9-]{10}T[0-9:]{8}[^<]*");
        // Latin-1 turns each byte into one character, so the binary parts of the file are compared
        // without loss, which a UTF-8 conversion would not ensure.
        QCOMPARE(QString::fromLatin1(twice[0]).remove(dates),
                 QString::fromLatin1(twice[1]).remove(dates));
        const QString info = tool("pdfinfo", {});
        const QRegularExpressionMatch page =
            QRegularExpression("Page size: +([0-9.]+) x ([0-9.]+) pts").match(info);
        QVERIFY2(page.hasMatch(), qPrintable(info));
        // Points to millimetres: 85 mm is 240.94 pts, and a page of 241 pts gives 241 x 25.4 / 72
        // = 85.02 mm.
        QVERIFY2(std::abs(page.captured(1).toDouble() * 25.4 / 72 - 85) <= 0.5, qPrintable(info));
        // name, type, encoding, then emb, sub, uni and the object's two numbers
        const QStringList fonts = tool("pdffonts", {}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString &font : fonts) {
            // Counted from the end because the type of a font can contain a space, which would
            // shift the columns counted from the front. The fifth from the end is the one that
            // says whether it is embedded.
            const QStringList columns = font.split(' ', Qt::SkipEmptyParts);
            QVERIFY2(columns.size() > 5 && columns[columns.size() - 5] == "yes", qPrintable(font));
        }
        const QString images = tool("pdfimages", {"-list"});
        QVERIFY2(!images.contains("jpeg"), qPrintable(images));
        // With -bbox the tool prints each word with the rectangle it fills on the page, in points.
        // The word has to come out whole to be found by the pattern below.
        const QString boxes = tool("pdftotext", {"-bbox"}, {"-"});
        const QRegularExpressionMatch found =
            QRegularExpression("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                               "yMax=\"([0-9.]+)\">" +
                               word + "</word>")
                .match(boxes);
        QVERIFY2(found.hasMatch(), qPrintable(boxes));
        // A line of text is about 1.2 times its font's size high, or wide when turned.
        const double height = std::min(found.captured(3).toDouble() - found.captured(1).toDouble(),
                                       found.captured(4).toDouble() - found.captured(2).toDouble());
        // 8 pt text is about 8 x 1.2 = 9.6 pts high. The smaller side of the rectangle was taken,
        // so a word on a turned axis label is measured across its letters as well.
        QVERIFY2(height > 7 && height < 11, qPrintable(QString::number(height)));
    }

    // TIFF at the print size and resolution, compressed without loss (LZW).
    void tiffAtThePrintSize() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        dialogs.nextSettings = FigureSettings{85, 60, 8, QString(), false, 300};
        // The resolution goes here because the fake overwrites the one in the settings. Both are
        // put back right after the export, before any check can end the test early.
        dialogs.nextDpi = 600;
        dialogs.nextExport = QString::fromStdString(fx.path("print.tif"));
        panel(finalAreaTab)->findChild<QAction *>("exportTiff")->trigger();
        dialogs.nextSettings = FigureSettings{};
        dialogs.nextDpi = 300;
        QFile file(dialogs.nextExport);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A TIFF file starts with "II" or "MM" according to its byte order.
        QVERIFY(bytes.startsWith("II*") || bytes.startsWith("MM"));
        QImage image;
        QVERIFY(image.loadFromData(bytes, "TIFF"));
        // The size is rounded to whole pixels at 96 dpi first and scaled afterwards: 85 mm gives
        // 321, and 321 x 600 / 96 = 2006.25, so 2006. Scaling the millimetres directly would give
        // 2008.
        QCOMPARE(image.width(), qRound(321 * 600 / 96.0)); // 85 mm at 96 dpi, then at 600 dpi
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 600);
        // The compression tag (259) holds 5, LZW.
        const char lzwTag[] = {0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00};
        QVERIFY(bytes.contains(QByteArray(lzwTag, sizeof lzwTag)));
    }

    // The CSV is the table from its header line on; the file beside it
    // names the run.
    void csvCarriesTheRun() {
        const QString csv = csvText(panel(weightedAreaTab)->table());
        // The header writes "nm^3" in plain characters where the figure has "nm³", and is the
        // first line: nothing about the run stands before it.
        QVERIFY(csv.startsWith("xoffset (nm),weighted area (nm^3),probability\n"));
        dialogs.nextExport = QString::fromStdString(fx.path("weighted.csv"));
        panel(weightedAreaTab)->findChild<QAction *>("exportCsv")->trigger();
        // The export writes a second file whose name is the first one's with ".csv" replaced by
        // ".about.txt". The parameters go there so that the CSV stays a bare table.
        QFile about(QString::fromStdString(fx.path("weighted.about.txt")));
        QVERIFY(about.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(about.readAll());
        for (const char *line :
             {"run of 1999-08-18\n", "corralradius = 10 nm\n", "tmax = 300 s\n", "tinc = 30 s\n"})
            QVERIFY2(text.contains(line), line);
        QCOMPARE(text, aboutText(panel(weightedAreaTab)->table()));
    }

    void exportThatFailsIsReported() {
        const std::size_t before = dialogs.messages.size();
        // The folder is not created anywhere, so the file cannot be opened for writing.
        dialogs.nextExport = QString::fromStdString(fx.path("missing-folder/final.csv"));
        panel(finalAreaTab)->findChild<QAction *>("exportCsv")->trigger();
        QCOMPARE(dialogs.messages.size(), before + 1);
        const QString message = QString::fromStdString(dialogs.messages.back());
        // Only the beginning and the end are compared; the reason between them comes with the
        // failure and may differ from system to system.
        QVERIFY2(message.startsWith("\"" + dialogs.nextExport + "\" could not be exported: "),
                 qPrintable(message));
        QVERIFY(message.endsWith("Choose another name or folder."));
    }

    // The CSV is the data drawn: every row a point of the chart's curve.
    void csvIsTheDataShown() {
        dialogs.nextExport = QString::fromStdString(fx.path("final.csv"));
        panel(finalAreaTab)->findChild<QAction *>("exportCsv")->trigger();
        QFile file(dialogs.nextExport);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QString("xoffset (nm),final area (nm^2)"));
        const QList<QPointF> points = pointsOf(chart(finalAreaTab), "finalArea");
        // One line for the header and one for each point, so neither a point is left out nor a
        // remark added.
        QCOMPARE(lines.size(), points.size() + 1);
        for (int x = 0; x < points.size(); ++x) {
            QCOMPARE(lines[x + 1].section(',', 0, 0).toDouble(), points[x].x());
            // Compared as text, not as a number: the area has to come out with the same digits the
            // AreaFile holds.
            QCOMPARE(lines[x + 1].section(',', 1, 1), area.back()[x + 1]);
        }
    }

    void copyPutsPictureAndTable() {
        // Emptied first, so that a copy which does nothing cannot pass with what an earlier
        // program or test left there.
        QApplication::clipboard()->clear();
        QTest::mouseClick(panel(weightedAreaTab)->findChild<QPushButton *>("copy"), Qt::LeftButton);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        // One copy carries both kinds, and the program pasted into takes the one it can use: the
        // picture for a document, the text for a spreadsheet.
        QVERIFY(data->hasImage());
        QCOMPARE(data->text(), csvText(panel(weightedAreaTab)->table()));
    }

    void hoverNamesTheNearestPoint() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QCustomPlot *c = chart(finalAreaTab);
        c->replot();
        const QPointF third = pointsOf(c, "finalArea")[3];
        // Beside the point on purpose, at 3.2 and 4 pixels lower, so that the nearest point has to
        // be looked for. Offset 3 is closer than 4.
        const QPoint near(int(axisOf(c, QCPAxis::atBottom)->coordToPixel(3.2)),
                          int(axisOf(c, QCPAxis::atLeft)->coordToPixel(third.y())) + 4);
        // A move without any button pressed, which is what distinguishes hovering from the drag in
        // dragPansAndHistoryGoesBack.
        QMouseEvent move(QEvent::MouseMove, near, c->mapToGlobal(near), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(c, &move);
        // Waited for, since the read-out need not change within the event itself.
        QTRY_COMPARE(panel(finalAreaTab)->readout()->text(),
                     "final area: offset x of the nucleation point = 3 nm, final area = " +
                         figureNumber(area.back()[4].toDouble()) + " nm²");
    }

    // A title too long for the figure is broken at spaces, not clipped.
    void longTitlesWrap() {
        QCustomPlot plot;
        // 200 pixels are narrower than the title in one line, so it has to be broken.
        plot.resize(200, 300);
        drawFinalArea(plot, results->results(), ViewOptions{});
        auto *title = plot.findChild<QCPTextElement *>("title");
        // Taken before fitTitle changes the text, to be compared with the result. The title may
        // have line breaks of its own already, which is why they are counted below.
        const QString whole = title->text();
        fitTitle(plot);
        const QStringList lines = title->text().split('\n');
        QVERIFY2(lines.size() > whole.count('\n') + 1, qPrintable(title->text()));
        // Measured in the title's own font, as the width of a line depends on it.
        const QFontMetricsF metrics(title->font());
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= 200, qPrintable(line));
        // With breaks turned back into spaces both texts must be equal: nothing was cut, no word
        // was split and no hyphen added.
        QCOMPARE(QString(title->text()).replace('\n', ' '), QString(whole).replace('\n', ' '));
    }

    void keyboardStepsTheReadout() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QWidget *view = panel(finalAreaTab)->chartView();
        // The key goes to the chart, as it would for a user who reached it with Tab.
        view->setFocus(Qt::OtherFocusReason);
        // The first press reads out offset 0, the second offset 1, whose area is in field 2 of the
        // last row.
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(panel(finalAreaTab)->readout()->text(),
                 "final area: offset x of the nucleation point = 1 nm, final area = " +
                     figureNumber(area.back()[2].toDouble()) + " nm²");
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier); // the mark, its one point
        QVERIFY(panel(finalAreaTab)->readout()->text().startsWith("largest: x = "));
    }

    void zoomAndReset() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QCPAxis *x = axisOf(chart(finalAreaTab), QCPAxis::atBottom);
        QCPAxis *y = axisOf(chart(finalAreaTab), QCPAxis::atLeft);
        const double width = x->range().size();
        QWidget *view = panel(finalAreaTab)->chartView();
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Plus);
        // One press of Plus takes at least a tenth off the visible range. The exact factor is left
        // open.
        QVERIFY(x->range().size() < width * 0.9);
        QTest::mouseClick(panel(finalAreaTab)->findChild<QPushButton *>("resetZoom"),
                          Qt::LeftButton);
        // The button and, further down, the key 0 must both lead back to the same width, apart
        // from rounding.
        QVERIFY(qFuzzyCompare(x->range().size(), width));
        QTest::keyClick(view, Qt::Key_Plus);
        QTest::keyClick(view, Qt::Key_0);
        QVERIFY(qFuzzyCompare(x->range().size(), width));
        // About the point read out: zoomed far in, it stays in view.
        panel(finalAreaTab)->redraw(); // the read-out back at the start, new axes
        // The redraw made new axes, so both pointers are fetched again; those from the beginning
        // of the test must not be used any more.
        x = axisOf(chart(finalAreaTab), QCPAxis::atBottom);
        y = axisOf(chart(finalAreaTab), QCPAxis::atLeft);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier); // xoffset 2
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier); // xoffset 3
        // Offset 3 is the point read out after four presses, and its area is in field 4.
        const double at = area.back()[4].toDouble();
        // Eight steps leave less than a fifth of the width. Zooming about the middle of the figure
        // could have pushed the point out by then, in x as well as in y.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(view, Qt::Key_Plus);
        QVERIFY(x->range().size() < width * 0.2);
        QVERIFY(x->range().contains(3));
        QVERIFY(y->range().contains(at));
        QTest::keyClick(view, Qt::Key_0);
    }

    void useParametersFillsTheFields() {
        // 7 is none of the nine values expected below, so a field the button missed is noticed.
        for (const char *name : {"corralradius", "diffcoef", "conc", "refillflux", "tinc", "tmax",
                                 "xtaldensity", "savetheta", "savetime"})
            fx.set(name, "7");
        QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
        // The texts are compared, not the numbers: a value such as 10000000 has to be put in the
        // way a user would type it.
        const QStringList expected{"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
        QStringList texts;
        for (const char *name : {"corralradius", "diffcoef", "conc", "refillflux", "tinc", "tmax",
                                 "xtaldensity", "savetheta", "savetime"})
            texts << fx.text(name);
        QCOMPARE(texts, expected);
    }

    // Files of an earlier run replace the views; the time interval 3 leaves the
    // last step out of the AreaFile, and the window says so.
    void openedFilesAreShown() {
        const QString golden = TARNWICK_GOLDEN_DIR;
        // The AreaFile comes first here and the ProfileFile first in other tests, so the window
        // has to tell them apart by their content.
        dialogs.nextOpen = {golden + "/area-savetime3.dat", golden + "/profile-savetime3.dat"};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        // With every third of the ten steps saved, the AreaFile holds steps 3, 6 and 9, that is
        // 90, 180 and 270 s. The final area shown is therefore the one at 270 s, while the run
        // went on to 300 s.
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "xoffset = 9").size(), 3);
        QCOMPARE(pointsOf(chart(finalAreaTab), "finalArea")[0].y(), 82.4142683515182);
        const QString source = results->findChild<QLabel *>("source")->text();
        QVERIFY2(source.contains("t = 270 s, is not the run's last step"), qPrintable(source));
        // The slider works on the times of the ProfileFile: its indices 0 to 3 are four times, one
        // more than the AreaFile has.
        QCOMPARE(results->findChild<QSlider *>("shapeTime")->maximum(), 3);

        // Set to something else first, so that the 3 found afterwards must have come from the
        // files.
        fx.set("savetime", "1");
        QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
        QCOMPARE(fx.text("savetime"), QString("3"));
    }

    // A direction interval typed with a fraction leaves no whole interval
    // that makes the same layout: its field is left as it is, and said so.
    void fractionalIntervalIsNotGuessed() {
        const QString golden = TARNWICK_GOLDEN_DIR;
        dialogs.nextOpen = {golden + "/profile-savetheta2_5.dat",
                            golden + "/area-savetheta2_5.dat"};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        // Both intervals get a 4, a value neither file would give. Afterwards one must still be
        // there and the other replaced, which tells the two cases apart.
        fx.set("savetheta", "4");
        fx.set("savetime", "4");
        QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
        QCOMPARE(fx.text("savetheta"), QString("4"));
        QCOMPARE(fx.text("savetime"), QString("1"));
        QCOMPARE(dialogs.messages.back(),
                 std::string("The seven parameters were put into the main window. The interval of "
                             "the directions (Theta points) cannot be told from the files; its "
                             "field keeps its text."));
        // Put back because later tests calculate with the fields of this window.
        fx.set("savetheta", "1");
    }

    // The ProfileFile of one run with the AreaFile of another: refused,
    // naming the header line in which they differ.
    void filesOfTwoRunsAreRefused() {
        // Kept for the end: a refused pair must leave the former run on display, and the label
        // names it.
        const QString shown = results->findChild<QLabel *>("source")->text();
        // The AreaFile of a run with another diffusion coefficient.
        std::vector<std::string> lines = dataLines(fileContents(fx.path("area.dat"))).lines;
        QCOMPARE(lines[4], std::string("Diffusion Coefficient: 10000000 nm/s"));
        lines[4] = "Diffusion Coefficient: 20000000 nm/s";
        const std::string other = fx.path("other-run-area.dat");
        {
            std::ofstream out(other, std::ios::binary);
            // Written in binary mode with CR LF added again, since dataLines had removed it. The
            // file then differs from the first in this one value only.
            for (const std::string &line : lines)
                out << line << "\r\n";
        }
        // Both files are good by themselves; only the comparison of their headers can find the
        // fault.
        dialogs.nextOpen = {QString::fromStdString(fx.path("profile.dat")),
                            QString::fromStdString(other)};
        const std::size_t before = dialogs.messages.size();
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        QCOMPARE(dialogs.messages.size(), before + 1);
        const QString message = QString::fromStdString(dialogs.messages.back());
        QCOMPARE(message, QString("The two files are of different runs: their header line 5, "
                                  "Diffusion Coefficient, reads \"10000000\" in the ProfileFile "
                                  "and \"20000000\" in the AreaFile. Open the files of one run."));
        QCOMPARE(results->findChild<QLabel *>("source")->text(), shown);
    }

    // An area below zero is refused with the file and line that hold it.
    void negativeAreaIsRefused() {
        std::vector<std::string> lines = dataLines(fileContents(fx.path("area.dat"))).lines;
        QStringList row = QString::fromStdString(lines[15]).split('\t');
        row[3] = "-1.5";
        lines[15] = row.join('\t').toStdString();
        const std::string bad = fx.path("negative-area.dat");
        {
            std::ofstream out(bad, std::ios::binary);
            for (const std::string &line : lines)
                out << line << "\r\n";
        }
        // An AreaFile alone can be opened too, so no ProfileFile is needed to get to the check of
        // its values.
        dialogs.nextOpen = {QString::fromStdString(bad)};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        QCOMPARE(dialogs.messages.back(),
                 "\"" + bad +
                     "\", line 16: the area of xoffset = 2 is negative (-1.5); an "
                     "area cannot be below 0.");
    }

    void isoDates_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("iso");
        // The files write year, month and day, the year with two digits: 26 is read as 2026 and 99
        // as 1999. A single-digit month gets a zero in front.
        QTest::addRow("this century") << "26/12/20"
                                      << "2026-12-20";
        QTest::addRow("the 1998 program's") << "99/8/18"
                                            << "1999-08-18";
        // Text that does not have the form of a date is passed on as it is, not dropped or
        // replaced.
        QTest::addRow("not a date") << "yesterday"
                                    << "yesterday";
    }
    void isoDates() {
        QFETCH(QString, file);
        QFETCH(QString, iso);
        QCOMPARE(isoDate(file.toStdString()), iso);
    }

    // Files opened are offered again under File, newest first; files
    // dropped on the window are opened as if chosen.
    void recentFilesAndDrops() {
        const QString golden = TARNWICK_GOLDEN_DIR;
        const QStringList defaults{golden + "/profile-defaults.dat", golden + "/area-defaults.dat"};
        const QStringList sparse{golden + "/area-savetime3.dat", golden + "/profile-savetime3.dat"};
        dialogs.nextOpen = defaults;
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        // An entry is the list of files that were opened together, so choosing it later brings
        // back the whole pair.
        QCOMPARE(results->recentFiles().first(), defaults);
        // Dropped: the two files of the sparse run.
        auto *mime = new QMimeData;
        // The drop is made by hand from the parts a file manager would send: a list of local file
        // addresses.
        mime->setUrls({QUrl::fromLocalFile(sparse[0]), QUrl::fromLocalFile(sparse[1])});
        const QPoint at = results->rect().center();
        // The window has to accept the drag when it enters; otherwise a real desktop would not
        // send it the drop at all.
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(results, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(results, &drop);
        // Three times per curve show that the sparse run has replaced the default one, which has
        // ten.
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "xoffset = 9").size(), 3);
        QCOMPARE(results->recentFiles().mid(0, 2), (QList<QStringList>{sparse, defaults}));
        // The first entry of the menu opens the files again.
        auto *menu = results->findChild<QMenu *>("recentFilesMenu");
        QVERIFY(menu->isEnabled());
        QCOMPARE(menu->actions().size(), results->recentFiles().size());
        // Index 1 is the older of the two, the default run, because the drop put the sparse pair
        // on top. Opening it moves it back to the front.
        menu->actions()[1]->trigger();
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "xoffset = 9").size(), 10);
        QCOMPARE(results->recentFiles().first(), defaults);
        // The two events only refer to the data, so it is freed here once both have been handled.
        delete mime;
        // What the next test expects to be shown.
        dialogs.nextOpen = {golden + "/profile-savetheta2_5.dat",
                            golden + "/area-savetheta2_5.dat"};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
    }

    // Grid lines and a log time axis, each a check box of its view.
    void gridAndLogTimeToggle() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(areaOverTimeTab);
        ChartPanel *p = panel(areaOverTimeTab);
        auto *grid = p->findChild<QCheckBox *>("grid");
        // The grid starts visible. The axis is fetched anew after each click, as the change may
        // redraw the figure with new axes.
        QVERIFY(axisOf(chart(areaOverTimeTab), QCPAxis::atLeft)->grid()->visible());
        grid->click();
        QVERIFY(!axisOf(chart(areaOverTimeTab), QCPAxis::atLeft)->grid()->visible());
        grid->click();
        QVERIFY(axisOf(chart(areaOverTimeTab), QCPAxis::atLeft)->grid()->visible());
        results->findChild<QCheckBox *>("logTime")->click();
        QCPAxis *t = axisOf(chart(areaOverTimeTab), QCPAxis::atBottom);
        QCOMPARE(t->scaleType(), QCPAxis::stLogarithmic);
        // A log axis cannot show 0, so the range must start above it.
        QVERIFY(t->range().lower > 0);
        chart(areaOverTimeTab)->replot();
        for (const QString &label : t->tickVectorLabels())
            QVERIFY2(!label.endsWith(".0"), qPrintable(label));
        // The heat map's cells even in log t, each the AreaFile's row of
        // the last saved time at or before its middle.
        const AreaData &shown = *results->results().area;
        auto *map = qobject_cast<QCPColorMap *>(plottableNamed(*chart(areaOverTimeTab), "heatMap"));
        // The map carries the saved time that each of its columns stands for. There are as many as
        // columns, and several columns may have the same time.
        const QVariantList cellTimes = map->property("cellTimes").toList();
        QCOMPARE(cellTimes.size(), map->data()->keySize());
        for (int k = 0; k < map->data()->keySize(); ++k) {
            double key = 0;
            double offset = 0;
            map->data()->cellToCoord(k, 0, &key, &offset);
            // Finds the last row whose time is not after the middle of the cell. With times 30, 60
            // and 90 s a cell at key 1.9 lies at 79.4 s and gets the row of 60 s; a cell before
            // the first time gets row 0.
            std::size_t row = 0;
            while (row + 1 < shown.times.size() && shown.times[row + 1] <= std::pow(10.0, key))
                ++row;
            QCOMPARE(cellTimes[k].toDouble(), shown.times[row]);
            for (std::size_t x = 0; x < shown.xoffsets.size(); ++x)
                QCOMPARE(map->data()->cell(k, int(x)), shown.areaAt(row, x));
        }
        // The two panels mark the same times, on the same range, apart enough to read.
        QCPAxis *heatTime = axisOf(chart(areaOverTimeTab), QCPAxis::atBottom, 1);
        QCOMPARE(t->tickVectorLabels(), heatTime->tickVectorLabels());
        // The curves use a real log axis in seconds, the heat map a linear one in log10 t. The
        // ranges agree once the latter is raised to a power of ten.
        QCOMPARE(t->range().lower, std::pow(10.0, heatTime->range().lower));
        QCOMPARE(t->tickVector().size(), heatTime->tickVector().size());
        const QFontMetrics metrics(t->tickLabelFont());
        // The distance between neighbouring ticks must exceed the width of a label, so that two of
        // them cannot run into each other.
        for (qsizetype i = 1; i < t->tickVector().size(); ++i)
            QVERIFY2(t->coordToPixel(t->tickVector()[i]) - t->coordToPixel(t->tickVector()[i - 1]) >
                         metrics.horizontalAdvance(t->tickVectorLabels()[i]),
                     qPrintable(t->tickVectorLabels().join(' ')));
        results->findChild<QCheckBox *>("logTime")->click();
        QCOMPARE(axisOf(chart(areaOverTimeTab), QCPAxis::atBottom)->scaleType(), QCPAxis::stLinear);
        // Back on the linear axis both panels count seconds, so their ranges can be compared
        // directly.
        QCOMPARE(axisOf(chart(areaOverTimeTab), QCPAxis::atBottom)->range(),
                 axisOf(chart(areaOverTimeTab), QCPAxis::atBottom, 1)->range());
    }

    // The colour scale that shows the spread: each cell the difference from
    // the mean over the offsets at its time, white at 0.
    void heatMapShowsTheDifferenceFromTheMean() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(areaOverTimeTab);
        results->findChild<QComboBox *>("heatColour")->setCurrentIndex(1);
        // Fetched after the choice, and again at the end: changing the colour scale may replace
        // the map, and the older pointer would no longer hold.
        auto *map = qobject_cast<QCPColorMap *>(plottableNamed(*chart(areaOverTimeTab), "heatMap"));
        const AreaData &shown = *results->results().area;
        const std::size_t last = shown.times.size() - 1;
        // The mean over the offsets at the last time, which each cell of that column is compared
        // with.
        double mean = 0;
        for (std::size_t x = 0; x < shown.xoffsets.size(); ++x)
            mean += shown.areaAt(last, x) / double(shown.xoffsets.size());
        // Cells hold percent: an area of 84 against a mean of 80 is (84 / 80 - 1) x 100 = 5.
        // Adding 1 to both sides keeps qFuzzyCompare usable, as it compares relative to the size
        // of the numbers and fails close to 0.
        for (std::size_t x = 0; x < shown.xoffsets.size(); ++x)
            QVERIFY(qFuzzyCompare(1 + map->data()->cell(int(last), int(x)),
                                  1 + (shown.areaAt(last, x) / mean - 1) * 100));
        // The range reaches as far below 0 as above, which puts the middle colour exactly at no
        // difference.
        QCOMPARE(map->dataRange().center(), 0.0);
        results->findChild<QComboBox *>("heatColour")->setCurrentIndex(0);
        map = qobject_cast<QCPColorMap *>(plottableNamed(*chart(areaOverTimeTab), "heatMap"));
        QCOMPARE(map->data()->cell(int(last), 0), shown.areaAt(last, 0));
    }

    // Final areas that differ by about 2 %: the axis spans them, not 0 to
    // them, on screen and in the export; Start at zero draws it from 0.
    void valueAxisSpansTheData() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        const QList<QPointF> points = pointsOf(chart(finalAreaTab), "finalArea");
        double low = points[0].y();
        double high = low;
        for (const QPointF &p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        // Makes sure the data is of the kind the test is about. With widely spread areas the
        // limits below would say little.
        QVERIFY((high - low) / high < 0.03);
        const QCPRange range = axisOf(chart(finalAreaTab), QCPAxis::atLeft)->range();
        // The margin below the data is smaller than the spread itself. With areas from 80 to 82
        // the axis must start between 78 and 80 and end between 82 and 84.
        QVERIFY2(range.lower > low - (high - low) && range.lower < low,
                 qPrintable(QString::number(range.lower)));
        QVERIFY(range.upper > high && range.upper < high + (high - low));
        // Exported at the print size, where the axis is laid out afresh and could fall back to
        // starting at 0.
        dialogs.nextSettings = FigureSettings{85, 0, 8, QString(), false, 300};
        dialogs.nextExport = QString::fromStdString(fx.path("spread.pdf"));
        panel(finalAreaTab)->findChild<QAction *>("exportPdf")->trigger();
        dialogs.nextSettings = FigureSettings{};
        QProcess text;
        text.start("pdftotext", {dialogs.nextExport, "-"});
        QVERIFY(text.waitForFinished(20000));
        const QStringList words =
            QString::fromUtf8(text.readAllStandardOutput()).split(QRegularExpression("\\s+"));
        // Ticks inside the data's range, none at 20 or 40 as from 0.
        int inside = 0;
        for (const QString &w : words)
            if (bool ok = false; w.toDouble(&ok) > low - 0.5 && ok && w.toDouble() < high + 0.5)
                ++inside;
        QVERIFY2(inside >= 2 && !words.contains("20") && !words.contains("40"),
                 qPrintable(words.join(' ')));
        // The box switches the axis over without any other action, and a second click brings back
        // the range fitted to the data.
        panel(finalAreaTab)->findChild<QCheckBox *>("fromZero")->click();
        QCOMPARE(axisOf(chart(finalAreaTab), QCPAxis::atLeft)->range().lower, 0.0);
        panel(finalAreaTab)->findChild<QCheckBox *>("fromZero")->click();
        QVERIFY(axisOf(chart(finalAreaTab), QCPAxis::atLeft)->range().lower > 0);
    }

    void unreadableFileGetsTheReadersMessage() {
        const std::size_t before = dialogs.messages.size();
        const QString shown = results->findChild<QLabel *>("source")->text();
        const std::string bad = fx.path("bad.dat");
        // The unnamed stream is destroyed at the end of this statement, which writes and closes
        // the file before the window opens it.
        std::ofstream(bad, std::ios::binary) << "Tarnwick Version 2.0\r\nJune 1998\r\n";
        dialogs.nextOpen = {QString::fromStdString(bad)};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        QCOMPARE(dialogs.messages.size(), before + 1);
        QCOMPARE(dialogs.messages.back(),
                 "\"" + bad + "\", line 2: expected \"May 1998\", found \"June 1998\".");
        // What was shown stays.
        QCOMPARE(results->findChild<QLabel *>("source")->text(), shown);
        // These files were opened at the end of recentFilesAndDrops. The check ties the two tests
        // together: if that one is changed, this one fails here.
        QVERIFY(shown.contains("area-savetheta2_5.dat"));
    }

    void useParametersIsRefusedDuringARun() {
        // One name is enough, as the run is aborted before the AreaFile is asked for.
        fx.services.names = {fx.path("profile2.dat")};
        bool refused = false;
        // The hook runs inside the calculation, while the click on Calculate further down is still
        // being handled. It acts at the first yield only, so that the later ones just let the
        // events pass.
        fx.onYield([&](long n) {
            if (n != 1)
                return;
            // Differs from the 10 of the run shown, so a takeover would be seen at once in the
            // field.
            fx.set("corralradius", "12");
            QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
            refused = fx.text("corralradius") == "12";
            // Ends the run early; the test has what it needs.
            fx.form->requestAbort();
        });
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QVERIFY(refused);
        QCOMPARE(fx.services.messages.back(), std::string("Calculation Aborted"));
        QVERIFY(dialogs.messages.back().starts_with(
            "The parameters cannot be taken over while a calculation runs."));
        // Replaces the hook, which refers to local variables of this test, before another test
        // calculates. It still lets the events be processed.
        fx.onYield([](long) {});
        fx.set("corralradius", "10");
    }

    // After a new completed run the window shows it without being asked.
    void followsTheNextCompletedRun() {
        // Parameters for a run of 120 / 30 = 4 times, all of them saved, so the four points below
        // can only come from the new run.
        fx.set("savetime", "1");
        fx.set("tmax", "120");
        fx.services.names = {fx.path("profile3.dat"), fx.path("area3.dat")};
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx.services.messages.back(), std::string("Calculation Complete"));
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "xoffset = 0").size(), 4);
        // Nobody touched the results window since the click: it has taken the new files over by
        // itself.
        QVERIFY(results->findChild<QLabel *>("source")->text().contains("area3.dat"));
        // The field is put back; the window goes on showing the run to 120 s.
        fx.set("tmax", "300");
    }

    // Once through Qt's own save dialog, typing the name as a user would.
    void exportThroughTheRealDialog() {
        // Without a replacement the window uses Qt's dialogs. The fake is handed back right after
        // the export.
        results->setDialogs(nullptr);
        const QString file = QString::fromStdString(fx.path("through-dialog.csv"));
        bool answered = false;
        // The dialog keeps the export from returning until it is answered, so the answer is
        // planned beforehand. The timer fires in the dialog's own event loop.
        QTimer::singleShot(200, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            // The name of the input field within Qt's file dialog. A desktop's native dialog has
            // no such child, and answered would stay false.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (name == nullptr)
                return;
            name->setText(file);
            QTest::keyClick(name, Qt::Key_Return);
            answered = true;
        });
        panel(finalAreaTab)->findChild<QAction *>("exportCsv")->trigger();
        results->setDialogs(&dialogs);
        QVERIFY(answered);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file holds the same text as an export through the fake, so both ways lead to the
        // same writing code.
        QCOMPARE(QString::fromUtf8(written.readAll()), csvText(panel(finalAreaTab)->table()));
    }

    // A study made by tarnwick-run: its runs in a sortable table, a result
    // against one swept parameter as a line, against two as a heat map; a
    // run chosen is shown in the other views.
    void studyFolderIsShown() {
        const QString folder = QString::fromStdString(fx.path("study"));
        QProcess run;
        // Two swept parameters, 10, 20 and 30 nm with steps of 10 and 30 s, make 3 x 2 = 6 runs.
        // They are made by the real program, so its output and the reader here are tested against
        // each other.
        run.start(TARNWICK_RUN_PROGRAM,
                  {"--sweep", "corralradius=10:30:10", "--sweep", "tinc=10,30", "--tmax", "120",
                   "--jobs", "1", "--out", folder});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        dialogs.nextStudy = folder;
        QTest::mouseClick(results->findChild<QPushButton *>("openStudy"), Qt::LeftButton);
        QVERIFY(results->study());
        // The order of the swept parameters decides the axes: the first goes along the bottom, the
        // second up the side.
        QCOMPARE(results->study()->swept, QStringList({"corralradius", "tinc"}));
        // Named in words with units: the axes, the table's headers, the title.
        QCustomPlot *studyPlot = results->panel(4)->plot();
        QCOMPARE(axisOf(studyPlot, QCPAxis::atBottom)->label(), QString("corral radius R (nm)"));
        QCOMPARE(axisOf(studyPlot, QCPAxis::atLeft)->label(), QString("time increment (s)"));
        QCOMPARE(results->studyRuns()->model()->headerData(3, Qt::Horizontal).toString(),
                 QString("largest final area (nm²)"));
        QVERIFY2(titleOf(studyPlot).contains("by corral radius R and time increment\nthe runs in "),
                 qPrintable(titleOf(studyPlot)));
        QTableView *runs = results->studyRuns();
        QCOMPARE(runs->model()->rowCount(), 6);
        QCOMPARE(runs->model()->columnCount(), 8); // run, 2 swept, 4 results, status
        // The largest final area by corral radius and time step, cell by cell.
        QCustomPlot *plot = results->panel(4)->plot();
        auto *map = qobject_cast<QCPColorMap *>(plottableNamed(*plot, "studyMap"));
        QVERIFY(map);
        const StudyTable &study = *results->study();
        // The cell is worked out from the parameters and not from the row, as rows may come in any
        // order: R 10, 20 and 30 give columns 0, 1 and 2, and a step of 10 or 30 s gives 0 or 1.
        for (const QStringList &row : study.rows) {
            const int r = row[study.column("corralradius")].toInt() / 10 - 1;
            const int t = row[study.column("tinc")] == "10" ? 0 : 1;
            // The full number of the summary, not the three digits of its text.
            QCOMPARE(map->data()->cell(r, t), row[study.column("largest_area_nm2")].toDouble());
            // Shows that the map does not take the rounded field text: if both numbers were the
            // same, the check above would prove nothing.
            QVERIFY(map->data()->cell(r, t) != row[study.column("txtmarea")].toDouble());
        }
        // Sorted by the largest area, descending: the R 30 nm, tinc 10 s run first.
        runs->sortByColumn(3, Qt::DescendingOrder);
        QCOMPARE(runs->model()->index(0, 0).data().toString(), QString("r30_tinc10"));
        // Chosen: the other views show that run.
        runs->setCurrentIndex(runs->model()->index(0, 0));
        runs->setFocus(Qt::OtherFocusReason);
        // Return on a row opens that run's files; selecting the row is not enough.
        QTest::keyClick(runs, Qt::Key_Return);
        QVERIFY2(
            QString::fromStdString(results->results().areaFile).endsWith("r30_tinc10/area.dat"),
            results->results().areaFile.c_str());
        QVERIFY(titleOf(chart(finalAreaTab)).contains("R = 30 nm"));

        // Several runs compared: the final area of each run selected.
        results->findChild<QComboBox *>("studyResult")->setCurrentIndex(4); // then the selection
        runs->selectionModel()->clearSelection();
        // None selected: what to do, not empty axes.
        QVERIFY(titleOf(results->panel(4)->plot()).contains("Select runs in the table"));
        // The figure then consists of the hint alone, without axes around it.
        QVERIFY(!results->panel(4)->plot()->axisRect()->visible());
        for (const int row : {0, 1})
            runs->selectionModel()->select(runs->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The names are read through the view's model, so they follow the present sorting, and the
        // curve of a run is found by its name.
        for (const int row : {0, 1}) {
            const QString name = runs->model()->index(row, 0).data().toString();
            const std::vector<QStringList> file =
                fieldsOf(fx.path(("study/" + name + "/area.dat").toUtf8().constData()));
            const QList<QPointF> curve = pointsOf(results->panel(4)->plot(), name);
            // As many points as the last row has areas, the time in field 0 not counted. Runs with
            // different radii thus have curves of different lengths.
            QCOMPARE(curve.size(), int(file.back().size()) - 1);
            for (int x = 0; x < curve.size(); ++x)
                QCOMPARE(curve[x], QPointF(x, file.back()[x + 1].toDouble()));
        }
        QCOMPARE(results->panel(4)->plot()->plottableCount(), 2);
        // Told apart by colour, marker and dash each, the colours Okabe and Ito's.
        auto *first = qobject_cast<QCPGraph *>(results->panel(4)->plot()->plottable(0));
        auto *second = qobject_cast<QCPGraph *>(results->panel(4)->plot()->plottable(1));
        // Three differences at once, so that the curves can still be told apart when printed
        // without colour or seen by someone who confuses the two hues.
        QVERIFY(first->pen().color() != second->pen().color());
        QVERIFY(first->pen().style() != second->pen().style());
        QVERIFY(first->scatterStyle().shape() != second->scatterStyle().shape());
        QCOMPARE(first->pen().color(), QColor(0, 114, 178));
        results->findChild<QComboBox *>("studyResult")->setCurrentIndex(0);

        // One swept parameter: a line through the runs.
        const QString line = QString::fromStdString(fx.path("study-line"));
        // The same process object is used again, which is possible because the first program has
        // ended.
        run.start(TARNWICK_RUN_PROGRAM,
                  {"--sweep", "tinc=10,20,30", "--tmax", "120", "--jobs", "1", "--out", line});
        QVERIFY(run.waitForFinished(60000));
        results->openStudyFolder(line);
        const QList<QPointF> points = pointsOf(results->panel(4)->plot(), "studyLine");
        // The points come in the order of the swept value, from 10 to 30 s, which lets a line go
        // through them.
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0].x(), 10.0);
        QCOMPARE(points[2].x(), 30.0);
        // The offset of the largest area is 0 nm in each of these small
        // corrals: said in a note, not drawn on a scale made up for it.
        auto *result = results->findChild<QComboBox *>("studyResult");
        result->setCurrentIndex(2);
        // Confirms that the result is really constant over these runs before the note about it is
        // expected.
        for (const QStringList &row : results->study()->rows)
            QCOMPARE(row[results->study()->column("txtmostprob")].trimmed(), QString("0"));
        auto *note = results->panel(4)->plot()->findChild<QCPItemText *>("constantNote");
        QVERIFY(note);
        QVERIFY2(note->text().startsWith("the same for every run: ") &&
                     note->text().contains("= 0 "),
                 qPrintable(note->text()));
        results->openStudyFolder(folder);
        result->setCurrentIndex(2);
        QVERIFY(results->panel(4)->plot()->findChild<QCPItemText *>("constantNote"));
        // With one value there is no scale to show, so it is hidden along with the colours.
        // Switching to another result removes the note again.
        QVERIFY(!results->panel(4)->plot()->findChild<QCPColorScale *>("studyScale")->visible());
        result->setCurrentIndex(0);
        QVERIFY(!results->panel(4)->plot()->findChild<QCPItemText *>("constantNote"));
        // A folder without a summary is refused with a message.
        results->openStudyFolder(QString::fromStdString(fx.path("")));
        // The folder of the test files itself has no summary.tsv, and the message names the file
        // that was looked for.
        QVERIFY(dialogs.messages.back().find("summary.tsv") != std::string::npos);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
    }

    // pandas.read_csv(path), no options, reads the CSV of every view, the
    // study's too: its columns named as the table, its numbers in full.
    void pandasReadsEveryCsv() {
        QTabWidget *tabs = results->findChild<QTabWidget *>("views");
        // Five views this time, the study's included, so a study has to be open with runs in its
        // table.
        for (int tab = 0; tab < 5; ++tab) {
            tabs->setCurrentIndex(tab);
            const ShownTable &table = panel(tab)->table();
            QVERIFY2(!table.rows.empty(), qPrintable(QString::number(tab)));
            const QString file =
                QString::fromStdString(fx.path("pandas")) + QString::number(tab) + ".csv";
            dialogs.nextExport = file;
            panel(tab)->findChild<QAction *>("exportCsv")->trigger();
            QProcess python;
            // The small program prints the column names, the number of rows and the last cell.
            // repr writes a number with all the digits needed to read the same one back.
            python.start(TARNWICK_PYTHON, {"-c",
                                           "import sys, pandas\n"
                                           "t = pandas.read_csv(sys.argv[1])\n"
                                           "print('|'.join(t.columns))\n"
                                           "print(len(t))\n"
                                           "print(repr(float(t.iloc[-1, -1])))",
                                           file});
            QVERIFY(python.waitForFinished(60000));
            const QStringList out =
                QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            // Standard error is passed on as the message, where Python tells the reason, such as a
            // missing module.
            QVERIFY2(python.exitCode() == 0 && out.size() == 3,
                     python.readAllStandardError().constData());
            QCOMPARE(out[0], table.columns.join('|'));
            QCOMPARE(out[1].toInt(), int(table.rows.size()));
            // The last cell of the last row is the one furthest from the header: a shifted column
            // or a remark at the end of the file would show here.
            QCOMPARE(out[2].toDouble(), table.rows.back().back());
        }
        tabs->setCurrentIndex(finalAreaTab);
    }

    // A study whose run folder was deleted says so when it opens, draws
    // that run as missing (a grey ×) and greys its row; the header names
    // the study while its tab is shown, the run's files on the other tabs.
    void missingRunFoldersAreTold() {
        const QString folder = QString::fromStdString(fx.path("study-missing"));
        QProcess run;
        run.start(TARNWICK_RUN_PROGRAM,
                  {"--sweep", "tinc=10,20,30", "--tmax", "120", "--jobs", "1", "--out", folder});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        QString removed;
        // Deletes the first run folder only: once removed is set, the others are passed over. The
        // summary still lists all three runs.
        for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (removed.isEmpty()) {
                removed = name;
                QVERIFY(QDir(folder + "/" + name).removeRecursively());
            }
        const std::size_t before = dialogs.messages.size();
        results->openStudyFolder(folder);
        QCOMPARE(dialogs.messages.size(), before + 1);
        const QString message = QString::fromStdString(dialogs.messages.back());
        QVERIFY2(message.startsWith("1 of the 3 runs have no folder: " + removed + "."),
                 qPrintable(message));
        QCustomPlot *plot = results->panel(4)->plot();
        // Two points stay on the line and the third is drawn apart from it, so the missing run is
        // neither lost nor joined to the others.
        QCOMPARE(pointsOf(plot, "missingRuns").size(), 1);
        QCOMPARE(pointsOf(plot, "studyLine").size(), 2);
        auto *source = results->findChild<QLabel *>("source");
        QVERIFY2(source->text().startsWith("Study: " + folder), qPrintable(source->text()));
        QVERIFY(source->text().contains(removed));
        QTableView *runs = results->studyRuns();
        // The row is looked for by name, as its place depends on how the table is sorted.
        for (int row = 0; row < runs->model()->rowCount(); ++row)
            if (runs->model()->index(row, 0).data().toString() == removed)
                QCOMPARE(
                    runs->model()->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
                    QColor(120, 120, 120));
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QVERIFY2(source->text().contains("AreaFile: "), qPrintable(source->text()));
        // Changing the tab back and forth shows that the header follows the view and does not keep
        // the text of the last opening.
        results->findChild<QTabWidget *>("views")->setCurrentIndex(4);
        QVERIFY(source->text().startsWith("Study: "));
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
    }

    // On a screen lower than its size (1024 × 600, as CTest runs it), the
    // window opens inside it with the shape's and the study's controls in
    // view, and its 900 pixels hold every row of controls.
    void fitsASmallScreen() {
        // No row of controls wider than the screen: nothing to scroll sideways.
        const int widest =
            results->findChild<QScrollArea *>("resultsScroll")->widget()->minimumSizeHint().width();
        // 880 leaves 20 of the window's 900 pixels free. Checked on any screen, before the test is
        // skipped on a larger one.
        QVERIFY2(widest <= 880, qPrintable(QString::number(widest)));
        const QRect screen = results->screen()->availableGeometry();
        if (screen.height() > 600)
            QSKIP("run on a 1024 x 600 screen by app.ResultsWindowTest.1024x600");
        results->resize(900, 640);
        results->placeBeside(*fx.form);
        // The frame is used, not the contents, so the title bar has to be on the screen as well.
        QVERIFY(screen.contains(QRect(results->pos(), results->frameGeometry().size())));
        auto *tabs = results->findChild<QTabWidget *>("views");
        auto *scroll = results->findChild<QScrollArea *>("resultsScroll");
        for (const auto &[tab, names] : std::vector<std::pair<int, QStringList>>{
                 {shapeTab, {"shapeOffset", "shapeTime", "play"}}, {4, {"studyResult"}}}) {
            tabs->setCurrentIndex(tab);
            // Lets the layout of the new tab take effect before positions are read.
            QApplication::processEvents();
            for (const QString &name : names) {
                QWidget *w = results->findChild<QWidget *>(name);
                // The place of the control as seen in the scrolling area. It must lie wholly
                // inside, so no scrolling is needed to reach it.
                const QRect place(w->mapTo(scroll->viewport(), QPoint()), w->size());
                QVERIFY2(scroll->viewport()->rect().contains(place), qPrintable(name));
            }
        }
        QWidget *exportButton = results->panel(4)->findChild<QWidget *>("export");
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(exportButton->mapTo(scroll->viewport(), QPoint()), exportButton->size())));
        tabs->setCurrentIndex(finalAreaTab);
    }

    // Once through the real dialogs: two columns chosen, the title left out
    // as print suggests, then the file named in Qt's save dialog.
    void printSizeThroughTheRealDialog() {
        results->setDialogs(nullptr);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        const QString file = QString::fromStdString(fx.path("two-columns.pdf"));
        bool sized = false;
        bool named = false;
        // Two dialogs come one after the other, so a repeating timer looks at the open one each
        // time. The flags make sure each is answered only once.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *settings = qobject_cast<QDialog *>(modal);
                settings && settings->objectName() == "figureSettings" && !sized) {
                auto *size = settings->findChild<QComboBox *>("figureSize");
                size->setCurrentIndex(3); // two columns, 175 mm
                // Read before the dialog is accepted, as its controls need not exist afterwards.
                // Choosing two columns has to set the width to 175 and leave the title box
                // unticked.
                sized = !settings->findChild<QCheckBox *>("titles")->isChecked() &&
                        settings->findChild<QDoubleSpinBox *>("figureWidth")->value() == 175;
                settings->accept();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !named) {
                if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit")) {
                    name->setText(file);
                    QTest::keyClick(name, Qt::Key_Return);
                    named = true;
                }
            }
        });
        answer.start(100);
        panel(finalAreaTab)->findChild<QAction *>("exportPdf")->trigger();
        // Stopped before the results are checked, so that it cannot answer a dialog of a later
        // test.
        answer.stop();
        results->setDialogs(&dialogs);
        QVERIFY(sized);
        QVERIFY(named);
        QProcess info;
        info.start("pdfinfo", {file});
        QVERIFY(info.waitForFinished(20000));
        const QRegularExpressionMatch page =
            QRegularExpression("Page size: +([0-9.]+) x")
                .match(QString::fromUtf8(info.readAllStandardOutput()));
        QVERIFY(page.hasMatch());
        // The dialog's choice must reach the page: 175 mm is 496.06 pts, with half a millimetre
        // allowed for rounding.
        QVERIFY(std::abs(page.captured(1).toDouble() * 25.4 / 72 - 175) <= 0.5);
    }

    // Tab from a figure follows its row of controls from left to right.
    void tabFollowsTheRow() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(areaOverTimeTab);
        QStringList order;
        QWidget *w = panel(areaOverTimeTab)->chartView();
        // The focus chain goes round in a circle, so the number of steps is limited. A missing
        // control ends the search with a shorter list instead of an endless loop.
        for (int i = 0; i < 40 && order.size() < 6; ++i) {
            w = w->nextInFocusChain();
            const QString name = w->objectName();
            // The chain also holds widgets Tab does not stop at and parts inside other controls.
            // Only those that take the focus by Tab and are named in the list are noted.
            if (w->focusPolicy() & Qt::TabFocus &&
                QStringList({"heatColour", "logTime", "grid", "resetZoom", "export", "copy"})
                    .contains(name) &&
                !order.contains(name))
                order << name;
        }
        QCOMPARE(order,
                 QStringList({"heatColour", "logTime", "grid", "resetZoom", "export", "copy"}));
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
    }

    // The study's figure for print as well: the word "final" found, the
    // fonts embedded, no JPEG.
    void studyPrintHasSearchableText() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(4);
        // The title is kept this time, unlike in the prints of the other views.
        dialogs.nextSettings = FigureSettings{85, 0, 8, QString(), true, 300};
        dialogs.nextExport = QString::fromStdString(fx.path("study-print.pdf"));
        panel(4)->findChild<QAction *>("exportPdf")->trigger();
        dialogs.nextSettings = FigureSettings{};
        QProcess tool;
        // One process object runs the three tools in turn; each start follows the end of the one
        // before.
        tool.start("pdftotext", {dialogs.nextExport, "-"});
        QVERIFY(tool.waitForFinished(20000));
        const QString words = QString::fromUtf8(tool.readAllStandardOutput());
        QVERIFY2(words.contains("final"), qPrintable(words));
        tool.start("pdfimages", {"-list", dialogs.nextExport});
        QVERIFY(tool.waitForFinished(20000));
        QVERIFY(!QString::fromUtf8(tool.readAllStandardOutput()).contains("jpeg"));
        tool.start("pdffonts", {dialogs.nextExport});
        QVERIFY(tool.waitForFinished(20000));
        const QStringList fonts =
            QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString &font : fonts) { // emb is the fifth column from the end
            const QStringList columns = font.split(' ', Qt::SkipEmptyParts);
            QVERIFY2(columns.size() > 5 && columns[columns.size() - 5] == "yes", qPrintable(font));
        }
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
    }

    // A study of more than 10,000 runs, its run folders a thousand to a
    // folder: the files of a run are found there (one shard, for time).
    void largeStudysRunsAreFound() {
        // The one shard and the merged study need separate folders: the second is written from the
        // first.
        const QString shards = QString::fromStdString(fx.path("large-shards"));
        const QString folder = QString::fromStdString(fx.path("large"));
        QProcess run;
        // 5001 densities by 2 radii make 10002 runs. Of the ten shards only one is calculated,
        // about a tenth of the runs.
        run.start(TARNWICK_RUN_PROGRAM, {"--sweep", "xtaldensity=1:5001:1", "--sweep",
                                         "corralradius=2,3", "--shard", "3/10", "--out", shards});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        // Nine of ten shards are missing, so the merge has to be told to accept an incomplete
        // study.
        run.start(TARNWICK_RUN_PROGRAM, {"--merge", shards, "--out", folder, "--allow-incomplete"});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        QString error;
        // Read directly, without the window, as only the way from a row to its files is of
        // interest.
        const std::optional<StudyTable> study = readStudy(folder, error);
        QVERIFY2(study, qPrintable(error));
        QCOMPARE(study->rows.size(), std::size_t(1000));
        // Row 400 of this shard is run 3 + 400 x 10 = 4003, counted from 0. 4003 / 2 gives 2001
        // with 1 left over: the 2002nd density with the second radius, 3. 4003 / 1000 gives 4, the
        // number of its part folder.
        const QStringList files = study->runFiles(400); // run 4003, x2002_r3
        QCOMPARE(files[0], folder + "/part-0004/x2002_r3/profile.dat");
        QVERIFY(QFile::exists(files[0]) && QFile::exists(files[1]));
    }

    // A box of the results window is titled by it, not by the program.
    void messageBoxIsTitledByTheWindow() {
        results->setDialogs(nullptr);
        QString title;
        QString text;
        // The message box blocks openFiles until it is closed, so the timer reads its texts and
        // closes it from within. If no box appears both texts stay empty and the comparison below
        // fails.
        QTimer::singleShot(200, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        dialogs.nextOpen.clear();
        const QString bad = QString::fromStdString(fx.path("missing.dat"));
        // The file does not exist, which is the simplest way to a message without changing what is
        // shown.
        results->openFiles({bad});
        results->setDialogs(&dialogs);
        QCOMPARE(title, results->windowTitle());
        QVERIFY2(text.startsWith("\"" + bad + "\""), qPrintable(text));
    }

    void controlsHaveAccessibleNames() {
        // The tmax 120 s run of followsTheNextCompletedRun.
        QCOMPARE(panel(finalAreaTab)->chartView()->accessibleName(),
                 QString("Final area by offset at t = 120 s"));
        QVERIFY(panel(finalAreaTab)->findChild<QMenu *>("exportMenu"));
        QVERIFY(!results->findChild<QPushButton *>("play")->isCheckable());
    }

    // What a screen reader finds: a window (a frame), the labels' texts, the
    // menus, Play a push button.
    void accessibleTree() {
        QCOMPARE(QAccessible::queryAccessibleInterface(results)->role(), QAccessible::Window);
        QAccessibleInterface *source =
            QAccessible::queryAccessibleInterface(results->findChild<QLabel *>("source"));
        const QString shown = results->findChild<QLabel *>("source")->text();
        QVERIFY2(shown.contains("area.dat"), qPrintable(shown));
        // A label's own text would usually be its name. Here the name is a fixed one and the text
        // goes into the description, so both are read.
        QCOMPARE(source->text(QAccessible::Description), shown);
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(results->menuBar());
        QStringList menus;
        // The names come without the "&" that marks the access key.
        for (int i = 0; i < bar->childCount(); ++i)
            menus << bar->child(i)->text(QAccessible::Name);
        QVERIFY2(menus.contains("File") && menus.contains("Export"), qPrintable(menus.join(',')));
        QCOMPARE(QAccessible::queryAccessibleInterface(results->findChild<QPushButton *>("play"))
                     ->role(),
                 QAccessible::Button);
        // The read-out is read as well.
        QWidget *view = panel(finalAreaTab)->chartView();
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QAccessibleInterface *readout =
            QAccessible::queryAccessibleInterface(panel(finalAreaTab)->readout());
        // The key pressed above has changed the read-out, and the description has to have changed
        // with it.
        QCOMPARE(readout->text(QAccessible::Description), panel(finalAreaTab)->readout()->text());
        QVERIFY(!panel(finalAreaTab)->readout()->text().isEmpty());
        for (const char *name : {"shapeOffset", "shapeTime", "source"})
            QVERIFY2(!results->findChild<QWidget *>(name)->accessibleName().isEmpty(), name);
        // Covers buttons on tabs not shown as well, since findChildren does not ask for
        // visibility. A new button with only an icon fails here until it gets an accessible name.
        for (QWidget *w : results->findChildren<QWidget *>())
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(),
                         qPrintable(button->objectName()));
    }

    // Ctrl+W closes the window, Results opens it again; Escape leaves it open.
    void ctrlWClosesEscapeDoesNot() {
        QApplication::setActiveWindow(results);
        // Escape closes a dialog by default; this window must not take it that way, or a key
        // pressed to leave a menu could close it.
        QTest::keyClick(results->findChild<QTabWidget *>("views"), Qt::Key_Escape);
        QVERIFY(results->isVisible());
        // The standard sequence for closing, sent to a child so that it has to reach the window as
        // a shortcut.
        QTest::keySequence(results->findChild<QTabWidget *>("views"), QKeySequence::Close);
        QVERIFY(!results->isVisible());
        fx.form->findChild<QAction *>("mnuResults")->trigger();
        // The same window is shown again, not a new one: the pointer kept in results is still
        // good.
        QVERIFY(results->isVisible());
    }

    // On each tab, the access keys of what is shown are unique, so that a
    // press acts instead of cycling through the controls that share it.
    void accessKeysAreUnique() {
        auto *tabs = results->findChild<QTabWidget *>("views");
        // Checked tab by tab, because the same key may be used on two tabs that are not shown
        // together.
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QStringList keys;
            // Notes the letter after the "&" in lower case with its owner, so "&Play" on the
            // button play becomes "p play". Texts without an access key add nothing.
            auto add = [&keys](const QString &text, const QString &owner) {
                const qsizetype at = text.indexOf(QRegularExpression("&[^&]"));
                if (at >= 0)
                    keys << text.mid(at + 1, 1).toLower() + " " + owner;
            };
            for (QAction *menu : results->menuBar()->actions())
                add(menu->text(), "menu " + menu->text());
            // The titles of all tabs can be reached from each tab, so all of them count every
            // time.
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i), "tab " + tabs->tabText(i));
            for (QWidget *w : results->findChildren<QWidget *>()) {
                // Asks whether the widget would be seen if the window were, which leaves out the
                // pages of the other tabs and hidden controls.
                if (!w->isVisibleTo(results))
                    continue;
                if (auto *button = qobject_cast<QAbstractButton *>(w))
                    add(button->text(), w->objectName());
                // A label's access key works only when it has a buddy to pass the focus to; other
                // labels take no key.
                if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
                    add(label->text(), w->objectName());
            }
            // Sorting brings equal letters next to each other, so comparing neighbours is enough
            // to find a pair, and the message names both owners.
            keys.sort();
            for (qsizetype i = 1; i < keys.size(); ++i)
                QVERIFY2(keys[i].left(1) != keys[i - 1].left(1),
                         qPrintable(keys[i - 1] + " and " + keys[i]));
        }
        tabs->setCurrentIndex(finalAreaTab);
    }

    // Alt+E opens the Export menu; Down and Enter on it export the view shown.
    void altEOpensTheExportMenu() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QApplication::setActiveWindow(results);
        results->activateWindow();
        // The key is sent to the tabs and not to the menu bar, as the user would press it while
        // working in a view.
        results->findChild<QTabWidget *>("views")->setFocus(Qt::OtherFocusReason);
        const qsizetype before = dialogs.exportTitles.size();
        dialogs.nextExport.clear(); // the file dialog answered with Cancel
        QTest::keyClick(results->findChild<QTabWidget *>("views"), Qt::Key_E, Qt::AltModifier);
        // The menu opens through the event loop, so the test waits for it to be there.
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString("resultsExportMenu"));
        // Down selects the first entry and Return triggers it. That the title names the final area
        // shows that the menu acts on the tab in front.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(dialogs.exportTitles.size(), before + 1);
        QVERIFY2(dialogs.exportTitles.back().startsWith("Export the final area as "),
                 qPrintable(dialogs.exportTitles.back()));
    }

    // Tab moves on from the study's table instead of from cell to cell.
    void tabLeavesTheStudyTable() {
        auto *tabs = results->findChild<QTabWidget *>("views");
        tabs->setCurrentIndex(4);
        QApplication::setActiveWindow(results);
        QTableView *runs = results->studyRuns();
        // With a single row Tab could leave the table simply for want of another cell.
        QVERIFY(runs->model()->rowCount() > 1);            // the study of studyFolderIsShown
        runs->setCurrentIndex(runs->model()->index(0, 0)); // a cell with cells after it
        runs->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(runs->hasFocus());
        QTest::keyClick(runs, Qt::Key_Tab);
        // The focus must leave the table but stay within the window, hence the three checks
        // together.
        QVERIFY(!runs->hasFocus());
        QVERIFY(QApplication::focusWidget());
        QVERIFY(results->isAncestorOf(QApplication::focusWidget()));
        tabs->setCurrentIndex(finalAreaTab);
    }

    // Figures are images named by their title, described with the point read
    // out; combo boxes are named by their labels; the splitter's handle named.
    void chartsAndCombosAreNamed() {
        auto *tabs = results->findChild<QTabWidget *>("views");
        tabs->setCurrentIndex(finalAreaTab);
        QWidget *view = panel(finalAreaTab)->chartView();
        QAccessibleInterface *chartNode = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(chartNode->role(), QAccessible::Graphic);
        QVERIFY(chartNode->text(QAccessible::Name).startsWith("Final area by offset"));
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        // The description begins with the read-out's text and may go on after it.
        QVERIFY(chartNode->text(QAccessible::Description)
                    .startsWith(panel(finalAreaTab)->readout()->text()));
        for (const char *name : {"studyResult", "playSpeed", "heatColour"}) {
            QAccessibleInterface *combo =
                QAccessible::queryAccessibleInterface(results->findChild<QComboBox *>(name));
            // A screen reader finds the label through this relation. It is there when the label
            // has the box as its buddy.
            const auto labels = combo->relations(QAccessible::Label);
            QVERIFY2(!labels.isEmpty(), name);
            QVERIFY2(labels.first().first->text(QAccessible::Name).endsWith(":"), name);
        }
        auto *split = results->findChild<QSplitter *>();
        QVERIFY(split);
        // Handle 1 lies between the first and the second part. A splitter's handle 0 is always
        // hidden.
        QVERIFY(!split->handle(1)->accessibleName().isEmpty());
    }

    // With TARNWICK_SCREENSHOTS set to a folder, one picture of each view
    // for the README.
    void screenshots() {
        const QByteArray folder = qgetenv("TARNWICK_SCREENSHOTS");
        // Without the variable the pictures are not made, so an ordinary test run neither writes
        // files outside its folder nor spends the time.
        if (folder.isEmpty())
            QSKIP("TARNWICK_SCREENSHOTS is not set");
        results->resize(900, 640); // its size on a screen that holds it
        QApplication::processEvents();
        // The default run is opened again, since earlier tests have left another one in the
        // window.
        dialogs.nextOpen = {QString::fromStdString(fx.path("profile.dat")),
                            QString::fromStdString(fx.path("area.dat"))};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        results->findChild<QSpinBox *>("shapeOffset")->setValue(6);
        const char *names[] = {"results-final-area", "results-weighted-area",
                               "results-area-over-time", "results-shape"};
        for (int tab = 0; tab < 4; ++tab) {
            results->findChild<QTabWidget *>("views")->setCurrentIndex(tab);
            // Gives the new tab time to be laid out and drawn; the picture is taken of what is on
            // screen at that moment.
            QTest::qWait(50);
            QVERIFY(results->grab().save(QString(folder) + "/" + names[tab] + ".png"));
        }
        // A large corral over a long time: 200 offsets, growth early in the run.
        fx.set("corralradius", "200");
        fx.set("tmax", "2000");
        // Names of their own, so that the files of the default run are not overwritten.
        fx.services.names = {fx.path("profile-r200.dat"), fx.path("area-r200.dat")};
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx.services.messages.back(), std::string("Calculation Complete"));
        results->chooseOffset(120);
        for (int tab = 0; tab < 4; ++tab) {
            results->findChild<QTabWidget *>("views")->setCurrentIndex(tab);
            QTest::qWait(50);
            QVERIFY(results->grab().save(QString(folder) + "/" + names[tab] + "-r200.png"));
        }
        results->findChild<QCheckBox *>("logTime")->click();
        results->findChild<QTabWidget *>("views")->setCurrentIndex(areaOverTimeTab);
        QTest::qWait(50);
        // Only the view over time has a log axis, so one more picture is enough.
        QVERIFY(results->grab().save(QString(folder) + "/results-area-over-log-time-r200.png"));
        // A study of corral radius and time step, by tarnwick-run.
        QProcess run;
        const QString study = QString::fromStdString(fx.path("study-shot"));
        run.start(TARNWICK_RUN_PROGRAM, {"--sweep", "corralradius=10:50:10", "--sweep",
                                         "tinc=10,20,30", "--tmax", "300", "--out", study});
        QVERIFY(run.waitForFinished(120000));
        results->openStudyFolder(study);
        QTest::qWait(50);
        QVERIFY(results->grab().save(QString(folder) + "/results-study.png"));
        QTableView *runs = results->studyRuns();
        // Every third of the 5 x 3 = 15 rows, to get a picture with five curves.
        for (const int row : {2, 5, 8, 11, 14})
            runs->selectionModel()->select(runs->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        results->findChild<QComboBox *>("studyResult")->setCurrentIndex(4);
        QTest::qWait(50);
        QVERIFY(results->grab().save(QString(folder) + "/results-study-runs.png"));
    }

    // A large run: read on a thread of its own under a progress bar with
    // Cancel; one section at a time in memory, read when it is shown.
    void largeRunOpensWithProgressAndCancel() {
        const QString shownBefore = results->findChild<QLabel *>("source")->text();
        const QString profileFile = QString::fromStdString(fx.path("medium-profile.dat"));
        const QString areaFile = QString::fromStdString(fx.path("medium-area.dat"));
        QProcess run;
        // 30 offsets with 600 times each, made outside the window. The files are large enough to
        // be read by way of the progress bar.
        run.start(TARNWICK_RUN_PROGRAM, {"--corralradius", "30", "--tinc", "1", "--tmax", "600",
                                         "-q", "--profile", profileFile, "--area", areaFile});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);

        auto *progress = results->findChild<QWidget *>("openProgress");
        auto *cancel = results->findChild<QPushButton *>("cancelOpen");
        QVERIFY(progress && cancel);
        QVERIFY(!progress->isVisible());
        // Cancel, chosen as soon as the progress bar shows: what was shown stays.
        struct CancelOnShow : QObject {
            QPushButton *cancel;
            // Counts how often the progress bar appeared, so the test can tell that Cancel was
            // really pressed and not just that nothing changed.
            int shown = 0;
            bool eventFilter(QObject *, QEvent *event) override {
                // Pressing Cancel from within the Show event is the earliest moment a user could,
                // and does not depend on how long the reading takes. Returning false lets the
                // event go on to the widget.
                if (event->type() == QEvent::Show) {
                    ++shown;
                    cancel->click();
                }
                return false;
            }
        } onShow;
        onShow.cancel = cancel;
        // The filter is taken off again after this opening; otherwise the second one would be
        // cancelled as well.
        progress->installEventFilter(&onShow);
        const std::size_t messages = dialogs.messages.size();
        dialogs.nextOpen = {profileFile, areaFile};
        // The click comes back only when the opening has ended, in whichever way, so the state can
        // be checked right after it.
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        progress->removeEventFilter(&onShow);
        QCOMPARE(onShow.shown, 1);
        QVERIFY(!progress->isVisible());
        QCOMPARE(results->findChild<QLabel *>("source")->text(), shownBefore);
        // A cancelled opening is what the user asked for and brings no message.
        QCOMPARE(dialogs.messages.size(), messages);
        // Must be usable again, or a cancelled opening would block all later ones.
        QVERIFY(results->findChild<QPushButton *>("openDataFiles")->isEnabled());

        // Read to the end: the progress bar full while it was shown.
        int seenValue = -1;
        QTimer watch;
        // Looks once a millisecond while the opening goes on, and keeps the last value seen.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (progress->isVisible())
                seenValue = results->findChild<QProgressBar *>("openBar")->value();
        });
        watch.start(1);
        dialogs.nextOpen = {profileFile, areaFile};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        watch.stop();
        QVERIFY(!progress->isVisible());
        QVERIFY2(results->findChild<QLabel *>("source")->text().contains("medium-profile.dat"),
                 qPrintable(results->findChild<QLabel *>("source")->text()));
        // -1 stays when the reading was over before the first look, which is allowed. The bar
        // counts up to 1000.
        QVERIFY(seenValue >= -1 && seenValue <= 1000);
        // The index is there in place of all sections in memory: a section is read by way of it
        // when it is asked for.
        QVERIFY(results->results().profileIndex);

        // A section shown on demand equals the whole file reader's.
        const DataFileRead<ProfileData> whole = readProfileFile(profileFile.toStdString(), 4);
        QVERIFY(whole.data);
        QCOMPARE(results->results().sectionCount(), whole.data->sections.size());
        results->findChild<QTabWidget *>("views")->setCurrentIndex(shapeTab);
        // Middle, first and last, not in rising order, so that a reader which only went forwards
        // through the file would be found out.
        for (const int x : {17, 0, 29}) {
            results->chooseOffset(x);
            // Fetched after each choice. With one section kept at a time, a pointer from the round
            // before would not be good any more.
            const OffsetProfile *shown = results->results().section(static_cast<std::size_t>(x));
            QVERIFY(shown);
            const OffsetProfile &expected = whole.data->sections[static_cast<std::size_t>(x)];
            QCOMPARE(shown->xoffset, x);
            QVERIFY(shown->times == expected.times);
            QVERIFY(shown->theta == expected.theta);
            QVERIFY(shown->radius == expected.radius);
            QVERIFY(shown->rowStart == expected.rowStart);
            QVERIFY2(titleOf(chart(shapeTab)).contains("offset x = " + QString::number(x) + " nm"),
                     qPrintable(titleOf(chart(shapeTab))));
        }

        // The time slider's value for a screen reader: the time in seconds.
        auto *slider = results->findChild<QSlider *>("shapeTime");
        // With a step of 1 s index 99 is the time 100 s. The screen reader gets the time and its
        // unit, not the index.
        slider->setValue(99);
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(slider);
        QVERIFY(access && access->valueInterface());
        QCOMPARE(access->valueInterface()->currentValue().toDouble(),
                 whole.data->sections[29].times[99]);
        QCOMPARE(access->valueInterface()->maximumValue().toDouble(), 600.0);
        QCOMPARE(access->text(QAccessible::Value), QString("100 s"));
        // There is no saved time of 250.2 s, so the nearest one, 250 s at index 249, is taken.
        access->valueInterface()->setCurrentValue(250.2);
        QCOMPARE(slider->value(), 249);
    }

    // A fault in a section other than the first is found when it is shown,
    // with the reader's message and the file's own line number.
    void faultySectionIsToldWhenShown() {
        std::string text = fileContents(std::string(TARNWICK_GOLDEN_DIR) + "/profile-defaults.dat");
        const std::size_t section = text.find("\nxoffset = 6\r\n");
        // The search begins at the section of offset 6, since the same direction appears in each
        // section. The 1 added steps over the line break to the first digit of the row.
        const std::size_t row = text.find("\n0.05235988\t", section) + 1;
        // Turns 0.05235988 into 0.0x235988, which is no number, without changing the length of the
        // file.
        text[row + 3] = 'x';
        const std::string bad = fx.path("bad-section-profile.dat");
        {
            std::ofstream out(bad, std::ios::binary);
            out << text;
        }
        // The reader of the whole file gives the message to expect, with the line counted from the
        // beginning of the file. Reading one section must come to the same number.
        const DataFileRead<ProfileData> whole = readProfileFile(bad, 4);
        QVERIFY(!whole.data);
        dialogs.nextOpen = {QString::fromStdString(bad)};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(shapeTab);
        // The section before the faulty one still works, so the file as a whole was accepted.
        results->chooseOffset(5);
        QVERIFY(results->findChild<QSlider *>("shapeTime")->isEnabled());
        results->chooseOffset(6);
        const QString title = titleOf(chart(shapeTab));
        QVERIFY2(title.contains(QString::fromStdString(whole.error.message())), qPrintable(title));
        QCOMPARE(results->findChild<QLabel *>("shapeTimeLabel")->text(),
                 QString("This section of the ProfileFile is faulty"));
        QVERIFY(results->findChild<QLabel *>("source")->text().contains(
            QString::fromStdString(whole.error.message())));
        // There are no times to choose from in this section, so the slider is switched off.
        QVERIFY(!results->findChild<QSlider *>("shapeTime")->isEnabled());
    }

    // A ProfileFile cut in the middle of a line, as a kill of the program and
    // its writer together leaves it, opens with its complete offsets only,
    // and says how many; a named pipe is refused at once.
    void cutFileOpensItsCompleteOffsets() {
        const std::string text =
            fileContents(std::string(TARNWICK_GOLDEN_DIR) + "/profile-defaults.dat");
        const std::size_t section = text.find("\nxoffset = 6\r\n");
        // The position is 9 characters after the line break was found, counting the break itself:
        // the file ends with "0.052359", within a number.
        const std::size_t cutAt = text.find("\n0.05235988\t", section) + 9;
        const std::string cut = fx.path("cut-profile.dat");
        {
            std::ofstream out(cut, std::ios::binary);
            out << text.substr(0, cutAt);
        }
        const std::size_t before = dialogs.messages.size();
        dialogs.nextOpen = {QString::fromStdString(cut)};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        QTRY_COMPARE(dialogs.messages.size(), before + 1);
        const QString warning = QString::fromStdString(dialogs.messages.back());
        QVERIFY2(warning.contains("complete offsets 0 to 5 of the 10"), qPrintable(warning));
        // What is left out starts at the "xoffset = 6" line, one character after the break found
        // as section, and ends at the cut.
        QVERIFY2(warning.contains(QString::number(cutAt - section - 1) + " bytes"),
                 qPrintable(warning));
        // Offsets 0 to 5 are complete, so the box must not offer 6, of which only a part was
        // written.
        QCOMPARE(results->findChild<QSpinBox *>("shapeOffset")->maximum(), 5);
        QVERIFY(results->findChild<QLabel *>("source")->text().contains(warning));

        const std::string fifo = fx.path("fifo-profile.dat");
        // Opening a pipe for reading waits until someone writes to it, and nobody does here. The
        // window has to look at the kind of file first, or it would hang.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        dialogs.nextOpen = {QString::fromStdString(fifo)};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        // Counted from the same start as above: one message for the cut file and one for the pipe.
        QTRY_COMPARE(dialogs.messages.size(), before + 2);
        QVERIFY2(dialogs.messages.back().find("named pipe (FIFO)") != std::string::npos,
                 dialogs.messages.back().c_str());
    }

    // Opened beside the main window when there is room on its screen.
    void placedBesideTheMainWindow() {
        const QRect screen = fx.form->screen()->availableGeometry();
        const QRect main = fx.form->frameGeometry();
        const QSize kept = results->size();
        // Made small so that there is room beside the main window on most screens.
        results->resize(120, 100);
        results->placeBeside(*fx.form);
        // right() is the last pixel inside the frame, so a window at right() + 9 leaves a gap of 8
        // pixels. On a screen too narrow for this only the check after it applies.
        if (main.right() + 8 + results->frameGeometry().width() <= screen.right())
            QCOMPARE(results->x(), main.right() + 9);
        QVERIFY(screen.contains(QRect(results->pos(), results->frameGeometry().size())));
        results->resize(kept);
        results->placeBeside(*fx.form);
        // At its full size the window may have to overlap the main window, but its upper left
        // corner must stay on the screen.
        QVERIFY(results->x() >= screen.left() && results->y() >= screen.top());
    }
};

// Makes the QApplication and runs the slots. The include after it brings in the code moc generates
// for a Q_OBJECT class defined in a .cpp file; without it the program would not link.
QTEST_MAIN(ResultsWindowTest)
#include "ResultsWindowTest.moc"
