/*
 * Draws progress as one line on standard error, beside helpers that ask about the terminal and
 * clean text for it. show rebuilds the whole line from the counts and the time since construction,
 * and covers what a longer line left behind; finish wipes it, and the destructor calls finish. The
 * drawing state has no lock, so threads sharing a bar must call show one at a time.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace tarnwick::cli {
namespace {

constexpr int barWidth = 30;

std::string fixedText(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string twoDigits(long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// 75 s gives "1:15", 3700 s "1:01:40".
std::string durationText(double seconds) {
    // The half rounds to the nearest second: 59.6 becomes 60 and prints "1:00".
    const long whole = static_cast<long>(seconds + 0.5);
    const long hours = whole / 3600;
    const long minutes = whole / 60 % 60;
    const long rest = whole % 60;
    if (hours > 0)
        return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
    return std::to_string(minutes) + ":" + twoDigits(rest);
}

} // namespace

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool terminalIsDumb() {
    const char *term = std::getenv("TERM");
    return term == nullptr || *term == '\0' || std::string_view(term) == "dumb";
}

std::string visibleText(const std::string &text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Bytes of UTF-8 text can be negative as plain char and would then count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7f) {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

ProgressBar::ProgressBar(bool enabled, std::string unit)
    : enabled_(enabled), unit_(std::move(unit)), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::show(int done, int total) {
    if (!enabled_ || total <= 0)
        return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Multiplied before dividing, to keep the fraction: 7 of 20 gives 30 * 7 / 20 = 10 filled
    // places.
    const int filled = static_cast<int>(static_cast<long>(barWidth) * done / total);
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " " + unit_;
    // Without finished work there is no rate to divide by. 5 of 20 after 10 s give 0.5 a second
    // and "0:30" left.
    if (done > 0 && elapsed > 0) {
        const double rate = done / elapsed;
        line += "  " + fixedText(rate, rate < 10 ? 2 : 1) + " " + unit_ + "/s  " +
                durationText((total - done) / rate) + " left";
    }
    // The rest of an earlier, longer line: blanks where escapes are not understood.
    if (terminalIsDumb()) {
        // Taken before padding, so the next call compares with the text itself and not with its
        // blanks.
        const std::size_t length = line.size();
        if (length < drawnLength_)
            line += std::string(drawnLength_ - length, ' ');
        drawnLength_ = length;
    } else {
        line += "\x1b[K";
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_)
        return;
    if (terminalIsDumb())
        std::fputs(("\r" + std::string(drawnLength_, ' ') + "\r").c_str(), stderr);
    else
        std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    // Lets the destructor follow an explicit finish without writing a second time.
    drawn_ = false;
}

} // namespace tarnwick::cli
