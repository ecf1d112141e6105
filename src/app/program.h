#pragma once
// The program's start-up order: title, then the four forms, each stored in its
// global before its creation handler runs, then the loop.
#include <string>

#include "forms/application.h"
#include "winapi/files.h"

namespace veilon::app {

// Sets the title and creates Form1 to Form4 in order. storeDirectory is where the
// rule file lives (the executable's directory in the real program).
void createForms(forms::Application& app, const std::string& storeDirectory,
                 winapi::FileSystem& files = winapi::platform_file_system());

// The whole program on a back end: create the forms, run the loop until "Exit",
// free everything. Returns the process exit code.
int runProgram(forms::Backend& backend);

} // namespace veilon::app
