#include "platform/windows/icon_from_rgba.h"

#include <windows.h>

#include <vector>

#include "platform/files.h"

namespace tavi::platform {

// The pixels as a 32-bit top-down BGRA colour bitmap with its alpha; the mask is all zero, so
// the alpha alone decides what shows.
Result<IconHandle> icon_from_rgba(const uint8_t* rgba, uint32_t size) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(size);
    header.bV5Height = -static_cast<LONG>(size);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr) {
        return failure("cannot make the icon's bitmap: " + system_error_text(static_cast<int>(GetLastError())));
    }
    auto* out = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < size_t{size} * size; ++i) {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
    // Monochrome rows are padded to 16 bits.
    const std::vector<uint8_t> mask_bits(size_t{(size + 15) / 16 * 2} * size, 0);
    const HBITMAP mask = CreateBitmap(static_cast<int>(size), static_cast<int>(size), 1, 1, mask_bits.data());
    ICONINFO info{TRUE, 0, 0, mask, colour};
    IconHandle icon(CreateIconIndirect(&info));
    const DWORD error = GetLastError();
    if (mask != nullptr) DeleteObject(mask);
    DeleteObject(colour);
    if (!icon) return failure("cannot make the icon: " + system_error_text(static_cast<int>(error)));
    return icon;
}

}  // namespace tavi::platform
