#!/usr/bin/env python3
"""Extracts the rows that the project template carries once into
project_rows/<Table>.tsv (a header of column names, then one line a row;
\\N is Null, an empty field an empty text, True/False Booleans).
Run: extract_rows.py <rows.md> <first-line> <last-line>"""
import re, sys

N = "\\N"
src = open(sys.argv[1], encoding="utf-8").read().split("\n")[int(sys.argv[2]) - 1:int(sys.argv[3])]

def write(table, cols, rows):
    with open("project_rows/%s.tsv" % table, "w", encoding="utf-8") as f:
        f.write("\t".join(cols) + "\n")
        for r in rows:
            f.write("\t".join(str(v) for v in r) + "\n")

def md_table(header_start):
    out, on = [], False
    for ln in src:
        if ln.startswith(header_start):
            on = True
            continue
        if on:
            if not ln.startswith("|"):
                break
            if ln.startswith("|---"):
                continue
            out.append([c.strip() for c in ln.strip().strip("|").split("|")])
    return out

dash = lambda v: N if v == "—" else v

write("Version", ["ID", "num"], [[1, 133]])
obs = ["NOOBS", "L1", "L2", "C1", "P1", "P2", "D1", "D2", "T1", "T2", "S1", "S2"]
write("ObsTypes", ["ID", "ObsType"], [[i, o] for i, o in enumerate(obs)])

units = []
for r in md_table("| UnitID | UnitName"):
    value = r[3].split(" ")[0]
    units.append([r[0], r[1], dash(r[2]), value])
write("Units", ["UnitID", "UnitName", "Proj4Name", "Value"], units)

write("Datum", ["DatumID", "DatumName", "DatumNameRus", "RotateX", "RotateY", "RotateZ", "ShiftX", "ShiftY",
                "ShiftZ", "ScaleAdjust", "PrimeMeridian", "EllipsoidID", "Visible", "UserDefined", "Sigma",
                "NonEarth", "OziID", "OziName", "EID", "Dynamic", "TransLib"],
      [[104, "WGS 84", "WGS 84", 0, 0, 0, 0, 0, 0, 0, 0, 28, "True", "False", N, "False", 104, "WGS 84", 6326,
        "False", ""],
       [1012, "Russia PZ90", "Россия PZ90", 0, 0, -0.16, -1.08, -0.27, -0.9, -0.12, 0, 52, "True", "False", N,
        "False", N, N, 6740, "False", ""]])

cs = []
for r in md_table("| ID | CatID | Name"):
    cid = r[0]
    params = [36, 55, 1, 500000, 0, 0, 0, 0, 0] if cid == "1276" else [N] * 9
    cs.append([cid, r[1], r[2], r[3], "True", "False", r[4], dash(r[5]), r[6]] + params +
              ["False", N, dash(r[7]), N, N])
write("CoordSys", ["ID", "CatID", "Name", "NameRus", "Visible", "UserDefined", "ProjectionID", "RegionID", "UnitID",
                   "L0", "LAT0", "ScaleFactor", "FalseEasting", "FalseNorthing", "StandardParallelOne",
                   "StandardParallelTwo", "Azimuth", "Range", "Local", "LocalDatumID", "EID", "crsmath",
                   "ZNTransLib"], cs)

ell = []
for r in md_table("| EllipsoidID | Name | Ellipsoid"):
    ell.append([r[0], r[1], dash(r[3]), r[5], r[6], r[2], dash(r[4]), "False", dash(r[7]), ""])
write("Ellipsoid", ["EllipsoidID", "Name", "Comment", "SphA", "SphF", "Ellipsoid", "Code", "UserDefined",
                    "Proj4Name", "TransLib"], ell)

# The Russian names are not given; the English name stands in both.
pt = [[r[0], r[1], r[1], r[2], ""] for r in md_table("| ProjTypeID | ProjTypeName")]
write("ProjType", ["ProjTypeID", "ProjTypeName", "ProjTypeNameRus", "Proj4Name", "TransLib"], pt)

