// Display scale on the real desktop: the dpi of a form's monitor, fonts, frames and
// pictures for it, and a form that moves to a monitor of another dpi.
#include "forms/win32/win32_impl.h"

#include <algorithm>
#include <cmath>

#include "forms/scaling.h"

namespace veilon::forms {

using namespace win32;

namespace win32 {

namespace {

// Windows 10's per-monitor functions, looked up once: older systems have one dpi.
struct DpiFunctions {
    // Both pointers stay null where user32 does not export the function, so callers test them
    // before each use.
    UINT(WINAPI* forWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    DpiFunctions() {
        // user32 is already loaded in a process with windows, so its handle is only looked up and
        // needs no release.
        HMODULE user32 = GetModuleHandleA("user32.dll");
        if (!user32) return;
        forWindow = reinterpret_cast<decltype(forWindow)>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
        adjustForDpi = reinterpret_cast<decltype(adjustForDpi)>(
            reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
    }
};

// The local static runs the lookup on the first call and hands out the same object from then on.
const DpiFunctions& dpiFunctions() {
    static const DpiFunctions functions;
    return functions;
}

} // namespace

// The horizontal dpi of the whole screen, used where no window can be asked; a result of zero
// falls back to the design dpi.
int screenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

int windowDpi(HWND hwnd) {
    if (dpiFunctions().forWindow && hwnd) {
        // GetDpiForWindow returns 0 for an invalid window, and then the screen's dpi is used as
        // well.
        if (UINT dpi = dpiFunctions().forWindow(hwnd)) return static_cast<int>(dpi);
    }
    return screenDpi();
}

// Growing an empty client rectangle leaves just the frame: edges at -8 and 8 give a width of 16.
// The height also holds the caption and, with menu set, one menu row.
SIZE frameAtDpi(DWORD style, DWORD ex, bool menu, int dpi) {
    RECT r{0, 0, 0, 0};
    if (dpiFunctions().adjustForDpi)
        dpiFunctions().adjustForDpi(&r, style, menu, ex, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&r, style, menu, ex);
    return {r.right - r.left, r.bottom - r.top};
}

} // namespace win32

namespace {

// The form window's frame, as CreateWindowEx was given it.
SIZE frameOf(HWND hwnd, int dpi) {
    // The styles are read back from the live window, so the frame matches what the window has now.
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    return frameAtDpi(style, ex, GetMenu(hwnd) != nullptr, dpi);
}

// One picture cell resampled by area: each target pixel averages the source
// pixels it covers, in premultiplied colour, so edges blend into transparency
// instead of into the mask colour.
void resampleCell(const std::vector<std::uint32_t>& source, int sourceStride, int sx0, int sw,
                  int sh, std::vector<std::uint32_t>& target, int targetStride, int tx0, int tw,
                  int th) {
    // The number of source pixels per target pixel. From 32 to 24 it is 1.333, so target pixel 1
    // covers 1.333 to 2.667 and takes source pixels 1 and 2 with a weight of 0.667 each.
    const double fx = static_cast<double>(sw) / tw, fy = static_cast<double>(sh) / th;
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            double x0 = tx * fx, x1 = (tx + 1) * fx, y0 = ty * fy, y1 = (ty + 1) * fy;
            double a = 0, r = 0, g = 0, b = 0, area = 0;
            // The end is rounded up to take in a partly covered last pixel, then held to the cell,
            // so a rounding error in the product cannot reach into the row below or the next cell.
            for (int y = static_cast<int>(y0); y < std::min(sh, static_cast<int>(std::ceil(y1)));
                 ++y) {
                double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0);
                     x < std::min(sw, static_cast<int>(std::ceil(x1))); ++x) {
                    double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    // The top byte is dropped so that the comparison with the mask looks at the
                    // colour alone.
                    std::uint32_t p =
                        source[static_cast<std::size_t>(y * sourceStride + sx0 + x)] & 0xFFFFFF;
                    // Masked pixels count towards the area but add no colour or alpha. A target
                    // pixel half covered by white gets 127.5 in every channel, rounded to 128:
                    // half transparent, with the colour already multiplied by alpha.
                    area += w;
                    if (p == VEILON_MASK_COLOR) continue;
                    a += w;
                    r += w * ((p >> 16) & 0xFF);
                    g += w * ((p >> 8) & 0xFF);
                    b += w * (p & 0xFF);
                }
            }
            auto channel = [&](double v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v / area, 0.0, 255.0)));
            };
            target[static_cast<std::size_t>(ty * targetStride + tx0 + tx)] =
                area > 0 ? channel(a * 255) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b)
                         : 0;
        }
    }
}

