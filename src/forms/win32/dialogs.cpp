// The standard dialogs: message box, confirmation, input box, colour dialog.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using namespace win32;

// Shows the modal dialogs, owned by whichever window of the calling thread is active. Messages,
// yes/no questions and colours go to the system's own dialogs, while text input runs on a form
// built here from toolkit controls: it is filled, realized, shown modally, read and destroyed
// within the one call. Where a value is asked for, an empty optional means that the user gave
// none, so an empty string is still an answer.
void Win32Backend::messageBox(const std::string& title, const std::string& text, MessageKind kind) {
    HWND owner = GetActiveWindow();
    MessageBoxA(owner, text.c_str(), title.c_str(),
                MB_OK | (kind == MessageKind::Error ? MB_ICONERROR : 0) |
                    (owner ? 0 : MB_TASKMODAL));
}

bool Win32Backend::confirm(const std::string& title, const std::string& text) {
    HWND owner = GetActiveWindow();
    return MessageBoxA(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> Win32Backend::inputBox(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& value) {
    // The form cannot be built without an application, so this case ends like a cancelled dialog.
    if (!impl_->app) return std::nullopt;
    // A small form of the toolkit itself: prompt, field, OK and Cancel.
    struct InputForm : Form {
        InputForm(Application& a, const std::string& caption) : Form(a, "InputBox") {
            setCaption(caption);
            borderStyle = BorderStyle::ToolWindow;
            minimizeBox = maximizeBox = false;
            setClientSize(300, 96);
        }
    };
    Application& app = *impl_->app;
    auto form = std::make_unique<InputForm>(app, caption);
    auto& label = form->add<Label>("Prompt", nullptr);
    label.setBounds(8, 8, 284, 16);
    label.setCaption(prompt);
    auto& edit = form->add<Edit>("Value", nullptr);
    edit.setBounds(8, 28, 284, 21);
    edit.setText(value);
    edit.setTabOrder(0);
    auto& ok = form->add<Button>("OK", nullptr);
    ok.setBounds(136, 62, 75, 25);
    ok.setCaption("OK");
    ok.setTabOrder(1);
    auto& cancel = form->add<Button>("Cancel", nullptr);
    cancel.setBounds(217, 62, 75, 25);
    cancel.setCaption("Cancel");
    cancel.setTabOrder(2);
    // The handlers hold a plain pointer because the unique_ptr stays the owner; the form outlives
    // ShowModal, so the pointer is valid whenever they run.
    InputForm* raw = form.get();
    ok.OnClick = [raw](Control&) { raw->setModalResult(ModalResult::Ok); };
    cancel.OnClick = [raw](Control&) { raw->setModalResult(ModalResult::Cancel); };
    edit.OnKeyDown = [raw](Control&, std::uint16_t& key, ShiftState) {
        if (key == VK_RETURN) raw->setModalResult(ModalResult::Ok);
        if (key == VK_ESCAPE) raw->setModalResult(ModalResult::Cancel);
    };
    for (Control* c : {static_cast<Control*>(&label), static_cast<Control*>(&edit),
                       static_cast<Control*>(&ok), static_cast<Control*>(&cancel)})
        c->setFont(form->font());
    realizeForm(*form);
    ModalResult result = form->ShowModal();
    // The text is copied out before destroyForm takes away the field's peer and window.
    std::string text = edit.text();
    destroyForm(*form);
    if (result != ModalResult::Ok) return std::nullopt;
    return text;
}

std::optional<Color> Win32Backend::colorDialog(const ColorDialog& dialog) {
    // Static, so the custom colours a user mixes are still there the next time the dialog opens in
    // this process.
    static COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = GetActiveWindow();
    cc.rgbResult = toColorRef(dialog.color);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | (dialog.fullOpen ? CC_FULLOPEN : 0);
    if (!ChooseColorA(&cc)) return std::nullopt;
    return static_cast<Color>(cc.rgbResult);
}

} // namespace veilon::forms
