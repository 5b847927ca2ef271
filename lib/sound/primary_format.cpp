#include "primary_format.h"

PcmFormat ChoosePrimaryFormat(uint32_t capsFlags, uint32_t maxSecondaryRate)
{
    PcmFormat format;
    format.channels = (capsFlags & SOUND_CAPS_PRIMARY_STEREO) ? 2 : 1;
    format.bitsPerSample = (capsFlags & SOUND_CAPS_PRIMARY_16BIT) ? 16 : 8;
    // A rate of 0 would make the format unusable; such a device still plays
    // at the usual rate.
    format.samplesPerSec = (maxSecondaryRate == 0 || maxSecondaryRate > 44100) ? 44100 : static_cast<int>(maxSecondaryRate);
    format.blockAlign = format.bitsPerSample / 8 * format.channels;
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    return format;
}
