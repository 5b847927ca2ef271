// Texture format choice.
#include "texture_formats.h"

TextureFormatChooser::TextureFormatChooser(uint32_t screenRed, uint32_t screenGreen, uint32_t screenBlue)
    : screenRed_(screenRed), screenGreen_(screenGreen), screenBlue_(screenBlue)
{
}

void TextureFormatChooser::Offer(const TexturePixelFormat &f)
{
    // Only 16- and 32-bit RGB formats are considered. Luminance, bump, FourCC and alpha-only
    // formats are dropped.
    if (f.flags & (PIXEL_FORMAT_LUMINANCE_OR_BUMP | PIXEL_FORMAT_FOURCC | PIXEL_FORMAT_ALPHA)) return;
    if (f.bitCount != 16 && f.bitCount != 32) return;
    const bool is32 = f.bitCount == 32;
    auto keep = [this](int index, const TexturePixelFormat &format) {
        formats_.format[index] = format;
        formats_.found[index] = true;
    };
    if (!(f.flags & PIXEL_FORMAT_ALPHAPIXELS)) {
        // The first plain format of each depth, unless a later one has the
        // screen's layout: then no conversion separates the two.
        int index = is32 ? TEXTURE_FORMAT_PLAIN_32 : TEXTURE_FORMAT_PLAIN_16;
        // For example, with screen masks 0xF800/0x07E0/0x001F, a 5:5:5 format offered first is
        // kept until a 5:6:5 format with those masks replaces it.
        bool screenLayout = f.redMask == screenRed_ && f.greenMask == screenGreen_ && f.blueMask == screenBlue_;
        if (!formats_.found[index] || screenLayout) keep(index, f);
        return;
    }
    // A later format with the same alpha mask overwrites an earlier one, so the last one offered
    // wins. An 8-bit-alpha 32-bit format fills both 32-bit alpha entries.
    if (!is32 && f.alphaMask == 0xF000u) keep(TEXTURE_FORMAT_ALPHA_16, f);
    if (!is32 && f.alphaMask == 0x8000u) keep(TEXTURE_FORMAT_KEY_ALPHA_16, f);
    if (is32 && f.alphaMask == 0xFF000000u) {
        keep(TEXTURE_FORMAT_ALPHA_32, f);
        keep(TEXTURE_FORMAT_KEY_ALPHA_32, f);
    }
}

bool TextureFormatChooser::Finish(TextureFormats *out)
{
    TextureFormats &f = formats_;
    // When this returns false, *out is left untouched.
    if (!f.found[TEXTURE_FORMAT_PLAIN_16]) return false;
    auto copy = [&f](int to, int from) {
        if (f.found[to] || !f.found[from]) return;
        f.format[to] = f.format[from];
        f.found[to] = true;
    };
    // The order matters. ALPHA_32 is filled from ALPHA_16 before ALPHA_16 from ALPHA_32, so either
    // one supplies the other. The key entries are filled afterwards, so they can take a copied
    // format.
    copy(TEXTURE_FORMAT_PLAIN_32, TEXTURE_FORMAT_PLAIN_16);
    copy(TEXTURE_FORMAT_ALPHA_32, TEXTURE_FORMAT_ALPHA_16);
    // A device without 4:4:4:4 still holds alpha graphs in its 32-bit format.
    copy(TEXTURE_FORMAT_ALPHA_16, TEXTURE_FORMAT_ALPHA_32);
    copy(TEXTURE_FORMAT_KEY_ALPHA_16, TEXTURE_FORMAT_ALPHA_16);
    copy(TEXTURE_FORMAT_KEY_ALPHA_32, TEXTURE_FORMAT_ALPHA_32);
    // Entries 6 and 7 always repeat plain 16 and plain 32, whatever the device offered.
    f.format[6] = f.format[TEXTURE_FORMAT_PLAIN_16];
    f.found[6] = true;
    f.format[7] = f.format[TEXTURE_FORMAT_PLAIN_32];
    f.found[7] = true;
    for (int i = 0; i < TEXTURE_FORMAT_COUNT; ++i) {
        const TexturePixelFormat &p = f.format[i];
        // Layouts are built only for entries that were found. The alpha mask counts only when the
        // format has alpha pixels.
        if (f.found[i])
            SetColorDataFromMasks(&f.layout[i], static_cast<int>(p.bitCount), p.redMask, p.greenMask, p.blueMask,
                                  (p.flags & PIXEL_FORMAT_ALPHAPIXELS) ? p.alphaMask : 0);
    }
    *out = f;
    return true;
}

int TextureFormatIndex(bool alphaChannel, bool keyAsAlpha, int colourBitDepth)
{
    // An alpha channel takes precedence over key-as-alpha. Each pair is stored as 16-bit then
    // 32-bit, so key-as-alpha at depth 32 gives 4 + 1 = 5, and any depth other than 32 gets the
    // 16-bit entry.
    int base = alphaChannel ? TEXTURE_FORMAT_ALPHA_16 : keyAsAlpha ? TEXTURE_FORMAT_KEY_ALPHA_16 : TEXTURE_FORMAT_PLAIN_16;
    return base + (colourBitDepth == 32 ? 1 : 0);
}
