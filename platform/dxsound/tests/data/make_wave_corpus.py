#!/usr/bin/env python3
"""Writes the malformed-wave corpus (tests/data/malformed) and the fuzz seeds (fuzz/corpus).
Run from platform/dxsound; the files are checked in, so this only runs when the set changes."""
import os
import struct

def chunk(tag, body, size=None):
    out = tag + struct.pack('<I', len(body) if size is None else size) + body
    return out + (b'\0' if len(body) % 2 else b'')

def fmt(channels=1, rate=22050, bits=16, tag=1, extra=None):
    align = (channels * bits + 7) // 8
    body = struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits)
    if extra is not None:
        body += struct.pack('<H', len(extra)) + extra
    return body

def riff(chunks, size=None, form=b'WAVE'):
    body = form + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body) if size is None else size) + body

samples = bytes(range(1, 33))
good = riff([chunk(b'fmt ', fmt()), chunk(b'data', samples)])

malformed = {
    'empty.wav': b'',
    'header-only.wav': good[:12],
    'not-riff.wav': b'RIFX' + good[4:],
    'not-wave.wav': riff([chunk(b'fmt ', fmt()), chunk(b'data', samples)], form=b'AVI '),
    'riff-size-huge.wav': riff([chunk(b'fmt ', fmt()), chunk(b'data', samples)], size=0xFFFFFFFF),
    'truncated.wav': good[:-5],
    'no-format.wav': riff([chunk(b'data', samples)]),
    'no-data.wav': riff([chunk(b'fmt ', fmt())]),
    'format-too-short.wav': riff([chunk(b'fmt ', fmt()[:12]), chunk(b'data', samples)]),
    'format-size-huge.wav': riff([chunk(b'fmt ', fmt(), size=0xFFFFFFF8), chunk(b'data', samples)]),
    'zero-channels.wav': riff([chunk(b'fmt ', fmt(channels=0)), chunk(b'data', samples)]),
    'zero-rate.wav': riff([chunk(b'fmt ', fmt(rate=0)), chunk(b'data', samples)]),
    'zero-block-align.wav': riff([chunk(b'fmt ', fmt(bits=0)), chunk(b'data', samples)]),
    'extra-size-beyond-format.wav':
        riff([chunk(b'fmt ', fmt(tag=2, bits=4)[:16] + struct.pack('<H', 500) + b'\0\0'), chunk(b'data', samples)]),
    'data-size-huge.wav': riff([chunk(b'fmt ', fmt()), chunk(b'data', samples, size=0xFFFFFF00)]),
    'data-size-one-over.wav': riff([chunk(b'fmt ', fmt()), chunk(b'data', samples, size=len(samples) + 1)]),
    'list-size-huge.wav': riff([chunk(b'fmt ', fmt()), chunk(b'LIST', b'INFO', size=0x80000000), chunk(b'data', samples)]),
}

seeds = {
    'mono16.wav': good,
    'stereo8.wav': riff([chunk(b'fmt ', fmt(channels=2, bits=8, rate=11025)), chunk(b'data', samples)]),
    'list-odd-data-first.wav': riff([chunk(b'LIST', b'INFOx'), chunk(b'data', samples[:7]), chunk(b'fmt ', fmt())]),
    'adpcm-extra.wav': riff([chunk(b'fmt ', fmt(tag=2, bits=4, extra=b'\x01\x02\x03\x04')), chunk(b'data', samples)]),
}

def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

write('tests/data/malformed', malformed)
write('fuzz/corpus', seeds)
