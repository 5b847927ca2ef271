/*
 * Models the software renderer's blend rules one pixel at a time, so the test loops can compare
 * whole surfaces against it. A Layout from Of32, Of565, Of555 or Of16 gives each channel's mask,
 * shift and maximum, and every rule reads and writes channels through Channel and Compose.
 * Unscaled, Scaled and Box each take one source or box colour, one destination pixel and an alpha
 * byte. They return the resulting pixel and set written when the destination is changed. Products
 * come from the display's multiplication table through T, and saturating add and subtract use
 * guard-bit arithmetic, with separate forms for 32-bit, 5:6:5, 5:5:5 and other masked layouts.
 */
#include "pixel_reference.h"

#include "display/mul_table.h"

namespace reference {

namespace {

int T(int i, int j)
{
    // The table is filled on the first lookup and then reused for the rest of the process.
    static bool filled = false;
    if (!filled) {
        FillMulTable();
        filled = true;
    }
    return GetMulTable()[i][j];
}

// Gives the channel as a number from 0 to max; for example, the 5:6:5 green of 0x07E0 is 63.
int Channel(const Layout &l, uint32_t p, int c) { return static_cast<int>((p & l.mask[c]) >> l.shift[c]); }

uint32_t Compose(const Layout &l, const int v[3])
{
    uint32_t p = 0;
    // Values are not masked, so each must already fit its field, or it would spill into the field
    // above.
    for (int c = 0; c < 3; ++c) p |= static_cast<uint32_t>(v[c]) << l.shift[c];
    return p;
}

// c = 0 takes bits 16 to 23 of the tint, c = 1 bits 8 to 15, and c = 2 bits 0 to 7.
int TintByte(int tint, int c) { return (tint >> (16 - 8 * c)) & 0xFF; }

int Tinted(const Layout &l, const Settings &s, uint32_t src, int c)
{
    int v = Channel(l, src, c);
    return s.tint == -1 ? v : T(TintByte(s.tint, c), v);
}

uint32_t TintedCopy(const Layout &l, const Settings &s, uint32_t src)
{
    // Without a tint the whole source pixel is kept, including bits outside the channels; with a
    // tint only the three channels are recomposed, so any other bits become 0.
    if (s.tint == -1) return src;
    int v[3];
    for (int c = 0; c < 3; ++c) v[c] = Tinted(l, s, src, c);
    return Compose(l, v);
}

uint32_t PackedAlpha(const Layout &l, uint32_t src, uint32_t d, int w)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        // Works on each field in place, unshifted, so the result is masked back to the field's own
        // bits.
        int64_t diff = static_cast<int64_t>(src & l.mask[c]) - static_cast<int64_t>(d & l.mask[c]);
        int64_t step = diff * w;
        // Rounds toward minus infinity; for example, step -1 gives -((1 + 255) / 256) = -1,
        // whereas plain division would give 0.
        int64_t floor = step >= 0 ? step / 256 : -((-step + 255) / 256);
        out |= static_cast<uint32_t>(static_cast<int64_t>(d) + floor) & l.mask[c];
    }
    return out;
}

uint32_t TableAlpha(const Layout &l, const Settings &s, uint32_t src, uint32_t d, int q)
{
    int v[3];
    // The source weight is the parameter and the destination weight is q, which the caller picks
    // for each layout and path.
    for (int c = 0; c < 3; ++c) v[c] = T(s.parameter, Tinted(l, s, src, c)) + T(q, Channel(l, d, c));
    return Compose(l, v);
}

bool Is565(const Layout &l) { return l.bytes == 2 && l.mask[0] == 0xF800 && l.mask[1] == 0x7E0 && l.mask[2] == 0x1F; }
bool Is555(const Layout &l) { return l.bytes == 2 && l.mask[0] == 0x7C00 && l.mask[1] == 0x3E0 && l.mask[2] == 0x1F; }
// Every 16-bit layout other than the exact 5:6:5 and 5:5:5 masks, including the blue-green-red
// 5:6:5 one.
bool IsMasked(const Layout &l) { return l.bytes == 2 && !Is565(l) && !Is555(l); }

// Of16 makes max a contiguous run of low bits, so its bit count is the field width.
int Width(const Layout &l, int c) { return l.max[c] == 0 ? 0 : __builtin_popcount(static_cast<unsigned>(l.max[c])); }

