#!/usr/bin/env python3
"""Checks a recording of raw 16-bit stereo PCM at 44100 Hz: the sound in it
(from its first to its last sample above a small threshold) lasts SECONDS
within TOLERANCE, and each channel's tone, counted by zero crossings over
the middle of the sound, has its given frequency within 2 %.
  recorded_tone.py RAW SECONDS TOLERANCE LEFT_HZ RIGHT_HZ"""
import array
import sys

RATE = 44100


def main():
    raw, seconds, tolerance, left_hz, right_hz = sys.argv[1], *map(float, sys.argv[2:6])
    samples = array.array('h')
    with open(raw, 'rb') as f:
        samples.frombytes(f.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    channels = [samples[0::2], samples[1::2]]
    loud = [i for i in range(len(channels[0])) if abs(channels[0][i]) > 1000 or abs(channels[1][i]) > 1000]
    if not loud:
        print('the recording is silent')
        return 1
    first, last = loud[0], loud[-1]
    length = (last - first + 1) / RATE
    failed = 0
    print(f'sound of {length:.3f} s (expected {seconds} s)')
    if abs(length - seconds) > tolerance:
        print('FAILED: the length is off')
        failed = 1
    # The middle half, away from the edges of the sound.
    begin, end = first + (last - first) // 4, last - (last - first) // 4
    for name, channel, expected in (('left', channels[0], left_hz), ('right', channels[1], right_hz)):
        mean = sum(channel[begin:end]) / (end - begin)
        crossings = sum(1 for i in range(begin + 1, end) if (channel[i - 1] - mean < 0) != (channel[i] - mean < 0))
        frequency = crossings / 2 / ((end - begin) / RATE)
        print(f'{name}: {frequency:.1f} Hz (expected {expected} Hz)')
        if abs(frequency - expected) > expected * 0.02:
            print(f'FAILED: the {name} tone is off')
            failed = 1
    return failed


if __name__ == '__main__':
    sys.exit(main())
