// The entry point of veilon.exe (GUI subsystem; the C runtime calls main). The
// command line is not read.
#include "app/program.h"
#include "forms/win32/win32_backend.h"

int main() {
    veilon::forms::Win32Backend backend;
    return veilon::app::runProgram(backend);
}