// The guard bits of a masked layout: G0 the bit directly above each field,
// M the field bits without G0, L the field bits that are in G0 (a field's
// lowest bit that the field below carries into).
struct Guards {
    uint32_t g0, m, low;
    uint32_t above[3];
};
Guards GuardsOf(const Layout &l)
{
    // Example for 1:5:5:5: the bits above the fields are 0x8000, 0x0400 and 0x0020, so g0 is
    // 0x8420; with fields 0x7FFF, m is 0x7BDF and low is 0x0420.
    Guards g = {};
    uint32_t fields = 0;
    for (int c = 0; c < 3; ++c) {
        if (l.mask[c] == 0) continue;
        g.above[c] = 1u << (l.shift[c] + Width(l, c));
        g.g0 |= g.above[c];
        fields |= l.mask[c];
    }
    g.m = fields & ~g.g0;
    g.low = fields & g.g0;
    return g;
}
// C - (C >> red width) for the set guard bits of C, except that a field
// narrower than red fills only its own width.
uint32_t Spread(const Layout &l, const Guards &g, uint32_t bits)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        if (!(bits & g.above[c])) continue;
        int k = Width(l, c) < Width(l, 0) ? Width(l, c) : Width(l, 0);
        // Example: a green guard bit of 0x0400 with k = 5 gives 0x0400 - 0x0020 = 0x03E0, which
        // fills the green field.
        out |= g.above[c] - (g.above[c] >> k);
    }
    return out;
}

uint32_t SaturatingAdd(const Layout &l, uint32_t d, uint32_t sp)
{
    if (IsMasked(l)) {
        Guards g = GuardsOf(l);
        // Both sums leave out the guard bits, so a field that overflows carries only into its own
        // guard bit; Spread then fills that field with ones, and the left-out low bits are ORed
        // back.
        uint32_t S = (d & g.m) + (sp & g.m);
        return (Spread(l, g, S & g.g0) | S | ((sp | d) & g.low)) & 0xFFFF;
    }
    if (l.bytes == 4) {
        // Blue 0xF0 + 0x20 = 0x110 sets bit 8, and 0x100 - 0x001 = 0xFF saturates blue.
        uint32_t S = (d & 0xFEFEFF) + (sp & 0xFEFEFF);
        uint32_t C = S & 0x1010100;
        return (C - (C >> 8)) | S | ((sp | d) & 0x10100);
    }
    if (l.mask[1] == 0x7E0) {
        // The mask clears bits 5 and 11, the low bits of green and red, and C - (C >> 5) fills
        // five bits per field, so an overflowing green gets 0x7C0 and its low bit comes only from
        // the OR.
        uint32_t S = (d & 0xF7DF) + (sp & 0xF7DF);
        uint32_t C = S & 0x10820;
        return (((C - (C >> 5)) & 0xFFFF) | S | ((sp | d) & 0x820)) & 0xFFFF;
    }
    uint32_t S = (d & 0x7BDF) + (sp & 0x7BDF);
    // Each guard bit g in 0x8420 minus the bit five places below it gives five ones, as in the
    // other forms.
    return (((S & 0x8420) - ((S >> 5) & 0x421)) | S | ((sp | d) & 0x420)) & 0xFFFF;
}

uint32_t SaturatingSub(const Layout &l, uint32_t d, uint32_t sp)
{
    if (IsMasked(l)) {
        Guards g = GuardsOf(l);
        // The destination's guard bits are set so a field that goes negative borrows its own guard
        // bit; Spread of the guards that survive keeps only the fields that did not borrow.
        uint32_t X = (d | g.g0) - (sp & ~g.g0);
        return (Spread(l, g, X & g.g0) & X) & 0xFFFF;
    }
    if (l.bytes == 4) {
        // Example: blue 0x10 - 0x20 from 0x110 gives 0xF0 and clears bit 8, so the mask for blue
        // is 0 and blue becomes 0.
        uint32_t X = (d | 0x1010100) - (sp & 0xFEFEFEFF);
        uint32_t G = X & 0x1010100;
        return (G - (G >> 8)) & X;
    }
    if (l.mask[1] == 0x7E0) {
        uint32_t X = (d | 0x10820) - (sp & 0xFFFEF7DF);
        uint32_t G = X & 0x10820;
        return ((G - (G >> 5)) & 0xFFFF) & X;
    }
    uint32_t X = (d | 0x8420) - (sp & 0xFFFF7BDF);
    uint32_t G = X & 0x8420;
    return ((G - (G >> 5)) & 0xFFFF) & X;
}

