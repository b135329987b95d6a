#!/usr/bin/python3
# Writes the matrix of auspos-str1-3sites.snx in the two other forms
# SINEX allows: upper-triangle correlations (diagonal: standard
# deviations) and the lower-triangle information matrix (numpy's inverse).
import numpy as np

src = open("auspos-str1-3sites.snx").read().split("\n")
a = src.index("+SOLUTION/MATRIX_ESTIMATE L COVA")
b = src.index("-SOLUTION/MATRIX_ESTIMATE L COVA")
n = 9
c = np.zeros((n, n))
for line in src[a + 2:b]:
    w = line.split()
    i, j = int(w[0]), int(w[1])
    for k, v in enumerate(w[2:]):
        c[i - 1, j - 1 + k] = c[j - 1 + k, i - 1] = float(v)


def rows(m, upper):
    out = []
    for i in range(n):
        cols = range(i, n) if upper else range(0, i + 1)
        cols = list(cols)
        for s in range(0, len(cols), 3):
            part = cols[s:s + 3]
            out.append(" %5d %5d" % (i + 1, part[0] + 1) + "".join(" %21.14E" % m[i, j] for j in part))
    return out


sd = np.sqrt(np.diag(c))
corr = c / np.outer(sd, sd)
np.fill_diagonal(corr, sd)
for name, title, body in [("auspos-str1-3sites-ucorr.snx", "U CORR", rows(corr, True)),
                          ("auspos-str1-3sites-info.snx", "L INFO", rows(np.linalg.inv(c), False))]:
    lines = src[:a] + ["+SOLUTION/MATRIX_ESTIMATE " + title, src[a + 1]] + body + \
        ["-SOLUTION/MATRIX_ESTIMATE " + title] + src[b + 1:]
    open(name, "w").write("\n".join(lines))
