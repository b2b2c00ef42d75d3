// The results window after a default calculation: what each chart holds,
// against the result fields and the data files as written; export, copy,
// zoom, opening files and taking their parameters over.

#include "FormFixture.h"

#include "app/results/ChartPanel.h"
#include "app/results/ResultCharts.h"
#include "app/results/ResultsServices.h"
#include "app/results/ResultsWindow.h"

#include <QChart>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLineSeries>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The file dialogs of the results window, answered from a script.
class FakeDialogs : public ResultsServices {
  public:
    QStringList nextOpen;
    QString nextExport;
    QStringList exportFilters;

    QStringList openDataFiles() override { return std::exchange(nextOpen, {}); }
    QString exportFileName(const QString &filter, const QString &) override {
        exportFilters << filter;
        return nextExport;
    }
};

// A data file's lines as tab-separated fields, read without the program's reader.
std::vector<QStringList> fieldsOf(const std::string &path) {
    std::vector<QStringList> rows;
    for (const std::string &line : dataLines(fileContents(path)).lines)
        rows.push_back(QString::fromStdString(line).split('\t'));
    return rows;
}

QList<QPointF> pointsOf(QChart *chart, const QString &name) {
    for (QAbstractSeries *series : chart->series())
        if (series->objectName() == name)
            return static_cast<QXYSeries *>(series)->points();
    return {};
}

QAbstractSeries *seriesOf(QChart *chart, const QString &name) {
    for (QAbstractSeries *series : chart->series())
        if (series->objectName() == name)
            return series;
    return nullptr;
}

constexpr int finalAreaTab = 0;
constexpr int weightedAreaTab = 1;
constexpr int areaOverTimeTab = 2;
constexpr int shapeTab = 3;

} // namespace

class ResultsWindowTest : public QObject {
    Q_OBJECT
    FormFixture fx;
    FakeDialogs dialogs;
    ResultsWindow *results = nullptr;
    std::vector<QStringList> area;    // AreaFile of the default run
    std::vector<QStringList> profile; // ProfileFile of the default run

    ChartPanel *panel(int tab) const { return results->panel(tab); }
    QChart *chart(int tab) const { return panel(tab)->chart(); }

    void openResults() {
        fx.field("conc")->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(fx.field("conc"), 'R', Qt::AltModifier);
        results = fx.form->findChild<ResultsWindow *>("ResultsWindow");
    }

  private slots:
    void initTestCase() {
        QVERIFY(fx.open());
        fx.services.names = {fx.path("profile.dat"), fx.path("area.dat")};
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx.services.messages, std::vector<std::string>{"Calculation Complete"});
        area = fieldsOf(fx.path("area.dat"));
        profile = fieldsOf(fx.path("profile.dat"));
        QCOMPARE(area.size(), std::size_t{22});

