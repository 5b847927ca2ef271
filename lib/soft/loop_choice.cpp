/*
 * Maps the target's pixel layout and the blend settings to a LoopChoice: a pixel rule plus whether
 * tint, alpha memory and the colour key apply. There are separate choices for unscaled blits,
 * scaled blits and fills. MakeRuleContext then builds the values those rules read. 16-bit layouts
 * that are neither 5:6:5 nor 5:5:5 are described field by field through DescribeMaskedLayout.
 */
#include "loop_choice.h"

namespace soft {

namespace {

// Returned where the settings draw nothing (parameter 0) or the layout has no rule.
const LoopChoice kNothing = {RuleId::Nothing, false, false, false};

// BLEND_NONE, and full-strength BLEND_ALPHA: a copy unless alpha memory or
// a tint make it a blend.
LoopChoice CopyChoice(RuleId alphaMemRule, const BlendSettings &s, bool alphaMem)
{
    // The tint flag is set whenever the tint is not -1.
    return {alphaMem ? alphaMemRule : RuleId::Copy, s.tintColour != -1, alphaMem, s.useKey};
}

LoopChoice BlendChoice(RuleId rule, const BlendSettings &s, bool alphaMem)
{
    return {rule, s.tintColour != -1, alphaMem, s.useKey};
}

} // namespace

LayoutKind KindOfLayout(const ColorData &screen)
{
    // 32-bit and 8-bit layouts are decided by depth alone; the masks matter only at 16 bits.
    if (screen.bitDepth == 32) return LayoutKind::Rgb32;
    if (screen.bitDepth == 8) return LayoutKind::Index8;
    if (screen.bitDepth != 16) return LayoutKind::Other;
    if (screen.redMask == 0xF800 && screen.greenMask == 0x7E0 && screen.blueMask == 0x1F) return LayoutKind::Rgb565;
    if (screen.redMask == 0x7C00 && screen.greenMask == 0x3E0 && screen.blueMask == 0x1F) return LayoutKind::Rgb555;
    return LayoutKind::Masked16;
}

MaskedLayout DescribeMaskedLayout(const ColorData &screen)
{
    MaskedLayout m = {};
    // Each max starts at 1, so a colour with no mask keeps a nonzero max.
    m.max[0] = m.max[1] = m.max[2] = 1;
    const uint32_t masks[3] = {screen.redMask, screen.greenMask, screen.blueMask};
    int width[3] = {};
    uint32_t fields = 0;
    for (int i = 0; i < 3; ++i) {
        // The lowest run of set bits inside the pixel's 16 bits.
        uint32_t mask = masks[i] & 0xFFFFu;
        // An empty mask leaves that colour's shift, field and guard at zero.
        if (mask == 0) continue;
        int shift = 0;
        while (!(mask & (1u << shift))) ++shift;
        while (shift + width[i] < 16 && (mask & (1u << (shift + width[i])))) ++width[i];
        // For green 0x7E0: shift 5, width 6, max 63, field 0x7E0, guard bit 0x800.
        m.shift[i] = shift;
        m.max[i] = (1 << width[i]) - 1;
        m.field[i] = static_cast<uint32_t>(m.max[i]) << shift;
        // The guard is the bit just above the field; for red at the top of 5:6:5 it is bit 16,
        // outside the pixel.
        m.guardBit[i] = 1u << (shift + width[i]);
        m.guard |= m.guardBit[i];
        fields |= m.field[i];
    }
    // For 5:6:5 the guards are 0x10000, 0x800 and 0x20, so lowBits is 0x820 and sumMask is 0xF7DF.
    m.sumMask = fields & ~m.guard;
    m.lowBits = fields & m.guard;
    // A carry fills red's width below it, as on 5:6:5; a narrower field
    // fills only itself, so that its saturation stays out of its neighbour.
    for (int i = 0; i < 3; ++i) m.spread[i] = width[0] == 0 || width[i] < width[0] ? width[i] : width[0];
    return m;
}

LoopChoice ChooseUnscaledLoop(LayoutKind kind, const BlendSettings &s, bool alphaMem)
{
    if (kind == LayoutKind::Other) return kNothing;
    // Indexed 8-bit pixels are only copied; blend mode, tint and alpha memory are ignored, but the
    // key is kept.
    if (kind == LayoutKind::Index8) return {RuleId::Copy, false, false, s.useKey};
    int p = s.parameter;
    switch (s.mode) {
    case BLEND_NONE: return CopyChoice(RuleId::AlphaMemCopy, s, alphaMem);
    case BLEND_ALPHA:
        if (p == 0) return kNothing;
        // Parameter 255 is full strength and is treated like BLEND_NONE.
        if (p == 255) return CopyChoice(RuleId::AlphaMemCopy, s, alphaMem);
        return BlendChoice(alphaMem ? RuleId::AlphaMemAlpha : RuleId::TableAlpha, s, alphaMem);
    case BLEND_ADD: return p == 0 ? kNothing : BlendChoice(RuleId::Add, s, alphaMem);
    case BLEND_SUB: return p == 0 ? kNothing : BlendChoice(RuleId::Sub, s, alphaMem);
    // Multiply never uses alpha memory or the key.
    case BLEND_MUL: return {RuleId::Mul, s.tintColour != -1, false, false};
    case BLEND_XOR:
        // XOR has no 32-bit rule; on 16 bits it ignores tint and alpha memory.
        if (kind == LayoutKind::Rgb32) return kNothing;
        return {RuleId::Xor, false, false, s.useKey};
    default: return kNothing;
    }
}

LoopChoice ChooseScaledLoop(LayoutKind kind, const BlendSettings &s, bool alphaMem)
{
    if (kind == LayoutKind::Other) return kNothing;
    if (kind == LayoutKind::Index8) return {RuleId::Copy, false, false, s.useKey};
    int p = s.parameter;
    switch (s.mode) {
    case BLEND_NONE: return CopyChoice(RuleId::ScaledAlphaMemCopy, s, alphaMem);
    case BLEND_ALPHA:
        if (p == 0) return kNothing;
        if (p == 255) return CopyChoice(RuleId::ScaledAlphaMemCopy, s, alphaMem);
        return BlendChoice(alphaMem ? RuleId::ScaledAlphaMemAlpha : RuleId::TableAlpha, s, alphaMem);
    case BLEND_ADD: return p == 0 ? kNothing : BlendChoice(RuleId::ScaledAdd, s, alphaMem);
    case BLEND_SUB: return p == 0 ? kNothing : BlendChoice(RuleId::ScaledSub, s, alphaMem);
    // There is no XOR case here, so scaled XOR falls to the default and draws nothing.
    case BLEND_MUL: return {RuleId::Mul, s.tintColour != -1, false, false};
    default: return kNothing;
    }
}

LoopChoice ChooseFillLoop(LayoutKind kind, int mode, int p)
{
    if (kind == LayoutKind::Other) return kNothing;
    // On masked 16-bit layouts, subtract takes BoxSub before the copy check below; other modes
    // fall through.
    if (kind == LayoutKind::Masked16 && mode == BLEND_SUB)
        return p == 0 ? kNothing : LoopChoice{RuleId::BoxSub, false, false, false};
    // Fills never use tint, alpha memory or the key.
    if (kind == LayoutKind::Index8 || mode == BLEND_NONE) return {RuleId::Copy, false, false, false};
    switch (mode) {
    case BLEND_ALPHA:
        if (p == 0) return kNothing;
        return {p == 255 ? RuleId::Copy : RuleId::TableAlpha, false, false, false};
    case BLEND_ADD: return p == 0 ? kNothing : LoopChoice{RuleId::Add, false, false, false};
    case BLEND_SUB: return p == 0 ? kNothing : LoopChoice{RuleId::Sub, false, false, false};
    case BLEND_MUL: return {RuleId::Mul, false, false, false};
    case BLEND_XOR: return kind == LayoutKind::Rgb32 ? kNothing : LoopChoice{RuleId::Xor, false, false, false};
    default: return kNothing;
    }
}

RuleContext MakeRuleContext(const BlendSettings &s, const ColorData &screen, LayoutKind kind, bool scaled)
{
    RuleContext c = {};
    // The parameter may be stored unclamped (256 from Direct3D), so it is clamped here.
    c.p = s.parameter < 0 ? 0 : (s.parameter > 255 ? 255 : s.parameter);
    // For example, p 64 gives q 192 for unscaled 32-bit and 191 elsewhere.
    c.q = (kind == LayoutKind::Rgb32 && !scaled ? 256 : 255) - c.p;
    int tint = s.tintColour;
    // A tint of -1 splits to 255 for each channel; the choice above carries whether tint applies.
    c.tintR = (tint >> 16) & 0xFF;
    c.tintG = (tint >> 8) & 0xFF;
    c.tintB = tint & 0xFF;
    c.key = s.key;
    // Only the masked layout needs its field description.
    if (kind == LayoutKind::Masked16) c.masked = DescribeMaskedLayout(screen);
    return c;
}

} // namespace soft
