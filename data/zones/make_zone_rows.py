#!/usr/bin/python3
"""Writes the rows of the parameter template's NAD 83 state-plane zones
(polygon type 3: pgns_objects, pgns_polygons, pgns_points, pgns_zones83)
as the template builder reads them (one .tsv a table, the first line its
column names; numbered so that parents come first), from Debian's data packages:

- the states and territories of the United States: GMT's Digital Chart of
  the World (gmt-dcw, dcw-gmt.nc, 1:1,000,000);
- the counties of the 48 states: the county database of R's maps package
  (r-cran-maps, US Census boundaries, read through Rscript);
- the counties of each zone: the areas of use of the NAD83(2011) State
  Plane systems in PROJ's EPSG dataset (proj.db, "counties of ...");
- the zone codes and EPSG systems: desktop/reports/src/Nad83SpcAreas.inc,
  the abbreviations: crsmath/models/projections/SpcZones83.inc.

A state of one zone is that zone. A state of several is cut along its
counties (their boundaries known to about 1 km: the report warns within
that distance of another zone), the state's outline beyond the counties'
(coasts and border rivers drawn finer by DCW) going to the zones within
FILL_KM of it; a state without county boundaries here (Alaska, Hawaii) is
cut by the zones' areas of use, and any part of a state that no county
reaches belongs to all its zones (undecided there).

Usage: make_zone_rows.py <repository root> <output folder>
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

import h5py
from shapely.geometry import MultiPolygon, Polygon, box
from shapely.ops import unary_union
from shapely import affinity

DCW = '/usr/share/gmt-dcw/dcw-gmt.nc'
PROJ_DB = '/usr/share/proj/proj.db'
FILL_KM = 3.0
SIMPLIFY_DEG = 0.001  # about 100 m: below the boundaries' own accuracy (DCW at 1:1,000,000)

STATES = {
    'AL': 'Alabama', 'AK': 'Alaska', 'AZ': 'Arizona', 'AR': 'Arkansas', 'CA': 'California', 'CO': 'Colorado',
    'CT': 'Connecticut', 'DE': 'Delaware', 'FL': 'Florida', 'GA': 'Georgia', 'HI': 'Hawaii', 'ID': 'Idaho',
    'IL': 'Illinois', 'IN': 'Indiana', 'IA': 'Iowa', 'KS': 'Kansas', 'KY': 'Kentucky', 'LA': 'Louisiana',
    'ME': 'Maine', 'MD': 'Maryland', 'MA': 'Massachusetts', 'MI': 'Michigan', 'MN': 'Minnesota',
    'MS': 'Mississippi', 'MO': 'Missouri', 'MT': 'Montana', 'NE': 'Nebraska', 'NV': 'Nevada',
    'NH': 'New Hampshire', 'NJ': 'New Jersey', 'NM': 'New Mexico', 'NY': 'New York', 'NC': 'North Carolina',
    'ND': 'North Dakota', 'OH': 'Ohio', 'OK': 'Oklahoma', 'OR': 'Oregon', 'PA': 'Pennsylvania',
    'RI': 'Rhode Island', 'SC': 'South Carolina', 'SD': 'South Dakota', 'TN': 'Tennessee', 'TX': 'Texas',
    'UT': 'Utah', 'VT': 'Vermont', 'VA': 'Virginia', 'WA': 'Washington', 'WV': 'West Virginia',
    'WI': 'Wisconsin', 'WY': 'Wyoming', 'DC': 'District of Columbia',
}
# County names of the zone lists as the county database spells them.
ALIASES = {('florida', 'dade'): 'miamidade', ('north dakota', 'mountrial'): 'mountrail',
           ('south dakota', 'shannon'): 'oglalalakota'}
# Zones whose system names another place than their state.
ZONE_STATE = {'5200': ['PR', 'VI'], '1900': ['MD', 'DC']}


def dcw_polygons(f, code):
    """The rings of one DCW entity as shapely polygons (lon -180..180)."""
    lon, lat = f[code + '_lon'], f[code + '_lat']
    xs, xm = lon.attrs['scale'][0], lon.attrs['min'][0]
    ys, ym = lat.attrs['scale'][0], lat.attrs['min'][0]
    rings, cur = [], []
    for x, y in zip(lon[:], lat[:]):
        if x == 65535 and y == 65535:
            if len(cur) > 2:
                rings.append(cur)
            cur = []
            continue
        X = x / xs + xm
        cur.append((X - 360 if X > 180 else X, y / ys + ym))
    if len(cur) > 2:
        rings.append(cur)
    polys = [Polygon(r).buffer(0) for r in rings]
    return unary_union([p for p in polys if not p.is_empty])


def counties():
    """{(state name lower, county name normalised): polygon} of R's maps county database."""
    with tempfile.TemporaryDirectory() as tmp:
        xy, names = os.path.join(tmp, 'xy.tsv'), os.path.join(tmp, 'names.txt')
        subprocess.run(['Rscript', '-e',
                        'm <- maps::map("county", plot = FALSE, fill = TRUE); '
                        'write.table(data.frame(x = m$x, y = m$y), "%s", row.names = FALSE, col.names = FALSE, '
                        'sep = "\\t"); writeLines(m$names, "%s")' % (xy, names)], check=True)
        rings, cur = [], []
        for line in open(xy):
            x, y = line.split('\t')
            if x.strip() == 'NA':
                rings.append(cur)
                cur = []
            else:
                cur.append((float(x), float(y)))
        rings.append(cur)
        out = {}
        for name, ring in zip((l.strip() for l in open(names)), rings):
            state, county = name.split(',', 1)
            county = county.split(':')[0]
            p = Polygon(ring).buffer(0)
            key = (state, norm(county))
            out[key] = p.union(out[key]) if key in out else p
        return out


