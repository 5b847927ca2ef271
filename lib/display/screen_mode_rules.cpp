/*
 * Pure rules for screen-mode changes: -1 arguments resolved against the current mode, the wait
 * between changes, the two fallback chains, the answer to a mode request, the back-buffer count
 * and the reaction to a desktop change. The chains only call a caller-supplied ModeApplier in
 * order and copy modes; device work and any rewriting of the mode happen inside the applier.
 * Nothing is kept between calls.
 */
#include "screen_mode_rules.h"
#include "../core/clock_arithmetic.h"

namespace {

const int kChangeSpacing = 2000;
const int kChangeSettle = 60;
const unsigned long long kTwoBufferMemory = 0x800000;

bool Apply(const ModeApplier &device, ScreenMode *mode)
{
    return device.apply(device.context, mode);
}

} // namespace

bool SameScreenMode(const ScreenMode &a, const ScreenMode &b)
{
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.refresh == b.refresh;
}

ScreenMode FallbackScreenMode()
{
    return {640, 480, 16, 0};
}

ScreenMode ResolveScreenMode(const ScreenMode &current, int width, int height, int bits, int refresh)
{
    return {width == -1 ? current.width : width, height == -1 ? current.height : height,
            bits == -1 ? current.bits : bits, refresh == -1 ? current.refresh : refresh};
}

int ModeChangeWait(int lastChange, int now)
{
    if (lastChange != 0) {
        int elapsed = ElapsedMilliseconds(lastChange, now);
        // Last change at 5000, now 6200: 1200 elapsed, so the wait is 2000 - 1200 + 60 = 860.
        if (elapsed < kChangeSpacing) return kChangeSpacing - elapsed + kChangeSettle;
    }
    return kChangeSettle;
}

int ApplyLaterModeChain(const ScreenMode &wanted, const ScreenMode &old, const ModeApplier &device, ScreenMode *mode)
{
    *mode = wanted;
    if (Apply(device, mode)) return 0;
    mode->refresh = 0;
    if (Apply(device, mode)) return 0;
    ScreenMode tried = old;
    tried.refresh = 0;
    // The old mode is tried on a copy so its zero refresh never reaches *mode.
    if (Apply(device, &tried)) {
        *mode = old;
        return 0;
    }
    *mode = FallbackScreenMode();
    if (Apply(device, mode)) return -2;
    return kModeChainFailed;
}

int ApplyFirstModeChain(const ScreenMode &wanted, const ScreenMode &old, const ModeApplier &device, ScreenMode *mode)
{
    *mode = wanted;
    if (Apply(device, mode)) return 0;
    *mode = old;
    // The wanted refresh is not compared: wanted 800 x 600 x 16 at any rate, refused, with old 800
    // x 600 x 16 at 0, skips straight to the fallback.
    bool oldWasTried = wanted.width == old.width && wanted.height == old.height && wanted.bits == old.bits &&
                       old.refresh == 0;
    if (!oldWasTried && Apply(device, mode)) return -1;
    *mode = FallbackScreenMode();
    if (Apply(device, mode)) return -2;
    return kModeChainFailed;
}

int ScreenModeResult(const ScreenMode &requested, const ScreenMode &before, const ScreenMode &after)
{
    // The order matters: when requested equals before, 0 wins over -1.
    if (SameScreenMode(after, requested)) return 0;
    if (SameScreenMode(after, before)) return -1;
    if (SameScreenMode(after, FallbackScreenMode())) return -2;
    return -1;
}

int BackBufferCount(unsigned long long totalVideoMemory, int width, int height, int bits)
{
    // 1024 x 768 x 32 needs 1024·768·4·8 = 25,165,824 bytes, so a 16 MiB card gets 1 buffer. A
    // depth of 15 counts as 1 byte.
    unsigned long long eightScreens = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) *
                                      static_cast<unsigned long long>(bits / 8) * 8;
    if (totalVideoMemory < kTwoBufferMemory || totalVideoMemory < eightScreens) return 1;
    return 2;
}

DisplayChangeAction DecideDisplayChange(const ScreenMode &desktop, const ScreenMode &screen)
{
    if (desktop.width == screen.width && desktop.height == screen.height && desktop.bits == screen.bits)
        return DisplayChangeAction::Nothing;
    // Both at 8 bits is not an unusable depth; desktop 8 with screen 16 is.
    bool unusableDepth = desktop.bits == 24 || (desktop.bits != screen.bits && desktop.bits == 8);
    if (unusableDepth || desktop.width < screen.width || desktop.height < screen.height)
        return DisplayChangeAction::Close;
    return DisplayChangeAction::Rebuild;
}
