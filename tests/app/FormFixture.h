#pragma once

#include "FakeServices.h"
#include "app/CalculationControl.h"
#include "app/MainForm.h"
#include "app/ProgressArea.h"
#include "output/LineWriter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick::testing {

// The real main window on the fake desktop, shown and active.
struct FormFixture {
    FakeServices services;
    FakePrinter printer;
    QTemporaryDir dir;
    std::unique_ptr<MainForm> form;

    // Returns false when the window could not be shown and activated.
    bool open() {
        services.fallbackName = path("unexpected.dat");
        form = std::make_unique<MainForm>(services);
        form->setReportPrinter(&printer);
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }

    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    template <class Widget = QWidget> Widget *control(const char *name) const {
        return form->findChild<Widget *>(name);
    }
    QLineEdit *field(const char *name) const { return control<QLineEdit>(name); }
    QString text(const char *name) const { return field(name)->text(); }
    QString caption() const { return control<QLabel>("lblpct")->text(); }
    QString focusName() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    // Replaces a field's text as a user would: select all, type.
    void type(const char *name, const QString &text) const {
        QLineEdit *f = field(name);
        f->setFocus(Qt::OtherFocusReason);
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, text);
    }
    // Sets a field's text directly, with no keystrokes.
    void set(const char *name, const QString &text) const { field(name)->setText(text); }

    // Ends the program as the user chose: the Quit button, the menu command,
    // or closing the window.
    void quitBy(const QString &how) const {
        if (how == "button")
            QTest::mouseClick(control("Quit"), Qt::LeftButton);
        else if (how == "menu")
            form->findChild<QAction *>("mnuQuit")->trigger();
        else
            form->close();
    }

    // Runs hook at every yield of the sweep, then processes the events.
    void onYield(std::function<void(long)> hook) {
        form->calculation().setYieldToEvents([hook = std::move(hook), n = 0L]() mutable {
            hook(++n);
            QCoreApplication::processEvents();
        });
    }
};

// Share of Picture1's width that is black along its middle row.
inline double barFraction(const ProgressArea *area) {
    const QImage &image = area->image();
    const int y = image.height() / 2;
    int black = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == Qt::black)
            ++black;
    return static_cast<double>(black) / image.width();
}

inline std::string fileContents(const std::string &path) {
    LineWriter::awaitBackgroundCloses(); // an aborted run's file may still be closing
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The CR LF lines of a data file; complete is false when the last line has
// no CR LF or a lone CR or LF occurs.
struct DataLines {
    std::vector<std::string> lines;
    bool complete = true;
};

inline DataLines dataLines(const std::string &contents) {
    DataLines result;
    std::size_t start = 0;
    while (start < contents.size()) {
        const std::size_t end = contents.find("\r\n", start);
        if (end == std::string::npos) {
            result.complete = false;
            result.lines.push_back(contents.substr(start));
            break;
        }
        std::string line = contents.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos)
            result.complete = false;
        result.lines.push_back(std::move(line));
        start = end + 2;
    }
    return result;
}

// The data files the writer's own tests pin, for the start-up parameters and
// the date 99/8/18.
inline std::string goldenFile(const char *name) {
    return fileContents(std::string(TARNWICK_GOLDEN_DIR) + "/" + name);
}

} // namespace tarnwick::testing