def norm(name):
    name = name.lower().replace('.', '').replace("'", '').replace('-', ' ')
    name = re.sub(r'\b(county|parish|borough|city and borough)\b', '', name)
    name = re.sub(r'^saint\b', 'st', name)
    return re.sub(r'\s+', ' ', name).strip().replace(' ', '')


def zone_counties(con, epsg):
    (desc,) = con.execute(
        "SELECT e.description FROM usage u JOIN extent e ON e.auth_name = u.extent_auth_name AND e.code = "
        "u.extent_code WHERE u.object_table_name = 'projected_crs' AND u.object_auth_name = 'EPSG' AND "
        "u.object_code = ?", (epsg,)).fetchone()
    m = re.search(r'(?:counties|parishes|boroughs)(?: of)?:?\s*(.*)$', desc)
    if not m:
        return None
    text = re.sub(r'\.$', '', m.group(1)).replace('Ste. ', 'Ste ').replace('St. ', 'St ')
    # "... counties of A; B. Also ... islands" keeps the county list only.
    text = text.split('. ')[0]
    out = []
    for c in re.split(r';|,', text):
        # "Grant north of approximately 47°30'N": the county cut at that latitude.
        m = re.match(r"\s*(.+?) (north|south) of approximately (\d+)°(\d+)'N", c)
        if m:
            out.append((norm(m.group(1)), m.group(2), int(m.group(3)) + int(m.group(4)) / 60))
        elif c.strip():
            out.append((norm(c), None, None))
    return out


def to_km(geom, lat0):
    import math
    return affinity.scale(geom, xfact=111.32 * math.cos(math.radians(lat0)), yfact=110.57, origin=(0, 0))


def from_km(geom, lat0):
    import math
    return affinity.scale(geom, xfact=1 / (111.32 * math.cos(math.radians(lat0))), yfact=1 / 110.57, origin=(0, 0))


