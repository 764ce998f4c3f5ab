#!/usr/bin/env python3
"""Builds the firmware files of the loader tests from the .BI2 layout alone.

Plain byte packing with struct and a CRC-16/CCITT-FALSE of its own (checked
against 0x29B1 for "123456789"); nothing of the library is used. Run from any
folder: python3 make_firmware_files.py [output folder]  (default:
firmware_files/ beside this script).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER_SIZE = 2488
VENDOR = b"Dravik Firmware file. Kelmor"
SIZE_FIELD = 2422
FORMAT = 2
CRC_FROM = 72
PART_TABLE_AT = 120
PART_ENTRY = 148
DESCRIPTOR = 137
ID_TEXT_AT = 3
ID_TEXT_FIELD = 128  # bytes 3 to 130 of the descriptor
CHECK_AT = 131
FLAGS_AT = 135
KEEP_NEWER = 0x01


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


assert crc16(b"123456789") == 0x29B1


def part_data(part_id, length):
    return bytes(((i * 7 + part_id * 13 + (i >> 8)) & 0xFF) for i in range(length))


def descriptor(part_id, text, flags=0, read=0x1A, write=0x11, check=0x12345678):
    raw = text.encode("ascii")[:ID_TEXT_FIELD]
    d = bytearray(DESCRIPTOR)
    d[0], d[1], d[2] = part_id, read, write
    d[ID_TEXT_AT:ID_TEXT_AT + len(raw)] = raw
    struct.pack_into("<IH", d, CHECK_AT, check, flags)
    return bytes(d)


def data_positions(parts, header_size, data_order):
    """Where each part's data lies when the data follow the header in data_order (table order by default)."""
    order = range(len(parts)) if data_order is None else data_order
    positions, body = {}, b""
    for i in order:
        positions[i] = header_size + len(body)
        body += parts[i][3]
    return positions, body


def container(parts, count=None, vendor=VENDOR, size_field=SIZE_FIELD, fmt=FORMAT, crc_delta=0, crc_high=0,
              tail=b"", data_order=None):
    """parts: (id, text, flags, data, position or None, length or None); data follows the header in data_order."""
    header = bytearray(HEADER_SIZE)
    header[0:len(vendor)] = vendor
    struct.pack_into("<H", header, 64, size_field)
    struct.pack_into("<I", header, 72, fmt)
    struct.pack_into("<IIII", header, 76, 0x166, 1, 0x0102, 0)
    header[88:96] = b"DE\0\0\0\0\0\0"
    struct.pack_into("<6H", header, 96, 2026, 12, 17, 12, 0, 0)
    struct.pack_into("<I", header, 116, len(parts) if count is None else count)
    positions, body = data_positions(parts, HEADER_SIZE, data_order)
    for i, (part_id, text, flags, data, position, length) in enumerate(parts):
        at = PART_TABLE_AT + i * PART_ENTRY
        header[at:at + DESCRIPTOR] = descriptor(part_id, text, flags)
        where = positions[i] if position is None else position
        struct.pack_into("<II", header, at + 140, where, len(data) if length is None else length)
    crc = (crc16(bytes(header[CRC_FROM:])) + crc_delta) & 0xFFFF
    struct.pack_into("<I", header, 68, crc | (crc_high << 16))
    return bytes(header) + body + tail


def part(part_id, text, length, flags=0, position=None, declared=None):
    return (part_id, text, flags, part_data(part_id, length), position, declared)


TWO_PARTS = [part(6, "DravikIdStr:-v:1.2.3-c:DE", 3000), part(7, "DravikIdStr:-v:2.0.1", 5000)]
LONG_TEXT = "DravikIdStr:-v:3.4.5-d:" + "X" * (ID_TEXT_FIELD - len("DravikIdStr:-v:3.4.5-d:"))


# Header format 1 of the older tester generation: 500 bytes, 16 entries of 24
# bytes, each a 13-byte descriptor (id, read and write command, major, minor,
# 16-bit build, check value, option flags, one carried byte), 3 unused bytes,
# position and length.
OLD_HEADER_SIZE = 500
OLD_SIZE_FIELD = 434
OLD_FORMAT = 1
OLD_PART_TABLE_AT = 116
OLD_PART_ENTRY = 24
OLD_DESCRIPTOR = 13
FLASH_COPY = 0x02
SETTLE_AFTER_LAST = 0x08