cat_line = next(ln for ln in src if ln.startswith("- `ProjCat`"))
cats = re.findall(r"(\d+) ([^;]+?)(?:;|\.$)", cat_line.split("row 99: ", 1)[1])
write("ProjCat", ["CatID", "CatName", "CatNameRus", "UserDefined", "Visible"],
      [[c, n.strip(), n.strip(), "True" if c == "99" else "False", "True"] for c, n in cats])

ss = [[1, 12, 10, 10, 0, N, "False", "False", 500, N, N, N, 0]]
for i, tropo in enumerate([0, 5, 9, 8, 1, 0]):
    p = [980, 20, 50] if i == 0 else [N, N, N]
    ss.append([i + 2, 12, 0, 0, 9, tropo, "False", "False", 500] + p + [0])
write("StaticSettings", ["SettingsID", "MinElevation", "MinMeasurement", "NumberOfIteration", "EngineMode",
                         "TropoModel", "UsePreciseNav", "IonoCorr", "MaxDist", "Pressure", "Temperature",
                         "Humidity", "Quendal"], ss)
write("ProcessSettings", ["ID", "Engine", "SettingsID", "Default", "Static"],
      [[1, 1, 2, "True", "True"], [2, 1, 3, "True", "False"], [3, 2, 2, "True", "True"], [4, 3, 2, "True", "True"]])

rtk = [("SettingsID", 1), ("ma", 2), ("sigPhi", 0.05), ("sigCode", 5), ("ThrPhi", 3), ("ThrCode", 6),
       ("AttPrefixed", "False"), ("AttMode", "False"), ("nft", 4), ("Estdt", "False"), ("bRescale", "True"),
       ("bAver", "True"), ("bCheck", "False"), ("Qp", 1), ("nPoint", 2), ("numCycS", 5), ("nRestart", 9999999),
       ("dMemoryFactor", 0.9997), ("bGPS", "True"), ("bGLN", "True"), ("Elev", 12), ("AzimMin", 0),
       ("AzimMax", 0), ("MinPot", 31), ("environment", 1), ("Iono", "True"), ("Test", "False"),
       ("Catcher", "False"), ("MP", "False"), ("Dynamics", 2), ("scion", 2), ("Tion", 0)]
rtk += [(n, 19191) for n in ["dLatgr", "dLatmin", "dLatsec", "dLongr", "dLonmin", "dLonsec", "dEllht"]]
rtk += [("bPrecb", "False"), ("cLatdir", "N"), ("cLondir", "E"), ("numChanW", 2), ("nBase", 0), ("bMode", "3"),
        ("bBack", "False"), ("bMMTT", "False"), ("Lag", 9), ("bWL", "False"), ("bCAONLY", "False"),
        ("bUsePrecEph", "False"), ("EphDir", ""), ("MinPot2", 31), ("bKnown", "False"), ("bKnownStat", "True")]
rtk += [(n, 19191) for n in ["dLatgrK", "dLatminK", "dLatsecK", "dLongrK", "dLonminK", "dLonsecK", "dEllhtK"]]
rtk += [("cLatdirK", "N"), ("cLondirK", "E")]
write("RTK_Settings", [k for k, _ in rtk], [[v for _, v in rtk]])