uint32_t Multiply(const Layout &l, const Settings &s, uint32_t src, uint32_t d)
{
    int v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = l.max[c] == 0 ? 0 : static_cast<int>(static_cast<int64_t>(Tinted(l, s, src, c)) * Channel(l, d, c) / l.max[c]);
    return Compose(l, v);
}

// The whole pixel is compared, including bits outside the channels.
bool Keyed(const Settings &s, uint32_t src) { return s.useKey && src == s.key; }

// The unscaled draw without blending (also full-strength alpha).
uint32_t UnscaledCopy(const Layout &l, const Settings &s, uint32_t src, uint32_t d, int a, bool *written)
{
    // A keyed or fully transparent pixel leaves written false.
    if (Keyed(s, src) || (s.alphaMemory && a == 0)) return d;
    *written = true;
    if (!s.alphaMemory || a == 255) return TintedCopy(l, s, src);
    if (s.tint == -1) return PackedAlpha(l, src, d, a);
    int v[3];
    for (int c = 0; c < 3; ++c) {
        int t = Tinted(l, s, src, c), dv = Channel(l, d, c);
        // Example: dv 200, t 100, a 128 gives (51200 - 12800) >> 8 = 150.
        v[c] = (dv * 256 + (t - dv) * a) >> 8;
    }
    return Compose(l, v);
}

uint32_t ScaledSource(const Layout &l, const Settings &s, uint32_t src, int c, int a)
{
    // For add and subtract in scaled draws, the table product comes first and the alpha byte is
    // applied to it afterwards.
    int v = T(s.parameter, Tinted(l, s, src, c));
    if (s.alphaMemory && a != 255) v = (v * a) >> 8;
    return static_cast<uint32_t>(v);
}

} // namespace

// In each fixed layout, max is the mask shifted down and alphaMask is 0.
Layout Of32() { return {4, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {255, 255, 255}, 0}; }
Layout Of565() { return {2, {0xF800, 0x7E0, 0x1F}, {11, 5, 0}, {31, 63, 31}, 0}; }
Layout Of555() { return {2, {0x7C00, 0x3E0, 0x1F}, {10, 5, 0}, {31, 31, 31}, 0}; }

Layout Of16(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    // Shift counts up to the lowest set bit of the mask; an empty mask is skipped, since the
    // search would never end.
    Layout l = {2, {red, green, blue}, {0, 0, 0}, {0, 0, 0}, alpha};
    for (int c = 0; c < 3; ++c) {
        if (l.mask[c] == 0) continue;
        while (!((l.mask[c] >> l.shift[c]) & 1)) ++l.shift[c];
        // Example: 0x003E gives shift 1 and max 31.
        l.max[c] = static_cast<int>(l.mask[c] >> l.shift[c]);
    }
    return l;
}

ColorData ColorDataOf(const Layout &l)
{
    ColorData c{};
    // The bit depth passed on is the pixel size in bits, 16 or 32.
    SetColorDataFromMasks(&c, l.bytes * 8, l.mask[0], l.mask[1], l.mask[2], l.alphaMask);
    return c;
}

uint32_t Unscaled(const Layout &l, const Settings &s, uint32_t src, uint32_t d, int a, bool *written)
{
    *written = false;
    const int P = s.parameter;
    switch (s.mode) {
    case 0: return UnscaledCopy(l, s, src, d, a, written);
    // Mode 1 first settles its edge parameters, then checks the key and alpha.
    case 1: {
        if (P == 0) return d;
        if (P == 255) return UnscaledCopy(l, s, src, d, a, written);
        if (Keyed(s, src) || (s.alphaMemory && a == 0)) return d;
        *written = true;
        // P = 128 gives a destination weight of 128 on 32-bit screens and 127 on 16-bit ones.
        int q = (l.bytes == 4 ? 256 : 255) - P;
        if (!s.alphaMemory) return TableAlpha(l, s, src, d, q);
        // Example: a = 255 and P = 128 give 127.
        int a2 = (a * P) >> 8;
        if (s.tint != -1) {
            int v[3];
            for (int c = 0; c < 3; ++c) v[c] = (Channel(l, d, c) * (255 - a2) + Tinted(l, s, src, c) * a2) >> 8;
            return Compose(l, v);
        }
        // A fully opaque untinted pixel blends through the table as if there were no alpha memory.
        if (a == 255) return TableAlpha(l, s, src, d, q);
        return PackedAlpha(l, src, d, a2);
    }
    case 2:
    case 3: {
        if (P == 0 || Keyed(s, src) || (s.alphaMemory && a == 0)) return d;
        *written = true;
        int v[3];
        int a2 = (a * P) >> 8;
        for (int c = 0; c < 3; ++c) {
            // Tinted or partly transparent pixels with alpha memory scale by the combined alpha;
            // otherwise the table product with P is used.
            if (s.alphaMemory && (s.tint != -1 || a != 255)) v[c] = (Tinted(l, s, src, c) * a2) >> 8;
            else v[c] = T(P, Tinted(l, s, src, c));
        }
        uint32_t sp = Compose(l, v);
        return s.mode == 2 ? SaturatingAdd(l, d, sp) : SaturatingSub(l, d, sp);
    }
    // Multiply ignores the key, the alpha byte and P, and it always writes.
    case 4: *written = true; return Multiply(l, s, src, d);
    case 8:
        // XOR is applied only to 16-bit screens, on the whole pixel and ignoring alpha and P.
        if (l.bytes == 4 || Keyed(s, src)) return d;
        *written = true;
        return d ^ src;
    // Unlisted modes leave the pixel unchanged and written false.
    default: return d;
    }
}

