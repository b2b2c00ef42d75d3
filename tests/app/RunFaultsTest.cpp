// Faults met by a calculation, seen through the window: data files that
// cannot be created or written, Quit and closing the window in a long run,
// a field check's box during a run, the comma-decimal locale, and how soon
// commands are served while a long run yields through the real event yield.

#include "FormFixture.h"
#include "app/QtPlatformServices.h"
#include "model/RunParameters.h"
#include "output/RunSize.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/resource.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

constexpr long directionsPerOffset = 10 * 180; // start-up parameters: ten steps
// A command is served at the sweep's next event processing, a few
// milliseconds away; this bound leaves room for a loaded machine.
constexpr qint64 servedWithinMs = 100;
constexpr qint64 endedWithinMs = 1000;

// Makes writes past a file size fail with EFBIG instead of a signal, as a
// disk that fills up during the run.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Bytes of the first count CR LF lines of a data file.
std::size_t bytesOfLines(const std::string &contents, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i)
        end = contents.find("\r\n", end) + 2;
    return end;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::string quoted(const std::string &fileName) {
    return "\"" + fileName + "\"";
}

// A long run: many directions between the window's event processings, and
// a first data file that keeps growing offset by offset.
struct LongRun {
    const char *name;
    QString corralradius, tinc, tmax, savetheta, savetime;
    long stepCount;
};

// Each lasts well over a second on one thread, so that commands given
// after 400 ms still find it running on a fast machine.
const LongRun longRuns[] = {
    {"many steps", "40", "1", "5000", "1", "1000", 5000},
    {"many offsets", "16000", "30", "600", "200", "1", 20},
};

void setUpLongRun(const FormFixture &fx, const LongRun &run) {
    fx.set("corralradius", run.corralradius);
    fx.set("tinc", run.tinc);
    fx.set("tmax", run.tmax);
    fx.set("savetheta", run.savetheta);
    fx.set("savetime", run.savetime);
}

// What a whole calculation leaves behind, to compare two of them.
struct RunResult {
    std::string profile;
    std::string area;
    QStringList fields;
    std::vector<std::string> report;
    std::vector<std::string> messages;
};

const char *const inputFieldNames[] = {"corralradius", "diffcoef",  "conc",
                                       "refillflux",   "tinc",      "tmax",
                                       "xtaldensity",  "savetheta", "savetime"};

// The desktop services of the fake, except that messages open the real
// modal box, as the program's own do.
class RealBoxServices : public FakeServices {
  public:
    QtPlatformServices boxes{"corral"};
    void showMessage(const std::string &text) override {
        FakeServices::showMessage(text);
        boxes.showMessage(text);
    }
};

// Input whose data files typically fit in freeBytes but at their largest do
// not, a margin either side for other programs writing meanwhile: many
// offsets of many steps, tinc 1.
std::optional<FieldTexts> uncertainRun(double freeBytes) {
    const auto fields = [](int radius, const char *steps) {
        return FieldTexts{
            std::to_string(radius), "10000000", "0.01", "0.00125", "1", steps, "3", "1", "1"};
    };
    const auto sizeOf = [](const FieldTexts &f) {
        return estimateRunSize(readRunParameters(normalisedFields(f)));
    };
    for (const char *steps : {"2000", "32767"}) {
        int low = 1;
        int high = 16384;
        while (low < high) { // the smallest radius whose largest files exceed the space
            const int mid = (low + high) / 2;
            const RunSize size = sizeOf(fields(mid, steps));
            if (size.profileFileMostBytes + size.areaFileMostBytes >= 1.05 * freeBytes)
                high = mid;
            else
                low = mid + 1;
        }
        const RunSize size = sizeOf(fields(low, steps));
        if (size.profileFileMostBytes + size.areaFileMostBytes >= 1.05 * freeBytes &&
            size.profileFileBytes + size.areaFileBytes <= 0.95 * freeBytes)
            return fields(low, steps);
    }
    return std::nullopt;
}

} // namespace

class RunFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;

    void checkFollowingRunWorks() {
        fx->services.names = {fx->path("next-profile.dat"), fx->path("next-area.dat")};
        fx->services.messages.clear();
        fx->form->calculation().setYieldToEvents([] { QCoreApplication::processEvents(); });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QCOMPARE(fileContents(fx->path("next-profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(fx->path("next-area.dat")), goldenFile("area-defaults.dat"));
        QCOMPARE(fx->caption(), QString("100%"));
        QCOMPARE(fx->text("txtmostprob"), QString("  0"));
    }

  private slots:
    void init() {
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->open());
    }
    void cleanup() { fx.reset(); }

    // A name that cannot be created is reported and the dialog comes back;
    // nothing was written yet, so the run goes on with the next name.
    void uncreatableDataFile_data() {
        QTest::addColumn<bool>("forProfile");
        QTest::addColumn<QString>("badName");
        QTest::addColumn<int>("error");
        for (const bool forProfile : {true, false}) {
            const char *file = forProfile ? "ProfileFile" : "AreaFile";
            QTest::addRow("%s in a missing folder", file)
                << forProfile << "absent/run.dat" << ENOENT;
            QTest::addRow("%s named as a folder", file) << forProfile << "folder.dat" << EISDIR;
        }
    }
    void uncreatableDataFile() {
        QFETCH(bool, forProfile);
        QFETCH(QString, badName);
        QFETCH(int, error);
        std::filesystem::create_directory(fx->path("folder.dat"));
        const std::string bad = fx->path(badName.toUtf8().constData());
        const std::string profile = fx->path("profile.dat");
        const std::string area = fx->path("area.dat");
        fx->services.names = forProfile ? std::deque<std::string>{bad, profile, area}
                                        : std::deque<std::string>{profile, bad, area};
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);

        const std::vector<std::string> &messages = fx->services.messages;
        QCOMPARE(messages.size(), std::size_t{2});
        QVERIFY2(contains(messages[0], quoted(bad)), messages[0].c_str());
        QVERIFY2(contains(messages[0], std::strerror(error)), messages[0].c_str());
        QVERIFY2(contains(messages[0], "Choose another name or folder"), messages[0].c_str());
        QCOMPARE(messages[1], std::string("Calculation Complete"));
        // The refusal comes between the dialog it answers and the next one.
        const std::vector<std::string> dialogFirst{
            "dialog", "busy", "message " + messages[0], "dialog", "busy", "dialog", "busy"};
        const std::vector<std::string> dialogSecond{
            "dialog", "busy", "dialog", "busy", "message " + messages[0], "dialog", "busy"};
        const std::vector<std::string> &events = fx->services.events;
        QVERIFY(events.size() >= dialogFirst.size());
        QVERIFY(std::vector<std::string>(events.begin(), events.begin() + 7) ==
                (forProfile ? dialogFirst : dialogSecond));
        QCOMPARE(fileContents(profile), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(area), goldenFile("area-defaults.dat"));
        QCOMPARE(fx->text("txtm2prob"), QString("  9"));
        QVERIFY(!fx->services.busy());
    }

    // A first data file that fails while the run writes it ends the run: the
    // message names the file and the system's reason, the file keeps every
    // byte the disk took, and no second dialog or success message follows.
    void profileFileWriteFails_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("fullAfterOffsets"); // -1: full from the first byte
        QTest::addColumn<int>("error");
        QTest::newRow("disk full from the first byte") << "profile.dat" << -1 << EFBIG;
        QTest::newRow("disk full after two offsets") << "profile.dat" << 2 << EFBIG;
    }
    void profileFileWriteFails() {
        QFETCH(QString, fileName);
        QFETCH(int, fullAfterOffsets);
        QFETCH(int, error);
        const std::string name =
            fileName.startsWith('/') ? fileName.toStdString() : fx->path(fileName.toUtf8());
        fx->services.names = {name};
        QStringList captions;
        fx->onYield([&](long) {
            if (captions.isEmpty() || captions.back() != fx->caption())
                captions << fx->caption();
        });
        const std::string golden = goldenFile("profile-defaults.dat");
        // Room for the header, the whole offsets and part of the next section.
        std::optional<FileSizeLimit> limit;
        std::size_t room = 0;
        if (fullAfterOffsets >= 0)
            room = bytesOfLines(golden, 11 + 184 * static_cast<std::size_t>(fullAfterOffsets) + 2) +
                   1000;
        limit.emplace(room);
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        limit.reset();

        QCOMPARE(fx->services.messages.size(), std::size_t{1});
        const std::string &message = fx->services.messages.front();
        QVERIFY2(contains(message, quoted(name)), message.c_str());
        QVERIFY2(contains(message, std::strerror(error)), message.c_str());
        QVERIFY2(!contains(message, "Calculation"), message.c_str());
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{1});
        QCOMPARE(fx->services.events.back(), "message " + message);
        if (fullAfterOffsets >= 0) {
            // The disk took room bytes; the line it took only part of is dropped.
            const std::size_t lastLineEnd = golden.rfind("\r\n", room - 2) + 2;
            QVERIFY(lastLineEnd < room);
            QVERIFY(fileContents(name) == golden.substr(0, lastLineEnd));
            QCOMPARE(captions.back(), QString::number(10 * fullAfterOffsets) + "%");
        } else {
            QCOMPARE(fileContents(name), std::string());
        }
        QCOMPARE(fx->caption(), QString("0%"));
        QCOMPARE(barFraction(fx->control<ProgressArea>("Picture1")), 0.0);
        for (const char *field : {"txtmostprob", "txtmarea", "txtm2prob", "txtm2area"})
            QCOMPARE(fx->text(field), QString());
        QVERIFY(!fx->services.busy());
        QVERIFY(!fx->form->calculation().running());
        checkFollowingRunWorks();
    }

    // The second data file is written from memory, so a failed write loses
    // nothing: the user is told why and asked for another name.
    void areaFileWriteFails() {
        const std::string full = fx->path("full.dat");
        fx->services.names = {fx->path("profile.dat"), full, fx->path("area.dat")};
        // The disk fills up while the second file is written, and is freed
        // before the user names another.
        std::optional<FileSizeLimit> limit;
        int dialogs = 0;
        fx->services.onDialog = [&] {
            if (++dialogs == 2)
                limit.emplace(1000);
            else
                limit.reset();
        };
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        limit.reset();

        const std::vector<std::string> &messages = fx->services.messages;
        QCOMPARE(messages.size(), std::size_t{2});
        QVERIFY2(contains(messages[0], quoted(full)), messages[0].c_str());
        QVERIFY2(contains(messages[0], std::strerror(EFBIG)), messages[0].c_str());
        QCOMPARE(messages[1], std::string("Calculation Complete"));
        // Success is told only once the second file has been written whole.
        const std::vector<std::string> expected{"dialog",
                                                "busy",
                                                "dialog",
                                                "busy",
                                                "message " + messages[0],
                                                "dialog",
                                                "busy",
                                                "default",
                                                "message Calculation Complete"};
        QVERIFY(fx->services.events == expected);
        QCOMPARE(fileContents(fx->path("profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(fx->path("area.dat")), goldenFile("area-defaults.dat"));
        QCOMPARE(fx->text("txtmarea"), QString("8.24E+01"));
    }

    // Data files that may not fit the disk, though their typical size does:
    // the user is asked after naming the first file; Yes runs, No leaves the
    // window as it was with a message and no file.
    void diskMayFillUp_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes: the run starts") << true;
        QTest::newRow("No: not started") << false;
    }
    void diskMayFillUp() {
        QFETCH(bool, yes);
        const std::string profile = fx->path("profile.dat");
        const std::optional<double> available = freeBytesFor(profile);
        QVERIFY(available);
        const std::optional<FieldTexts> run = uncertainRun(*available);
        if (!run)
            QSKIP("the temporary folder has more free space than any run can fill");
        fx->set("corralradius", QString::fromStdString(run->corralradius));
        fx->set("tinc", QString::fromStdString(run->tinc));
        fx->set("tmax", QString::fromStdString(run->tmax));
        fx->services.names = {profile};
        fx->services.answers = {yes};
        fx->onYield([&](long) { fx->form->calculation().requestAbort(); });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);

        QCOMPARE(fx->services.questions.size(), std::size_t{1});
        const std::string &question = fx->services.questions.front();
        QVERIFY2(contains(question, quoted(profile)), question.c_str());
        QVERIFY2(question.ends_with("Start the calculation anyway?"), question.c_str());
        const std::vector<std::string> start{"dialog", "busy", "question " + question};
        QVERIFY(std::equal(start.begin(), start.end(), fx->services.events.begin()));
        QCOMPARE(fx->services.messages.size(), std::size_t{1});
        if (yes) {
            QCOMPARE(fx->services.messages.front(), std::string("Calculation Aborted"));
            const DataLines lines = dataLines(fileContents(profile));
            QVERIFY(lines.complete);
            QCOMPARE(lines.lines.size(), std::size_t{11 + 2});
        } else {
            QCOMPARE(fx->services.messages.front(),
                     std::string("The calculation was not started. Choose a folder with more "
                                 "room, or save fewer points with larger \"Save 1 of every\" "
                                 "intervals, a smaller Corral Radius or fewer time steps."));
            QVERIFY(!std::filesystem::exists(profile));
        }
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{1});
        QVERIFY(!fx->services.busy());
        QVERIFY(!fx->form->calculation().running());
    }

    // Quit or closing the window, given while a long run yields through the
    // real event yield: served at once, the program's event loop ends well
    // within a second, and the first data file holds complete lines, the
    // same as an abort at the same offset leaves.
    void quitDuringALongRun_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("run");
        for (int run = 0; run < 2; ++run) {
            QTest::addRow("Quit button, %s", longRuns[run].name) << "button" << run;
            QTest::addRow("menu command, %s", longRuns[run].name) << "menu" << run;
            QTest::addRow("closing the window, %s", longRuns[run].name) << "close" << run;
        }
    }
    void quitDuringALongRun() {
        QFETCH(QString, how);
        QFETCH(int, run);
        const LongRun &longRun = longRuns[run];
        setUpLongRun(*fx, longRun);
        fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")};
        constexpr qint64 quitDue = 300;
        QElapsedTimer clock;
        qint64 servedAt = -1;
        QTimer::singleShot(0, fx->form.get(),
                           [&] { QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton); });
        QTimer::singleShot(quitDue, fx->form.get(), [&] {
            servedAt = clock.elapsed();
            QVERIFY(fx->form->calculation().running());
            fx->quitBy(how);
        });
        bool timedOut = false;
        QTimer::singleShot(30000, fx->form.get(), [&] {
            timedOut = true;
            QCoreApplication::exit(2);
        });
        clock.start();
        QCOMPARE(QApplication::exec(), 0);
        const qint64 endedAt = clock.elapsed();

        QVERIFY(!timedOut);
        QVERIFY2(servedAt >= 0 && servedAt - quitDue < servedWithinMs,
                 qPrintable(QString("Quit served %1 ms after it was due").arg(servedAt - quitDue)));
        QVERIFY2(endedAt - quitDue < endedWithinMs,
                 qPrintable(QString("the program ended %1 ms after Quit").arg(endedAt - quitDue)));
        QVERIFY(!fx->form->isVisible());
        QVERIFY(fx->services.messages.empty());
        QVERIFY(!fx->services.busy());
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{1});

        const std::string written = fileContents(fx->path("profile.dat"));
        const DataLines profile = dataLines(written);
        QVERIFY(profile.complete);
        QVERIFY(written.ends_with("\r\n"));
        QVERIFY(profile.lines.size() >= 13);
        QCOMPARE(profile.lines.back(), std::string(" "));
        const std::string &last = profile.lines[profile.lines.size() - 2];
        QVERIFY2(last.starts_with("xoffset = "), last.c_str());
        const long quitOffset = std::stol(last.substr(10));

        // The same run aborted at the first direction of that offset.
        FormFixture reference;
        QVERIFY(reference.open());
        setUpLongRun(reference, longRun);
        reference.services.names = {reference.path("profile.dat")};
        long directions = 0;
        const long abortAt = quitOffset * longRun.stepCount * 180 + 1;
        reference.form->calculation().setYieldToEvents([&] {
            if (++directions == abortAt)
                reference.form->calculation().requestAbort();
        });
        QTest::mouseClick(reference.control("Calculate"), Qt::LeftButton);
        QCOMPARE(reference.services.messages, std::vector<std::string>{"Calculation Aborted"});
        QVERIFY(written == fileContents(reference.path("profile.dat")));
    }

    // A field check's box opened while the run yields holds the run until
    // it is closed; then the run goes on to the files of an undisturbed run.
    void fieldCheckBoxDuringARun() {
        fx.reset();
        RealBoxServices services;
        QTemporaryDir dir;
        MainForm form(services);
        services.boxes.setParentWindow(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const std::string profile = dir.filePath("profile.dat").toStdString();
        services.names = {profile, dir.filePath("area.dat").toStdString()};
        auto *savetime = form.findChild<QLineEdit *>("savetime");

        long yields = 0;
        form.calculation().setYieldToEvents([&] {
            if (++yields == 3 * directionsPerOffset + 500) {
                savetime->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(savetime, Qt::Key_X);
            }
            QCoreApplication::processEvents();
        });

        // Closes each box, those shown during the run only after watching
        // the run stand still for a while.
        struct Held {
            long yields;
            std::size_t fileSize;
        };
        std::vector<Held> atOpen, atClose;
        QStringList texts;
        QPointer<QMessageBox> open;
        QElapsedTimer openFor;
        QTimer watcher;
        watcher.setInterval(10);
        connect(&watcher, &QTimer::timeout, &form, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            const Held now{yields, fileContents(profile).size()};
            if (open != box) {
                open = box;
                openFor.start();
                texts << box->text();
                if (form.calculation().running())
                    atOpen.push_back(now);
                return;
            }
            if (form.calculation().running()) {
                if (openFor.elapsed() < 200)
                    return;
                atClose.push_back(now);
            }
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        watcher.start();
        QTest::mouseClick(form.findChild<QPushButton *>("Calculate"), Qt::LeftButton);
        watcher.stop();

        QCOMPARE(texts, QStringList({"Invalid Data", "Invalid Data", "Calculation Complete"}));
        QCOMPARE(atOpen.size(), std::size_t{2});
        QCOMPARE(atClose.size(), std::size_t{2});
        for (std::size_t i = 0; i < atOpen.size(); ++i) {
            QCOMPARE(atOpen[i].yields, 3 * directionsPerOffset + 500);
            QCOMPARE(atClose[i].yields, atOpen[i].yields);
            QCOMPARE(atClose[i].fileSize, atOpen[i].fileSize);
        }
        QCOMPARE(yields, 10 * directionsPerOffset);
        QCOMPARE(savetime->text(), QString());
        QCOMPARE(fileContents(profile), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(dir.filePath("area.dat").toStdString()),
                 goldenFile("area-defaults.dat"));
    }

    // Under the comma-decimal locale the window and its files read and
    // write numbers exactly as under C.
    void sameResultsUnderEitherLocale() {
        fx.reset();
        const std::string started = std::setlocale(LC_ALL, nullptr);
        QVERIFY2(QLocale().decimalPoint() == QString(","),
                 "the tests expect LC_ALL=de_DE.UTF-8; generate that locale (locale-gen)");
        QVERIFY2(std::localeconv()->decimal_point == std::string(","), started.c_str());

        std::vector<RunResult> results;
        for (const char *name : {"", "C"}) {
            if (*name != 0) {
                QVERIFY(std::setlocale(LC_ALL, name));
                QLocale::setDefault(QLocale::c());
                QCOMPARE(std::localeconv()->decimal_point, std::string("."));
            }
            FormFixture run;
            QVERIFY(run.open());
            // The start-up values, typed in other forms.
            run.set("corralradius", "10.0");
            run.set("diffcoef", "1E7");
            run.set("conc", "1e-2");
            run.set("refillflux", " 0.00125 ");
            run.set("tinc", "3e1");
            run.set("tmax", "300.000");
            run.set("xtaldensity", "+3");
            run.set("savetheta", "1.0");
            run.services.names = {run.path("profile.dat"), run.path("area.dat")};
            QTest::mouseClick(run.control("Calculate"), Qt::LeftButton);
            QTest::mouseClick(run.control("cmdPrint"), Qt::LeftButton);
            RunResult result;
            result.profile = fileContents(run.path("profile.dat"));
            result.area = fileContents(run.path("area.dat"));
            for (const char *field : inputFieldNames)
                result.fields << run.text(field);
            for (const char *field : {"txtmostprob", "txtmarea", "txtm2prob", "txtm2area"})
                result.fields << run.text(field);
            QCOMPARE(run.printer.documents.size(), std::size_t{1});
            result.report = run.printer.documents.front();
            result.messages = run.services.messages;
            results.push_back(std::move(result));
        }
        std::setlocale(LC_ALL, started.c_str());
        QLocale::setDefault(QLocale::system());

        const RunResult &comma = results[0];
        QCOMPARE(comma.messages, std::vector<std::string>{"Calculation Complete"});
        QCOMPARE(comma.profile, goldenFile("profile-defaults.dat"));
        QCOMPARE(comma.area, goldenFile("area-defaults.dat"));
        QCOMPARE(comma.fields, QStringList({"10", "10000000", "1e-2", "0.00125", "30", "300", "3",
                                            "1.0", "1", "  0", "8.24E+01", "  9", "4.59E+03"}));
        QCOMPARE(comma.report[6],
                 std::string("  surface concentration (molecules/nm^2) = 1.00E-02"));
        const RunResult &point = results[1];
        QCOMPARE(point.messages, comma.messages);
        QVERIFY(point.profile == comma.profile);
        QVERIFY(point.area == comma.area);
        QCOMPARE(point.fields, comma.fields);
        QVERIFY(point.report == comma.report);
    }

    // Abort and Print given from a timer while a long run yields through
    // the real event yield are served within a blink of being due.
    void commandsServedDuringALongRun_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("run");
        for (int run = 0; run < 2; ++run) {
            QTest::addRow("Abort, %s", longRuns[run].name) << "abort" << run;
            QTest::addRow("Print, %s", longRuns[run].name) << "print" << run;
        }
    }
    void commandsServedDuringALongRun() {
        QFETCH(QString, command);
        QFETCH(int, run);
        setUpLongRun(*fx, longRuns[run]);
        fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")};
        constexpr qint64 due = 300;
        QElapsedTimer clock;
        qint64 printServedAt = -1;
        std::size_t printedAtOnce = 0;
        qint64 abortDue = due;
        qint64 abortServedAt = -1;
        const auto abort = [&] {
            abortServedAt = clock.elapsed();
            QTest::mouseClick(fx->control("AbortCalculation"), Qt::LeftButton);
        };
        if (command == "print") {
            QTimer::singleShot(due, fx->form.get(), [&] {
                printServedAt = clock.elapsed();
                QTest::mouseClick(fx->control("cmdPrint"), Qt::LeftButton);
                printedAtOnce = fx->printer.documents.size();
                // The run goes on after the report; end it in a while.
                abortDue = clock.elapsed() + 100;
                QTimer::singleShot(100, fx->form.get(), abort);
            });
        } else {
            QTimer::singleShot(due, fx->form.get(), abort);
        }
        clock.start();
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        const qint64 endedAt = clock.elapsed();

        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Aborted"});
        if (command == "print") {
            QCOMPARE(printedAtOnce, std::size_t{1});
            QVERIFY2(printServedAt - due < servedWithinMs,
                     qPrintable(QString("Print served %1 ms late").arg(printServedAt - due)));
        }
        QVERIFY2(abortServedAt >= 0 && abortServedAt - abortDue < servedWithinMs,
                 qPrintable(QString("Abort served %1 ms late").arg(abortServedAt - abortDue)));
        QVERIFY2(endedAt - abortDue < servedWithinMs,
                 qPrintable(QString("the run ended %1 ms after Abort").arg(endedAt - abortDue)));
    }
};

QTEST_MAIN(RunFaultsTest)
#include "RunFaultsTest.moc"
