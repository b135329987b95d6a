# Reads a DIME message (draft-nielsen-dime-02) from argv[1]: prints one line
# per record "index id type length", writes each record's payload to
# argv[2]/record-<index>; exits 1 on a malformed message. Chunked records
# (CF flag) are joined; their id and type come from the first chunk.
import os, struct, sys

data = open(sys.argv[1], 'rb').read()
out = sys.argv[2]
pos, index, payload, first = 0, 0, b'', None
def pad(n): return (n + 3) & ~3
while True:
    if len(data) - pos < 12: sys.exit(1)
    b0, b1, opt_len, id_len, type_len, data_len = struct.unpack('>BBHHHI', data[pos:pos + 12])
    if b0 >> 3 != 1: sys.exit(1)
    pos += 12 + pad(opt_len)
    rid = data[pos:pos + id_len].decode(); pos += pad(id_len)
    rtype = data[pos:pos + type_len].decode(); pos += pad(type_len)
    if len(data) - pos < data_len: sys.exit(1)
    payload += data[pos:pos + data_len]; pos += pad(data_len)
    if first is None: first = (rid, rtype)
    if b0 & 1: continue
    open(os.path.join(out, 'record-%d' % index), 'wb').write(payload)
    print(index, first[0] or '-', first[1] or '-', len(payload))
    payload, first, index = b'', None, index + 1
    if b0 & 2: break
