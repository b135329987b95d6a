#!/usr/bin/python3
"""Iterative data snooping of a GNSS vector network with numpy, in the
observation-equation form (Teunissen, Testing Theory, ch. 4: the outlier
test of a 3-dimensional bias in one observation; Baarda's iteration):
A of -I/+I blocks, P the inverse of each vector's covariance, the inner
(minimum-norm) solution by the pseudo-inverse of N = A'PA, the residuals v
and their cofactor Qvv = Q - A N+ A'. For vector e with P_e its weight:
    T_e = (P_e v_e)' (P_e Qvv_e P_e)^-1 (P_e v_e),
chi-square with 3 degrees of freedom for a good vector. The worst T above
the chi-square value at 0.001 / m (m the vectors with redundancy) is a
blunder and leaves the network; vectors whose T equals the worst one are
in exactly the same loops, cannot be told apart, and all leave it as a
group. Repeated until no T is above.

Input (argv[1]): the lines of network_reference.py (D, P, V); the datum
line is ignored (the test does not depend on the datum).
Output: B k         vector k (0-based, in input order) taken out as a blunder
        G k1 k2 ... a group that cannot be told apart
"""
import sys
import numpy as np
from math import exp, lgamma


def chi2_sf(x, k):
    # P(chi2_k > x) = 1 - P(k/2, x/2), the regularized lower incomplete
    # gamma by its series (Abramowitz and Stegun 6.5.29).
    a, s, term, n = k / 2.0, 0.0, 1.0 / (k / 2.0), 0
    x = x / 2.0
    while term > 1e-17 * s or n < 5:
        s += term
        n += 1
        term *= x / (a + n)
    return 1.0 - exp(-x + a * np.log(x) - lgamma(a)) * s


def chi2_isf(p, k):
    lo, hi = 0.0, 1000.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if chi2_sf(mid, k) > p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


pts, vecs = [], []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == 'P':
        pts.append([float(x) for x in f[1:4]])
    elif f[0] == 'V':
        c = [float(x) for x in f[6:12]]
        vecs.append([int(f[1]), int(f[2]), np.array([float(x) for x in f[3:6]]),
                     np.array([[c[0], c[1], c[2]], [c[1], c[3], c[4]], [c[2], c[4], c[5]]]), int(f[12])])

m = len(pts)
X0 = np.array(pts).reshape(-1)
while True:
    act = [k for k, v in enumerate(vecs) if v[4]]
    n = 3 * len(act)
    A = np.zeros((n, 3 * m))
    l = np.zeros(n)
    Q = np.zeros((n, n))
    for r, k in enumerate(act):
        a, b, d, c, _ = vecs[k]
        A[3*r:3*r+3, 3*a:3*a+3] = -np.eye(3)
        A[3*r:3*r+3, 3*b:3*b+3] = np.eye(3)
        l[3*r:3*r+3] = d - (X0[3*b:3*b+3] - X0[3*a:3*a+3])
        Q[3*r:3*r+3, 3*r:3*r+3] = c
    P = np.linalg.inv(Q)
    Ninv = np.linalg.pinv(A.T @ P @ A, rcond=1e-12)
    x = Ninv @ A.T @ P @ l
    v = A @ x - l
    Qvv = Q - A @ Ninv @ A.T
    T = {}
    for r, k in enumerate(act):
        s = slice(3 * r, 3 * r + 3)
        Pe = P[s, s]
        red = np.trace(Qvv[s, s] @ Pe)
        if red < 1e-6:
            continue  # in no loop: nothing tests it
        g = Pe @ v[s]
        T[k] = float(g @ np.linalg.solve(Pe @ Qvv[s, s] @ Pe, g))
    if not T:
        break
    critical = chi2_isf(0.001 / len(T), 3)
    worst = max(T, key=lambda k: T[k])
    if T[worst] <= critical:
        break
    group = sorted(k for k in T if abs(T[k] - T[worst]) <= 1e-7 * T[worst])
    if len(group) == 1:
        print('B', worst)
    else:
        print('G', *group)
    for k in group:
        vecs[k][4] = 0
