#!/usr/bin/env python3
"""Draws the sign-in window's busy spinner (quillmarsh_spinner.gif): twelve dots on a circle, the brightest one
moving round, as a looping animated GIF. Run it again to remake the file; it needs nothing beyond Python."""
import math
import struct
import sys

SIZE = 32
DOTS = 12
SHADES = 16  # palette entries 1..15 are the dot shades, 0 is transparent


def lzw(pixels, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code, size = end + 1, min_code_size + 1
    bits, bit_count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, bit_count
        bits |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8

    emit(clear)
    run = b""
    for p in pixels:
        candidate = run + bytes([p])
        if candidate in table:
            run = candidate
            continue
        emit(table[run])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            next_code, size = end + 1, min_code_size + 1
        run = bytes([p])
    if run:
        emit(table[run])
    emit(end)
    if bit_count:
        out.append(bits & 0xFF)
    return bytes(out)


def frame(step):
    pixels = bytearray(SIZE * SIZE)
    for i in range(DOTS):
        angle = 2 * math.pi * i / DOTS - math.pi / 2
        cx, cy = SIZE / 2 + 11 * math.cos(angle), SIZE / 2 + 11 * math.sin(angle)
        age = (step - i) % DOTS
        shade = max(1, SHADES - 1 - age)
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 2.6 ** 2:
                    pixels[y * SIZE + x] = shade
    return bytes(pixels)


def main(path):
    palette = bytearray([255, 255, 255])
    for s in range(1, SHADES):
        grey = int(225 - (s - 1) * (190 / (SHADES - 2)))
        palette += bytes([grey, grey, grey])
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", SIZE, SIZE, 0xF3, 0, 0)  # global palette of 16 entries
    out += palette
    out += b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(DOTS):
        out += b"!\xf9\x04" + struct.pack("<BHB", 0x09, 8, 0) + b"\x00"  # 80 ms, transparent index 0
        out += b"," + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data = lzw(frame(step), 4)
        out.append(4)
        for i in range(0, len(data), 255):
            chunk = data[i:i + 255]
            out.append(len(chunk))
            out += chunk
        out.append(0)
    out += b";"
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quillmarsh_spinner.gif")
