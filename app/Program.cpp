#include "app/Program.h"

#include "app/MainForm.h"
#include "app/QtPlatformServices.h"
#include "app/QtReportPrinter.h"
#include "app/SignalQuit.h"

#include <QApplication>

namespace tarnwick {

int runProgram(int argc, char **argv, const char *programName) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(programName));
    QtPlatformServices services(QString::fromUtf8(programName));
    MainForm form(services);
    services.setParentWindow(&form);
    QtReportDialogs reportDialogs(&form);
    QtReportPrinter printer(reportDialogs);
    form.setReportPrinter(&printer);
    form.show();
    const SignalQuit signalQuit(form);
    return signalQuit.exitStatus(QApplication::exec());
}

} // namespace tarnwick
