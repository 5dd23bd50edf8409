#!/usr/bin/env python3
"""Writes a small compound document whose root is marked as a Windows Installer package:
make-test-package.py OUTPUT. It holds one stream and no database tables, so Windows
Installer would refuse it; it serves where a file is judged by its first bytes and its
signature, which osslsigncode adds as it adds one to a real package."""
import struct
import sys

ENDOFCHAIN, FREESECT, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
SECTOR = 512
# At least the mini-stream cutoff (4096), so the stream lies in whole sectors and the
# document needs no mini allocation table.
PAYLOAD = (b"Updater test package. " * 200)[:4096]
# The class of a Windows Installer package, {000C1084-0000-0000-C000-000000000046}.
PACKAGE_CLASS = bytes.fromhex("84100C0000000000C000000000000046")


def entry(name, kind, child, clsid, start, size):
    encoded = (name + "\0").encode("utf-16-le") if name else b""
    return (encoded.ljust(64, b"\0")
            + struct.pack("<HBBIII", len(encoded), kind, 1, NOSTREAM, NOSTREAM, child)
            + clsid + bytes(4 + 16) + struct.pack("<IQ", start, size))


def main(output):
    # Sector 0 holds the allocation table, sector 1 the directory; the stream follows.
    data_sectors = len(PAYLOAD) // SECTOR
    fat = [FATSECT, ENDOFCHAIN] + [3 + i for i in range(data_sectors - 1)] + [ENDOFCHAIN]
    fat += [FREESECT] * (SECTOR // 4 - len(fat))
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16)
    # Version 3 with 512-byte sectors: one table sector, the directory at sector 1.
    header += struct.pack("<HHHHH6xIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, 0, 1, 1, 0, 0x1000,
                          ENDOFCHAIN, 0, ENDOFCHAIN, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", FREESECT) * 108
    directory = entry("Root Entry", 5, 1, PACKAGE_CLASS, ENDOFCHAIN, 0)
    directory += entry("Payload", 2, NOSTREAM, bytes(16), 2, len(PAYLOAD))
    directory += entry("", 0, NOSTREAM, bytes(16), 0, 0) * 2
    assert len(header) == SECTOR and len(directory) == SECTOR
    with open(output, "wb") as file:
        file.write(header + struct.pack("<128I", *fat) + directory + PAYLOAD)


if __name__ == "__main__":
    main(sys.argv[1])
