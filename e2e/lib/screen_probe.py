#!/usr/bin/python3
"""Looks at what the X display shows, for checks on colour rather than on the page's text.

screen_probe.py sample OUT.jsonl SECONDS INTERVAL
    Grabs the whole screen every INTERVAL seconds for SECONDS (or until SIGTERM, which ends it
    cleanly after the grab in hand) and writes one JSON line per grab:
    {"t": seconds since start, "cols": C, "rows": R, "light": "0101..."}: the screen shrunk to
    C x R cells, "1" for a light cell. Prints "started" once the first grab is written.
screen_probe.py stats FILE.png
    Prints {"dominant": [r, g, b], "dominant_share": f, "light_share": f} for a picture.
screen_probe.py serve
    Reads "X Y WIDTH HEIGHT OUT.png" lines; for each saves that rectangle of the screen and
    prints its stats as above (or {"error": ...}), one line per request, without the start-up
    cost of a process per picture.
"""

import json
import signal
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

CELL = 10  # screen pixels per sampled cell, each way
LIGHT = 150  # luminance (0-255) from which a cell counts as light


def luminance(r, g, b):
    return (299 * r + 587 * g + 114 * b) // 1000


def cells(pixbuf, cols, rows):
    """The picture shrunk to cols x rows, as (r, g, b) per cell, row by row."""
    small = pixbuf.scale_simple(cols, rows, GdkPixbuf.InterpType.BILINEAR)
    data = small.get_pixels()
    stride = small.get_rowstride()
    step = small.get_n_channels()
    for y in range(rows):
        row = y * stride
        for x in range(cols):
            i = row + x * step
            yield data[i], data[i + 1], data[i + 2]


def sample(out, seconds, interval):
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    root = Gdk.get_default_root_window()
    width, height = root.get_width(), root.get_height()
    cols, rows = width // CELL, height // CELL
    start = time.monotonic()
    with open(out, "w", encoding="utf-8") as f:
        first = True
        while time.monotonic() - start < seconds and not stopping:
            taken = time.monotonic() - start
            pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
            if pixbuf is not None:
                light = "".join(
                    "1" if luminance(*c) >= LIGHT else "0" for c in cells(pixbuf, cols, rows)
                )
                line = {"t": round(taken, 3), "cell": CELL, "cols": cols, "rows": rows}
                line["light"] = light
                f.write(json.dumps(line) + "\n")
                f.flush()
                if first:
                    print("started", flush=True)
                    first = False
            time.sleep(max(0.0, interval - (time.monotonic() - start - taken)))


def stats(path):
    print(json.dumps(stats_of(GdkPixbuf.Pixbuf.new_from_file(path))))


def serve():
    root = Gdk.get_default_root_window()
    for line in sys.stdin:
        try:
            x, y, width, height, out = line.split(maxsplit=4)
            pixbuf = Gdk.pixbuf_get_from_window(root, int(x), int(y), int(width), int(height))
            if pixbuf is None:
                raise ValueError("nothing to grab in that rectangle")
            pixbuf.savev(out.strip(), "png", [], [])
            answer = stats_of(pixbuf)
        except Exception as error:  # noqa: BLE001 - the caller reads the reason
            answer = {"error": str(error)}
        print(json.dumps(answer), flush=True)


def stats_of(pixbuf):
    cols, rows = max(1, pixbuf.get_width() // 4), max(1, pixbuf.get_height() // 4)
    counts = {}
    light = 0
    for r, g, b in cells(pixbuf, cols, rows):
        key = (r >> 3, g >> 3, b >> 3)  # 32 levels a channel: near colours count together
        counts[key] = counts.get(key, 0) + 1
        light += luminance(r, g, b) >= LIGHT
    key, count = max(counts.items(), key=lambda kv: kv[1])
    total = cols * rows
    return {
        "dominant": [(v << 3) + 4 for v in key],
        "dominant_share": round(count / total, 4),
        "light_share": round(light / total, 4),
    }


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "sample":
        sample(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    elif len(sys.argv) == 3 and sys.argv[1] == "stats":
        stats(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "serve":
        serve()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