// Resource type 2 is RT_BITMAP; the resource is only looked up, not loaded.
bool hasBitmap(int id) {
    return FindResourceA(instance(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)) != nullptr;
}

} // namespace

// Scales a copy, so the control keeps its design height and repeated dpi changes do not add up
// rounding errors.
HFONT Win32Backend::Impl::fontOf(const Control& c) {
    Font f = c.font();
    f.height = scaleToDpi(f.height, c.dpi());
    return font(f);
}

// Returns the image list for a picture strip at one dpi, from the cache if it was built before.
// The cell size is not part of the key, so one resource id must be asked for with the same cell
// size each time. The map keeps the list, which controls share, so callers must not destroy it.
HIMAGELIST Win32Backend::Impl::pictures(int resourceId, int cellWidth, int cellHeight, int dpi) {
    auto key = std::make_pair(resourceId, dpi);
    if (auto it = pictureLists.find(key); it != pictureLists.end()) return it->second;
    int tw = scaleToDpi(cellWidth, dpi), th = scaleToDpi(cellHeight, dpi);
    // The pictures are drawn at design size and twice that; a size between them
    // is the larger one scaled down smoothly.
    int id = resourceId, sw = cellWidth, sh = cellHeight;
    // At 144 dpi a 16 pixel cell needs 24, so the 32 pixel version is scaled by 0.75. At 192 dpi
    // that version fits exactly and is loaded without resampling. Without a larger version the
    // design-size strip is stretched.
    if ((tw > cellWidth || th > cellHeight) && hasBitmap(resourceId + VEILON_PICTURE_2X)) {
        id = resourceId + VEILON_PICTURE_2X;
        sw = 2 * cellWidth;
        sh = 2 * cellHeight;
    }
    HIMAGELIST list = nullptr;
    // Cells that already have the right size take their transparency from the mask colour
    // directly.
    if (tw == sw && th == sh) {
        list = ImageList_LoadImageA(instance(), MAKEINTRESOURCEA(id), sw, 0, VEILON_MASK_COLOR,
                                    IMAGE_BITMAP, LR_CREATEDIBSECTION);
    } else if (HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(
                   instance(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof(info), &info);
        // The strip holds its cells side by side, so its width gives their number: 96 pixels at 32
        // per cell are 3.
        int count = std::max(1, static_cast<int>(info.bmWidth) / sw);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = info.bmWidth;
        bi.bmiHeader.biHeight = -info.bmHeight; // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> source(static_cast<std::size_t>(info.bmWidth) *
                                          static_cast<std::size_t>(info.bmHeight));
        HDC screen = GetDC(nullptr);
        // GetDIBits converts a bitmap of whatever depth to 32 bits. With the negative height
        // above, row 0 is the top one, as the indexing in resampleCell expects.
        GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), source.data(), &bi,
                  DIB_RGB_COLORS);
        DeleteObject(bitmap);
        std::vector<std::uint32_t> target(static_cast<std::size_t>(tw * count * th));
        for (int i = 0; i < count; ++i)
            resampleCell(source, info.bmWidth, i * sw, sw, sh, target, tw * count, i * tw, tw, th);
        // The same header now describes the scaled strip, again with the top row first.
        bi.bmiHeader.biWidth = tw * count;
        bi.bmiHeader.biHeight = -th;
        void* bits = nullptr;
        HBITMAP scaled = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        if (scaled && bits) {
            std::copy(target.begin(), target.end(), static_cast<std::uint32_t*>(bits));
            // The alpha channel written by resampleCell carries the transparency, so the list
            // needs no mask. ImageList_Add copies the pixels, which lets the bitmap be deleted
            // below.
            list = ImageList_Create(tw, th, ILC_COLOR32, count, 0);
            if (list) ImageList_Add(list, scaled, nullptr);
        }
        if (scaled) DeleteObject(scaled);
    }
    // A failed load is stored as null too, so it is not tried again at this dpi.
    pictureLists[key] = list;
    return list;
}

