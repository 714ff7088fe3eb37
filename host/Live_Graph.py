"""Stand-in for the host's live statistics window: it keeps the points it is fed
and, when it runs, draws the session's balance curve to a PNG file."""

import os
import struct
import zlib
from datetime import datetime
from pathlib import Path

# Where charts go; SPINWRIGHT_OUTPUT_DIR moves them (as it does the host's records).
OUTPUT_DIR = Path(os.environ.get("SPINWRIGHT_OUTPUT_DIR",
                                 Path(__file__).resolve().parent.parent / "out" / "host"))

windows = []  # every window made, latest last

WIDTH, HEIGHT, MARGIN = 800, 400, 40
BACKGROUND = (255, 255, 255)
AXIS = (60, 60, 60)
START_LINE = (180, 180, 180)
CURVE = (30, 90, 200)
LAST_POINT = (200, 40, 40)


class LiveGraph:
    def __init__(self, title, strategy, icon, initial_balance):
        self.title = title
        self.strategy = strategy
        self.icon = icon
        self.initial_balance = initial_balance
        self.points = []  # (spins, balance) of the latest update
        self.stakes = []  # the stake shown with each update
        self.updates = 0
        self.alive = 0
        self.chart_path = None
        windows.append(self)

    def update_graph(self, strategy, spins, balances, stake):
        if len(spins) != len(balances):
            raise ValueError(f"{len(spins)} spin counts for {len(balances)} balances")
        self.points = list(zip(spins, balances))
        self.stakes.append(stake)
        self.updates += 1

    def keep_alive(self):
        self.alive += 1

    def run(self):
        """The window's last step: the balance curve, saved as a PNG."""
        folder = OUTPUT_DIR / "charts"
        folder.mkdir(parents=True, exist_ok=True)
        stamp = datetime.now().strftime("%Y%m%d-%H%M%S-%f")
        self.chart_path = folder / f"{self.strategy}-{stamp}.png"
        self.chart_path.write_bytes(draw_balance_curve(self.points, self.initial_balance))
        return self.chart_path


def draw_balance_curve(points, initial_balance, width=WIDTH, height=HEIGHT):
    canvas = Canvas(width, height)
    points = points or [(0, initial_balance)]
    xs = [float(x) for x, _ in points]
    ys = [float(y) for _, y in points] + [float(initial_balance)]
    x_low, x_high = 0.0, max(max(xs), 1.0)
    y_low, y_high = min(ys), max(ys)
    if y_high - y_low < 1e-9:
        y_low, y_high = y_low - 1, y_high + 1
    pad = (y_high - y_low) * 0.05
    y_low, y_high = y_low - pad, y_high + pad

    def at(x, y):
        px = MARGIN + (x - x_low) / (x_high - x_low) * (width - 2 * MARGIN)
        py = height - MARGIN - (y - y_low) / (y_high - y_low) * (height - 2 * MARGIN)
        return round(px), round(py)

    left, bottom = MARGIN, height - MARGIN
    canvas.line((left, MARGIN), (left, bottom), AXIS)
    canvas.line((left, bottom), (width - MARGIN, bottom), AXIS)
    start_y = at(0, float(initial_balance))[1]
    for x in range(left, width - MARGIN, 12):  # dashed line at the starting balance
        canvas.line((x, start_y), (min(x + 6, width - MARGIN), start_y), START_LINE)
    corners = [at(x, float(y)) for x, y in points]
    for a, b in zip(corners, corners[1:]):
        canvas.line(a, b, CURVE, thickness=2)
    canvas.dot(corners[-1], LAST_POINT, radius=4)
    return canvas.png()


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [bytearray(bytes(BACKGROUND) * width) for _ in range(height)]

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][3 * x:3 * x + 3] = bytes(color)

    def dot(self, centre, color, radius=1):
        cx, cy = centre
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                if dx * dx + dy * dy <= radius * radius:
                    self.put(cx + dx, cy + dy, color)

    def line(self, a, b, color, thickness=1):
        (x0, y0), (x1, y1) = a, b
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:  # Bresenham
            if thickness > 1:
                self.dot((x0, y0), color, radius=thickness // 2)
            else:
                self.put(x0, y0, color)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def png(self):
        raw = b"".join(b"\x00" + bytes(row) for row in self.rows)  # filter type 0 per row

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)  # 8-bit RGB
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