        openResults();
        QVERIFY(results);
        QVERIFY(QTest::qWaitForWindowExposed(results));
        results->setDialogs(&dialogs);
    }

    // A window of its own before any run: it offers to open data files.
    void beforeAnyRunOffersToOpenFiles() {
        FormFixture fresh;
        QVERIFY(fresh.open());
        fresh.form->findChild<QAction *>("mnuResults")->trigger();
        auto *window = fresh.form->findChild<ResultsWindow *>("ResultsWindow");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->findChild<QLabel *>("source")->text().startsWith("No run yet"));
        QVERIFY(window->findChild<QPushButton *>("openDataFiles")->hasFocus());
        QVERIFY(!window->findChild<QPushButton *>("useParameters")->isEnabled());
        for (int tab = 0; tab < 4; ++tab)
            QVERIFY(window->panel(tab)->chart()->series().isEmpty());
        fresh.quitBy("menu");
    }

    void resultsIsTheFifthCommand() {
        // After the four commands, before the Help menu.
        const QList<QAction *> actions = fx.form->menuBar()->actions();
        QVERIFY(actions.size() >= 5);
        QCOMPARE(actions[4]->objectName(), QString("mnuResults"));
        QCOMPARE(actions[4]->text(), QString("&Results"));
        QVERIFY(actions[4]->menu() == nullptr);
        for (qsizetype i = 5; i < actions.size(); ++i)
            QVERIFY(actions[i]->menu() != nullptr);
        QVERIFY(results->isVisible());
        QVERIFY(results->findChild<QLabel *>("source")->text().contains("profile.dat"));
    }

    // The final areas are the AreaFile's last row; the mark sits where
    // txtmostprob says, labelled with txtmarea.
    void finalAreaChartHoldsTheFinalRow() {
        const QList<QPointF> points = pointsOf(chart(finalAreaTab), "finalArea");
        QCOMPARE(points.size(), 10);
        for (int x = 0; x < 10; ++x) {
            QCOMPARE(points[x].x(), double(x));
            QCOMPARE(points[x].y(), area.back()[x + 1].toDouble());
        }
        const QList<QPointF> largest = pointsOf(chart(finalAreaTab), "largest");
        QCOMPARE(largest.size(), 1);
        QCOMPARE(largest[0].x(), fx.text("txtmostprob").trimmed().toDouble());
        QCOMPARE(largest[0].y(), points[int(largest[0].x())].y());
        const QString label = seriesOf(chart(finalAreaTab), "largest")->name();
        QVERIFY2(label.contains("x = " + fx.text("txtmostprob").trimmed() + " nm, " +
                                fx.text("txtmarea").trimmed() + " nm^2"),
                 qPrintable(label));
        const auto axes = chart(finalAreaTab)->axes();
        QCOMPARE(axes.size(), 2);
        QCOMPARE(chart(finalAreaTab)->axes(Qt::Horizontal).first()->titleText(),
                 QString("xoffset (nm)"));
        QCOMPARE(chart(finalAreaTab)->axes(Qt::Vertical).first()->titleText(),
                 QString("final area (nm^2)"));
    }

    // Final area x 2 x 3.14159 x xoffset, the most probable annulus marked as
    // txtm2prob and txtm2area say.
    void weightedAreaChartHoldsTheWeighting() {
        const QList<QPointF> points = pointsOf(chart(weightedAreaTab), "weightedArea");
        QCOMPARE(points.size(), 10);
        for (int x = 0; x < 10; ++x)
            QCOMPARE(points[x].y(), ((area.back()[x + 1].toDouble() * 2) * 3.14159) * x);
        const QList<QPointF> largest = pointsOf(chart(weightedAreaTab), "largest");
        QCOMPARE(largest.size(), 1);
        QCOMPARE(largest[0].x(), fx.text("txtm2prob").trimmed().toDouble());
        const QString label = seriesOf(chart(weightedAreaTab), "largest")->name();
        QVERIFY2(label.contains("x = " + fx.text("txtm2prob").trimmed() + " nm, " +
                                fx.text("txtm2area").trimmed() + " nm^3"),
                 qPrintable(label));
        QCOMPARE(chart(weightedAreaTab)->axes(Qt::Vertical).first()->titleText(),
                 QString("weighted area (nm^3)"));
    }

    void areaOverTimeHasACurvePerOffset() {
        QChart *c = chart(areaOverTimeTab);
        QCOMPARE(c->series().size(), 10);
        QVERIFY(!c->legend()->isVisible()); // a colour scale instead
        for (int x = 0; x < 10; ++x) {
            const QList<QPointF> points = pointsOf(c, "xoffset = " + QString::number(x));
            QCOMPARE(points.size(), 10);
            for (int t = 0; t < 10; ++t) {
                QCOMPARE(points[t].x(), area[12 + t][0].toDouble());
                QCOMPARE(points[t].y(), area[12 + t][x + 1].toDouble());
            }
        }
        const ShownTable &table = panel(areaOverTimeTab)->table();
        QCOMPARE(table.columns.size(), 11);
        QCOMPARE(table.columns[10], QString("area (nm^2) xoffset = 9"));
        for (int t = 0; t < 10; ++t)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(table.rows[t][x + 1],
                         pointsOf(c, "xoffset = " + QString::number(x))[t].y());
        QCOMPARE(c->axes(Qt::Horizontal).first()->titleText(), QString("time (s)"));
        QCOMPARE(c->axes(Qt::Vertical).first()->titleText(), QString("area (nm^2)"));
        QVERIFY(offsetColour(0) != offsetColour(1));
    }

    // xoffset 3 at t = 150 s: the outline is the file's row, mirrored, closed.
    void shapeFollowsTheFileRow() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(shapeTab);
        results->findChild<QSpinBox *>("shapeOffset")->setValue(3);
        results->findChild<QSlider *>("shapeTime")->setValue(4);
        QCOMPARE(results->findChild<QLabel *>("shapeTimeLabel")->text(), QString("t = 150 s"));
        const QList<QPointF> outline = pointsOf(chart(shapeTab), "outline");
        QCOMPARE(outline.size(), 2 * 180 + 1);
        const std::size_t header = 11 + 3 * 184 + 2; // the column header of xoffset 3
        QCOMPARE(profile[header - 2][0], QString("xoffset = 3"));
        QCOMPARE(profile[header][5], QString("150"));
        for (int i = 0; i < 180; ++i) {
            const QStringList &row = profile[header + 1 + i];
            const double theta = row[0].toDouble();
            const double radius = row[5].toDouble();
            // theta 0 points from the nucleation point to the centre, at x = 0.
            QCOMPARE(outline[i].x(), 3 - radius * std::cos(theta));
            QCOMPARE(outline[i].y(), radius * std::sin(theta));
            QCOMPARE(outline[359 - i].x(), outline[i].x());
            QCOMPARE(outline[359 - i].y(), -outline[i].y());
        }
        QCOMPARE(outline.last(), outline.first());
        // The CSV export holds exactly the outline drawn.
        const ShownTable &table = panel(shapeTab)->table();
        QCOMPARE(table.columns, QStringList({"theta (rad)", "radius (nm)", "x (nm)", "y (nm)"}));
        QCOMPARE(table.rows.size(), std::size_t(outline.size()));
        for (int i = 0; i < outline.size(); ++i)
            QCOMPARE(QPointF(table.rows[i][2], table.rows[i][3]), outline[i]);
        // Inside the corral: no radius beyond its wall.
        for (const QPointF &p : outline)
            QVERIFY(std::hypot(p.x(), p.y()) <= 10 * (1 + 1e-6));
        QCOMPARE(pointsOf(chart(shapeTab), "nucleation"), QList<QPointF>{QPointF(3, 0)});
        const QList<QPointF> corral = pointsOf(chart(shapeTab), "corral");
        QVERIFY(!corral.isEmpty());
        for (const QPointF &p : corral)
            QVERIFY(qFuzzyCompare(std::hypot(p.x(), p.y()), 10.0));
        // Drawn to scale: a nanometre is as long across as up.
        QChart *c = chart(shapeTab);
        const QPointF origin = c->mapToPosition(QPointF(0, 0));
        const QPointF corner = c->mapToPosition(QPointF(5, 5));
        QVERIFY(qAbs(std::abs(corner.x() - origin.x()) - std::abs(corner.y() - origin.y())) < 1.0);
    }

    void playStepsThroughTheTimes() {
        auto *slider = results->findChild<QSlider *>("shapeTime");
        slider->setValue(0);
        auto *play = results->findChild<QPushButton *>("play");
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(slider->value(), slider->maximum(), 5000);
        QTRY_VERIFY(!play->isChecked());
        QCOMPARE(results->findChild<QLabel *>("shapeTimeLabel")->text(), QString("t = 300 s"));
    }

    void exportWritesEveryFormat_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("action");
        const char *tabs[] = {"final area", "weighted area", "area over time", "shape"};
        for (int tab = 0; tab < 4; ++tab)
            for (const char *action : {"exportPng", "exportSvg", "exportPdf", "exportCsv"})
                QTest::addRow("%s %s", tabs[tab], action) << tab << QString(action);
    }
    void exportWritesEveryFormat() {
        QFETCH(int, tab);
        QFETCH(QString, action);
        results->findChild<QTabWidget *>("views")->setCurrentIndex(tab);
        const QString file = QString::fromStdString(fx.path("export")) + QString::number(tab) +
                             "." + action.mid(6).toLower();
        dialogs.nextExport = file;
        panel(tab)->findChild<QAction *>(action)->trigger();
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(bytes.size() > 100);
        if (action == "exportPng") {
            QImage image;
            QVERIFY(image.loadFromData(bytes, "PNG"));
            QCOMPARE(image.size(), panel(tab)->chart()->size().toSize() * 2);
        } else if (action == "exportSvg") {
            QSvgRenderer svg(bytes);
            QVERIFY(svg.isValid());
            QCOMPARE(svg.viewBox().size(), panel(tab)->chart()->size().toSize());
        } else if (action == "exportPdf") {
            QVERIFY(bytes.startsWith("%PDF"));
        } else {
            QCOMPARE(QString::fromUtf8(bytes), csvText(panel(tab)->table()));
        }
    }

    void exportThatFailsIsReported() {
        const std::size_t before = fx.services.messages.size();
        dialogs.nextExport = QString::fromStdString(fx.path("missing-folder/final.csv"));
        panel(finalAreaTab)->findChild<QAction *>("exportCsv")->trigger();
        QCOMPARE(fx.services.messages.size(), before + 1);
        const QString message = QString::fromStdString(fx.services.messages.back());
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
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QString("xoffset (nm),final area (nm^2)"));
        const QList<QPointF> points = pointsOf(chart(finalAreaTab), "finalArea");
        QCOMPARE(lines.size(), points.size() + 1);
        for (int x = 0; x < points.size(); ++x) {
            QCOMPARE(lines[x + 1].section(',', 0, 0).toDouble(), points[x].x());
            QCOMPARE(lines[x + 1].section(',', 1, 1), area.back()[x + 1]);
        }
    }

    void copyPutsPictureAndTable() {
        QApplication::clipboard()->clear();
        QTest::mouseClick(panel(weightedAreaTab)->findChild<QPushButton *>("copy"), Qt::LeftButton);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY(data->hasImage());
        QCOMPARE(data->text(), csvText(panel(weightedAreaTab)->table()));
    }

    void hoverNamesTheNearestPoint() {
        auto *series = static_cast<QXYSeries *>(seriesOf(chart(finalAreaTab), "finalArea"));
        const QPointF third = series->points()[3];
        emit series->hovered(QPointF(3.2, third.y() * 1.01), true);
        QCOMPARE(panel(finalAreaTab)->readout()->text(),
                 "final area: xoffset (nm) = 3, final area (nm^2) = " + area.back()[4]);
    }

    void keyboardStepsTheReadout() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        QChartView *view = panel(finalAreaTab)->chartView();
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(panel(finalAreaTab)->readout()->text(),
                 "final area: xoffset (nm) = 1, final area (nm^2) = " + area.back()[2]);
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier); // the mark, its one point
        QVERIFY(panel(finalAreaTab)->readout()->text().startsWith("largest: x = "));
    }

    void zoomAndReset() {
        results->findChild<QTabWidget *>("views")->setCurrentIndex(finalAreaTab);
        auto *x = static_cast<QValueAxis *>(chart(finalAreaTab)->axes(Qt::Horizontal).first());
        const double width = x->max() - x->min();
        QChartView *view = panel(finalAreaTab)->chartView();
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Plus);
        QVERIFY(x->max() - x->min() < width * 0.9);
        QTest::mouseClick(panel(finalAreaTab)->findChild<QPushButton *>("resetZoom"),
                          Qt::LeftButton);
        QVERIFY(qFuzzyCompare(x->max() - x->min(), width));
        QTest::keyClick(view, Qt::Key_Plus);
        QTest::keyClick(view, Qt::Key_0);
        QVERIFY(qFuzzyCompare(x->max() - x->min(), width));
    }

    void useParametersFillsTheFields() {
        for (const char *name : {"corralradius", "diffcoef", "conc", "refillflux", "tinc", "tmax",
                                 "xtaldensity", "savetheta", "savetime"})
            fx.set(name, "7");
        QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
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
        dialogs.nextOpen = {golden + "/area-savetime3.dat", golden + "/profile-savetime3.dat"};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "xoffset = 9").size(), 3);
        QCOMPARE(pointsOf(chart(finalAreaTab), "finalArea")[0].y(), 82.4142683515182);
        const QString source = results->findChild<QLabel *>("source")->text();
        QVERIFY2(source.contains("t = 270 s, is not the run's last step"), qPrintable(source));
        QCOMPARE(results->findChild<QSlider *>("shapeTime")->maximum(), 3);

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
        fx.set("savetheta", "4");
        fx.set("savetime", "4");
        QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
        QCOMPARE(fx.text("savetheta"), QString("4"));
        QCOMPARE(fx.text("savetime"), QString("1"));
        QCOMPARE(fx.services.messages.back(),
                 std::string("The seven parameters were put into the main window. The interval of "
                             "the directions (Theta points) cannot be told from the files; its "
                             "field keeps its text."));
        fx.set("savetheta", "1");
    }

    void unreadableFileGetsTheReadersMessage() {
        const std::size_t before = fx.services.messages.size();
        const QString shown = results->findChild<QLabel *>("source")->text();
        const std::string bad = fx.path("bad.dat");
        std::ofstream(bad, std::ios::binary) << "Tarnwick Version 2.0\r\nJune 1998\r\n";
        dialogs.nextOpen = {QString::fromStdString(bad)};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        QCOMPARE(fx.services.messages.size(), before + 1);
        QCOMPARE(fx.services.messages.back(),
                 "\"" + bad + "\", line 2: expected \"May 1998\", found \"June 1998\".");
        // What was shown stays.
        QCOMPARE(results->findChild<QLabel *>("source")->text(), shown);
        QVERIFY(shown.contains("area-savetheta2_5.dat"));
    }

    void useParametersIsRefusedDuringARun() {
        fx.services.names = {fx.path("profile2.dat")};
        bool refused = false;
        fx.onYield([&](long n) {
            if (n != 1)
                return;
            fx.set("corralradius", "12");
            QTest::mouseClick(results->findChild<QPushButton *>("useParameters"), Qt::LeftButton);
            refused = fx.text("corralradius") == "12";
            fx.form->requestAbort();
        });
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QVERIFY(refused);
        const auto &m = fx.services.messages;
        QCOMPARE(m.back(), std::string("Calculation Aborted"));
        QVERIFY(m[m.size() - 2].starts_with(
            "The parameters cannot be taken over while a calculation runs."));
        fx.onYield([](long) {});
        fx.set("corralradius", "10");
    }

    // After a new completed run the window shows it without being asked.
    void followsTheNextCompletedRun() {
        fx.set("savetime", "1");
        fx.set("tmax", "120");
        fx.services.names = {fx.path("profile3.dat"), fx.path("area3.dat")};
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx.services.messages.back(), std::string("Calculation Complete"));
        QCOMPARE(pointsOf(chart(areaOverTimeTab), "xoffset = 0").size(), 4);
        QVERIFY(results->findChild<QLabel *>("source")->text().contains("area3.dat"));
        fx.set("tmax", "300");
    }

    // Once through Qt's own save dialog, typing the name as a user would.
    void exportThroughTheRealDialog() {
        results->setDialogs(nullptr);
        const QString file = QString::fromStdString(fx.path("through-dialog.csv"));
        bool answered = false;
        QTimer::singleShot(200, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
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
        QCOMPARE(QString::fromUtf8(written.readAll()), csvText(panel(finalAreaTab)->table()));
    }

    void controlsHaveAccessibleNames() {
        // The tmax 120 s run of followsTheNextCompletedRun.
        QCOMPARE(panel(finalAreaTab)->chartView()->accessibleName(),
                 QString("Final area by offset (t = 120 s)"));
        for (const char *name : {"shapeOffset", "shapeTime", "source"})
            QVERIFY2(!results->findChild<QWidget *>(name)->accessibleName().isEmpty(), name);
        for (QWidget *w : results->findChildren<QWidget *>())
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(),
                         qPrintable(button->objectName()));
    }

    // With TARNWICK_SCREENSHOTS set to a folder, one picture of each view
    // for the README.
    void screenshots() {
        const QByteArray folder = qgetenv("TARNWICK_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("TARNWICK_SCREENSHOTS is not set");
        dialogs.nextOpen = {QString::fromStdString(fx.path("profile.dat")),
                            QString::fromStdString(fx.path("area.dat"))};
        QTest::mouseClick(results->findChild<QPushButton *>("openDataFiles"), Qt::LeftButton);
        results->findChild<QSpinBox *>("shapeOffset")->setValue(6);
        const char *names[] = {"results-final-area", "results-weighted-area",
                               "results-area-over-time", "results-shape"};
        for (int tab = 0; tab < 4; ++tab) {
            results->findChild<QTabWidget *>("views")->setCurrentIndex(tab);
            QTest::qWait(50);
            QVERIFY(results->grab().save(QString(folder) + "/" + names[tab] + ".png"));
        }
    }
};

QTEST_MAIN(ResultsWindowTest)
#include "ResultsWindowTest.moc"
