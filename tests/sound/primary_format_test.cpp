/*
 * Checks that ChoosePrimaryFormat takes channels and bit depth from the stereo and 16-bit
 * capability flags, and caps the rate at 44100, using 44100 when the device reports a rate of 0.
 */
#include "sound/primary_format.h"

#include <gtest/gtest.h>

namespace {

struct PrimaryCase {
    uint32_t flags;
    uint32_t maxRate;
    int channels, rate, bits;
};

TEST(PrimaryFormat, FollowsTheDevicesChannelsBitsAndHighestRate)
{
    const uint32_t stereo16 = SOUND_CAPS_PRIMARY_STEREO | SOUND_CAPS_PRIMARY_16BIT;
    const PrimaryCase cases[] = {
        {stereo16, 48000, 2, 44100, 16},                // more than 44100: 44100
        {stereo16, 22050, 2, 22050, 16},                // below: the device's
        {SOUND_CAPS_PRIMARY_16BIT, 44100, 1, 44100, 16}, // no stereo primary: mono
        {SOUND_CAPS_PRIMARY_STEREO, 44100, 2, 44100, 8}, // no 16-bit primary: 8 bits
        {0, 11025, 1, 11025, 8},
        {stereo16, 0, 2, 44100, 16}, // a device that reports no rate
    };
    for (const PrimaryCase &c : cases) {
        PcmFormat f = ChoosePrimaryFormat(c.flags, c.maxRate);
        // All cases share one test, so each failure is labelled with its case's flags and rate.
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " rate " << c.maxRate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.bitsPerSample, c.bits);
        // For example, stereo at 16 bits gives a block of 4 bytes, and 4 × 44100 = 176400 bytes
        // per second.
        EXPECT_EQ(f.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(f.avgBytesPerSec, f.blockAlign * c.rate);
    }
}

} // namespace
