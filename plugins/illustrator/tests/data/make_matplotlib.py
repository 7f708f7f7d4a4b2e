#!/usr/bin/python3
"""Writes mpl_star.eps (kept for reference; the file is committed and the tests
do not run this script): matplotlib's EPS output of a five-pointed star,
filled and stroked, on a 4 x 3 inch figure without axes, passed through
Ghostscript's distiller (ps2write), as matplotlib does with
ps.usedistiller = "ghostscript". The page stream fills the figure's background
rectangle ("re f") and paints the star's path twice: filled, then the same path
again, stroked.

Run:  SOURCE_DATE_EPOCH=0 /usr/bin/python3 make_matplotlib.py
      (needs python3-matplotlib and ghostscript)
"""
import math
import os

import matplotlib

matplotlib.use("ps")
matplotlib.rcParams["ps.usedistiller"] = "ghostscript"
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import Polygon  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

fig = plt.figure(figsize=(4, 3))
ax = fig.add_axes([0, 0, 1, 1])
ax.set_axis_off()
points = []
for i in range(10):
    r = 1.0 if i % 2 == 0 else 0.4
    a = math.pi / 2 + i * math.pi / 5
    points.append((r * math.cos(a), r * math.sin(a)))
ax.add_patch(Polygon(points, closed=True, facecolor="yellow", edgecolor="black"))
ax.set_xlim(-1.5, 1.5)
ax.set_ylim(-1.2, 1.2)
fig.savefig(os.path.join(HERE, "mpl_star.eps"), metadata={"CreationDate": None})
