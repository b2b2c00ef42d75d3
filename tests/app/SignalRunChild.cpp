// The window program as corral runs it, for the signal tests:
//   run PROFILE AREA         starts a long calculation at once, its save
//                            dialog answered from the arguments;
//   box PROFILE AREA MARKER  the same, with a field check's real box opened
//                            early in the sweep;
//   dialog MARKER            starts one through the real save dialog and
//                            waits there for the user.
// MARKER is created when the box or the dialog opens.

#include "FakeServices.h"
#include "app/MainForm.h"
#include "app/QtPlatformServices.h"
#include "app/SignalQuit.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <string>

using namespace tarnwick;

namespace {

void mark(const QString &marker) {
    QFile(marker).open(QIODevice::WriteOnly);
}

// The real desktop services, telling the test when the dialog opens.
class MarkedDialogServices : public QtPlatformServices {
  public:
    explicit MarkedDialogServices(QString marker)
        : QtPlatformServices("corral"), marker_(std::move(marker)) {}
    std::string showSaveDialog(DataFile file, const std::string &filter,
                               const std::string &fileName) override {
        mark(marker_);
        return QtPlatformServices::showSaveDialog(file, filter, fileName);
    }

  private:
    QString marker_;
};

// Scripted file names, but messages in the real modal box.
class RealBoxServices : public testing::FakeServices {
  public:
    explicit RealBoxServices(QString marker) : marker_(std::move(marker)) {}
    void showMessage(const std::string &text) override {
        FakeServices::showMessage(text);
        mark(marker_);
        boxes_.showMessage(text);
    }

  private:
    QString marker_;
    QtPlatformServices boxes_{"corral"};
};

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    std::unique_ptr<PlatformServices> services;
    if ((mode == "run" && argc == 4) || (mode == "box" && argc == 5)) {
        auto scripted = mode == "run" ? std::make_unique<testing::FakeServices>()
                                      : std::make_unique<RealBoxServices>(argv[4]);
        scripted->names = {argv[2], argv[3]};
        scripted->fallbackName = argv[3];
        services = std::move(scripted);
    } else if (mode == "dialog" && argc == 3) {
        services = std::make_unique<MarkedDialogServices>(QString::fromLocal8Bit(argv[2]));
    } else {
        return 2;
    }
    MainForm form(*services);
    // Forty offsets of 5000 steps: each offset's section is about 15 MB.
    form.findChild<QLineEdit *>("corralradius")->setText("40");
    form.findChild<QLineEdit *>("tinc")->setText("1");
    form.findChild<QLineEdit *>("tmax")->setText("5000");
    if (mode == "box") {
        // "Invalid Data", in a box that holds the run, soon after it started.
        auto *savetime = form.findChild<QLineEdit *>("savetime");
        QTimer::singleShot(100, &form, [savetime] { savetime->setText("x"); });
    }
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.runCalculation(); });
    const SignalQuit signalQuit(form);
    return signalQuit.exitStatus(QApplication::exec());
}