def main():
    root, out = sys.argv[1], sys.argv[2]
    zones = []
    for line in open(os.path.join(root, 'desktop/reports/src/Nad83SpcAreas.inc')):
        m = re.match(r'\{"(\d{4})", (\d+), "([^"]+)", ([-\d.]+), ([-\d.]+), ([-\d.]+), ([-\d.]+)\}', line)
        if m:
            zones.append((m.group(1), int(m.group(2)), m.group(3), [float(m.group(i)) for i in range(4, 8)]))
    abbr = {}
    for line in open(os.path.join(root, 'crsmath/models/projections/SpcZones83.inc')):
        m = re.match(r'\{"(\d{4})", "([^"]+)"', line)
        if m:
            abbr[m.group(1)] = m.group(2)
    con = sqlite3.connect(PROJ_DB)
    f = h5py.File(DCW, 'r')
    county = counties()

    # The zones of each state, by the state's name in the system's name.
    by_state = {}
    for code, epsg, name, bbox in zones:
        place = name.split('/', 1)[1].strip()
        states = ZONE_STATE.get(code)
        if not states:
            states = [s for s, n in STATES.items() if place == n or place.startswith(n + ' ')]
            states = [max(states, key=lambda s: len(STATES[s]))] if states else []  # "West Virginia", not "Virginia"
        if not states:
            sys.exit('no state for zone %s %s' % (code, name))
        for s in states:
            by_state.setdefault(s, []).append((code, epsg, name, bbox))

    shapes = {}  # zone code -> geometry
    report = []
    for s, zs in sorted(by_state.items()):
        dcw_code = s if s in ('PR', 'VI') else 'US' + s
        state = dcw_polygons(f, dcw_code).simplify(SIMPLIFY_DEG, preserve_topology=True)
        print('%s: %d zones' % (s, len(zs)), [z[0] for z in zs], file=sys.stderr) if os.environ.get('VERBOSE') else None
        if len(zs) == 1:
            shapes.setdefault(zs[0][0], []).append(state)
            continue
        lat0 = state.centroid.y
        sname = STATES.get(s, '').lower()
        parts, missing = {}, []
        for code, epsg, name, bbox in zs:
            names = zone_counties(con, epsg)
            if names:
                names = [(ALIASES.get((sname, n), n), side, lat) for n, side, lat in names]
            if names is None or not any((sname, n) in county for n, _, _ in names):
                parts[code] = None  # no county boundaries: by the zone's area of use
                continue
            found = []
            for n, side, lat in names:
                if (sname, n) not in county:
                    missing.append(n)
                    continue
                c = county[(sname, n)]
                if side:
                    c = c.intersection(box(-180, lat, 180, 90) if side == 'north' else box(-180, -90, 180, lat))
                found.append(c)
            parts[code] = unary_union(found)
        if missing:
            report.append('%s: counties of the zone lists not in the county database: %s' % (s, ', '.join(missing)))
        state_km = to_km(state, lat0)
        counted = to_km(unary_union([p for p in parts.values() if p is not None]), lat0)
        cut = {}
        for code, epsg, name, bbox in zs:
            if parts[code] is None:
                south, north, west, east = bbox
                area = box(west, south, east, north) if west <= east else unary_union(
                    [box(west, south, 180, north), box(-180, south, east, north)])  # across the antimeridian
                cut[code] = state.intersection(area)
            else:
                # The zone's counties, and the state's edge beyond every county's
                # outline (coasts, rivers) next to them.
                own = to_km(parts[code], lat0)
                edge = own.buffer(FILL_KM, resolution=4).difference(counted)
                cut[code] = from_km(state_km.intersection(own.union(edge)), lat0)
        rest = state.difference(unary_union(list(cut.values())))
        for code in cut:
            shapes.setdefault(code, []).append(unary_union([cut[code], rest]) if rest.area > 0 else cut[code])
    for line in report:
        print(line, file=sys.stderr)

    os.makedirs(out, exist_ok=True)
    obj = open(os.path.join(out, '1-pgns_objects.tsv'), 'w')
    pol = open(os.path.join(out, '2-pgns_polygons.tsv'), 'w')
    pts = open(os.path.join(out, '3-pgns_points.tsv'), 'w')
    z83 = open(os.path.join(out, '4-pgns_zones83.tsv'), 'w')
    obj.write('ObjectID\ttype\n')
    pol.write('PolygonID\tObjectID\tlon_min\tlon_max\tlat_min\tlat_max\n')
    pts.write('PointID\tPolygonID\tlon\tlat\n')
    z83.write('ObjectID\tFIPS code\tabbr\tName\tState\tsquare\tCoordinateSystemID\tCoordinateSystemZN\t'
              'VerticalCoordinateSystemID\tVerticalCoordinateSystemZN\tGeoidID\n')
    object_id = polygon_id = point_id = 0
    for code, epsg, name, bbox in zones:
        geom = unary_union(shapes[code]).simplify(SIMPLIFY_DEG, preserve_topology=True)
        object_id += 1
        obj.write('%d\t3\n' % object_id)
        place = name.split('/', 1)[1].strip()
        states = ', '.join(STATES.get(s, {'PR': 'Puerto Rico', 'VI': 'Virgin Islands'}.get(s, s))
                           for s in (ZONE_STATE.get(code) or [next(s for s, zs in by_state.items()
                                                                   if any(z[0] == code for z in zs))]))
        square = to_km(geom, geom.centroid.y).area
        z83.write('%d\t%d\t%s\t%s\t%s\t%.1f\tCSP_NAD83_2011\tZN_SPC83_%s\t\\N\t\\N\t\\N\n'
                  % (object_id, int(code), abbr.get(code, code)[:5], place[:60], states, square, code))
        polys = list(geom.geoms) if isinstance(geom, MultiPolygon) else [geom]
        for p in polys:
            # Each ring a polygon row of its own: holes count by the even-odd rule of the readers.
            for ring in [p.exterior] + list(p.interiors):
                coords = list(ring.coords)
                polygon_id += 1
                xs, ys = [c[0] for c in coords], [c[1] for c in coords]
                pol.write('%d\t%d\t%.7f\t%.7f\t%.7f\t%.7f\n' % (polygon_id, object_id, min(xs), max(xs), min(ys),
                                                                max(ys)))
                for x, y in coords:
                    point_id += 1
                    pts.write('%d\t%d\t%.7f\t%.7f\n' % (point_id, polygon_id, x, y))
    for fh in (obj, pol, pts, z83):
        fh.close()
    print('%d zones, %d rings, %d points' % (object_id, polygon_id, point_id))


if __name__ == '__main__':
    main()
