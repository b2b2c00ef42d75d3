#pragma once

#include <chrono>
#include <string>

namespace tarnwick::cli {

// One line on standard error, redrawn after every offset or run: how much is
// done, the rate and the time left. Draws nothing when disabled, as when
// standard error is not a terminal.
class ProgressBar {
  public:
    ProgressBar(bool enabled, std::string unit);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void show(int done, int total);
    // Clears the line, so what follows starts on a clean one.
    void finish();

  private:
    bool enabled_;
    bool drawn_ = false;
    std::size_t drawnLength_ = 0; // of the last line, to blank it without ESC[K
    std::string unit_;            // "offsets", "runs"
    std::chrono::steady_clock::time_point start_;
};

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

// Whether the terminal takes no control sequences (TERM=dumb or unset).
bool terminalIsDumb();

// The text with its control characters written out (ESC as \x1b), so that a
// parameter file's bytes cannot drive the terminal; line ends are kept.
std::string visibleText(const std::string &text);

} // namespace tarnwick::cli
