"""Zone codes and mnemonics of the State Plane tables, by projection kind."""

SPC83_LAMBERT = """5010 AK10, 0301 AR_N, 0302 AR_S, 0401 CA_1, 0402 CA_2, 0403 CA_3, 0404 CA_4, 0405 CA_5, 0406 CA_6, 0501 CO_N, 0502 CO_C, 0503 CO_S, 0600 CT__, 0903 FL_N, 1401 IA_N, 1402 IA_S, 1501 KS_N, 1502 KS_S, 1600 KY1Z, 1601 KY_N, 1602 KY_S, 1701 LA_N, 1702 LA_S, 1703 LASH, 1900 MD__, 2001 MA_M, 2002 MA_I, 2111 MI_N, 2112 MI_C, 2113 MI_S, 2201 MN_N, 2202 MN_C, 2203 MN_S, 2500 MT__, 2600 NE__, 3104 NY_L, 3200 NC__, 3301 ND_N, 3302 ND_S, 3401 OH_N, 3402 OH_S, 3501 OK_N, 3502 OK_S, 3601 OR_N, 3602 OR_S, 3701 PA_N, 3702 PA_S, 3900 SC__, 4001 SD_N, 4002 SD_S, 4100 TN__, 4201 TX_N, 4202 TXNC, 4203 TX_C, 4204 TXSC, 4205 TX_S, 4301 UT_N, 4302 UT_C, 4303 UT_S, 4501 VA_N, 4502 VA_S, 4601 WA_N, 4602 WA_S, 4701 WV_N, 4702 WV_S, 4801 WI_N, 4802 WI_C, 4803 WI_S, 5200 PRVI"""
SPC83_OBLIQUE = "5001 AK_1"
SPC83_TM = """0101 AL_E, 0102 AL_W, 5002 AK_2, 5003 AK_3, 5004 AK_4, 5005 AK_5, 5006 AK_6, 5007 AK_7, 5008 AK_8, 5009 AK_9, 0201 AZ_E, 0202 AZ_C, 0203 AZ_W, 0700 DE__, 0901 FL_E, 0902 FL_W, 1001 GA_E, 1002 GA_W, 5101 HI_1, 5102 HI_2, 5103 HI_3, 5104 HI_4, 5105 HI_5, 1101 ID_E, 1102 ID_C, 1103 ID_W, 1201 IL_E, 1202 IL_W, 1301 IN_E, 1302 IN_W, 1801 ME_E, 1802 ME_W, 2301 MS_E, 2302 MS_W, 2401 MO_E, 2402 MO_C, 2403 MO_W, 2701 NV_E, 2702 NV_C, 2703 NV_W, 2800 NH__, 2900 NJ__, 3001 NM_E, 3002 NM_C, 3003 NM_W, 3101 NY_E, 3102 NY_C, 3103 NY_W, 3800 RI__, 4400 VT__, 4901 WY_E, 4902 WYEC, 4903 WYWC, 4904 WY_W"""

SPC27_OBLIQUE = "5001 AK_1"
SPC27_ALASKA = "5002 AK_2, 5003 AK_3, 5004 AK_4, 5005 AK_5, 5006 AK_6, 5007 AK_7, 5008 AK_8, 5009 AK_9"
SPC27_LAMBERT = """5010 AK10, 0301 AR_N, 0302 AR_S, 0401 CA_1, 0402 CA_2, 0403 CA_3, 0404 CA_4, 0405 CA_5, 0406 CA_6, 0407 CA_7, 0501 CO_N, 0502 CO_C, 0503 CO_S, 0600 CT__, 0903 FL_N, 1401 IA_N, 1402 IA_S, 1501 KS_N, 1502 KS_S, 1601 KY_N, 1602 KY_S, 1701 LA_N, 1702 LA_S, 1703 LASH, 1900 MD__, 2001 MA_M, 2002 MA_I, 2111 MILN, 2112 MILC, 2113 MILS, 2201 MN_N, 2202 MN_C, 2203 MN_S, 2501 MT_N, 2502 MT_C, 2503 MT_S, 2601 NE_N, 2602 NE_S, 3104 NY_L, 3200 NC__, 3301 ND_N, 3302 ND_S, 3401 OH_N, 3402 OH_S, 3501 OK_N, 3502 OK_S, 3601 OR_N, 3602 OR_S, 3701 PA_N, 3702 PA_S, 3901 SC_N, 3902 SC_S, 4001 SD_N, 4002 SD_S, 4100 TN__, 4201 TX_N, 4202 TXNC, 4203 TX_C, 4204 TXSC, 4205 TX_S, 4301 UT_N, 4302 UT_C, 4303 UT_S, 4501 VA_N, 4502 VA_S, 4601 WA_N, 4602 WA_S, 4701 WV_N, 4702 WV_S, 4801 WI_N, 4802 WI_C, 4803 WI_S, 5201 PRVI, 5202 SX__, 5300 SA__"""
SPC27_TM = """0101 AL_E, 0102 AL_W, 0201 AZ_E, 0202 AZ_C, 0203 AZ_W, 0700 DE__, 0901 FL_E, 0902 FL_W, 1001 GA_E, 1002 GA_W, 5101 HI_1, 5102 HI_2, 5103 HI_3, 5104 HI_4, 5105 HI_5, 1101 ID_E, 1102 ID_C, 1103 ID_W, 1201 IL_E, 1202 IL_W, 1301 IN_E, 1302 IN_W, 1801 ME_E, 1802 ME_W, 2101 MITE, 2102 MITC, 2103 MITW, 2301 MS_E, 2302 MS_W, 2401 MO_E, 2402 MO_C, 2403 MO_W, 2701 NV_E, 2702 NV_C, 2703 NV_W, 2800 NH__, 2900 NJ__, 3001 NM_E, 3002 NM_C, 3003 NM_W, 3101 NY_E, 3102 NY_C, 3103 NY_W, 3800 RI__, 4400 VT__, 4901 WY_E, 4902 WYEC, 4903 WYWC, 4904 WY_W"""


def zones(text):
    return [tuple(item.split()) for item in text.replace("\n", " ").split(", ")]


def read_init(path):
    """PROJ init file -> {code: {key: value}}."""
    out, cur, code = {}, None, None
    for line in open(path):
        line = line.split("#")[0].strip()
        if not line:
            continue
        for tok in line.split():
            if tok.startswith("<") and tok.endswith(">") and tok != "<>":
                code = tok[1:-1]
                cur = out.setdefault(code, {})
            elif tok == "<>":
                code = None
            elif cur is not None and code is not None:
                k, _, v = tok.partition("=")
                cur[k] = v
    return out


def dms(text):
    """PROJ angle text (d, ', ") -> degrees."""
    import re
    m = re.fullmatch(r"(-?)(\d+(?:\.\d*)?)(?:d(\d+(?:\.\d*)?)?(?:'(\d+(?:\.\d*)?)?)?(?:\"?)?)?([NSEW]?)", text)
    if not m:
        return float(text)
    sign = -1 if m.group(1) else 1
    deg = float(m.group(2)) + float(m.group(3) or 0) / 60 + float(m.group(4) or 0) / 3600
    if m.group(5) in ("S", "W"):
        sign = -sign
    return sign * deg