uint32_t Scaled(const Layout &l, const Settings &s, uint32_t src, uint32_t d, int a, bool *written)
{
    *written = false;
    const int P = s.parameter;
    int mode = s.mode;
    if (mode == 1 && P == 0) return d;
    // At full strength, alpha behaves exactly like mode 0 from here on.
    if (mode == 1 && P == 255) mode = 0;
    if ((mode == 2 || mode == 3) && P == 0) return d;
    if (mode == 4) {
        *written = true;
        return Multiply(l, s, src, d);
    }
    // Mode 8 and other unlisted modes change nothing here, unlike mode 8 in Unscaled.
    if (mode < 0 || mode > 3) return d;
    if (Keyed(s, src) || (s.alphaMemory && a == 0)) return d;
    *written = true;
    int v[3];
    if (mode == 0 || mode == 1) {
        if (mode == 0 && (!s.alphaMemory || a == 255)) return TintedCopy(l, s, src);
        // The destination weight is 255 - P on every layout, unlike Unscaled's 256 - P for 32-bit
        // screens.
        if (mode == 1 && (!s.alphaMemory || a == 255)) return TableAlpha(l, s, src, d, 255 - P);
        int w = mode == 0 ? a : (a * P) >> 8;
        for (int c = 0; c < 3; ++c) {
            int t = Tinted(l, s, src, c), dv = Channel(l, d, c);
            int step = (t - dv) * w;
            // The same round-toward-minus-infinity step as PackedAlpha, but on shifted channel
            // values.
            v[c] = dv + (step >= 0 ? step / 256 : -((-step + 255) / 256));
        }
        return Compose(l, v);
    }
    for (int c = 0; c < 3; ++c) v[c] = static_cast<int>(ScaledSource(l, s, src, c, a));
    uint32_t sp = Compose(l, v);
    return mode == 2 ? SaturatingAdd(l, d, sp) : SaturatingSub(l, d, sp);
}

uint32_t Box(const Layout &l, int mode, int parameter, uint32_t colour, uint32_t d, bool *written)
{
    // No tint, no key and no alpha memory, so every unscaled rule sees an opaque, untinted colour.
    Settings s = {mode, parameter, -1, false, 0, false};
    if (mode != 3) {
        // A plain box writes the colour as given, bits outside the channels included.
        if (mode == 0) {
            *written = true;
            return colour;
        }
        return Unscaled(l, s, colour, d, 255, written);
    }
    *written = false;
    if (parameter == 0) return d;
    *written = true;
    int v[3];
    if (IsMasked(l)) {
        // Channel by channel: (d * 256 - k * P) >> 8, 0 when negative.
        for (int c = 0; c < 3; ++c) {
            // Example: d 20, k 31, P 128 gives 5120 - 3968 = 1152, and 1152 >> 8 = 4.
            int diff = Channel(l, d, c) * 256 - Channel(l, colour, c) * parameter;
            v[c] = diff < 0 ? 0 : diff >> 8;
        }
        return Compose(l, v);
    }
    // c' from the box colour's channels, then the subtract.
    for (int c = 0; c < 3; ++c) v[c] = T(parameter, Channel(l, colour, c));
    return SaturatingSub(l, d, Compose(l, v));
}

} // namespace reference