def old_descriptor(part_id, version, options=0, read=0x1A, write=0x11, check=0x12345678, carried=0):
    major, minor, build = version
    return struct.pack("<BBBBBHIBB", part_id, read, write, major, minor, build, check, options, carried)


def old_container(parts, count=None, size_field=OLD_SIZE_FIELD, fmt=OLD_FORMAT, crc_delta=0, crc_high=0, tail=b"",
                  data_order=None):
    """parts: (id, (major, minor, build), options, data, declared length or None); data follows the header in
    data_order."""
    header = bytearray(OLD_HEADER_SIZE)
    header[0:len(VENDOR)] = VENDOR
    struct.pack_into("<H", header, 64, size_field)
    struct.pack_into("<IIIII", header, 72, fmt, 0x166, 1, 0x0102, 49)
    struct.pack_into("<6H", header, 92, 2026, 12, 17, 12, 0, 0)
    struct.pack_into("<I", header, 112, len(parts) if count is None else count)
    positions, body = data_positions(parts, OLD_HEADER_SIZE, data_order)
    for i, (part_id, version, options, data, declared) in enumerate(parts):
        at = OLD_PART_TABLE_AT + i * OLD_PART_ENTRY
        header[at:at + OLD_DESCRIPTOR] = old_descriptor(part_id, version, options)
        length = len(data) if declared is None else declared
        struct.pack_into("<II", header, at + 16, positions[i], length)
    crc = (crc16(bytes(header[72:])) + crc_delta) & 0xFFFF
    struct.pack_into("<I", header, 68, crc | (crc_high << 16))
    return bytes(header) + body + tail


def old_part(part_id, version, length, options=0, declared=None):
    return (part_id, version, options, part_data(part_id, length), declared)


OLD_TWO_PARTS = [old_part(6, (1, 2, 3), 3000), old_part(7, (2, 0, 1), 5000, options=SETTLE_AFTER_LAST)]


def old_files():
    good = old_container(OLD_TWO_PARTS)
    yield "old_good.BI2", good
    yield "old_odd_sizes.BI2", old_container([old_part(6, (1, 0, 2), 2999), old_part(7, (2, 0, 1), 5001)])
    yield "old_good_named.BIN", good
    yield "old_bad_size.BI2", old_container(OLD_TWO_PARTS, size_field=433)
    yield "old_bad_format.BI2", old_container(OLD_TWO_PARTS, fmt=2)
    yield "old_crc_off.BI2", old_container(OLD_TWO_PARTS, crc_delta=1)
    yield "old_crc_high.BI2", old_container(OLD_TWO_PARTS, crc_high=1)
    yield "old_short.BI2", old_container([])[:OLD_HEADER_SIZE - 1]
    yield "old_raw_499.BIN", part_data(3, OLD_HEADER_SIZE - 1)
    yield "old_raw.BI2", part_data(4, 5000)
    # 16 entries and a count of 17: what follows the table looks like a 17th entry of part 9.
    sixteen = [old_part(10 + i, (1, 0, i), 10) for i in range(16)]
    ghost = old_descriptor(9, (9, 9, 9)) + bytes(3) + struct.pack("<II", 0, 10)
    yield "old_seventeen_parts.BI2", old_container(sixteen, count=17)[:OLD_HEADER_SIZE] + ghost + b"\0" * 200
    yield "old_c166.BI2", old_container([old_part(6, (1, 0, 0), 300), old_part(5, (1, 0, 1), 5000),
                                         old_part(5, (1, 0, 2), 700)])
    yield "old_past_end.BI2", old_container([old_part(6, (1, 0, 0), 100, declared=101)])
    yield "old_empty_part.BI2", old_container([old_part(6, (1, 0, 0), 0)])
    # The data in the other order than the table: the part sent second (the first in the table) ends the file.
    yield "old_data_reversed.BI2", old_container(OLD_TWO_PARTS, data_order=[1, 0])
    yield "old_two_parts.BI2", old_container([old_part(6, (1, 2, 3), 3000, options=KEEP_NEWER),
                                              old_part(7, (2, 0, 1), 5000)])
    # Against a device with parts 1 (1.0.0), 2 (2.0.0) and 3 (2.0.0): see the selection test.
    yield "old_selection.BI2", old_container([
        old_part(1, (1, 0, 0), 10),                       # the same key as the device's
        old_part(2, (1, 0, 0), 10, options=KEEP_NEWER),   # older than the device's, kept newer
        old_part(3, (1, 0, 0), 10),                       # older, not kept newer
        old_part(4, (1, 0, 0), 10),                       # not on the device
    ])


