#pragma once

namespace tarnwick {

// While it lives, a display that cannot be opened ends the program with one
// sentence on standard error, naming the display tried, and status 1, instead
// of Qt's abort. Lives only while the application object is made; Qt's own
// messages of that time are held back and passed on if the display opened.
class NoDisplayMessage {
  public:
    explicit NoDisplayMessage(const char *programName);
    ~NoDisplayMessage();
    NoDisplayMessage(const NoDisplayMessage &) = delete;
    NoDisplayMessage &operator=(const NoDisplayMessage &) = delete;
};

} // namespace tarnwick
