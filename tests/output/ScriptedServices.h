#pragma once

#include "output/PlatformServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::testing {

// A scripted stand-in for the desktop: the save dialog answers from a list of
// names, today() from a list of dates (the last one repeats), and every
// message and pointer change is recorded, together with the order of events.
class ScriptedServices : public PlatformServices {
  public:
    struct DialogCall {
        DataFile file;
        std::string filter;
        std::string fileName;
    };

    std::deque<std::string> names;
    std::vector<CalendarDate> dates{{1999, 8, 18}};
    // Runs each time the dialog is shown, before it answers.
    std::function<void()> onDialog;

    std::vector<DialogCall> dialogCalls;
    std::vector<std::string> messages;
    std::vector<bool> pointerCalls;
    std::vector<std::string> events; // "dialog", "busy", "default", "message", "question"

    void showMessage(const std::string &text) override {
        messages.push_back(text);
        events.push_back("message");
    }

    // Yes/No questions are answered from answers, No once it is used up.
    std::deque<bool> answers;
    std::vector<std::string> questions;

    bool askYesNo(const std::string &text) override {
        questions.push_back(text);
        events.push_back("question");
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::string showSaveDialog(DataFile file, const std::string &filter,
                               const std::string &fileName) override {
        dialogCalls.push_back({file, filter, fileName});
        events.push_back("dialog");
        if (onDialog)
            onDialog();
        if (names.empty()) {
            // A dialog the script did not expect would otherwise come back forever.
            ADD_FAILURE() << "save dialog shown once more than scripted";
            throw std::runtime_error("unscripted save dialog");
        }
        std::string name = names.front();
        names.pop_front();
        return name;
    }

    void setBusyPointer(bool busy) override {
        pointerCalls.push_back(busy);
        events.push_back(busy ? "busy" : "default");
    }

    CalendarDate today() override {
        const CalendarDate date = dates.at(std::min(dateCalls, dates.size() - 1));
        ++dateCalls;
        return date;
    }

    std::size_t dateCalls = 0;
};

} // namespace tarnwick::testing
