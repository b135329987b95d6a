#!/usr/bin/python3
"""Writes the mission planner's city table (a C++ source) from the cities of
libgweather's Locations.xml (Debian package libgweather-4-common, GPL-2+);
a country without any city or station there takes the place of its time
zone from tzdata's zone.tab (public domain).

The country list and the number of entries of each country are the
planner's; the rows named in FIXED keep their values; every other row is a
city of that country from Locations.xml: the capital first where the file
has it, then the cities in the file's order. Coordinates are whole arc
minutes, south and west negative.

usage: make_city_table.py LOCATIONS.xml ZONE.tab OUT.cpp
"""
import sys
import xml.etree.ElementTree as ET

COUNTRIES = [
    "Afganistan", "Albania", "Algeria", "Angola", "Arabia", "Argentina", "Australia", "Austria", "Bangladesh",
    "Belgium", "Bolivia", "Botswana", "Brasil", "Bulgaria", "Cambodia", "Cameroon", "Canada", "Central African Rep",
    "Chad", "Chile", "China", "Colombia", "Congo", "Costa Rica", "Cuba", "Czech", "Denmark", "Dominican Rep.", "Egypt",
    "El Salvador", "Equador", "Ethiopia", "Finland", "France", "Gambia", "Germany", "Ghana", "Greece", "Guatemala",
    "Guinea", "Guinea Bissau", "Haiti", "Honduras", "Hong Kong", "Hungary", "Iceland", "India", "Indonesia", "Iran",
    "Iraq", "Ireland", "Israel", "Italy", "Ivory Coast", "Jamaica", "Japan", "Jordan", "Kenya", "Korea", "Kuwait",
    "Laos", "Lebanon", "Liberia", "Libya", "Luxembourg", "Madagascar", "Malaysia", "Mali", "Mexico", "Mongolia",
    "Morocco", "Mozambique", "Myanmar", "Namibia", "Nepal", "Netherlands", "New Zealand", "Newfoundland", "Nicaragua",
    "Nigeria", "North Korea", "Norway", "Pakistan", "Panama", "Paraguay", "Peru", "Philippines", "Poland", "Portugal",
    "Romania", "Russia", "Samoa", "Saudi Arabia", "Senegal", "Sierra Leone", "Singapore", "Somalia", "South Africa",
    "Spain", "Sri Lanka", "Sudan", "Sweden", "Switzerland", "Syria", "Tahiti", "Tanzania", "Thailand", "Tunisia",
    "Turkey", "Uganda", "UK", "Uruguay", "USA", "Venezuela", "Vietnam", "Yugoslavia", "Zaire", "Zambia", "Zimbabwe",
]
COUNTS = {"Australia": 6, "Canada": 13, "China": 3, "France": 2, "Germany": 3, "India": 3, "Israel": 2, "Italy": 3,
          "Japan": 5, "Mexico": 12, "New Zealand": 4, "Pakistan": 2, "Russia": 2, "South Africa": 4,
          "Switzerland": 2, "Turkey": 2, "UK": 4, "Vietnam": 2, "USA": 360}
FIXED = {"Afganistan": ["Kabul=2068,4150"], "Argentina": ["Buenos Aires=-2076,-3507"], "Equador": ["Quito=-14,-4715"],
         "New Zealand": ["Auckland=-2211,10485"], "Sweden": ["Stockhholm=3560,1082"], "USA": ["Acron=2462,-4888"]}
# The country of Locations.xml where the names differ.
SOURCE = {"Afganistan": "Afghanistan", "Arabia": "Saudi Arabia", "Brasil": "Brazil",
          "Central African Rep": "Central African Republic", "Congo": "Congo, Republic of the",
          "Czech": "Czech Republic", "Dominican Rep.": "Dominican Republic", "Equador": "Ecuador",
          "Guinea Bissau": "Guinea-Bissau", "Ivory Coast": "Côte d'Ivoire", "Korea": "South Korea",
          "Newfoundland": "Canada", "Tahiti": "French Polynesia", "UK": "United Kingdom", "USA": "United States",
          "Vietnam": "Viet Nam", "Yugoslavia": "Serbia", "Zaire": "Congo, Democratic Republic of the"}
