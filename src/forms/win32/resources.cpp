// GDI objects the controls share: fonts and brushes made once per value, icons.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using namespace win32;

// Looks through the cached pairs one by one and creates a font on the first miss. The negated
// height asks GDI for character height, not cell height: 11 is passed as -11. The cache owns the
// handle until the back end's destructor, so callers must not delete it.
HFONT Win32Backend::Impl::font(const Font& f) {
    for (auto& [key, handle] : fonts)
        if (key == f) return handle;
    HFONT h = CreateFontA(-f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, f.underline,
                          FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, f.name.c_str());
    fonts.emplace_back(f, h);
    return h;
}

HBRUSH Win32Backend::Impl::brush(Color c) {
    auto it = brushes.find(c);
    if (it != brushes.end()) return it->second;
    HBRUSH b = CreateSolidBrush(toColorRef(c));
    brushes[c] = b;
    return b;
}

// Loads without LR_SHARED, so each icon needs a DestroyIcon; trayChanged keeps them in trayIcons
// for that.
HICON Win32Backend::Impl::loadIcon(int id, int size) {
    return static_cast<HICON>(
        LoadImageA(instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

} // namespace veilon::forms
