#!/usr/bin/env python3
# Reference triangulation: reads "x y" lines, prints each triangle's point
# indexes, ascending, one triangle per line.
import sys

from scipy.spatial import Delaunay

points = [tuple(map(float, line.split())) for line in sys.stdin if line.strip()]
for simplex in Delaunay(points).simplices:
    print(" ".join(str(i) for i in sorted(simplex)))
