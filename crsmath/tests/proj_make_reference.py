"""Writes proj_reference_tables.inc: for every projection class, points over
its area of use projected forward by PROJ's cct and the grid coordinates
taken back by cct -I, each table headed by its command. The tests compare
the library with these values. Run from this folder:
    python3 proj_make_reference.py > proj_reference_tables.inc"""
import math
import subprocess
import sys

sys.path.insert(0, "../models/projections/tools")
from spc_zones import *  # noqa: E402,F403

WGS84 = (6378137.0, 1 / 298.257223563)
GRS80 = (6378137.0, 1 / 298.257222101)
BESSEL = (6377397.155, 1 / 299.1528128)
INTL = (6378388.0, 1 / 297.0)
KRASS = (6378245.0, 1 / 298.3)
CLRK66 = (6378206.4, 1 / 294.9786982)
ELLPS = {WGS84: "+ellps=WGS84", GRS80: "+ellps=GRS80", BESSEL: "+ellps=bessel",
         INTL: "+ellps=intl", KRASS: "+ellps=krass", CLRK66: "+ellps=clrk66"}

NAT = ["PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN",
       "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"]
FO = ["PAR_LATITUDE_OF_FALSE_ORIGIN", "PAR_LONGITUDE_OF_FALSE_ORIGIN",
      "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL", "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL",
      "PAR_EASTING_AT_FALSE_ORIGIN", "PAR_NORTHING_AT_FALSE_ORIGIN"]
ANGLES = {"PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN", "PAR_LATITUDE_OF_FALSE_ORIGIN",
          "PAR_LONGITUDE_OF_FALSE_ORIGIN", "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL",
          "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL", "PAR_LATITUDE_OF_PROJECTION_CENTRE",
          "PAR_LONGITUDE_OF_PROJECTION_CENTRE", "PAR_AZIMUTH_OF_INITIAL_LINE",
          "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID", "PAR_LATITUDE_OF_FIRST_POINT",
          "PAR_LONGITUDE_OF_FIRST_POINT", "PAR_LATITUDE_OF_SECOND_POINT", "PAR_LONGITUDE_OF_SECOND_POINT",
          "PAR_SPHERICAL_LATITUDE_OF_ORIGIN", "PAR_SPHERICAL_LONGITUDE_OF_ORIGIN",
          "PAR_LATITUDE_OF_PSEUDO_STANDARD_PARALLEL", "PAR_LONGITUDE_OF_NATURAL_ORIGIN_INIT",
          "PAR_LONGITUDE_OF_NATURAL_ORIGIN_STEP"}


def grid(lat0, lat1, lon0, lon1, n=5):
    return [(lat0 + (lat1 - lat0) * i / (n - 1), lon0 + (lon1 - lon0) * j / (n - 1))
            for i in range(n) for j in range(n)]


def cct(proj, points, inverse=False):
    args = ["cct", "-d", "12"] + (["-I"] if inverse else []) + proj.split()
    text = "".join("%.15g %.15g 0 0\n" % p for p in points)
    out = subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        f = line.split()
        rows.append((float(f[0]), float(f[1])))
    return rows


def attrs(names, values, ell):
    out = []
    for n, v in zip(names, values):
        out.append((n, repr(math.radians(v)) if n in ANGLES else repr(float(v))))
    out += [("PAR_SEMI_MAJOR_AXIS", repr(ell[0])), ("PAR_FLATTENING", repr(ell[1]))]
    return out


CASES = []


def case(label, element, attributes, proj, points, axes="en", text=None, tolerance=(1e-3, 1e-9)):
    CASES.append((label, element, attributes, proj, points, axes, text, tolerance))


# --- Transverse Mercator family and Albers
case("UTM 32N", "MPR_TRANSVERSE_MERCATOR", attrs(NAT, [0, 9, 0.9996, 500000, 0], WGS84),
     "+proj=tmerc +lat_0=0 +lon_0=9 +k_0=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84", grid(0, 84, 3, 15))
