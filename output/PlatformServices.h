#pragma once

#include "common/Conversions.h"

#include <string>

namespace tarnwick {

// The two data files of a run, as the save dialog asks for them.
enum class DataFile {
    profile, // ProfileFile, the radius by direction and time
    area,    // AreaFile, the total area by time and offset
};

// The desktop services a calculation needs, kept behind one thin interface so
// the core stays free of the window toolkit and tests can script them.
class PlatformServices {
  public:
    virtual ~PlatformServices() = default;

    // A modal message box with the text and an OK button; returns when closed.
    virtual void showMessage(const std::string &text) = 0;

    // A modal question with Yes and No buttons, No the default; true for Yes.
    // Without a desktop to ask, the answer is No.
    virtual bool askYesNo(const std::string &text) {
        (void)text;
        return false;
    }

    // The modal file-save dialog for one of the data files. filter is
    // "Description|pattern"; returns the file name the dialog holds when it
    // closes, fileName itself when cancelled.
    virtual std::string showSaveDialog(DataFile file, const std::string &filter,
                                       const std::string &fileName) = 0;

    // The program's mouse pointer: busy (hourglass) or the default.
    virtual void setBusyPointer(bool busy) = 0;

    virtual CalendarDate today() = 0;
};

} // namespace tarnwick
