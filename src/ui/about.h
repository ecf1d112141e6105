#pragma once
// The about box: the program's picture with its name, a credit line and two links
// to the maker. Created for each showing and freed when it closes.
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace veilon::ui {

// The maker's placeholders: a fictitious author on the reserved example domain.
inline constexpr const char* kAuthorName = "Alex Example";
inline constexpr const char* kAuthorEmail = "dev@example.org";
inline constexpr const char* kAuthorWebPage = "https://example.org/";

class TForm5 : public forms::Form {
public:
    TForm5(forms::Application& app, forms::Control* owner);
    ~TForm5() override;

    forms::Image* Image1;
    forms::Label* RxLabel1;
    forms::Label* RxLabel2;
    forms::Label* RxLabel3;

    void RxLabel2Click(forms::Control& sender);
    void RxLabel3Click(forms::Control& sender);
    void Image1Click(forms::Control& sender);

private:
    void open(const std::string& target);
};

// The box while it is shown; null otherwise.
extern TForm5* Form5;

} // namespace veilon::ui