// Sets the picture at the button's current dpi with a scaled margin on both sides. If there is no
// list, the button is left as it was.
void Win32Backend::Impl::setButtonPicture(HWND hwnd, const Button& button) {
    HIMAGELIST list = pictures(button.pictureId, VEILON_BUTTON_PICTURE_WIDTH,
                               VEILON_BUTTON_PICTURE_HEIGHT, button.dpi());
    if (!list) return;
    int margin = scaleToDpi(4, button.dpi());
    BUTTON_IMAGELIST bil{};
    bil.himl = list;
    bil.margin = {margin, 0, margin, 0};
    bil.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageA(hwnd, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&bil));
}

void Win32Backend::Impl::setTreePictures(HWND hwnd, const TreeView& tree) {
    // An id of 0 means a tree without pictures; its indent is still scaled below.
    if (tree.imageListId) {
        if (HIMAGELIST list = pictures(tree.imageListId, VEILON_TREE_PICTURE_SIZE,
                                       VEILON_TREE_PICTURE_SIZE, tree.dpi()))
            SendMessageA(hwnd, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
    }
    SendMessageA(hwnd, TVM_SETINDENT, static_cast<WPARAM>(scaleToDpi(tree.indent, tree.dpi())), 0);
}

void Win32Backend::Impl::fitPages(HWND hwnd, PageControl& pages) {
    // Narrow tab padding, so short captions share one row as they were laid out for.
    SendMessageA(hwnd, TCM_SETPADDING, 0,
                 MAKELPARAM(scaleToDpi(4, pages.dpi()), scaleToDpi(3, pages.dpi())));
    // The tabs are measured again when the font is set, not when the padding is.
    SendMessageA(hwnd, WM_SETFONT, static_cast<WPARAM>(SendMessageA(hwnd, WM_GETFONT, 0, 0)),
                 FALSE);
    // The page area is what the native tabs leave free.
    RECT r{0, 0, pages.width(), pages.height()};
    // With FALSE the message turns the control's full rectangle into the area left for the pages.
    SendMessageA(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    // Left and top are stored as they are, right and bottom as distances from the far edges. At a
    // width of 400 a page area ending at 396 is kept as -4.
    pages.setPageArea({r.left, r.top, r.right - pages.width(), r.bottom - pages.height()});
}

void Win32Backend::Impl::fitTrackBar(HWND hwnd, const TrackBar& bar) {
    // The thumb keeps its proportion to the bar; at design size the control's own length.
    if (bar.dpi() == kDesignDpi) return;
    // The length message takes effect only with TBS_FIXEDLENGTH, so the style comes first.
    SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) | TBS_FIXEDLENGTH);
    SendMessageA(hwnd, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(scaleToDpi(21, bar.dpi())), 0);
}

void Win32Backend::Impl::fitLabel(HWND hwnd, Label& label) {
    // Auto-sized labels grow to fit their text in the font they got.
    if (!label.autoSize) return;
    // A fresh DC has the system font selected, so the label's own font must go in before measuring
    // and the old one back before release.
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, fontOf(label));
    RECT need{0, 0, 0, 0};
    DrawTextA(dc, label.caption().c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // Auto-sizing only enlarges: a label 80 wide whose text needs 60 stays at 80, while a text of
    // 100 makes it 102.
    int w = std::max(label.width(), static_cast<int>(need.right) + 2);
    int h = std::max(label.height(), static_cast<int>(need.bottom));
    label.place(label.left(), label.top(), w, h);
}

