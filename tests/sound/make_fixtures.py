#!/usr/bin/python3
"""Makes the sound fixtures of the sound tests into a directory.

    python3 tests/sound/make_fixtures.py OUTDIR

The build runs it (tests/CMakeLists.txt) into build/<preset>/sound_fixtures:
the files come to about 3 MB and follow from this script and sox alone, so
they are made where they are used instead of being kept in the repository.
Needs python3 and sox with its base formats (scripts/setup.sh).

Every signal is computed here. Each sound's frames are distinct from the
others within a second and more, so that a test finds the one place where a
reference lies in a recording:
  pcm16_stereo.wav    44100 Hz, 16-bit stereo PCM, 3 s: a rising chirp on the
                      left, a scrambled sample counter ((n * 40503) mod 65536,
                      unique over 65536 frames) on the right
  pcm8_mono.wav       22050 Hz, 8-bit mono PCM, 2 s: a rising chirp
  ima_adpcm.wav       IMA ADPCM (sox), 44100 Hz stereo, 3 s: chirps rising on
                      the left and falling on the right
  ima_adpcm_ref.wav   sox's decoding of it into 16-bit PCM: the reference
  ogg_short.ogg       Ogg Vorbis (sox), 44100 Hz stereo, 3 s: chirps
  ogg_second.ogg      Ogg Vorbis, 44100 Hz stereo, 2 s: other chirps
  ogg_long.ogg        Ogg Vorbis, 44100 Hz stereo, 9 s: slow chirps, longer
                      than a streamed sound's ring
  tiny.mid            a standard MIDI file (format 0, four notes), written
                      byte by byte
  bad_data_past_end.wav  a PCM WAV whose data chunk claims more bytes than
                      the file has
  bad_truncated.ogg   ogg_short.ogg cut inside its header packets
  bad_random.wav      random bytes
The Ogg references are decoded by the tests themselves with the vorbisfile
of the same build (floating point decoding differs between builds).
"""
import math
import os
import random
import struct
import subprocess
import sys
import wave

RATE = 44100


def chirp(n, rate, f0, f1, seconds, amplitude):
    """Sample n of a linear chirp from f0 to f1 Hz over `seconds`."""
    t = n / rate
    phase = 2 * math.pi * (f0 * t + (f1 - f0) * t * t / (2 * seconds))
    return int(round(amplitude * math.sin(phase)))


def counter(n):
    """A scrambled sample counter as a signed 16-bit value: n * 40503 is a
    permutation of the residues mod 65536, so no value repeats within 65536
    frames (1.49 s at 44100 Hz)."""
    v = (n * 40503) & 0xFFFF
    return v - 65536 if v >= 32768 else v


def write_wav(path, rate, channels, width, samples):
    """samples: interleaved ints (signed for 16-bit, unsigned for 8-bit)."""
    fmt = "<%dh" % len(samples) if width == 2 else "<%dB" % len(samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(struct.pack(fmt, *samples))


def stereo(frames, left, right):
    out = []
    for n in range(frames):
        out += (left(n), right(n))
    return out


def sox(*args):
    subprocess.run(["sox", "-D", "-V1"] + list(args), check=True)


def midi_file():
    """Format 0, one track, 96 ticks a quarter note: tempo, a programme
    change and four quarter notes (C, E, G, C) on channel 0, end of track."""
    def var(value):  # variable-length quantity
        out = [value & 0x7F]
        value >>= 7
        while value:
            out.insert(0, 0x80 | (value & 0x7F))
            value >>= 7
        return bytes(out)

    track = bytearray()
    track += var(0) + bytes([0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20])  # 500000 us a quarter
    track += var(0) + bytes([0xC0, 0x00])                          # piano
    for note in (60, 64, 67, 72):
        track += var(0) + bytes([0x90, note, 0x60])
        track += var(96) + bytes([0x80, note, 0x40])
    track += var(0) + bytes([0xFF, 0x2F, 0x00])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)
    rng = random.Random(20261213)

    frames = 3 * RATE
    write_wav(path("pcm16_stereo.wav"), RATE, 2, 2,
              stereo(frames, lambda n: chirp(n, RATE, 200, 3200, 3, 12000), counter))

    mono_rate = 22050
    write_wav(path("pcm8_mono.wav"), mono_rate, 1, 1,
              [128 + chirp(n, mono_rate, 100, 2000, 2, 100) for n in range(2 * mono_rate)])

    source = path("ima_source.wav")
    write_wav(source, RATE, 2, 2,
              stereo(frames, lambda n: chirp(n, RATE, 300, 2500, 3, 10000),
                     lambda n: chirp(n, RATE, 2500, 300, 3, 8000)))
    sox(source, "-e", "ima-adpcm", path("ima_adpcm.wav"))
    sox(path("ima_adpcm.wav"), "-e", "signed-integer", "-b", "16", path("ima_adpcm_ref.wav"))
    os.remove(source)

    for name, seconds, left, right in (
            ("ogg_short", 3, (250, 4000, 10000), (4000, 250, 10000)),
            ("ogg_second", 2, (1000, 300, 9000), (600, 1800, 9000)),
            ("ogg_long", 9, (150, 3000, 10000), (3000, 150, 10000))):
        source = path(name + "_source.wav")
        write_wav(source, RATE, 2, 2,
                  stereo(seconds * RATE,
                         lambda n: chirp(n, RATE, left[0], left[1], seconds, left[2]),
                         lambda n: chirp(n, RATE, right[0], right[1], seconds, right[2])))
        sox(source, "-C", "6", path(name + ".ogg"))
        os.remove(source)

    with open(path("tiny.mid"), "wb") as f:
        f.write(midi_file())

    # A WAV whose data chunk claims 100000 bytes more than follow it.
    with open(path("pcm16_stereo.wav"), "rb") as f:
        whole = f.read()
    data = whole.index(b"data")
    size = struct.unpack_from("<I", whole, data + 4)[0]
    cut = whole[:data + 8 + 4000]
    cut = cut[:data + 4] + struct.pack("<I", size + 100000) + cut[data + 8:]
    with open(path("bad_data_past_end.wav"), "wb") as f:
        f.write(cut)

    # The Ogg file cut inside its second page (comment and setup headers).
    with open(path("ogg_short.ogg"), "rb") as f:
        ogg = f.read()
    second_page = ogg.index(b"OggS", 4)
    with open(path("bad_truncated.ogg"), "wb") as f:
        f.write(ogg[:second_page + 200])

    with open(path("bad_random.wav"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(4096)))


if __name__ == "__main__":
    main()
