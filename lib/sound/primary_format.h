// The primary buffer's format from what the sound device reports.
// Platform-free.
#ifndef VEXLO_SOUND_PRIMARY_FORMAT_H
#define VEXLO_SOUND_PRIMARY_FORMAT_H

#include <cstdint>

// The capability bits that decide the format (the device's own values).
const uint32_t SOUND_CAPS_PRIMARY_STEREO = 0x00000002;
const uint32_t SOUND_CAPS_PRIMARY_16BIT = 0x00000008;

struct PcmFormat {
    int channels;
    int samplesPerSec;
    int bitsPerSample;
    int blockAlign;
    int avgBytesPerSec;
};

// Stereo when the device has a stereo primary buffer, else mono; 16 bits when
// it takes 16-bit primary data, else 8; the device's highest secondary rate,
// at most 44100 (a device that reports no rate gets 44100).
PcmFormat ChoosePrimaryFormat(uint32_t capsFlags, uint32_t maxSecondaryRate);

#endif
