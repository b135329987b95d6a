#!/usr/bin/python3
"""Reads a binary vector output file with Python's struct module, by the
published offsets, and prints its fields one a line as name=value."""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
print('size=%d' % len(data))


def text(at, n):
    return data[at:at + n].split(b'\0')[0].decode('latin-1')


print('magic=%s' % text(0, 12))
print('one=%d' % struct.unpack_from('<h', data, 12))
print('product=%s' % text(14, 10))
print('project=%s' % text(32, 26))
print('writeweek=%d' % struct.unpack_from('<h', data, 60))
print('writesow=%.3f' % struct.unpack_from('<d', data, 62))
print('interval=%.3f' % struct.unpack_from('<f', data, 70))
print('kind=%d %d %d' % struct.unpack_from('<hhh', data, 74))
r = 84
print('basesite=%s' % text(r, 6))
print('basesite_raw=%s' % data[r:r + 6].hex())
print('baserec=%s' % text(r + 6, 26))
print('basexyz=%.4f %.4f %.4f' % struct.unpack_from('<ddd', data, r + 106))
print('roversite=%s' % text(r + 130, 6))
print('roverxyz=%.4f %.4f %.4f' % struct.unpack_from('<ddd', data, r + 236))
print('block1zero=%d' % (data[r + 260:r + 1194] == b'\0' * 934))
b = r + 1194
print('rover=%.4f %.4f %.4f' % struct.unpack_from('<ddd', data, b))
print('meas=%d %d' % struct.unpack_from('<ii', data, b + 24))
n = struct.unpack_from('<h', data, b + 32)[0]
sats = struct.unpack_from('<408h', data, b + 36)
print('satcount=%d' % n)
print('sats=%s' % ' '.join(str(s) for s in sats[:n]))
print('unusedzero=%d' % all(s == 0 for s in sats[n:]))
print('sigmas=%.7f %.7f %.7f' % struct.unpack_from('<fff', data, b + 852))
print('rms=%.7f' % struct.unpack_from('<f', data, b + 864))
print('corr=%.7f %.7f %.7f' % struct.unpack_from('<fff', data, b + 868))
print('dxyz=%.6f %.6f %.6f' % struct.unpack_from('<ddd', data, b + 904))
print('ratio=%.3f' % struct.unpack_from('<f', data, b + 928))
print('fixed=%d' % struct.unpack_from('<h', data, b + 932))
print('weeks=%d %d' % (struct.unpack_from('<h', data, r + 2128)[0], struct.unpack_from('<h', data, r + 2132)[0]))
print('sows=%.3f %.3f' % (struct.unpack_from('<d', data, r + 2136)[0], struct.unpack_from('<d', data, r + 2152)[0]))
print('tail=%d %d %d %d' % struct.unpack_from('<hhhh', data, r + 2168))