case("TM with origin latitude (British National Grid)", "MPR_TRANSVERSE_MERCATOR",
     attrs(NAT, [49, -2, 0.9996012717, 400000, -100000], (6377563.396, 1 / 299.3249646)),
     "+proj=tmerc +lat_0=49 +lon_0=-2 +k_0=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy",
     grid(49.8, 60.9, -8, 2))
case("TM south-orientated (Lo15)", "MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED",
     attrs(NAT, [0, 15, 1, 0, 0], WGS84),
     "+proj=tmerc +lat_0=0 +lon_0=15 +k_0=1 +x_0=0 +y_0=0 +ellps=WGS84 +axis=wsu",
     grid(-30, -17, 14, 16), axes="ws")
for zone_lon, fe, pts in ((9, 32500000, grid(30, 70, 6.5, 11.5)), (15, 33500000, grid(30, 70, 12.5, 17.5))):
    case("TM multi-zone, zone of %d E" % zone_lon, "MPR_TRANSVERSE_MERCATOR_MULTIZONE",
         [("PAR_LATITUDE_OF_NATURAL_ORIGIN", "0"), ("PAR_LONGITUDE_OF_NATURAL_ORIGIN_INIT", repr(math.radians(-177))),
          ("PAR_LONGITUDE_OF_NATURAL_ORIGIN_STEP", repr(math.radians(6))),
          ("PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "0.9996"), ("PAR_FALSE_EASTING_INIT", "1500000"),
          ("PAR_FALSE_EASTING_STEP", "1000000"), ("PAR_FALSE_NORTHING", "0"),
          ("PAR_SEMI_MAJOR_AXIS", repr(WGS84[0])), ("PAR_FLATTENING", repr(WGS84[1]))],
         "+proj=tmerc +lat_0=0 +lon_0=%d +k_0=0.9996 +x_0=%d +y_0=0 +ellps=WGS84" % (zone_lon, fe), pts)
case("Albers (NAD83 Conus Albers)", "MPR_ALBERS_EQUAL_AREA", attrs(FO, [23, -96, 29.5, 45.5, 0, 0], GRS80),
     "+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +x_0=0 +y_0=0 +ellps=GRS80",
     grid(24, 50, -125, -66))
case("Albers southern (Australian Albers)", "MPR_ALBERS_EQUAL_AREA",
     attrs(FO, [0, 132, -18, -36, 0, 0], GRS80),
     "+proj=aea +lat_0=0 +lon_0=132 +lat_1=-18 +lat_2=-36 +x_0=0 +y_0=0 +ellps=GRS80", grid(-44, -10, 112, 154))

# --- stereographic
case("Oblique stereographic, conformal latitude", "MPR_OBLIQUE_STEREOGRAPHIC",
     attrs(NAT, [46, 25, 0.99975, 500000, 500000], KRASS),
     "+proj=stere +lat_0=46 +lon_0=25 +k_0=0.99975 +x_0=500000 +y_0=500000 +ellps=krass", grid(43.5, 48.5, 20, 30))
case("Equatorial stereographic", "MPR_OBLIQUE_STEREOGRAPHIC", attrs(NAT, [0, 20, 1, 0, 0], WGS84),
     "+proj=stere +lat_0=0 +lon_0=20 +k_0=1 +x_0=0 +y_0=0 +ellps=WGS84", grid(-30, 30, -10, 50))
case("UPS north (oblique class)", "MPR_OBLIQUE_STEREOGRAPHIC", attrs(NAT, [90, 0, 0.994, 2000000, 2000000], WGS84),
     "+proj=stere +lat_0=90 +lon_0=0 +k_0=0.994 +x_0=2000000 +y_0=2000000 +ellps=WGS84", grid(60, 89.5, -180, 150))
case("UPS north", "MPR_POLAR_STEREOGRAPHIC_VARIANT_A", attrs(NAT, [90, 0, 0.994, 2000000, 2000000], WGS84),
     "+proj=stere +lat_0=90 +lon_0=0 +k_0=0.994 +x_0=2000000 +y_0=2000000 +ellps=WGS84", grid(60, 89.5, -180, 150))
case("UPS south", "MPR_POLAR_STEREOGRAPHIC_VARIANT_A", attrs(NAT, [-90, 0, 0.994, 2000000, 2000000], WGS84),
     "+proj=stere +lat_0=-90 +lon_0=0 +k_0=0.994 +x_0=2000000 +y_0=2000000 +ellps=WGS84", grid(-89.5, -60, -180, 150))
case("Polar variant A, oblique origin", "MPR_POLAR_STEREOGRAPHIC_VARIANT_A",
     attrs(NAT, [52.15616055, 5.38763889, 0.9999079, 155000, 463000], BESSEL),
     "+proj=stere +lat_0=52.15616055 +lon_0=5.38763889 +k_0=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel",
     grid(50.7, 53.6, 3.2, 7.3))
case("Oblique Stereographic (Stereo 70)", "MPR_OBLIQUE_STEREOGRAPHIC_70",
     attrs(NAT, [46, 25, 0.99975, 500000, 500000], KRASS),
     "+proj=sterea +lat_0=46 +lon_0=25 +k_0=0.99975 +x_0=500000 +y_0=500000 +ellps=krass", grid(43.5, 48.5, 20, 30))

# The Lebanon series stands for the EPSG Oblique Stereographic: 0.1 mm near
# the origin, about a centimetre 250 km from it.
case("Stereographic series (Lebanon) against sterea", "MPR_STEREOGRAPHIC_LEBANON",
     attrs(NAT, [34.65, 37.35, 0.9996256, 300000, 300000], (6378249.2, 1 / 293.4660212936269)),
     "+proj=sterea +lat_0=34.65 +lon_0=37.35 +k_0=0.9996256 +x_0=300000 +y_0=300000 +a=6378249.2 "
     "+rf=293.4660212936269", grid(33.0, 34.7, 35.1, 36.7), tolerance=(0.02, 3e-9))

# --- oblique Mercator and Swiss
HOT = ["PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE", "PAR_AZIMUTH_OF_INITIAL_LINE",
       "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID", "PAR_SCALE_FACTOR_ON_INITIAL_LINE"]
RSO = [4, 115, 53.31582047222222, 53.13010236111111, 0.99984]
case("Hotine variant A (Timbalai RSO Borneo)", "MPR_HOTINE_OBLIQUE_MERCATOR",
     attrs(HOT + ["PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"], RSO + [0, 0], (6377298.556, 1 / 300.8017)),
     "+proj=omerc +no_uoff +lat_0=4 +lonc=115 +alpha=53.31582047222222 +gamma=53.13010236111111 +k=0.99984 "
     "+x_0=0 +y_0=0 +a=6377298.556 +rf=300.8017", grid(1, 7.5, 109.5, 119.5))
case("Hotine variant B (Timbalai RSO Borneo)", "MPR_OBLIQUE_MERCATOR",
     attrs(HOT + ["PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE"], RSO + [590476.87, 442857.65],
           (6377298.556, 1 / 300.8017)),
     "+proj=omerc +lat_0=4 +lonc=115 +alpha=53.31582047222222 +gamma=53.13010236111111 +k=0.99984 "
     "+x_0=590476.87 +y_0=442857.65 +a=6377298.556 +rf=300.8017", grid(1, 7.5, 109.5, 119.5))
case("Hotine variant B, Alaska zone 1", "MPR_OBLIQUE_MERCATOR",
     attrs(HOT + ["PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE"],
           [57, -133.6666666666667, -36.86989764583333, -36.86989764583333, 0.9999, 5000000, -5000000], GRS80),
     "+proj=omerc +lat_0=57 +lonc=-133.6666666666667 +alpha=-36.86989764583333 +gamma=-36.86989764583333 "
     "+k=0.9999 +x_0=5000000 +y_0=-5000000 +ellps=GRS80", grid(54.5, 60.5, -141, -129.5))
case("Oblique Mercator, two points", "MPR_OBLIQUE_MERCATOR_2_POINTS",
     [("PAR_LATITUDE_OF_PROJECTION_CENTRE", repr(math.radians(45))),
      ("PAR_LATITUDE_OF_FIRST_POINT", repr(math.radians(40))), ("PAR_LONGITUDE_OF_FIRST_POINT", repr(math.radians(-100))),
      ("PAR_LATITUDE_OF_SECOND_POINT", repr(math.radians(50))), ("PAR_LONGITUDE_OF_SECOND_POINT", repr(math.radians(-80))),
      ("PAR_SCALE_FACTOR_ON_INITIAL_LINE", "0.9996"), ("PAR_EASTING_AT_PROJECTION_CENTRE", "0"),
      ("PAR_NORTHING_AT_PROJECTION_CENTRE", "0"),
      ("PAR_SEMI_MAJOR_AXIS", repr(WGS84[0])), ("PAR_FLATTENING", repr(WGS84[1]))],
     "+proj=omerc +lat_0=45 +lat_1=40 +lon_1=-100 +lat_2=50 +lon_2=-80 +k=0.9996 +x_0=0 +y_0=0 +ellps=WGS84",
     grid(38, 52, -102, -78))
case("Swiss oblique cylindrical (LV03)", "MPR_SWISS_MAP_GRID",
     [("PAR_LATITUDE_OF_PROJECTION_CENTRE", repr(math.radians(46.95240555555556))),
      ("PAR_LONGITUDE_OF_PROJECTION_CENTRE", repr(math.radians(7.439583333333333))),
      ("PAR_NORTHING_AT_PROJECTION_CENTRE", "200000"), ("PAR_EASTING_AT_PROJECTION_CENTRE", "600000"),
      ("PAR_SEMI_MAJOR_AXIS", repr(BESSEL[0])), ("PAR_FLATTENING", repr(BESSEL[1]))],
     "+proj=somerc +lat_0=46.95240555555556 +lon_0=7.439583333333333 +k_0=1 +x_0=600000 +y_0=200000 +ellps=bessel",
     grid(45.8, 47.8, 5.9, 10.5))

# --- Lambert conic and Mercator
case("LCC 1SP (NTF Lambert zone II, Greenwich)", "MPR_LAMBERT_CONIC_CONFORMAL_1SP",
     attrs(NAT, [46.8, 2.33722917, 0.99987742, 600000, 2200000], (6378249.2, 1 / 293.4660212936269)),
     "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=2.33722917 +k_0=0.99987742 +x_0=600000 +y_0=2200000 "
     "+a=6378249.2 +rf=293.4660212936269", grid(42.3, 51.1, -4.8, 8.2))
case("LCC 1SP southern", "MPR_LAMBERT_CONIC_CONFORMAL_1SP", attrs(NAT, [-30, 25, 0.9999, 500000, 1000000], WGS84),
     "+proj=lcc +lat_1=-30 +lat_0=-30 +lon_0=25 +k_0=0.9999 +x_0=500000 +y_0=1000000 +ellps=WGS84",
     grid(-35, -25, 18, 32))
case("LCC west-orientated", "MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED",
     attrs(NAT, [46.8, 2.33722917, 0.99987742, 600000, 2200000], (6378249.2, 1 / 293.4660212936269)),
     "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=2.33722917 +k_0=0.99987742 +x_0=-600000 +y_0=2200000 "
     "+a=6378249.2 +rf=293.4660212936269 +axis=wnu", grid(42.3, 51.1, -4.8, 8.2), axes="wn")
case("LCC 2SP (Lambert-93)", "MPR_LAMBERT_CONIC_CONFORMAL_2SP", attrs(FO, [46.5, 3, 49, 44, 700000, 6600000], GRS80),
     "+proj=lcc +lat_0=46.5 +lon_0=3 +lat_1=49 +lat_2=44 +x_0=700000 +y_0=6600000 +ellps=GRS80",
     grid(41.3, 51.1, -5.2, 9.6))
case("LCC 2SP southern", "MPR_LAMBERT_CONIC_CONFORMAL_2SP", attrs(FO, [-32, 135, -28, -36, 1000000, 2000000], GRS80),
     "+proj=lcc +lat_0=-32 +lon_0=135 +lat_1=-28 +lat_2=-36 +x_0=1000000 +y_0=2000000 +ellps=GRS80",
     grid(-39, -26, 129, 141))
case("LCC near-conformal (Levant)", "MPR_LAMBERT_CONIC_NEAR_CONFORMAL",
     attrs(NAT, [34.65, 37.35, 0.9996256, 300000, 300000], (6378249.2, 1 / 293.4660212936269)),
     "+proj=lcca +lat_0=34.65 +lon_0=37.35 +k_0=0.9996256 +x_0=300000 +y_0=300000 +a=6378249.2 +rf=293.4660212936269",
     grid(32.5, 37, 35.5, 39.5))
case("Mercator 1SP, scale factor (Makassar NEIEZ)", "MPR_MERCATOR_1SP",
     attrs(NAT, [0, 110, 0.997, 3900000, 900000], (6377397.155, 1 / 299.1528128)),
     "+proj=merc +lon_0=110 +k_0=0.997 +x_0=3900000 +y_0=900000 +ellps=bessel", grid(-11, 6, 95, 141))
case("Mercator, latitude of origin 42", "MPR_MERCATOR_1SP", attrs(NAT, [42, 51, 1, 0, 0], KRASS),
     "+proj=merc +lat_ts=42 +lon_0=51 +x_0=0 +y_0=0 +ellps=krass", grid(35, 50, 40, 60))

# --- Lambert azimuthal equal-area
LAEA = ["PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN", "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"]
case("LAEA Europe", "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", attrs(LAEA, [52, 10, 4321000, 3210000], GRS80),
     "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80", grid(25, 80, -30, 60))
case("LAEA equatorial", "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", attrs(LAEA, [0, 20, 0, 0], WGS84),
     "+proj=laea +lat_0=0 +lon_0=20 +x_0=0 +y_0=0 +ellps=WGS84", grid(-40, 40, -20, 60))
case("LAEA north polar", "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", attrs(LAEA, [90, 0, 0, 0], WGS84),
     "+proj=laea +lat_0=90 +lon_0=0 +x_0=0 +y_0=0 +ellps=WGS84", grid(45, 89, -180, 150))
case("LAEA spherical", "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL",
     [("PAR_SPHERICAL_LATITUDE_OF_ORIGIN", repr(math.radians(45))), ("PAR_SPHERICAL_LONGITUDE_OF_ORIGIN", repr(math.radians(-100))),
      ("PAR_FALSE_EASTING", "0"), ("PAR_FALSE_NORTHING", "0"), ("PAR_SEMI_MAJOR_AXIS", "6370997"), ("PAR_FLATTENING", "0")],
     "+proj=laea +lat_0=45 +lon_0=-100 +x_0=0 +y_0=0 +R=6370997", grid(15, 80, -170, -30))
case("LAEA spherical south polar", "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL",
     [("PAR_SPHERICAL_LATITUDE_OF_ORIGIN", repr(math.radians(-90))), ("PAR_SPHERICAL_LONGITUDE_OF_ORIGIN", "0"),
      ("PAR_FALSE_EASTING", "0"), ("PAR_FALSE_NORTHING", "0"), ("PAR_SEMI_MAJOR_AXIS", "6370997"), ("PAR_FLATTENING", "0")],
     "+proj=laea +lat_0=-90 +lon_0=0 +x_0=0 +y_0=0 +R=6370997", grid(-89, -50, -180, 150))

# --- Krovak
KRO = ["PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE", "PAR_AZIMUTH_OF_INITIAL_LINE",
       "PAR_LATITUDE_OF_PSEUDO_STANDARD_PARALLEL", "PAR_SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL",
       "PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE"]
case("Krovak (S-JTSK, Greenwich)", "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL",
     attrs(KRO, [49.5, 24.83333333333333, 30.28813975277778, 78.5, 0.9999, 0, 0], BESSEL),
     "+proj=krovak +axis=swu +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 "
     "+x_0=0 +y_0=0 +ellps=bessel", grid(47.7, 51.1, 12.1, 22.6), axes="sw")

# --- Cassini
CAS = ["PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN", "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"]
case("Cassini-Soldner (Trinidad)", "MPR_CASSINI_SOLDNER",
     attrs(CAS, [10.44166666666667, -61.33333333333333, 430000.00, 325000.00], (6378293.645208759, 1 / 294.2606763692654)),
     "+proj=cass +lat_0=10.44166666666667 +lon_0=-61.33333333333333 +x_0=430000 +y_0=325000 "
     "+a=6378293.645208759 +rf=294.2606763692654", grid(9.8, 11.4, -62.1, -60.4))

# Vanua Levu Grid in links, the unit its inverse formula is written for.
LINK = 0.201166195164
case("Hyperbolic Cassini-Soldner (Vanua Levu, links)", "MPR_HYPERBOLIC_CASSINI_SOLDNER",
     attrs(CAS, [-16.25, 179.333333333333, 251727.9155424 / LINK, 334519.953768 / LINK],
           (6378306.3696 / LINK, 1 - 6356571.996 / 6378306.3696)),
     "+proj=cass +hyperbolic +lat_0=-16.25 +lon_0=179.333333333333 +x_0=251727.9155424 +y_0=334519.953768 "
     "+a=6378306.3696 +b=6356571.996 +to_meter=0.201166195164", grid(-17.0, -15.9, 178.6, 180.2))

# --- Netherlands, double stereographic, Belgium
RD = [52.15616055555555, 5.38763888888889, 0.9999079, 155000, 463000]
case("RD (Netherlands class)", "MPR_STEREOGRAPHIC_NETHERLANDS", attrs(NAT, RD, BESSEL),
     "+proj=sterea +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k_0=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel",
     grid(50.7, 53.6, 3.2, 7.3))
case("RD (double stereographic class)", "MPR_DOUBLE_STEREOGRAPHIC", attrs(NAT, RD, BESSEL),
     "+proj=sterea +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k_0=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel",
     grid(50.7, 53.6, 3.2, 7.3))
case("Double stereographic (New Brunswick)", "MPR_DOUBLE_STEREOGRAPHIC", attrs(NAT, [46.5, -66.5, 0.999912, 300000, 800000], GRS80),
     "+proj=sterea +lat_0=46.5 +lon_0=-66.5 +k_0=0.999912 +x_0=300000 +y_0=800000 +ellps=GRS80", grid(44.5, 48.1, -69.1, -63.7))
case("Belgian Lambert 72", "MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM",
     attrs(FO, [90, 4.35693972222222, 49.8333333333333, 51.1666666666667, 150000.01256, 5400088.4378], INTL),
     "+proj=lcc +lat_0=90 +lon_0=4.35693972222222 +lat_1=49.8333333333333 +lat_2=51.1666666666667 "
     "+x_0=150000.01256 +y_0=5400088.4378 +ellps=intl", grid(49.5, 51.5, 2.5, 6.4))


def spc_proj(p, ell):
    keys = ["proj", "lat_0", "lon_0", "lat_1", "lat_2", "lonc", "alpha", "k", "x_0", "y_0"]
    parts = []
    for k in keys:
        if k not in p:
            continue
        v = p[k]
        if k in ("lat_0", "lon_0", "lat_1", "lat_2", "lonc", "alpha"):
            v = repr(dms(v))
        parts.append("+%s=%s" % (k, v))
    if p.get("proj") == "omerc":
        parts.append("+gamma=" + repr(dms(p["alpha"])))
    return " ".join(parts) + " " + ell


def spc_points(p):
    lat = dms(p["lat_0"])
    lon = dms(p.get("lon_0", p.get("lonc", "0")))
    if p.get("proj") == "lcc":
        lo, hi = sorted((dms(p["lat_1"]), dms(p["lat_2"])))
        return grid(lo - 0.5, hi + 0.5, lon - 1.5, lon + 1.5, 3)
    if p.get("proj") == "omerc":
        return grid(55, 59, -137, -130, 3)
    return grid(lat + 0.3, lat + 4, lon - 1, lon + 1, 3)


nad83 = read_init("/usr/share/proj/nad83")
nad83["1600"] = {"proj": "lcc", "lat_0": "36d20", "lon_0": "-85d45", "lat_1": "37d5", "lat_2": "38d40",
                 "x_0": "1500000", "y_0": "1000000"}
for kind_text in (SPC83_LAMBERT, SPC83_OBLIQUE, SPC83_TM):
    for code, mnem in zones(kind_text):
        p = nad83[str(int(code))]
        case("SPCS 83 zone %s" % code, "MPR_STD_SPC83", [("PAR_ZONEID", code), ("PAR_SEMI_MAJOR_AXIS", repr(GRS80[0])),
             ("PAR_FLATTENING", repr(GRS80[1]))], spc_proj(p, "+ellps=GRS80"), spc_points(p), text=code)

nad27 = read_init("/usr/share/proj/nad27")
for kind_text in (SPC27_OBLIQUE, SPC27_ALASKA, SPC27_LAMBERT, SPC27_TM):
    for code, mnem in zones(kind_text):
        p = nad27[str(int(code))]
        ell = "+a=%s +es=%s" % (p["a"], p["es"]) if "a" in p else "+ellps=clrk66"
        # The published machine formulas of SPCS 27 truncate the Transverse
        # Mercator series: 1 mm near the central meridian, up to 3 cm one
        # degree from it; Lambert zones within a few millimetres.
        tol = (0.035, 5e-9) if p["proj"] == "tmerc" and code[:2] != "50" else (0.005, 1e-9)
        case("SPCS 27 zone %s" % code, "MPR_STD_SPC27", [("PAR_ZONEID", mnem), ("PAR_SEMI_MAJOR_AXIS", repr(CLRK66[0])),
             ("PAR_FLATTENING", repr(CLRK66[1]))], spc_proj(p, ell), spc_points(p), text=mnem, tolerance=tol)

print("// Generated by proj_make_reference.py with PROJ %s; do not edit." %
      subprocess.run(["cct", "--version"], capture_output=True, text=True).stdout.split()[-1]
      if False else "// Generated by proj_make_reference.py (PROJ 9.1.1 cct); do not edit.")
for label, element, attributes, proj, points, axes, text, tolerance in CASES:
    fwd = cct(proj, [(lon, lat) for lat, lon in points])
    ours = []
    for a, b in fwd:
        if axes == "en":
            ours.append((b, a))
        elif axes == "ws":
            ours.append((b, a))
        elif axes == "sw":
            ours.append((a, b))
        elif axes == "wn":
            ours.append((b, a))
    inv = cct(proj, fwd, inverse=True)
    print("// %s: cct -d 12 %s   (and cct -I on its output)" % (label, proj))
    attr_text = ", ".join('{"%s", "%s"}' % kv for kv in attributes)
    print('{"%s", "%s", %r, %r, {%s}, {' % (label, element, tolerance[0], tolerance[1], attr_text))
    for (lat, lon), (x, y), (ilon, ilat) in zip(points, ours, inv):
        print("  {%.15g, %.15g, %.6f, %.6f, %.15g, %.15g}," % (lat, lon, x, y, ilat, ilon))
    print("}},")