rr = []
for s in range(6):
    for i in range(256):
        rr.append([i, s, 0 if s == 1 or i // 16 == i % 16 else 1])
write("RTK_R", ["ID", "SettingsID", "R"], rr)
write("Rcs", ["id", "RecID1", "RecID2"], [[0, 23, 26]])

prj = [("ProjID", 0), ("Name", N), ("Path", ""), ("Comment", ""), ("Coordinator", ""), ("Agency", ""),
       ("MaxEpochGap", 60), ("MinRecordsetSize", 60), ("MaxRMS", 5), ("CutOffAngle", 12), ("MaxSiteRMS", 5),
       ("OFileTolerance", 5), ("DefLayerColor", 255), ("DefObjSize", 1), ("ProcessAfterImport", "True"),
       ("AdjustAfterImport", "True"), ("ReportAfterImport", "False"), ("ReportMode", N), ("SaveResiduals", "False"),
       ("UserDatumID", 0), ("DisplayCoordSysID", 0), ("ReferencePoints", N), ("AdjustmentMethod", 0),
       ("AdjustmentMode", 1), ("Alpha", 99), ("BlundersInXYZ", "False"), ("Tau", 3.29), ("Mu", 0),
       ("ChiSquareHigh", 0), ("ChiSquareLow", 0), ("TauTest", "True"), ("LoopTest", "False"), ("Mode2D", "False"),
       ("TimeMode", 0), ("TimeZone", 0), ("UseWeightByDistance", "False"), ("FixedPriority", "True"),
       ("UseFixed", "True"), ("UseFloat", "False"), ("MaxDist", 0), ("MaxFixedDist", 0), ("MaxFloatDist", 0),
       ("PrintScale", 1), ("ReportSeparator", ""), ("EllipseScale", 1000), ("UseGLO", "False"), ("Reports", 0),
       ("GeoidName", ""), ("Sats", "@sats"), ("RoundGPSTime", "True"), ("ScenarioID", N),
       ("AdjustmentStiffMode", 1), ("UseGeoidForAdjustment", "False"), ("TransformationType", 0),
       ("StaticEngine", 2), ("KinematicEngine", 1), ("AlphaTau", 99), ("InterpolateBase", "False"),
       ("UseGeoid", "False"), ("MergeFiles", "False"), ("MaxVectorLength", -1), ("MinVectorLength", -1),
       ("ExStationsRadius", 300), ("LoopHE", 0.2), ("LoopHA", 2), ("LoopVE", 0.1), ("LoopVA", 1),
       ("SnapToRinexHeader", "False"), ("Quendal", 0), ("MovingBase", "False"), ("MapCoordSys", N),
       ("MaxSpeedCreateStop", N), ("MaxEpochCreateStop", N), ("ProjectReferenceEpoch", N), ("_GUID", N),
       ("QuaterLambda", "False"), ("ReadoutCoordSysID", 0)]
write("Project", [k for k, _ in prj], [[v for _, v in prj]])

# The parameter template's seed rows: the settings of a new user and the
# reference tables it shares with the project template.
import csv, shutil, os

def pwrite(table, cols, rows):
    with open("param_rows/%s.tsv" % table, "w", encoding="utf-8") as f:
        f.write("\t".join(cols) + "\n")
        for r in rows:
            f.write("\t".join(str(v) for v in r) + "\n")

def read(table):
    lines = open("project_rows/%s.tsv" % table, encoding="utf-8").read().rstrip("\n").split("\n")
    return lines[0].split("\t"), [l.split("\t") for l in lines[1:]]

ps = [("ID", 0), ("LangID", 1033), ("CoordSysID", 118), ("CompactOnExit", "False"), ("DecimalDegrees", "False"),
      ("RaiseErrOnUnknownTag", "True"), ("InterruptOnError", "False"), ("ErrorMessageLogging", "True"),
      ("CalculateCoordinates", "True"), ("Sort", ""), ("RecentProjects", ""), ("RecentGeosets", ""),
      ("GeoidName", N), ("DefaultProjPath", ""), ("Long360", "False"), ("OpenLastProject", "True"),
      ("ApplyLastProjectCS", "True"), ("UseButtonPanel", "False"), ("ScaleBar", "True"), ("ParamVersion", 164),
      ("EllipseScale", 1), ("ReportSeparator", " | "), ("FTReport", 0), ("FReport", N), ("FavoriteScenarioID", 0),
      ("UnitLength", N), ("CalibrType", 1), ("Snap", "True"), ("SnapRange", 20), ("IGSName", "False"),
      ("MPServerProcess", N), ("ImportSystems", N), ("SatCalcTypes", N)]
pwrite("ProgramSettings", [k for k, _ in ps], [[v for _, v in ps]])

cols, rows = read("RTK_Settings")
over = {"Elev": 10, "scion": 4, "bMode": 3, "Static": 0, "UseGLONASS": 1, "IonoFactor": 1, "CutAngle": 7,
        "Pressure": 1010, "Temperature": 20, "Humidity": 90, "LeapSeconds": 14, "TestLevel": 0}
row = dict(zip(cols, rows[0]))
row.update(over)
allc = cols + [c for c in over if c not in cols]
r0 = dict(row, SettingsID=0)
r1 = dict(row, SettingsID=1, EphDir=N)
pwrite("RTK_Settings", allc, [[r0[c] for c in allc], [r1[c] for c in allc]])
cols, rows = read("RTK_R")
pwrite("RTK_R", cols, [r for r in rows if r[1] == "0"])
cols, rows = read("Units")
pwrite("Units", cols, rows)
cols, rows = read("ProjType")
lib = {"7": "MPR_OBLIQUE_MERCATOR", "8": "MPR_TRANSVERSE_MERCATOR", "20": "MPR_OBLIQUE_STEREOGRAPHIC"}
pwrite("ProjType", cols, [r[:4] + [lib.get(r[0], "")] for r in rows])
cols, rows = read("Ellipsoid")
elib = {"1": "ELL_WGS_72", "3": "ELL_KRASSOWSKY_1940"}
rows = [r[:9] + [elib.get(r[0], "")] for r in rows]
# PZ-90.02 and GSK-2011 as published with those frames.
rows.append(["104", "PZ90.02", N, "6378136", "298.25784", "PZ-90.02", N, "False", N, ""])
rows.append(["105", "GSK2011", N, "6378136.5", "298.2564151", "GSK-2011", N, "False", N, ""])
pwrite("Ellipsoid", cols, rows)
cols, rows = read("ProjCat")
rows += [["69", "Helenic Coordinate Systems", "Helenic Coordinate Systems", "False", "True"],
         ["70", "Gauss-Kruger (SK 42 (1))", "Gauss-Kruger (SK 42 (1))", "False", "True"]]
pwrite("ProjCat", cols, rows)
langs = [(0, "NEUTRAL"), (1028, "Chinese (Traditional)"), (1029, "Czech"), (1031, "German"), (1033, "English"),
         (1038, "Hungarian"), (1041, "Japanese"), (1045, "Polish"), (1046, "Portuguese (Brazil)"),
         (1048, "Romanian"), (1049, "Russian"), (1055, "Turkish"), (1058, "Ukrainian"), (1083, "Sami (Northern)"),
         (1110, "Galician"), (2052, "Chinese (Simplified)"), (2070, "Portuguese"), (3076, "Chinese (Hong Kong)"),
         (3079, "German (Austria)"), (3082, "Spanish"), (4122, "Croatian (Bosnia)"), (4155, "Norwegian (Bokmal)"),
         (7194, "Serbian (Cyrillic)"), (9275, "Inari Sami")]
pwrite("Lang", ["ID", "Lang"], langs)
pwrite("pgns_types", ["type", "name", "idstr", "Visible", "table"],
       [[1, "Country", 22012, "True", "pgns_country"], [2, "Zone27 (US)", N, "True", "pgns_zones27"],
        [3, "Zone83 (US)", N, "True", "pgns_zones83"], [4, "County (US)", N, "True", "pgns_county"],
        [5, "Region (RU)", 22013, "True", "pgns_rus_regions"]])
pwrite("SiteFrames", ["ID", "Name", "Comment"],
       [[1, "NAD_83(2011/CORS96/2007)", ""], [2, "NAD_83(PA11/PACP00)", ""], [3, "NAD_83(MA11/MARP00)", ""],
        [9, "WGS_84", ""], [21, "ITRF2000", ""], [22, "ITRF2005", ""], [23, "ITRF2008", ""]])
