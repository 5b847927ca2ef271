// What the sound tests hear: the raw recording of the test's audio sink
// (tests/support/with_audio_sink.sh; s16le stereo frames at 44100 Hz that
// grow in real time while the sink runs), references to compare it with,
// and the comparisons.
//
// The sink records every frame the program's sound device mixed, exactly,
// from the moment the recorder started; a played sound is found in it by
// aligning on a run of its frames. Two things of the machine, not of the
// library, can spoil a play: the first milliseconds of the device's stream
// (compare from 10 ms into a sound), and a stream that underruns while the
// machine is busy, after which the server has played some silence and wine
// skips the frames that should have played meanwhile. A comparison tells
// such a dropout (the reference resumes, in order, a little later) from a
// wrong frame, so that a test may play once more.
#ifndef VEXLO_TESTS_RECORDING_H
#define VEXLO_TESTS_RECORDING_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct StereoFrame {
    int16_t left;
    int16_t right;
};
using Frames = std::vector<StereoFrame>;

const int RECORDING_RATE = 44100;
// The part of a sound's start the sink's stream may lose, in frames (10 ms).
const int64_t START_SKIP_FRAMES = RECORDING_RATE / 100;

// ---- The recording -----------------------------------------------------------

// The recording's file (VEXLO_RECORDING, a wine path); empty when the test
// runs without a sink.
std::string RecordingPath();
// Frames recorded so far.
int64_t RecordedFrames();
// Waits until settleMs more of the recording have come in than there were
// at the call (what the device mixed before the call has reached the file by
// then), then returns the frames from frame `from` to the end. Fails the
// test (and returns what there is) when the recording stops growing.
Frames ReadRecordingFrom(int64_t from, int settleMs = 800);

// ---- References -----------------------------------------------------------------

// The frames of a 16-bit PCM WAV file, mono spread to both channels; empty
// when the file is not such a WAV (read here, not by the library).
Frames ReadPcm16Wav(const std::string &path);
// The frames of an Ogg Vorbis file (44100 Hz, 1 or 2 channels) as vorbisfile
// of this build decodes it into 16-bit samples; empty when it cannot.
Frames DecodeOgg(const std::string &path);
// frames [from, to) of reference.
Frames Slice(const Frames &reference, int64_t from, int64_t to);

// ---- Comparisons ----------------------------------------------------------------

// Where frame 0 of reference lies in recording, into *start (an index,
// negative when the recording began after the sound): the first place from
// index searchFrom on where the run of runLength reference frames from frame
// `key` matches within tolerance. key defaults to START_SKIP_FRAMES and moves
// on to the first loud frame; when that run is nowhere, runs 100 ms and
// 500 ms further in are looked for. False when there is no such place.
bool FindReference(const Frames &recording, const Frames &reference, int tolerance, int64_t *start,
                   int64_t searchFrom = 0, int64_t key = START_SKIP_FRAMES, int runLength = 64);

struct Comparison {
    enum Kind { MATCH, DROPOUT, MISMATCH, SHORT } kind = MATCH;
    int64_t compared = 0;     // frames that matched before the first fault
    int64_t at = -1;          // reference frame of the first fault
    int64_t resumedAt = -1;   // DROPOUT: the reference frame the recording resumes with
    std::string message;      // what went wrong, for the test's output
};

// Compares reference frames [from, to) with the recording frames that start
// at recording index `start` (where reference frame 0 lies), frame by frame,
// each channel within tolerance. DROPOUT: at the first fault the recording
// holds silence or the reference again a little further on, in order (a
// stream that underran); MISMATCH: any other wrong frame; SHORT: the
// recording ends first.
Comparison CompareFrames(const Frames &recording, int64_t start, const Frames &reference, int64_t from, int64_t to,
                         int tolerance);
::testing::AssertionResult Matches(const Comparison &comparison);

// count frames of the recording from index `from` are all zero.
::testing::AssertionResult IsSilent(const Frames &recording, int64_t from, int64_t count);

// The first and last index of a frame with a sample beyond threshold, from
// index `from`; false when there is none.
bool FindSound(const Frames &recording, int64_t from, int threshold, int64_t *first, int64_t *last);

std::string DescribeFrame(const StereoFrame &frame);

#endif
