// The unscaled blit and the filled box: one row loop per combination of
// layout, rule, key and alpha memory.
#include "blit_loops.h"

#include "../graph/screen_color.h"
#include "blit_rows_simd.h"
#include "loop_choice.h"

namespace soft {

namespace {

// One row of an unscaled draw. With a constant source every pixel takes
// the same source value (the filled box).
template <class L, class Rule, bool Key, bool AlphaMem, bool ConstantSource>
void BlendRow(uint8_t *dst, const uint8_t *dstRead, const uint8_t *src, const uint8_t *alpha, int width,
              const RuleContext &c)
{
    // For boxes the colour travels in c.key; Key is false there, so the key test never compares
    // against it.
    const uint32_t constant = ConstantSource ? c.key : 0;
    for (int x = 0; x < width; ++x) {
        uint32_t s = ConstantSource ? constant : L::Load(src + x * L::kBytes);
        // A keyed pixel is skipped before alpha is read, so its destination is left as it was.
        if (Key && s == c.key) continue;
        int a = 255;
        if (AlphaMem) {
            // Zero alpha skips the pixel without loading the destination.
            a = alpha[x];
            if (a == 0) continue;
        }
        // Rules that ignore the destination get 0 and never load from dstRead.
        uint32_t d = Rule::kReadsDestination ? L::Load(dstRead + x * L::kBytes) : 0;
        L::Store(dst + x * L::kBytes, Rule::Apply(s, d, a, c));
    }
}

// For each row the SIMD kernel handles the leading pixels and returns how many it did; BlendRow
// finishes the remaining width - done from that offset. A constant source keeps its one pointer,
// and alpha moves one byte per pixel.
template <class L, class Rule, bool Key, bool AlphaMem, bool ConstantSource>
void BlendRows(const BlitBuffers &b, int width, int height, const RuleContext &c)
{
    uint8_t *dst = b.dst;
    const uint8_t *dstRead = b.dstRead, *src = b.src, *alpha = b.alpha;
    const RowKernel<L, Rule, Key, AlphaMem, ConstantSource> kernel(c);
    for (int y = 0; y < height; ++y) {
        int done = kernel(dst, dstRead, src, alpha, width);
        BlendRow<L, Rule, Key, AlphaMem, ConstantSource>(dst + done * L::kBytes, dstRead + done * L::kBytes,
                                                         ConstantSource ? src : src + done * L::kBytes,
                                                         AlphaMem ? alpha + done : alpha, width - done, c);
        // The loop stops before stepping on the last row, so no pointer is moved a pitch past the
        // rectangle.
        if (y + 1 == height) break;
        dst += b.dstPitch;
        dstRead += b.dstReadPitch;
        if (!ConstantSource) src += b.srcPitch;
        if (AlphaMem) alpha += b.alphaPitch;
    }
}

} // namespace

} // namespace soft

using namespace soft;

BlitRoute ChooseUnscaledRoute(const ColorData &screen, const BlendSettings &settings, bool hasAlphaMemory)
{
    // Plain copies (with the key) go the same way on every screen depth; an
    // 8-bit screen copies whatever the settings.
    bool copy = settings.mode == BLEND_NONE || (settings.mode == BLEND_ALPHA && settings.parameter == 255);
    // An 8-bit screen always takes the plain route. So does a copy with no tint and no alpha
    // memory, and alpha at 255 counts as a copy.
    if (screen.bitDepth == 8 || (copy && settings.tintColour == -1 && !hasAlphaMemory)) return BlitRoute::Plain;
    LoopChoice c = ChooseUnscaledLoop(KindOfLayout(screen), settings, hasAlphaMemory);
    // Otherwise the chosen loop decides: a Nothing rule means these settings draw nothing on this
    // layout.
    return c.rule == RuleId::Nothing ? BlitRoute::Nothing : BlitRoute::Blend;
}

void RunUnscaledBlit(const ColorData &screen, const BlitBuffers &buffers, int width, int height,
                     const BlendSettings &settings)
{
    if (width <= 0 || height <= 0) return;
    LayoutKind kind = KindOfLayout(screen);
    LoopChoice choice = ChooseUnscaledLoop(kind, settings, buffers.alpha != nullptr);
    RuleContext context = MakeRuleContext(settings, screen, kind, false);
    // RunChosenLoop calls this with a tag type that carries the layout, rule, key and alpha-memory
    // choices, so each choice builds its own BlendRows.
    auto run = [&](auto tag) {
        using T = decltype(tag);
        BlendRows<typename T::Layout, typename T::Rule, T::kKey, T::kAlphaMem, false>(buffers, width, height, context);
    };
    RunChosenLoop(kind, choice, run);
}

void RunFillBox(const ColorData &screen, const BlitBuffers &buffers, int width, int height, uint32_t colour,
                int mode, int parameter)
{
    if (width <= 0 || height <= 0) return;
    LayoutKind kind = KindOfLayout(screen);
    LoopChoice choice = ChooseFillLoop(kind, mode, parameter);
    // The box colour travels in the key field: no key test runs for boxes.
    BlendSettings settings = {mode, parameter, -1, false, colour};
    RuleContext context = MakeRuleContext(settings, screen, kind, false);
    auto run = [&](auto tag) {
        using T = decltype(tag);
        // Key and alpha memory are forced off and the source is constant, whatever the tag says.
        BlendRows<typename T::Layout, typename T::Rule, false, false, true>(buffers, width, height, context);
    };
    RunChosenLoop(kind, choice, run);
}

uint32_t TintScreenColour(uint32_t colour, int tintColour)
{
    // -1 has all of its low 24 bits set, so "no tint" returns the colour unchanged, the same as
    // white does.
    if ((tintColour & 0xFFFFFF) == 0xFFFFFF) return colour;
    int r = 0, g = 0, b = 0;
    // When GetColorRGB fails, the colour is returned untouched.
    if (GetColorRGB(colour, &r, &g, &b) != 0) return colour;
    // Integer scaling: a red of 200 under a tint byte of 128 gives 25600 / 255 = 100.
    r = r * ((tintColour >> 16) & 0xFF) / 255;
    g = g * ((tintColour >> 8) & 0xFF) / 255;
    b = b * (tintColour & 0xFF) / 255;
    return static_cast<uint32_t>(GetColor(r, g, b));
}
