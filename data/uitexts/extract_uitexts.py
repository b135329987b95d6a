#!/usr/bin/env python3
"""Extracts the built-in English UI texts from their source table into
uitexts.tsv (id TAB text, the text exactly as written between its quotes).
Run once by hand when the table changes; the build reads only the TSV."""
import re
import sys

def main(src, dst):
    rows = []
    with open(src, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("# Part 1.106"))
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("# Part "))
    pat = re.compile(r'^- (\d+) "(.*)"$')
    for line in lines[start:end]:
        m = pat.match(line)
        if m:
            text = m.group(2)
            if "\t" in text or "\r" in text:
                sys.exit("text %s holds a control character" % m.group(1))
            rows.append((int(m.group(1)), text))
    ids = [r[0] for r in rows]
    if ids != sorted(set(ids)):
        sys.exit("ids not strictly rising")
    with open(dst, "w", encoding="utf-8", newline="\n") as f:
        for i, t in rows:
            f.write("%d\t%s\n" % (i, t))
    print("%d texts, ids %d..%d" % (len(rows), ids[0], ids[-1]))

if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
