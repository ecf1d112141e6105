#include "app/program.h"

#include "ui/Unit1.h"
#include "ui/main.h"
#include "ui/nit3.h"
#include "ui/savewnd.h"

namespace veilon::app {

void createForms(forms::Application& app, const std::string& storeDirectory,
                 winapi::FileSystem& files) {
    app.setTitle("Veilon");
    app.createForm(ui::Form1);
    app.createForm(ui::Form2);
    app.createForm(ui::Form3);
    app.createForm(ui::Form4, storeDirectory, files);
}

int startInSession(winapi::SessionInstance& session, const std::function<int()>& runProgram) {
    if (session.claim()) return runProgram();
    // Nothing else is left to do when the running copy does not answer (it
    // is ending): a second copy must not run beside it.
    session.wakeFirst();
    return 0;
}

void answerLaterStarts(winapi::SessionInstance& session) {
    session.listen([] {
        if (ui::Form1) ui::Form1->RxTrayIcon1.userClick();
    });
}

int runProgram(forms::Backend& backend, winapi::SessionInstance* session) {
    forms::Application app(backend);
    createForms(app, winapi::executable_directory());
    if (session) answerLaterStarts(*session);
    app.run();
    // The forms are gone with the application: later starts find nothing to wake.
    if (session) session->listen(nullptr);
    return 0;
}

} // namespace veilon::app
