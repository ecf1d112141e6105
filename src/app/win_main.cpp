// The entry point of veilon.exe. The command line is not read.
#include "app/program.h"
#include "forms/win32/win32_backend.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    veilon::forms::Win32Backend backend;
    return veilon::app::runProgram(backend);
}
