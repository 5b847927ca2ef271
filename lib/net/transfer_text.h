// Texts of transfer progress: byte counts and durations. Platform-free.
#ifndef VEXLO_NET_TRANSFER_TEXT_H
#define VEXLO_NET_TRANSFER_TEXT_H

// Buffers of this size hold every text of both functions.
const int TRANSFER_TEXT_SIZE = 32;

// Writes the byte count in the largest fitting unit with one decimal ("%.1f")
// and returns the unit: above 0.8 GiB in GiB ('G'), above 0.8 MiB in MiB
// ('M'), else in KiB ('k', where "-0.0" is written "0.0"). 1000 gives "1.0"
// and 'k'; 1,048,576 gives "1.0" and 'M'; 900,000 gives "0.9" and 'M'.
// The text is cut to size bytes with its terminator.
int FormatByteSize(int bytes, char *text, int size);

// Writes a duration in milliseconds as its largest unit and the next one:
// days and hours ("1日 1時間 "), hours and minutes ("2時間 5分 "), minutes
// and seconds ("2分 5秒"), or seconds alone ("0秒"); hours after days and
// minutes after hours are left out when they are zero. Each unit but the
// seconds is followed by a space. The text is cut to size bytes with its
// terminator (never in the middle of a double-byte character). Returns 0.
int FormatDuration(int milliseconds, char *text, int size);

#endif
