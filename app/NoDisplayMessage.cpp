/*
 * Swaps in a Qt message handler for the lifetime of one object. A fatal message ends the process
 * with a sentence built from the display settings in the environment, while other messages are
 * queued. The destructor puts the earlier handler back and replays the queue in order. Because a
 * handler is a plain function without a context argument, the state is kept at namespace scope, so
 * only one NoDisplayMessage may exist at a time.
 */
#include "app/NoDisplayMessage.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace tarnwick {
namespace {

// Owns copies of the strings, since the pointers in a QMessageLogContext need not stay valid after
// the handler returns.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray function;
    int line;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::string heldProgramName;
QList<HeldMessage> heldMessages;

// An unset variable and an empty one both give an empty string, so callers treat them alike.
std::string environmentText(const char *name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? std::string() : value.toStdString();
}

// What the toolkit tried to open, as the user set it.
std::string displayTried() {
    const std::string platform = environmentText("QT_QPA_PLATFORM");
    const std::string wayland = environmentText("WAYLAND_DISPLAY");
    const std::string x11 = environmentText("DISPLAY");
    // The parts are joined according to what is already there. With wayland-0 and :0 set and no
    // platform, the result is: the Wayland display "wayland-0" (WAYLAND_DISPLAY) or the X display
    // ":0" (DISPLAY).
    std::string tried;
    if (!platform.empty())
        tried = "the Qt platform \"" + platform + "\" (QT_QPA_PLATFORM)";
    if (!wayland.empty())
        tried += (tried.empty() ? "" : " with ") + std::string("the Wayland display \"") + wayland +
                 "\" (WAYLAND_DISPLAY)";
    if (!x11.empty())
        tried += (tried.empty()     ? ""
                  : wayland.empty() ? " with "
                                    : " or ") +
                 std::string("the X display \"") + x11 + "\" (DISPLAY)";
    return tried;
}

void holdOrExit(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // Every fatal message that arrives while this handler is installed is reported as a display
    // that could not be opened.
    if (type == QtFatalMsg) {
        const std::string tried = displayTried();
        const std::string sentence =
            heldProgramName + ": " +
            (tried.empty() ? std::string("no display to open, as neither DISPLAY nor "
                                         "WAYLAND_DISPLAY is set")
                           : "cannot open " + tried) +
            "; " + heldProgramName + " shows a window and needs a graphical session.\n";
        std::fputs(sentence.c_str(), stderr);
        std::fflush(stderr);
        // Returning would let Qt abort. _Exit also skips destructors and exit handlers, which
        // matters with the application object half made, and it need not flush streams, hence the
        // fflush before it.
        std::_Exit(1);
    }
    heldMessages.push_back(
        {type, context.category, context.file, context.function, context.line, text});
}

} // namespace

NoDisplayMessage::NoDisplayMessage(const char *programName) {
    // The name and the empty queue have to be ready before the handler is installed, as it may be
    // called from then on.
    heldProgramName = programName;
    heldMessages.clear();
    previousHandler = qInstallMessageHandler(holdOrExit);
}

NoDisplayMessage::~NoDisplayMessage() {
    // Comes first, so that the messages passed on below cannot land in the queue again.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &m : std::exchange(heldMessages, {})) {
        // A null pointer became an empty byte array when the message was held; it is turned back
        // into null, the form in which a context without source details arrives.
        const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                         m.function.isEmpty() ? nullptr : m.function.constData(),
                                         m.category.isEmpty() ? nullptr : m.category.constData());
        if (previousHandler)
            previousHandler(m.type, context, m.text);
        else
            qt_message_output(m.type, context, m.text);
    }
}

} // namespace tarnwick
