// The texture formats graphs are made in, chosen from the formats the
// device enumerates. Platform-free.
#ifndef VEXLO_D3D_TEXTURE_FORMATS_H
#define VEXLO_D3D_TEXTURE_FORMATS_H

#include <cstdint>

#include "../graph/color_data.h"

// A pixel format as the device describes it, field for field (32 bytes).
struct TexturePixelFormat {
    uint32_t size, flags, fourCC, bitCount;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};

const uint32_t PIXEL_FORMAT_ALPHAPIXELS = 0x1;
const uint32_t PIXEL_FORMAT_ALPHA = 0x2; // alpha only
const uint32_t PIXEL_FORMAT_FOURCC = 0x4;
const uint32_t PIXEL_FORMAT_RGB = 0x40;
const uint32_t PIXEL_FORMAT_LUMINANCE_OR_BUMP = 0xE0000;

// The eight uses, by index.
enum {
    TEXTURE_FORMAT_PLAIN_16,
    TEXTURE_FORMAT_PLAIN_32,
    TEXTURE_FORMAT_ALPHA_16,
    TEXTURE_FORMAT_ALPHA_32,
    TEXTURE_FORMAT_KEY_ALPHA_16,
    TEXTURE_FORMAT_KEY_ALPHA_32,
    TEXTURE_FORMAT_COUNT = 8,
};

struct TextureFormats {
    TexturePixelFormat format[TEXTURE_FORMAT_COUNT];
    ColorData layout[TEXTURE_FORMAT_COUNT];
    bool found[TEXTURE_FORMAT_COUNT];
};

// Collects the enumerated formats one by one.
class TextureFormatChooser {
public:
    // The screen's red, green and blue masks: a plain format with the
    // screen's layout is preferred.
    TextureFormatChooser(uint32_t screenRed, uint32_t screenGreen, uint32_t screenBlue);
    void Offer(const TexturePixelFormat &format);
    // Fills the entries that the device has no format of its own for. False
    // when there is no plain 16-bit format: the device cannot hold graphs.
    bool Finish(TextureFormats *formats);

private:
    uint32_t screenRed_, screenGreen_, screenBlue_;
    TextureFormats formats_ = {};
};

// The entry a graph's textures take: with an alpha channel, with its
// transparent colour kept as alpha, or plain; the 32-bit one for 32-bit graphs.
int TextureFormatIndex(bool alphaChannel, bool keyAsAlpha, int colourBitDepth);

#endif
