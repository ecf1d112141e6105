#pragma once
// The program's start-up order: title, then the four forms, each stored in its
// global before its creation handler runs, then the loop.
#include <functional>
#include <string>

#include "forms/application.h"
#include "winapi/files.h"
#include "winapi/session_instance.h"

namespace veilon::app {

// Sets the title and creates Form1 to Form4 in order. storeDirectory is where the
// rule file lives (the executable's directory in the real program).
void createForms(forms::Application& app, const std::string& storeDirectory,
                 winapi::FileSystem& files = winapi::platform_file_system());

// A start of the program in the user's session: the first copy runs
// `runProgram`; a later one only asks the copy that runs to bring its main
// window up, and ends with 0 having made nothing and read no rule file.
int startInSession(winapi::SessionInstance& session, const std::function<int()>& runProgram);

// While the program runs, a later start brings the main window up as a
// click on the tray icon does.
void answerLaterStarts(winapi::SessionInstance& session);

// The whole program on a back end: create the forms, run the loop until "Exit",
// free everything. Returns the process exit code.
int runProgram(forms::Backend& backend, winapi::SessionInstance* session = nullptr);

} // namespace veilon::app
