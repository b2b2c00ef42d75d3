/*
 * Reads the command line, builds the application and its window, and runs the event loop. A
 * request that carries an exit status ends the program before any QApplication is made. The
 * objects live on the stack and refer to one another, so their order matters: the services come
 * before the form and outlive it.
 */
#include "app/Program.h"

#include "app/CommandLine.h"
#include "app/DesktopIdentity.h"
#include "app/FileDialogs.h"
#include "app/MainForm.h"
#include "app/NoDisplayMessage.h"
#include "app/QtPlatformServices.h"
#include "app/QtReportPrinter.h"
#include "app/QtTranslations.h"
#include "app/SignalQuit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <memory>

namespace tarnwick {

int runProgram(int argc, char **argv, const char *programName) {
    const ProgramRequest request = readCommandLine(argc, argv, programName);
    if (request.exitStatus)
        return *request.exitStatus;
    // Held by pointer so that it can end right after the application object is made, not at the
    // end of the function.
    auto noDisplay = std::make_unique<NoDisplayMessage>(programName);
    QApplication application(argc, argv);
    noDisplay.reset();
    applyDesktopIdentity(programName);
    installQtTranslations(application);
    QtPlatformServices services(QString::fromUtf8(programName));
    MainForm form(services);
    services.setParentWindow(&form);
    QtReportDialogs reportDialogs(&form, QStringLiteral("Print the report"));
    QtReportPrinter printer(reportDialogs);
    printer.setSuggestedPdfName(
        [&form] { return reportFileName(form.corralradius->text().toStdString()); });
    form.setReportPrinter(&printer);
    form.show();
    // Once the event loop runs, so that the windows are up while the files are read.
    if (!request.dataFiles.isEmpty())
        QTimer::singleShot(0, &form, [&form, &request] { form.openDataFiles(request.dataFiles); });
    const SignalQuit signalQuit(form);
    return signalQuit.exitStatus(QApplication::exec());
}

} // namespace tarnwick
