// The blend-state decisions of the Direct3D device.
#include "blend_state.h"

#include "../Vexlo.h"

namespace {

void Add(BlendCommands *out, BlendCommandKind kind, int value = 0, int arg1 = 0, int arg2 = 0)
{
    if (out->count < BLEND_COMMAND_LIMIT) out->list[out->count++] = {kind, value, arg1, arg2};
}

// The factors of the modes that blend.
bool BlendFactors(int mode, int *source, int *dest)
{
    switch (mode) {
    case BLEND_ALPHA: *source = BLEND_FACTOR_SRCALPHA; *dest = BLEND_FACTOR_INVSRCALPHA; return true;
    case BLEND_ADD:
    case BLEND_ADD_RAW: *source = BLEND_FACTOR_SRCALPHA; *dest = BLEND_FACTOR_ONE; return true;
    case BLEND_SUB: *source = BLEND_FACTOR_INVDESTCOLOR; *dest = BLEND_FACTOR_ZERO; return true;
    case BLEND_MUL: *source = BLEND_FACTOR_ZERO; *dest = BLEND_FACTOR_SRCCOLOR; return true;
    default: return false;
    }
}

// No blending is in force: a plain copy, or XOR (which the device cannot do
// and draws as a copy).
bool BlendsNothing(int mode) { return mode == BLEND_NONE || mode == BLEND_XOR; }

void SendFactors(BlendCommands *out, int mode)
{
    int source = 0, dest = 0;
    BlendFactors(mode, &source, &dest);
    Add(out, BLEND_CMD_DEST_FACTOR, dest);
    Add(out, BLEND_CMD_SOURCE_FACTOR, source);
}

void SendStageAlpha(BlendCommands *out, int textureAlpha)
{
    if (textureAlpha)
        Add(out, BLEND_CMD_STAGE_ALPHA, STAGE_OP_MODULATE, STAGE_ARG_TEXTURE, STAGE_ARG_DIFFUSE);
    else
        Add(out, BLEND_CMD_STAGE_ALPHA, STAGE_OP_SELECTARG2, STAGE_ARG_DIFFUSE, STAGE_ARG_DIFFUSE);
}

void DecideMode(BlendCommands *out, DeviceBlendState *state, int mode, int parameter, bool reapply)
{
    const bool modeChanges = mode != state->mode || reapply;
    const bool blendingWasOff = BlendsNothing(state->mode) || reapply;
    if (BlendsNothing(mode)) {
        if (!modeChanges) return;
        Add(out, BLEND_CMD_FLUSH);
        Add(out, BLEND_CMD_ALPHA_BLENDING, 0);
        Add(out, BLEND_CMD_STAGE_ALPHA, STAGE_OP_SELECTARG1, STAGE_ARG_DIFFUSE, STAGE_ARG_DIFFUSE);
        state->mode = mode;
        state->parameter = -1;
        state->textureAlpha = 0;
        return;
    }
    if (modeChanges || blendingWasOff) Add(out, BLEND_CMD_FLUSH);
    if (blendingWasOff) Add(out, BLEND_CMD_ALPHA_BLENDING, 1);
    if (modeChanges) SendFactors(out, mode);
    state->mode = mode;
    // The raw add takes no parameter: the one recorded before stays.
    if (mode != BLEND_ADD_RAW) state->parameter = parameter;
}

// The texture-alpha switch.
void DecideTextureAlpha(BlendCommands *out, DeviceBlendState *state, int wanted, bool reapply)
{
    wanted = wanted ? 1 : 0;
    if (wanted == state->textureAlpha && !BlendsNothing(state->mode) && !reapply) return;
    if (reapply) {
        SendStageAlpha(out, state->textureAlpha);
        return;
    }
    Add(out, BLEND_CMD_FLUSH);
    if (BlendsNothing(state->mode) && wanted) {
        // Texture alpha only shows through alpha blending: a plain draw of a
        // graph with an alpha channel blends with it at full strength.
        Add(out, BLEND_CMD_ALPHA_BLENDING, 1);
        Add(out, BLEND_CMD_DEST_FACTOR, BLEND_FACTOR_INVSRCALPHA);
        Add(out, BLEND_CMD_SOURCE_FACTOR, BLEND_FACTOR_SRCALPHA);
        state->mode = BLEND_ALPHA;
        state->parameter = 256;
        Add(out, BLEND_CMD_DRAW_PARAMETER, 256);
    }
    if (wanted != state->textureAlpha) {
        SendStageAlpha(out, wanted);
        state->textureAlpha = wanted;
    }
}

} // namespace

DeviceBlendState InitialDeviceBlendState() { return {BLEND_NONE, 0, 0}; }

BlendCommands DecideBlendChange(DeviceBlendState *state, int mode, int parameter, bool reapply)
{
    BlendCommands out = {};
    if (mode == BLEND_KEEP) {
        DecideTextureAlpha(&out, state, parameter, reapply);
        return out;
    }
    int source = 0, dest = 0;
    if (!BlendsNothing(mode) && !BlendFactors(mode, &source, &dest)) return out;
    if (mode == state->mode && parameter == state->parameter && !reapply) return out;
    DecideMode(&out, state, mode, parameter, reapply);
    return out;
}

BlendCommands ReapplyBlendState(const DeviceBlendState &state)
{
    DeviceBlendState copy = state;
    BlendCommands out = DecideBlendChange(&copy, state.mode, state.parameter, true);
    // The mode's own states are sent; the stage's alpha source follows them
    // (a copy resets it to the diffuse colour).
    if (!BlendsNothing(state.mode)) SendStageAlpha(&out, state.textureAlpha);
    return out;
}
