// Pictures held as compressed files in the resources (the about box's JPEG),
// decoded once by the Windows Imaging Component into a bitmap that is drawn as is.
#include "forms/scaling.h"
#include "forms/win32/win32_impl.h"

#include <objbase.h>
#include <wincodec.h>

namespace veilon::forms {

using namespace win32;

namespace {

// A COM interface pointer released when it goes.
template <typename T> struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
};

HBITMAP decodePicture(const void* data, DWORD size) {
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HBITMAP bitmap = nullptr;
    {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        UINT width = 0, height = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IWICImagingFactory,
                                       reinterpret_cast<void**>(factory.put()))) &&
            SUCCEEDED(factory->CreateStream(stream.put())) &&
            SUCCEEDED(
                stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), size)) &&
            SUCCEEDED(factory->CreateDecoderFromStream(
                stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) &&
            SUCCEEDED(decoder->GetFrame(0, frame.put())) &&
            SUCCEEDED(factory->CreateFormatConverter(converter.put())) &&
            SUCCEEDED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGR,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&width, &height))) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(info.bmiHeader);
            info.bmiHeader.biWidth = static_cast<LONG>(width);
            info.bmiHeader.biHeight = -static_cast<LONG>(height); // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            UINT stride = width * 4;
            if (bitmap && FAILED(converter->CopyPixels(nullptr, stride, stride * height,
                                                       static_cast<BYTE*>(bits)))) {
                DeleteObject(bitmap);
                bitmap = nullptr;
            }
        }
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return bitmap;
}

} // namespace

HBITMAP Win32Backend::Impl::picture(int resourceId) {
    auto it = decodedPictures.find(resourceId);
    if (it != decodedPictures.end()) return it->second;
    HBITMAP bitmap = nullptr;
    if (HRSRC found = FindResourceA(instance(), MAKEINTRESOURCEA(resourceId), RT_RCDATA)) {
        HGLOBAL loaded = LoadResource(instance(), found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (data) bitmap = decodePicture(data, SizeofResource(instance(), found));
    }
    // A picture that cannot be decoded is not tried again: the face shows instead.
    decodedPictures[resourceId] = bitmap;
    return bitmap;
}

// The picture keeps its design size: its own pixels at 96 dpi, scaled with the
// form like every other design size, so the labels laid over it stay in place.
SIZE Win32Backend::Impl::pictureSize(const Image& image) {
    BITMAP size{};
    if (HBITMAP bitmap = picture(image.resourceId)) GetObjectA(bitmap, sizeof(size), &size);
    return {scaleToDpi(size.bmWidth, image.dpi()), scaleToDpi(size.bmHeight, image.dpi())};
}

void Win32Backend::Impl::drawPicture(HDC dc, const Image& image, int x, int y) {
    HBITMAP bitmap = picture(image.resourceId);
    if (!bitmap) return;
    BITMAP size{};
    GetObjectA(bitmap, sizeof(size), &size);
    SIZE shown = pictureSize(image);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (shown.cx == size.bmWidth && shown.cy == size.bmHeight) {
        BitBlt(dc, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
    } else {
        int oldMode = SetStretchBltMode(dc, HALFTONE);
        POINT oldOrigin;
        SetBrushOrgEx(dc, 0, 0, &oldOrigin);
        StretchBlt(dc, x, y, shown.cx, shown.cy, memory, 0, 0, size.bmWidth, size.bmHeight,
                   SRCCOPY);
        SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
        SetStretchBltMode(dc, oldMode);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
}

winapi::Point Win32Backend::Impl::pictureOrigin(const Image& image) {
    SIZE shown = pictureSize(image);
    // Centred: a larger picture loses its edges evenly.
    return {image.left() + (image.width() - shown.cx) / 2,
            image.top() + (image.height() - shown.cy) / 2};
}

} // namespace veilon::forms
