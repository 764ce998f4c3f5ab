#!/usr/bin/env python3
"""Builds the golden files of the file tests from the byte layouts alone.

Plain byte packing with struct; nothing of the library is used. Run from any
folder: python3 make_golden.py [output folder]  (default: golden/ beside this
script; the fuzz seeds go to fuzz/ beside it as well).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Block sizes by id (id byte included), as far as the files below use them.
BLOCK_SIZE = {1: 6, 2: 53, 3: 5, 5: 13, 15: 4, 32: 40, 33: 55, 64: 257, 65: 257}


def text(s, size):
    b = s.encode("ascii")[: size - 1]
    return b + b"\0" * (size - len(b))


def block(block_id, seed):
    """A block of the id's size: the id byte, then a payload pattern."""
    size = BLOCK_SIZE[block_id]
    return bytes([block_id]) + bytes(((seed * 31 + i * 7) & 0xFF) for i in range(size - 1))


def identity(transfer, sequence, code):
    return bytes([15, transfer, sequence, code])


def header_block(strings):
    return b"".join(text(s, 40) for s in strings)


HEADER2 = ["Lintor", "0301234567", "Customer A", "12/17/26 10:20:30"]


# --- measurement file, versions 2 to 4 ---

def vtm_v4():
    """A version-4 protocol in two chunks; each chunk carries bytes after the
    walk's end (a zero id byte and filler) that the file does not keep."""
    walked1 = bytes([4, 0x11, 0x22, 0x33]) + block(1, 1) + block(2, 2) + block(3, 3) + identity(7, 1, 1)
    chunk1 = walked1 + b"\0\xAA\xBB\xCC"
    walked2 = block(5, 5) + block(32, 32) + identity(7, 2, 0)
    chunk2 = walked2 + b"\0\xDD\xEE"
    image = header_block([""] * 4) + header_block(HEADER2) + walked1 + walked2
    return chunk1, chunk2, image


def vtm_old_build():
    """The old build's fixed 2,368-byte file: two zero-padded 1,024-byte blocks."""
    buf1 = bytes([4, 0, 0, 0]) + block(1, 11) + block(3, 13) + identity(9, 1, 2)
    buf2 = block(5, 15) + block(33, 33) + identity(9, 2, 2)
    buf1 += b"\0" * (1024 - len(buf1))
    buf2 += b"\0" * (1024 - len(buf2))
    image = header_block(["Old header", "", "", ""]) + header_block(HEADER2) + buf1 + buf2
    assert len(image) == 2368
    return image


def vtm_v2():
    """A complete version-2 file: 320 header bytes, chunks of 162 and 251 bytes."""
    data = bytes([2]) + bytes(((i * 13 + 5) & 0xFF) for i in range(1, 413))
    image = header_block(["v2 file", "", "", ""]) + header_block(HEADER2) + data
    assert len(image) == 733
    return image


# --- structure file and version-5 protocol file ---

def struct_header(type_text):
    return struct.pack("<HI", 42, 0x00030000) + text(type_text, 36)


def image(records=None, count=0):
    """An image with the record section right after its 17 header bytes."""
    if records is None:
        return struct.pack("<IBIII", 13, 0, 0, 0, 0)
    section = struct.pack("<H", count) + records
    return struct.pack("<IBIII", 13 + len(section), 0, 0, 0, 13) + section


def record(block_id, seed):
    data = block(block_id, seed)
    return struct.pack("<HH", 4 + len(data), block_id) + data


def identity_record(transfer, sequence, code):
    return struct.pack("<HH", 8, 15) + identity(transfer, sequence, code)


V5_STRINGS = ["Lintor", "0301234567", "Customer B", "12/17/26 11:00:00"]


def vtm5():
    strings = struct.pack("<HH", 261, 65) + bytes([65]) + b"".join(text(s, 64) for s in V5_STRINGS)
    r1, r2, r5, r64 = record(1, 21), record(2, 22), record(5, 25), record(64, 64)
    chunk1 = identity_record(3, 1, 1) + r1 + r2
    chunk2 = r5 + r64 + identity_record(3, 2, 0) + struct.pack("<H", 0) + b"\x77"
    file = struct_header("Kelmor- Meas. Protocol V5") + image(strings + r1 + r2 + r5 + r64, 5)
    return chunk1, chunk2, file


