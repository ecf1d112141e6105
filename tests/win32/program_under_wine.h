#pragma once
// The whole program on the real window manager, started in the test's own
// process: the four forms with real controls, the real loop and timers, and
// windows the test creates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "forms/win32/win32_backend.h"
#include "ui/Unit1.h"
#include "win32/wine_helpers.h"

#include <windows.h>

namespace veilon::test {

class ProgramUnderWine : public ::testing::Test {
protected:
    std::unique_ptr<forms::Win32Backend> backend;
    std::unique_ptr<forms::Application> app;
    std::string store;
    std::vector<HWND> windows;

    void SetUp() override {
        store = freshTempDirectory("veilon-wine-");
        backend = std::make_unique<forms::Win32Backend>();
        app = std::make_unique<forms::Application>(*backend);
    }
    void TearDown() override {
        app.reset();
        backend.reset();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            DestroyWindow(*it);
        DeleteFileA((store + "savewnds.dat").c_str());
        RemoveDirectoryA(store.c_str());
        // The quit message an end of the session posts goes with its test.
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    void startProgram() {
        app::createForms(*app, store);
        app->startLoop();
    }
    HWND make(const char* caption, HWND parent = nullptr, const char* cls = nullptr,
              DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD ex = 0) {
        if (parent) style = (style & ~WS_OVERLAPPEDWINDOW) | WS_CHILD;
        HWND h = CreateWindowExA(ex, cls ? cls : plainWindowClass(), caption, style, 50, 60, 300,
                                 200, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!parent) windows.push_back(h);
        return h;
    }
    ui::TForm1& f() { return *ui::Form1; }
    forms::TreeNode* rootNamed(const std::string& text) {
        for (std::size_t i = 0; i < f().Tree->rootCount(); ++i)
            if (f().Tree->root(i)->text() == text) return f().Tree->root(i);
        return nullptr;
    }
    std::vector<std::string> childTexts(const forms::TreeNode* node) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < node->childCount(); ++i)
            out.push_back(node->child(i)->text());
        return out;
    }
    HWND nativeOf(const forms::Control& c) { return static_cast<HWND>(backend->nativeWindow(c)); }
};

} // namespace veilon::test
