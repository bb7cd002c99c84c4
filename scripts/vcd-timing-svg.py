#!/usr/bin/env python3
"""Draws a timing diagram (SVG) of one adapter's EEPROM lines from a
macstamp-sim VCD capture: one panel per chosen command of the bus log, with
the bit fields the part decoded, and long idle stretches (a write cycle)
drawn as a break labelled with their length.

usage: vcd-timing-svg.py CAPTURE.vcd BUS.log ADAPTER OUT.svg [ADDRESS_BITS]
"""
import re
import sys
from html import escape

GAP_US = 150        # idle stretches longer than this are drawn as a break
BREAK_PX = 90
PX_PER_US = 0.55
ROW_H, ROW_GAP = 22, 14
LEFT, RIGHT = 60, 20


def read_vcd(path):
    names, changes, unit_ns, t, body = {}, [], 1, 0, False
    units = {"ns": 1, "us": 1000, "ms": 1000000}
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] == "$timescale":
            m = re.match(r"(\d+)\s*(ns|us|ms)", " ".join(w[1:-1]))
            unit_ns = int(m.group(1)) * units[m.group(2)]
        elif w[0] == "$var":
            names[w[3]] = w[4]
        elif w[0] == "$enddefinitions":
            body = True
        elif body and w[0][0] == "#":
            t = int(w[0][1:]) * unit_ns / 1000.0  # us
        elif body and w[0][0] in "01" and w[0][1:] in names:
            changes.append((t, names[w[0][1:]], w[0][0] == "1"))
    return changes


def wave(changes, wire):
    """[(t_us, level)] of one wire, starting at its initial value."""
    return [(t, v) for t, n, v in changes if n == wire]


def level_at(w, t):
    v = w[0][1] if w else False
    for tt, vv in w:
        if tt > t:
            break
        v = vv
    return v


def first_entry(log, adapter, prefix):
    for line in open(log):
        m = re.match(r"(\d+\.\d{3}) ms  adapter (\d+)  (.*)", line.rstrip("\n"))
        if m and int(m.group(2)) == adapter and m.group(3).startswith(prefix):
            return float(m.group(1)) * 1000.0, m.group(3)
    sys.exit(f"no {prefix} of adapter {adapter} in {log}")


def cs_period(cs, t):
    """The CS-high period holding t (rise, fall), in us."""
    rise = max(tt for tt, v in cs if v and tt <= t)
    fall = min(tt for tt, v in cs if not v and tt > rise)
    return rise, fall


class Axis:
    """Simulated time to x, with idle stretches squeezed into breaks."""

    def __init__(self, start, end, events):
        self.start, self.end = start, end
        pts = sorted({start, end, *[e for e in events if start <= e <= end]})
        self.breaks = [(a, b) for a, b in zip(pts, pts[1:]) if b - a > GAP_US]
        self.width = self.x(end)

    def x(self, t):
        px, cur = 0.0, self.start
        for a, b in self.breaks:
            if t <= a:
                break
            px += (a - cur) * PX_PER_US
            if t < b:
                return px + BREAK_PX * (t - a) / (b - a)
            px += BREAK_PX
            cur = b
        return px + (t - cur) * PX_PER_US


def bits_taken(sk, di, rise, fall):
    """(time, DI) at each SK rise while CS is high."""
    return [(t, level_at(di, t)) for t, v in sk if v and rise < t < fall]


def panel(svg, y0, title, changes, n, start, end, fields):
    wires = ["CS", "SK", "DI", "DO"]
    events = [t for t, name, _ in changes if name in {w + n for w in wires}]
    ax = Axis(start, end, events)
    svg.append(f'<text x="{LEFT}" y="{y0 + 14}" class="title">{escape(title)}</text>')
    svg.append(f'<text x="{LEFT + ax.width}" y="{y0 + 14}" class="time" text-anchor="end">'
               f'{start / 1000:.3f} ms to {end / 1000:.3f} ms</text>')
    bottom = y0 + 26 + len(wires) * (ROW_H + ROW_GAP) - ROW_GAP
    for a, b in ax.breaks:  # shaded first, so the lines stay visible across it
        xa, xb = LEFT + ax.x(a), LEFT + ax.x(b)
        svg.append(f'<rect x="{xa + 6:.1f}" y="{y0 + 24}" width="{xb - xa - 12:.1f}" height="{bottom - y0 - 22}" class="gap"/>')
    y = y0 + 26
    rows = {}
    for w in wires:
        wv = wave(changes, w + n)
        rows[w] = y
        svg.append(f'<text x="{LEFT - 8}" y="{y + ROW_H - 6}" class="name" text-anchor="end">{w}</text>')
        pts, v = [], level_at(wv, start)
        yy = lambda lv: y + (2 if lv else ROW_H)
        pts.append((LEFT + ax.x(start), yy(v)))
        for t, nv in wv:
            if start < t < end and nv != v:
                x = LEFT + ax.x(t)
                pts += [(x, yy(v)), (x, yy(nv))]
                v = nv
        pts.append((LEFT + ax.x(end), yy(v)))
        svg.append('<polyline class="wave" points="%s"/>' % " ".join(f"{px:.1f},{py}" for px, py in pts))
        y += ROW_H + ROW_GAP
    bottom = y - ROW_GAP
    for a, b in ax.breaks:
        xa, xb = LEFT + ax.x(a), LEFT + ax.x(b)
        xm = (xa + xb) / 2
        for dx in (-5, 5):
            svg.append(f'<line x1="{xm + dx - 2:.1f}" y1="{rows["DI"] - 4}" x2="{xm + dx + 2:.1f}" y2="{bottom + 2}" class="cut"/>')
        svg.append(f'<text x="{xm:.1f}" y="{rows["SK"] + ROW_H - 4}" class="gaplabel" text-anchor="middle">'
                   f'{(b - a) / 1000:.3f} ms</text>')
    for row, t0, t1, label in fields:
        x0, x1 = LEFT + ax.x(t0), LEFT + ax.x(t1)
        yb = rows[row] + ROW_H + 4
        svg.append(f'<path class="field" d="M{x0:.1f},{yb - 3} V{yb} H{x1:.1f} V{yb - 3}"/>')
        svg.append(f'<text x="{(x0 + x1) / 2:.1f}" y="{yb + 10}" class="label" text-anchor="middle">{escape(label)}</text>')
    return bottom + 26, LEFT + ax.width + RIGHT