# --- D-channel trace file ---

PORT = 3
DEVICE_ID = 0x11 | PORT << 8 | 1 << 24
HEAD_ROWS_END = 72 + 63


def trace_header(index_pos, first_record, records, rows):
    return (struct.pack("<HI", 72, 10) + text("-KELMOR ISDN: Dravik Tracedaten-", 44) +
            struct.pack("<IIIIIH", index_pos & 0xFFFFFFFF, index_pos >> 32,
                        first_record & 0xFFFFFFFF, first_record >> 32, records, rows))


def head_row():
    data = struct.pack("<I", DEVICE_ID) + text("COM %d" % PORT, 28) + text("0", 28)
    return struct.pack("<H", 63) + data + bytes([3])


def index(entries):
    out = bytes([2]) + struct.pack("<I", len(entries)) + bytes([3])
    for pos, k in entries:
        out += struct.pack("<III", pos & 0xFFFFFFFF, pos >> 32, k)
    return out


def packed_time(i):
    year, month, day, hour, minute = 2026, 12, 17, 10, 20 + i // 60
    second, ms = i % 60, (i * 37) % 1000
    return (year | month << 12 | day << 16 | hour << 21 | minute << 26, second | ms << 6)


def signal(i, number):
    """Trace record i; `number` goes into the reserved word (0 as received)."""
    length = i % 7
    data = bytes(((i + j * 3) & 0xFF) for j in range(length))
    w0, w1 = packed_time(i)
    return struct.pack("<IIIIBBH", DEVICE_ID, number, w0, w1, 0x60 + i % 16, 0, length) + data


def trace_empty():
    return trace_header(HEAD_ROWS_END, 0, 0, 1) + head_row() + index([])


def trace_120():
    received = b"".join(signal(i, 0) for i in range(120))
    body = b""
    entries = []
    for i in range(120):
        body += signal(i, i)
        if i > 0 and i % 50 == 0:
            entries.append((HEAD_ROWS_END + len(body), i))
    end = HEAD_ROWS_END + len(body)
    file = trace_header(end, HEAD_ROWS_END, 120, 1) + head_row() + body + index(entries)
    return received, file


# --- fuzz seeds for the chunk assembly: a target byte, then chunks as u16 length + bytes ---

def chunk_seed(target, chunks):
    return bytes([target]) + b"".join(struct.pack("<H", len(c)) + c for c in chunks)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "golden")
    fuzz = os.path.join(HERE, "fuzz")
    c1, c2, v4 = vtm_v4()
    old = vtm_old_build()
    v2 = vtm_v2()
    fresh = struct_header("- Kelmor Unknown file type-") + image()
    assert len(fresh) == 59
    v5c1, v5c2, v5 = vtm5()
    empty = trace_empty()
    assert len(empty) == 141
    received, trace = trace_120()
    files = {
        "v4_chunk1.bin": c1, "v4_chunk2.bin": c2, "v4.vtm": v4,
        "old_build_2368.vtm": old, "v2_733.vtm": v2,
        "struct_fresh.vtm": fresh,
        "v5_chunk1.bin": v5c1, "v5_chunk2.bin": v5c2, "v5.vtm": v5,
        "trace_empty.qdv": empty, "trace_120_received.bin": received, "trace_120.qdv": trace,
    }
    for name, data in files.items():
        write(out, name, data)
    if len(sys.argv) <= 1:
        for name in ("v4.vtm", "old_build_2368.vtm", "v2_733.vtm"):
            write(os.path.join(fuzz, "fuzz_vtm"), name, files[name])
        for name in ("struct_fresh.vtm", "v5.vtm"):
            write(os.path.join(fuzz, "fuzz_structfile"), name, files[name])
        write(os.path.join(fuzz, "fuzz_chunks"), "v4", chunk_seed(0, [c1, c2]))
        write(os.path.join(fuzz, "fuzz_chunks"), "v2", chunk_seed(0, [v2[320:482], v2[482:]]))
        write(os.path.join(fuzz, "fuzz_chunks"), "v5", chunk_seed(1, [v5c1, v5c2]))


if __name__ == "__main__":
    main()
