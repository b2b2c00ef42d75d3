#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

namespace tarnwick {

class MainForm;

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in the terminal, a closed
// terminal) end the program as Quit does, instead of killing it in the middle
// of a data file. The handler only writes the signal's number to a socket
// pair; the rest runs on the event loop: a running sweep stops at its next
// poll (boxes open over it are closed), its first data file is closed with
// every complete line, and the window closes. In a save dialog or a message
// box outside the sweep no data file is open, and the program ends at once.
// One at a time per program; the handlers are installed for the object's
// life.
class SignalQuit : public QObject {
  public:
    explicit SignalQuit(MainForm &form);
    ~SignalQuit() override;
    SignalQuit(const SignalQuit &) = delete;
    SignalQuit &operator=(const SignalQuit &) = delete;

    // The program's exit status: status, as the event loop ended, or 128 and
    // the number of the signal that ended the program, as a shell reports a
    // program killed by it.
    int exitStatus(int status) const;

  private:
    void quit();

    MainForm &form_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *boxCloser_ = nullptr; // from a signal during the sweep until the end
    int signal_ = 0;              // the first signal caught, 0 for none
};

} // namespace tarnwick