def span(bits, i, j, period):
    return bits[i][0] - period / 2, bits[j][0] + period / 2


def command_fields(bits, abits, kind, word):
    starts = [i for i, (_, d) in enumerate(bits) if d]
    if not starts or len(bits) < 2:
        return []
    period = bits[1][0] - bits[0][0]
    s = starts[0]
    value = lambda i, j: sum(int(d) << (j - i - k) for k, (_, d) in enumerate(bits[i:j + 1]))
    f = [("DI", *span(bits, s, s, period), "start"),
         ("DI", *span(bits, s + 1, s + 2, period), f"op {value(s + 1, s + 2):02b}"),
         ("DI", *span(bits, s + 3, s + 2 + abits, period), f"address 0x{value(s + 3, s + 2 + abits):02X}")]
    d = s + 3 + abits
    if kind == "WRITE" and len(bits) >= d + 16:
        f.append(("DI", *span(bits, d, d + 15, period), f"data 0x{value(d, d + 15):04X}"))
    if kind == "READ" and len(bits) >= d + 16:
        f.append(("DO", *span(bits, d - 1, d - 1, period), "0"))
        f.append(("DO", *span(bits, d, d + 15, period), f"D15..D0 = {word}"))
    return f


def main():
    vcd, log, adapter, out = sys.argv[1:5]
    abits = int(sys.argv[5]) if len(sys.argv) > 5 else 6
    n, adapter = adapter, int(adapter)
    changes = read_vcd(vcd)
    cs, sk, di, do = (wave(changes, w + n) for w in ("CS", "SK", "DI", "DO"))
    svg, y, width = [], 10, 0
    for prefix in ("EWEN", "WRITE", "READ"):
        t, text = first_entry(log, adapter, prefix)
        rise, fall = cs_period(cs, t)
        bits = bits_taken(sk, di, rise, fall)
        end = fall
        fields = command_fields(bits, abits, prefix, text.split("= ")[-1].split()[0])
        if prefix == "WRITE":
            # The status check after it: CS up again, DO low while the part programs.
            srise, sfall = cs_period(cs, min(tt for tt, v in cs if v and tt > fall))
            ready = min((tt for tt, v in do if v and srise < tt <= sfall), default=sfall)
            fields += [("DO", srise, ready, "busy"), ("DO", ready, sfall, "ready")]
            end = sfall
        y, w = panel(svg, y, text, changes, n, rise - 20, end + 20, fields)
        width = max(width, w)
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:.0f}" height="{y:.0f}" '
            f'viewBox="0 0 {width:.0f} {y:.0f}">\n<style>'
            '.wave{fill:none;stroke:#1f4e9a;stroke-width:1.4}'
            '.gap{fill:#f2f2f2;stroke:none}.cut{stroke:#777;stroke-width:1}'
            '.field{fill:none;stroke:#b04000;stroke-width:1}'
            'text{font-family:DejaVu Sans,Arial,sans-serif;font-size:11px;fill:#222}'
            '.title{font-weight:bold;font-size:12px}.time,.gaplabel{fill:#666;font-size:10px}'
            '.label{fill:#b04000;font-size:10px}.name{font-weight:bold}'
            '</style>\n<rect width="100%" height="100%" fill="white"/>\n')
    with open(out, "w") as f:
        f.write(head + "\n".join(svg) + "\n</svg>\n")


if __name__ == "__main__":
    main()
