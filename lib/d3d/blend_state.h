// Which device states a blend-mode change needs. The device keeps the blend
// state it last received; a change sends only what differs, and draws the
// pending vertex batch first so that batched quads keep the state they were
// added under. Platform-free: the decision is a list of commands that the
// device code carries out in order.
#ifndef VEXLO_D3D_BLEND_STATE_H
#define VEXLO_D3D_BLEND_STATE_H

// Blend factors and stage operations as the device numbers them.
enum {
    BLEND_FACTOR_ZERO = 1,
    BLEND_FACTOR_ONE = 2,
    BLEND_FACTOR_SRCCOLOR = 3,
    BLEND_FACTOR_SRCALPHA = 5,
    BLEND_FACTOR_INVSRCALPHA = 6,
    BLEND_FACTOR_INVDESTCOLOR = 10,
};
enum { STAGE_OP_SELECTARG1 = 2, STAGE_OP_SELECTARG2 = 3, STAGE_OP_MODULATE = 4 };
enum { STAGE_ARG_DIFFUSE = 0, STAGE_ARG_TEXTURE = 2 };

// The blend state the device holds.
struct DeviceBlendState {
    int mode;         // BLEND_NONE ... BLEND_ADD_RAW
    int parameter;    // -1 while the mode records none
    int textureAlpha; // 1: stage 0 takes alpha from texture x diffuse
};

enum BlendCommandKind {
    BLEND_CMD_FLUSH,            // draw the pending batch
    BLEND_CMD_ALPHA_BLENDING,   // value: 0 off, 1 on
    BLEND_CMD_SOURCE_FACTOR,    // value: a BLEND_FACTOR_
    BLEND_CMD_DEST_FACTOR,      // value: a BLEND_FACTOR_
    BLEND_CMD_STAGE_ALPHA,      // value: STAGE_OP_; arg1, arg2: STAGE_ARG_
    BLEND_CMD_DRAW_PARAMETER,   // value: the draw settings' blend parameter becomes this
};

struct BlendCommand {
    BlendCommandKind kind;
    int value;
    int arg1, arg2;
};

const int BLEND_COMMAND_LIMIT = 8;

struct BlendCommands {
    BlendCommand list[BLEND_COMMAND_LIMIT];
    int count;
};

// The device state at creation: no blending, alpha from the diffuse colour.
DeviceBlendState InitialDeviceBlendState();

// Changes the device to (mode, parameter). BLEND_KEEP is the texture-alpha
// switch: parameter 1 takes alpha from the texture, 0 from the diffuse
// colour; switching it on while nothing blends turns on alpha blending.
// With reapply every state is sent again whatever the device holds (a new
// scene or a new device). Unknown modes change nothing.
BlendCommands DecideBlendChange(DeviceBlendState *state, int mode, int parameter, bool reapply);

// Every blend state of the device sent again, for a new scene or device.
BlendCommands ReapplyBlendState(const DeviceBlendState &state);

#endif
