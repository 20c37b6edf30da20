#!/usr/bin/env python3
"""Writes the client's three short sounds (send, notification, online) as WAV files.

The sounds are plain synthesised tones, made here and nowhere else; run this
script again after changing a recipe. Output: src/app/assets/sounds/*.wav
(22050 Hz, mono, 16 bit).
"""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(__file__), "..", "src", "app", "assets", "sounds")


def tone(start_hz, end_hz, seconds, volume=0.5, decay=6.0):
    """A sine sweep from start_hz to end_hz with a short attack and an exponential tail."""
    frames = int(RATE * seconds)
    phase = 0.0
    samples = []
    for i in range(frames):
        t = i / frames
        hz = start_hz + (end_hz - start_hz) * t
        phase += 2 * math.pi * hz / RATE
        attack = min(1.0, i / (RATE * 0.004))
        envelope = attack * math.exp(-decay * t)
        # A quiet octave above gives the tone some body.
        value = math.sin(phase) + 0.25 * math.sin(2 * phase)
        samples.append(volume * envelope * value / 1.25)
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(name, samples):
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))
    print("wrote", os.path.normpath(path))


def main():
    os.makedirs(OUT, exist_ok=True)
    # Sending: one quick upward swoosh.
    write("send", tone(520, 1180, 0.14, volume=0.45, decay=5.0))
    # A notification: two bell-like notes, the second a fifth higher.
    write("notification", tone(880, 880, 0.16, decay=7.0) + tone(1320, 1320, 0.26, decay=6.0))
    # A friend online: a soft rising arpeggio.
    write("online", tone(784, 784, 0.08, 0.35, 5.0) + tone(988, 988, 0.08, 0.35, 5.0)
          + tone(1175, 1175, 0.18, 0.35, 6.0) + silence(0.02))


if __name__ == "__main__":
    main()
