#pragma once

#include "output/PlatformServices.h"
#include "output/PrintedReport.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::testing {

// A scripted desktop: the save dialog answers from a list of names, every
// message, question and pointer change is recorded, and the date is fixed. Nothing
// blocks, so a test can drive the window straight through a calculation.
class FakeServices : public PlatformServices {
  public:
    std::deque<std::string> names;
    // Answered once the script is used up, so a dialog shown more often
    // than expected ends the run instead of coming back for ever.
    std::string fallbackName;
    CalendarDate date{1999, 8, 18};
    // Runs each time the dialog is shown, as the user would look at the window.
    std::function<void()> onDialog;

    std::vector<DataFile> dialogFiles;
    std::vector<std::string> dialogFilters;
    std::vector<std::string> dialogFileNames;
    std::vector<std::string> messages;
    // Yes/No questions are answered from answers, No once it is used up.
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<bool> pointerCalls;
    // Dialogs, messages and pointer changes in the order they came.
    std::vector<std::string> events;

    void showMessage(const std::string &text) override {
        messages.push_back(text);
        events.push_back("message " + text);
    }

    bool askYesNo(const std::string &text) override {
        questions.push_back(text);
        events.push_back("question " + text);
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::string showSaveDialog(DataFile file, const std::string &filter,
                               const std::string &fileName) override {
        dialogFiles.push_back(file);
        dialogFilters.push_back(filter);
        dialogFileNames.push_back(fileName);
        events.push_back("dialog");
        if (onDialog)
            onDialog();
        if (names.empty())
            return fallbackName;
        std::string name = names.front();
        names.pop_front();
        return name;
    }

    void setBusyPointer(bool busy) override {
        pointerCalls.push_back(busy);
        events.push_back(busy ? "busy" : "default");
    }

    CalendarDate today() override { return date; }

    bool busy() const { return !pointerCalls.empty() && pointerCalls.back(); }
};

// A printer that keeps the documents it was given.
class FakePrinter : public ReportPrinter {
  public:
    std::vector<std::vector<std::string>> documents;
    std::vector<std::string> open;

    void printLine(const std::string &text) override { open.push_back(text); }
    void printEmptyLine() override { open.emplace_back(); }
    void endDoc() override {
        documents.push_back(open);
        open.clear();
    }
};

} // namespace tarnwick::testing