CAPITALS = ["Tirana", "Algiers", "Luanda", "Riyadh", "Canberra", "Vienna", "Dhaka", "Brussels", "La Paz", "Gaborone",
            "Brasília", "Brasilia", "Sofia", "Phnom Penh", "Yaoundé", "Yaounde", "Ottawa", "Bangui", "N'Djamena",
            "Santiago", "Beijing", "Bogotá", "Bogota", "Brazzaville", "San José", "San Jose", "Havana", "Prague",
            "Copenhagen", "Santo Domingo", "Cairo", "San Salvador", "Addis Ababa", "Helsinki", "Paris", "Banjul",
            "Berlin", "Accra", "Athens", "Guatemala City", "Conakry", "Bissau", "Port-au-Prince", "Tegucigalpa",
            "Hong Kong", "Budapest", "Reykjavík", "Reykjavik", "New Delhi", "Delhi", "Jakarta", "Tehran", "Baghdad",
            "Dublin", "Jerusalem", "Tel Aviv", "Rome", "Yamoussoukro", "Abidjan", "Kingston", "Tokyo", "Amman",
            "Nairobi", "Seoul", "Kuwait City", "Kuwait", "Vientiane", "Beirut", "Monrovia", "Tripoli", "Luxembourg",
            "Antananarivo", "Kuala Lumpur", "Bamako", "Mexico City", "Ulaanbaatar", "Ulan Bator", "Rabat", "Maputo",
            "Yangon", "Windhoek", "Kathmandu", "Amsterdam", "Wellington", "St. John's", "Managua", "Abuja", "Lagos",
            "Pyongyang", "Oslo", "Islamabad", "Panama City", "Asunción", "Asuncion", "Lima", "Manila", "Warsaw",
            "Lisbon", "Bucharest", "Moscow", "Apia", "Dakar", "Freetown", "Singapore", "Mogadishu", "Pretoria",
            "Johannesburg", "Madrid", "Colombo", "Khartoum", "Bern", "Zurich", "Damascus", "Papeete", "Dar es Salaam",
            "Bangkok", "Tunis", "Ankara", "Istanbul", "Kampala", "London", "Montevideo", "Caracas", "Hanoi",
            "Belgrade", "Kinshasa", "Lusaka", "Harare"]


def places(country):
    """(name, lat, lon) of the country's cities in file order; its weather
    stations when it has no city."""
    out = [(c.findtext("_name"), c.findtext("coordinates")) for c in country.iter("city")]
    if not out:
        out = [(l.findtext("name"), l.findtext("coordinates")) for l in country.iter("location")]
    return [(n.strip(), *map(float, xy.split())) for n, xy in out if n and xy]


def zones(path):
    """Zone id -> (lat, lon) from ISO 6709 +DDMM+DDDMM or +DDMMSS+DDDMMSS."""
    out = {}
    for line in open(path, encoding="utf-8"):
        if line.startswith("#"):
            continue
        f = line.split("\t")
        c = f[1]
        k = next(i for i in range(1, len(c)) if c[i] in "+-")

        def angle(t, deg):
            v = int(t[1:1 + deg]) + int(t[1 + deg:3 + deg]) / 60 + (int(t[3 + deg:5 + deg]) / 3600 if len(t) > 3 + deg else 0)
            return -v if t[0] == "-" else v

        out[f[2].strip()] = (angle(c[:k], 2), angle(c[k:], 3))
    return out


def main():
    tree = ET.parse(sys.argv[1])
    tz = zones(sys.argv[2])
    by_name = {c.findtext("_name"): c for c in tree.iter("country")}
    rows = []
    for name in COUNTRIES:
        want = COUNTS.get(name, 1)
        entries = list(FIXED.get(name, []))
        taken = {e.split("=")[0] for e in entries}
        country = by_name[SOURCE.get(name, name)]
        if name == "Newfoundland":
            state = next(s for s in country.iter("state") if s.findtext("_name") == "Newfoundland and Labrador")
            pool = places(state)
        else:
            pool = places(country)
        if not pool:
            zone = country.findtext("tz-hint")
            pool = [(zone.split("/")[-1].replace("_", " "), *tz[zone])]
        pool.sort(key=lambda p: 0 if p[0] in CAPITALS else 1)
        for n, lat, lon in pool:
            if len(entries) >= want:
                break
            n = n.replace("=", "-").replace('"', "'")
            if n in taken:
                continue
            taken.add(n)
            entries.append("%s=%d,%d" % (n, round(lat * 60), round(lon * 60)))
        if len(entries) != want:
            sys.exit("%s: %d cities of %d" % (name, len(entries), want))
        rows.append((name, entries))
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("// Made by scripts/make_city_table.py from libgweather's Locations.xml; do not edit.\n")
        f.write('#include "MissionPointForm.h"\n\nnamespace qvx {\n\n')
        f.write("const std::vector<std::pair<std::string, std::vector<std::string>>>& CityTable() {\n")
        f.write("    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {\n")
        for name, entries in rows:
            f.write('        {"%s", {%s}},\n' % (name, ", ".join('"%s"' % e for e in entries)))
        f.write("    };\n    return table;\n}\n\n}  // namespace qvx\n")


main()
