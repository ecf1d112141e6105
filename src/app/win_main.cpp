// The entry point of veilon.exe (GUI subsystem; the C runtime calls main). The
// command line is not read.
#include <memory>

#include "app/program.h"
#include "forms/win32/win32_backend.h"

int main() {
    std::unique_ptr<veilon::winapi::SessionInstance> session =
        veilon::winapi::platform_session_instance();
    return veilon::app::startInSession(*session, [&] {
        veilon::forms::Win32Backend backend;
        return veilon::app::runProgram(backend, session.get());
    });
}
