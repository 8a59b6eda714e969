#!/usr/bin/python3
"""Makes bookcull.ico, the Windows programs' icon, from bookcull.svg.

Run once after changing the SVG, and commit both:
    /usr/bin/python3 packaging/icons/make_ico.py
Needs python3-gi, with GdkPixbuf and its SVG loader (librsvg2-common), as the
desktop tests and GTK bring them. Each size is drawn from the SVG and kept as
a PNG inside the .ico, which Windows 10 and 11 read at every size.
"""
import struct
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 256)
here = Path(__file__).resolve().parent

images = []
for size in SIZES:
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(str(here / "bookcull.svg"), size, size)
    ok, png = pixbuf.save_to_bufferv("png", [], [])
    assert ok and pixbuf.get_width() == size and pixbuf.get_height() == size
    images.append(png)

header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, png in zip(SIZES, images):
    side = 0 if size == 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
(here / "bookcull.ico").write_bytes(header + entries + b"".join(images))
