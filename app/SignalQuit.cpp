#include "app/SignalQuit.h"

#include "app/CalculationControl.h"
#include "app/MainForm.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {
namespace {

constexpr std::array<int, 3> quitSignals{SIGTERM, SIGINT, SIGHUP};

// The socket pair: the handler writes to the first, the notifier reads the
// second. -1 while no SignalQuit exists.
int pair[2] = {-1, -1};
struct sigaction previous[quitSignals.size()];

// After Quit during a run, or a stop signal, the program ends within this
// time even when its writer does not answer (stopped by a debugger, a
// frozen cgroup) and the window's thread waits for it. The handler wakes
// the watch itself: the window's thread may be the one waiting.
constexpr int writerAnswerSeconds = 5;
std::atomic<int> endingStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);
int watchPipe[2] = {-1, -1};

void endWithoutTheWriter() {
    pollfd woken{watchPipe[0], POLLIN, 0};
    while (::poll(&woken, 1, -1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(writerAnswerSeconds));
    static const char text[] =
        "The writer process has not answered for 5 s since Quit (is it stopped?); ending "
        "without it: the lines it has not written are missing from the end of the data file, "
        "and it writes them if it goes on.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    std::_Exit(endingStatus.load());
}

void startTheWatch() {
    if (watchPipe[0] >= 0 || ::pipe2(watchPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    try {
        std::thread(endWithoutTheWriter).detach();
    } catch (...) { // no thread or no memory for one
    }
}

void wakeTheWatch() {
    const char byte = 1;
    if (watchPipe[1] >= 0) [[maybe_unused]]
        const ssize_t written = ::write(watchPipe[1], &byte, 1);
}

extern "C" void writeSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    int none = 0;
    endingStatus.compare_exchange_strong(none, 128 + signalNumber);
    wakeTheWatch();
    // Non-blocking: a flood of signals fills the socket and loses only
    // repeats, never blocks the program inside the handler.
    [[maybe_unused]] const ssize_t written = ::write(pair[0], &byte, 1);
    errno = savedErrno;
}

// Closes the modal boxes and dialogs open over the window, as Escape would.
void closeModalWindows() {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isModal())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    }
}

} // namespace

SignalQuit::SignalQuit(MainForm &form) : form_(form) {
    startTheWatch();
    connect(&form, &MainForm::quitWhileRunning, this, [] { wakeTheWatch(); });
    Q_ASSERT(pair[0] == -1);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        pair[0] = pair[1] = -1;
        return; // the signals keep their default action
    }
    notifier_ = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalQuit::quit);

    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : quitSignals)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART; // the data files' writes go on undisturbed
    for (std::size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction(quitSignals[i], &action, &previous[i]);
}

SignalQuit::~SignalQuit() {
    if (pair[0] == -1)
        return;
    for (std::size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction(quitSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pair[0]);
    ::close(pair[1]);
    pair[0] = pair[1] = -1;
}

int SignalQuit::exitStatus(int status) const {
    return signal_ == 0 ? status : 128 + signal_;
}

void SignalQuit::quit() {
    unsigned char byte = 0;
    while (::read(pair[1], &byte, 1) == 1)
        if (signal_ == 0)
            signal_ = byte;

    CalculationControl &calculation = form_.calculation();
    if (calculation.sweeping()) {
        // The sweep stops at its next poll and closes its first data file;
        // a box open meanwhile, such as a field check's, would hold it, and
        // closing one may open the next.
        form_.quitProgram();
        closeModalWindows();
        if (!boxCloser_) {
            boxCloser_ = new QTimer(this);
            connect(boxCloser_, &QTimer::timeout, this, &closeModalWindows);
            boxCloser_->start(10);
        }
        return;
    }
    if (QApplication::activeModalWidget() != nullptr) {
        // A save dialog or a message outside the sweep: no data file is open
        // then, and a save dialog would only come back if cancelled.
        std::_Exit(exitStatus(0));
    }
    form_.quitProgram();
}

} // namespace tarnwick