def files():
    good = container(TWO_PARTS)
    yield "good.BI2", good
    yield "lower.bi2", good
    yield "good_named.BIN", good  # a container under an image's name
    yield "bad_vendor.BI2", container(TWO_PARTS, vendor=b"Dravik Firmware file. Kelmot")
    yield "bad_size.BI2", container(TWO_PARTS, size_field=2421)
    yield "bad_format.BI2", container(TWO_PARTS, fmt=3)
    yield "crc_off.BI2", container(TWO_PARTS, crc_delta=1)
    yield "crc_high.BI2", container(TWO_PARTS, crc_high=1)
    yield "short.BI2", container([])[:HEADER_SIZE - 1]
    yield "zero_parts.BI2", container([], tail=b"\1" * 100)
    yield "seventeen_parts.BI2", container(TWO_PARTS, count=17)
    yield "duplicate_ids.BI2", container([part(6, "DravikIdStr:-v:1.0.0", 100), part(6, "DravikIdStr:-v:9.0.0", 200)])
    yield "past_end.BI2", container([part(6, "DravikIdStr:-v:1.0.0", 100, declared=101)])
    # The data in the other order than the table: the part sent second (the first in the table) ends the file.
    yield "data_reversed.BI2", container(TWO_PARTS, data_order=[1, 0])
    yield "empty_part.BI2", container([part(6, "DravikIdStr:-v:1.0.0", 0), part(7, "DravikIdStr:-v:1.0.0", 10)])
    yield "long_text.BI2", container([part(6, LONG_TEXT, 64)])
    yield "c166.BI2", container([part(6, "DravikIdStr:-v:1.0.0", 300), part(5, "DravikIdStr:-v:1.0.1", 5000),
                                 part(5, "DravikIdStr:-v:1.0.2", 700)])
    # One part per case of the selection against a device with parts 1, 2, 3, 4 and 6
    # (see the selection test) and the supported ids 1, 2, 4, 5, 6.
    yield "selection.BI2", container([
        part(1, "DravikIdStr:-v:1.0.0-c:DE", 10),               # the same text as the device's
        part(2, "DravikIdStr:-v:1.0.0", 10, flags=KEEP_NEWER),  # older than the device's, kept newer
        part(3, "DravikIdStr:-v:9.0.0", 10),                    # newer, but not supported
        part(4, "DravikIdStr:-v:2.0.0", 10),                    # newer
        part(5, "DravikIdStr:-v:1.0.0", 10),                    # not on the device
        part(6, "DravikIdStr:-v:1.0.0", 10),                    # older, not kept newer
    ])
    yield "bad_text.BI2", container([part(4, "DravikIdStr:-v:2.0.0", 10), part(5, "DravikIdStr:-v1.0", 10)])
    yield "three_parts.BI2", container([part(1, "DravikIdStr:-v:1.0.0", 1000), part(2, "DravikIdStr:-v:1.0.0", 2000),
                                        part(3, "DravikIdStr:-v:1.0.0", 3000)])
    yield "image.BIN", part_data(1, 5000)
    yield "empty.BIN", b""
    # Parts whose sizes are no multiples of 100: the progress must still end at 100.
    yield "odd_sizes.BI2", container([part(6, "DravikIdStr:-v:1.0.2", 2999), part(7, "DravikIdStr:-v:2.0.1", 5001)])
    yield from old_files()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "firmware_files")
    os.makedirs(out, exist_ok=True)
    for name, data in files():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
