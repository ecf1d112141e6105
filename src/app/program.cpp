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

int runProgram(forms::Backend& backend) {
    forms::Application app(backend);
    createForms(app, winapi::executable_directory());
    app.run();
    return 0;
}

} // namespace veilon::app