// The frame does not grow exactly with the dpi, so only the client part is scaled. An outer width
// of 316 with a frame of 16 leaves 300; at 144 dpi that is 450, and with a frame of 22 the result
// is 472, not 474.
SIZE Win32Backend::Impl::outerSize(HWND hwnd, SIZE designOuter, int dpi) {
    // The client area the design's outer size leaves at 96 dpi, scaled, in the frame for dpi.
    SIZE frame96 = frameOf(hwnd, kDesignDpi), frame = frameOf(hwnd, dpi);
    return {scaleToDpi(designOuter.cx - frame96.cx, dpi) + frame.cx,
            scaleToDpi(designOuter.cy - frame96.cy, dpi) + frame.cy};
}

// Brings a control's native window to its current dpi, then does the same for its children.
// Controls without a native peer are passed over, but their children are still visited.
void Win32Backend::Impl::rescaleNative(Control& c) {
    if (auto* peer = dynamic_cast<NativePeer*>(c.peer())) {
        HWND hwnd = peer->hwnd();
        // Raised while the native messages go out and lowered before the children, each of which
        // raises it for itself.
        ++muted;
        SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(c)), TRUE);
        // The radio buttons are windows of their own and do not take the font from their group.
        for (HWND radio : peer->radios)
            SendMessageA(radio, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(c)), TRUE);
        if (auto* button = dynamic_cast<Button*>(&c); button && button->pictureId)
            setButtonPicture(hwnd, *button);
        else if (auto* tree = dynamic_cast<TreeView*>(&c))
            setTreePictures(hwnd, *tree);
        else if (auto* pages = dynamic_cast<PageControl*>(&c))
            fitPages(hwnd, *pages);
        else if (auto* bar = dynamic_cast<TrackBar*>(&c))
            fitTrackBar(hwnd, *bar);
        else if (auto* label = dynamic_cast<Label*>(&c))
            fitLabel(hwnd, *label);
        else if (auto* list = dynamic_cast<ListBox*>(&c))
            SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, scaleToDpi(list->itemHeight, c.dpi()));
        if (dynamic_cast<StatusBar*>(&c) || !peer->radios.empty()) peer->changed(Change::Items);
        --muted;
    }
    for (Control* child : c.children())
        rescaleNative(*child);
}

// Moves a form to a new dpi. The new dpi is set first, because the fonts and sizes that follow are
// computed from it; the window then takes the suggested rectangle, and the layout runs last. A
// repeated message for the current dpi does nothing.
void Win32Backend::Impl::dpiChanged(Form& form, HWND hwnd, int dpi, const RECT& suggested) {
    if (dpi == form.dpi()) return;
    form.setDpi(dpi);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(form)), FALSE);
    for (Control* child : form.children())
        rescaleNative(*child);
    // GetPropA gives null for a form without this property, and then there is no tip to adjust.
    if (HWND tip = reinterpret_cast<HWND>(GetPropA(hwnd, "VeilonTip")))
        SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, scaleToDpi(420, dpi));
    SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    // Read after SetWindowPos, so that the layout works with the client area of the new size.
    GetClientRect(hwnd, &client);
    form.place(suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top);
    // The same size at another dpi sends no WM_SIZE: lay out here in every case.
    form.relayout(client.right, client.bottom);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Must run before dpiChanged, as form.dpi() has to be the old value here: a client width of 400
// going from 96 to 144 becomes 600, plus the new frame. MulDiv rounds and keeps the product in 64
// bits.
SIZE Win32Backend::Impl::dpiScaledSize(Form& form, HWND hwnd, int dpi) {
    // The client area scaled by the ratio of the dpis, in the frame for the new one.
    RECT client;
    GetClientRect(hwnd, &client);
    SIZE frame = frameOf(hwnd, dpi);
    return {MulDiv(client.right, dpi, form.dpi()) + frame.cx,
            MulDiv(client.bottom, dpi, form.dpi()) + frame.cy};
}

} // namespace veilon::forms
