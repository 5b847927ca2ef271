// The back screen's pixels as the tests read them back, and their text.
#ifndef VEXLO_TESTS_SUPPORT_BACK_SCREEN_H
#define VEXLO_TESTS_SUPPORT_BACK_SCREEN_H

#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"

inline std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(v));
    return text;
}

// The back screen's pixels (16- or 32-bit), read through a lock.
class BackScreen {
public:
    // The top byte is masked off, so 32-bit pixels compare by their low 24 bits. There is no
    // bounds check, and Read must have filled pixels_.
    uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF; }
    void Read()
    {
        IDirectDrawSurface7 *back = GetBackScreen();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        // A failed lock returns early and leaves the previous pixels and size as they were.
        if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return;
        width_ = static_cast<int>(desc.dwWidth);
        height_ = static_cast<int>(desc.dwHeight);
        // Each pixel's bytes are copied into the low end of a uint32_t. A 16-bit pixel keeps its
        // packed value, not an RGB one.
        int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount) / 8;
        pixels_.assign(static_cast<size_t>(width_) * height_, 0);
        // Rows are addressed by lPitch, which can be wider than width times bytes per pixel.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                std::memcpy(&pixels_[static_cast<size_t>(y) * width_ + x],
                            static_cast<uint8_t *>(desc.lpSurface) + y * desc.lPitch + x * bytes, bytes);
        back->Unlock(nullptr);
    }
    // The coordinates of pixels that differ from background outside r.
    std::string WrittenOutside(const RECT &r, uint32_t background) const
    {
        // Rows are scanned top to bottom, and the first differing pixel is returned as
        // "x,y=RRGGBB". An empty string means none was found.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && At(x, y) != background)
                    return std::to_string(x) + "," + std::to_string(y) + "=" + Hex(At(x, y));
        return "";
    }

private:
    std::vector<uint32_t> pixels_;
    int width_ = 0, height_ = 0;
};

#endif
