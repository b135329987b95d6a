// The SP3, RINEX clock, navigation and ANTEX readers on published files; expected
// values are the files' own fields (the grep in each comment shows them).
#include "gnss/files/Antex.h"
#include "gnss/files/RinexClock.h"
#include "gnss/files/RinexNav.h"
#include "gnss/files/Sp3.h"
#include "gnss/files/TextLines.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gnss::files;

using test::Replaced;
using test::Text;

// Groups the records by satellite under keys such as "G1": the number is not padded, so "G01"
// finds nothing here. Each vector keeps the order in which the reader hands the records out. A
// refused file gives an empty map, even if records came before the refusal, so the tests take an
// empty map as a refusal and read the reason from error.
std::map<std::string, std::vector<Sp3Position>> Sp3Records(const std::string& text, std::string& error) {
    std::map<std::string, std::vector<Sp3Position>> out;
    if (!ReadSp3(
            text, {}, [&](const Sp3Position& p) { out[std::string(1, p.System) + std::to_string(p.Number)].push_back(p); },
            error))
        out.clear();
    return out;
}

// igs15904.sp3's first record: grep -m1 '^PG01' (no clock: 999999.999999).
TEST(Sp3, TimeSystemsTakeTheRecordsToGpsTime) {
    const std::string igs = Text("sp3/igs15904.sp3");
    const double first = GpsSecondsOf(2010, 7, 1, 0, 0, 0);
    // BDT runs 14 s behind GPS time and TAI 19 s ahead of it, both constant, so one sum converts
    // them. UTC and GLONASS time carry leap seconds, so no fixed shift would hold, and the reader
    // must refuse them.
    const struct {
        const char* system;
        double shift;  // s added to reach GPS time; NAN: refused
    } cases[] = {{"GPS", 0}, {"GAL", 0}, {"QZS", 0}, {"BDT", 14}, {"TAI", -19}, {"UTC", NAN}, {"GLO", NAN}};
    for (const auto& c : cases) {
        std::string error;
        // The new name has three letters like the old one, so the columns after it stay where they
        // were and only the time system changes.
        const auto r = Sp3Records(Replaced(igs, "%c G  cc GPS", std::string("%c G  cc ") + c.system), error);
        // NAN compares unequal even to itself, so the refused cases have to be picked out with
        // isnan.
        if (std::isnan(c.shift)) {
            EXPECT_TRUE(r.empty()) << c.system;
            EXPECT_EQ(error, "line 13: time system other than GPS, GAL, QZS, BDT or TAI") << c.system;
            continue;
        }
        ASSERT_EQ(r.count("G1"), 1u) << c.system << ": " << error;
        const Sp3Position& p = r.at("G1").front();
        EXPECT_DOUBLE_EQ(p.Time, first + c.shift) << c.system;
        // The file gives kilometres and Sp3Position metres: 18392.619117 km becomes 18392619.117
        // m.
        EXPECT_DOUBLE_EQ(p.X, 18392619.117);
        EXPECT_DOUBLE_EQ(p.Z, -17846346.485);
        EXPECT_FALSE(p.HasClock);
        // One day at 900 s has 86400 / 900 = 96 epochs, and a record without a clock still counts
        // as a position.
        EXPECT_EQ(r.at("G1").size(), 96u);
    }
}

TEST(Sp3, RefusalsNameTheLine) {
    const std::string igs = Text("sp3/igs15904.sp3");
    const struct {
        std::string text, error;
    } cases[] = {
        {Text("sp3/example1.sp3a"), "line 1: not SP3 version b, c or d"},
        {"## 1590", "line 1: not an SP3 file"},
        {Replaced(igs, "*  2010  7  1  0  0", "*  2010 13  1  0  0"), "line 23: a malformed epoch line"},
        {Replaced(igs, "PG01  18392.619117", "PG01  18392.6x9117"), "line 24: a malformed position record"},
        {Replaced(igs, "PG01  18392.619117", "PG01 918392999.117"), "line 24: a position out of range"},
        {igs.substr(0, igs.find("*  2010")) + "EOF\n", "no epoch in the SP3 file"},
        {Replaced(igs, "## 1590", "## 15x0"), "line 2: a malformed SP3 header line"},
        {Replaced(igs, "*  2010  7  1  0  0  0.00000000", "*  2010  7  1  0  0"), "line 23: a malformed epoch line"},
        {Replaced(igs, "PG01  18392.619117   7490.690408 -17846.346485 999999.999999", "PG01  18392.619117   7490.690408"),
         "line 24: a malformed position record"},
        {Replaced(igs, "PG01  18392.619117", "PQ01  18392.619117"), "line 24: a malformed position record"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(Sp3Records(c.text, error).empty());
        // The whole message is compared, since an empty map alone would not tell one refusal from
        // another.
        EXPECT_EQ(error, c.error);
    }
}

// What SP3 allows besides its usual form reads as that form: a blank
// system letter is GPS (ids, records), blank values are the format's
// missing ones (a blank clock no clock, a blank position no record).
TEST(Sp3, BlankLettersAreGpsAndBlankValuesMissing) {
    const std::string igs = Text("sp3/igs15904.sp3");
    std::string error;
    const auto usual = Sp3Records(igs, error);
    ASSERT_FALSE(usual.empty()) << error;
    // Blanks the letter of the first three ids in the satellite list; the list then mixes both
    // spellings, and both must name the same satellites.
    std::string blank = Replaced(igs, "+   32   G01G02G03", "+   32    01 02 03");
    // Blanking the letter also moves the loop on: the spot at "at" no longer matches "\nPG", so
    // the next find from the same place goes to the following record.
    for (size_t at = 0; (at = blank.find("\nPG", at)) != std::string::npos;) blank[at + 2] = ' ';
    const auto read = Sp3Records(blank, error);
    ASSERT_EQ(read.size(), usual.size()) << error;
    for (const auto& [id, records] : usual) {
        // at() throws for an id that is absent, so this also checks that the keys agree, which
        // equal map sizes alone would not show.
        ASSERT_EQ(read.at(id).size(), records.size()) << id;
        // The digits are the same in both texts, so the values must be equal to the bit and need
        // no tolerance.
        EXPECT_EQ(read.at(id).back().X, records.back().X) << id;
        EXPECT_EQ(read.at(id).back().Clock, records.back().Clock) << id;
    }
    // grep -m1 '^PG02': a blank clock field; then G01's first position blank.
    const auto noClock = Sp3Records(Replaced(igs, "-21416.801336    269.108429", "-21416.801336              "), error);
    ASSERT_FALSE(noClock.empty()) << error;
    EXPECT_FALSE(noClock.at("G2").front().HasClock);
    // The unchanged file has a clock at this record, so its absence above comes from the blank
    // field alone.
    EXPECT_TRUE(usual.at("G2").front().HasClock);
    // 42 blanks cover the three 14-column coordinates, so the clock field keeps its place.
    const auto noPosition =
        Sp3Records(Replaced(igs, "PG01  18392.619117   7490.690408 -17846.346485", "PG01" + std::string(42, ' ')), error);
    ASSERT_FALSE(noPosition.empty()) << error;
    // One of the 96 records falls out, and the rest of the file is still read.
    EXPECT_EQ(noPosition.at("G1").size(), 95u);
}

// Two days in either order, one of them twice: every epoch once, in order.
TEST(Sp3, ConsecutiveDaysJoinInTimeOrder) {
    std::string error;
    const auto a = Sp3Records(Text("sp3/igs15904.sp3"), error), b = Sp3Records(Text("sp3/igs15905.sp3"), error);
    ASSERT_FALSE(a.empty() || b.empty()) << error;
    std::vector<Sp3Position> all;
    // The later day goes in first, so the second call has to put its records in front of those
    // already there; the third call brings only epochs that are present and must add nothing.
    JoinPrecise(all, b.at("G5"));
    JoinPrecise(all, a.at("G5"));
    JoinPrecise(all, b.at("G5"));
    ASSERT_EQ(all.size(), a.at("G5").size() + b.at("G5").size());
    // The step is also 900 s across midnight, from 23:45 of the first day to 00:00 of the second;
    // a repeated epoch would show as 0 and a wrong order as a negative step.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_DOUBLE_EQ(all[i].Time - all[i - 1].Time, 900) << i;
}

// GRGS's 30 s clocks of 2020 day 177 (its first 60 records): grep -m1 '^AS E01'.
// The line-driven reader over a text; Refusal None when it read to the end.
struct Sp3Run {
    // Runs the whole reading in the constructor and keeps what was reached. After a refusal,
    // header and lines hold what was read before it and why tells the cause, so a test looks at
    // why.What before it relies on lines.
    Sp3Header header;
    std::vector<Sp3Line> lines;
    Sp3Refusal why;
    explicit Sp3Run(const std::string& text) {
        Lines in{text};
        // The stream pulls its input through two callbacks: one fills in the next line, the other
        // tells whether the text is used up. Both refer to locals of this constructor, which is
        // enough because the stream ends with it.
        Sp3Stream stream(
            [&](std::string& line) {
                std::string_view l;
                // At the end of the text the line is cleared; otherwise the reader would be given
                // the previous line a second time.
                if (in.Next(l))
                    line.assign(l);
                else
                    line.clear();
            },
            [&] { return in.pos >= text.size(); });
        // The header is read in the order in which it stands in the file, times before satellites,
        // and the records follow. The || stops at the first refusal, so nothing later is read from
        // a header that failed.
        if (!stream.ReadTimes(header, why) || !stream.ReadSatellites(header, why)) return;
        Sp3Line l;
        // Next fetches a line and Decode fills in its fields. Next also returns false at the plain
        // end of the file, so the loop's end alone does not tell success from refusal; why does.
        while (stream.Next(l, why)) {
            if (!stream.Decode(l, why)) return;
            // The same l serves every turn of the loop, so a copy is stored once its fields are
            // decoded.
            lines.push_back(l);
        }
    }
};

// igs15904.sp3's header (head -15) and its first records (grep -m1 '^PG02').
TEST(Sp3Stream, HeaderFieldsAndRecordDetails) {
    const Sp3Run run(Text("sp3/igs15904.sp3"));
    ASSERT_EQ(run.why.What, Sp3Refusal::None) << run.why.Text;
    const Sp3Header& h = run.header;
    // The file writes a small c ("#cP2010"); the header holds the version as a capital.
    EXPECT_EQ(h.Version, 'C');
    EXPECT_EQ(h.Start.Year, 2010);
    EXPECT_EQ(h.Epochs, 96);
    // Trim takes off the blanks around the text, so the check does not depend on the field's
    // padding.
    EXPECT_EQ(Trim(h.CoordSystem), "IGS05");
    EXPECT_EQ(Trim(h.Agency), "IGS");
    EXPECT_EQ(h.Week, 1590);
    EXPECT_EQ(h.Interval, 900);
    // The date fields agree with each other: week 1590 and 345600 s are 1590 * 7 + 4 = 11134 days
    // after 6 January 1980 (MJD 44244), which gives 55378, or 1 July 2010.
    EXPECT_EQ(h.Mjd, 55378);
    ASSERT_EQ(h.Satellites.size(), 32u);
    EXPECT_EQ(h.Satellites[24].Number, 25);
    ASSERT_EQ(h.Accuracy.size(), 32u);
    // Accuracy runs parallel to Satellites: index 24 is the same satellite, G25, in both.
    EXPECT_EQ(h.Accuracy[24], 6);
    EXPECT_EQ(h.TimeSystem, "GPS");
    EXPECT_EQ(h.BasePosition, 1.25);
    EXPECT_EQ(h.BaseClock, 1.025);
    // Each of the 96 epochs gives one epoch line and 32 positions. So lines[0] is the first epoch,
    // lines[1] G01 and lines[2] G02, the indices used here and in the next test.
    ASSERT_EQ(run.lines.size(), 96u * 33);
    EXPECT_EQ(run.lines[0].Type, Sp3Line::Epoch);
    const Sp3Line& g02 = run.lines[2];
    EXPECT_EQ(g02.Type, Sp3Line::Position);
    EXPECT_EQ(g02.Satellite.Id, "G02");
    // Value holds x, y, z and clock in the file's own units, kilometres and microseconds; this
    // reader does not convert to metres as ReadSp3 does.
    EXPECT_EQ(g02.Value[0], -14889.160729);
    EXPECT_EQ(g02.Value[3], 269.108429);
    // Sigma follows the order of Value: the record ends in "7  6  8 110", so index 2 belongs to z
    // and index 3 to the clock.
    EXPECT_EQ(g02.Sigma[2], 8);
    EXPECT_EQ(g02.Sigma[3], 110);
}

TEST(Sp3Stream, RefusalsSayWhatAndWhere) {
    const std::string igs = Text("sp3/igs15904.sp3");
    // Each case changes one spot and names both the kind of refusal and the piece of text that
    // goes with it. For example, the seconds of week 999999 lie past the 604800 s of a week, and
    // hour 25 comes back as the text "25".
    const struct {
        const char *from, *to;
        Sp3Refusal::Kind what;
        const char* text;
    } cases[] = {
        {"#cP2010", "#aP2010", Sp3Refusal::UnknownVersion, "a"},
        {"#cP2010", "XcP2010", Sp3Refusal::NotSp3, ""},
        {"## 1590 345600", "## 1590 999999", Sp3Refusal::NotSp3, ""},
        {"+   32   G01", "+  300   G01", Sp3Refusal::SatelliteCount, ""},
        {"+   32   G01", "+   32   X01", Sp3Refusal::UnknownSatellite, "X"},
        {"++         0  2", "xx         0  2", Sp3Refusal::HeaderLine, "C"},
        {"PG01  18392", "PX01  18392", Sp3Refusal::UnknownSatellite, "X"},
        {"18392.619117", "18392.6x9117", Sp3Refusal::NotANumber, "18392.6x9117"},
        {"  7  6  8 110", "  7  6 .5 110", Sp3Refusal::NotAnInteger, ".5"},
        {"*  2010  7  1  0  0", "*  2010  7  1 25  0", Sp3Refusal::NotATime, "25"},
    };
    for (const auto& c : cases) {
        // A fresh run for each case, so no state of a refused reading carries over to the next.
        const Sp3Run run(Replaced(igs, c.from, c.to));
        EXPECT_EQ(run.why.What, c.what) << c.to;
        EXPECT_EQ(Trim(run.why.Text), c.text) << c.to;
    }
    // A blank letter is GPS; a blank id (no number either) is no satellite.
    const Sp3Run gps(Replaced(igs, "PG02 -14889", "P 02 -14889"));
    ASSERT_EQ(gps.why.What, Sp3Refusal::None) << gps.why.Text;
    EXPECT_EQ(gps.lines[2].Satellite.System, 'G');
    EXPECT_EQ(gps.lines[2].Satellite.Number, 2);
    // The Id is built from the letter as understood, not copied from the columns: "P 02" gives
    // "G02".
    EXPECT_EQ(gps.lines[2].Satellite.Id, "G02");
    // With a blank letter taken as GPS, the number has to decide: blank or 0 names no satellite,
    // and the header is refused.
    for (const char* id : {"   ", "  0"}) {
        const Sp3Run none(Replaced(igs, "+   32   G01", std::string("+   32   ") + id));
        EXPECT_EQ(none.why.What, Sp3Refusal::UnknownSatellite) << id;
    }
    // A record cut before the end of z is refused; blank values read as missing.
    const Sp3Run cut(Replaced(igs, "PG02 -14889.160729  -5131.952946", "PG02 -14889.160729  -5131.95\n"));
    EXPECT_EQ(cut.why.What, Sp3Refusal::NotANumber);
    // Only x and the clock are blanked here, each by 14 spaces, so y and z stay in their columns.
    const Sp3Run blank(Replaced(igs, "PG02 -14889.160729  -5131.952946 -21416.801336    269.108429",
                                "PG02" + std::string(14, ' ') + "  -5131.952946 -21416.801336" + std::string(14, ' ')));
    ASSERT_EQ(blank.why.What, Sp3Refusal::None) << blank.why.Text;
    // The line-driven reader keeps such a record and fills in the format's marks for missing: 0
    // for a coordinate and 999999.999999 for the clock. Whoever uses Value must test for them.
    EXPECT_EQ(blank.lines[2].Value[0], 0);
    EXPECT_EQ(blank.lines[2].Value[3], 999999.999999);
    // A "+" line too short for its count reads as no satellites (it used to
    // end the desktop's import with a bare out-of-range exception).
    const Sp3Run plus(Replaced(igs, "+   32   G01G02G03G04G05G06G07G08G09G10G11G12G13G14G15G16G17", "+"));
    EXPECT_EQ(plus.header.SatelliteCount, 0);
    EXPECT_TRUE(plus.header.Satellites.empty());
    // Fortran's D exponent reads as E.
    const Sp3Run d(Replaced(igs, "PG02 -14889.160729", "PG02 -1.48891607D4"));
    ASSERT_EQ(d.why.What, Sp3Refusal::None) << d.why.Text;
    EXPECT_DOUBLE_EQ(d.lines[2].Value[0], -14889.1607);
}

TEST(RinexClock, SatelliteRecordsAndRefusals) {
    const std::string grg = Text("clock/GRG0MGXFIN_20201770000_head.clk");
    std::vector<ClockRecord> read;
    std::string error;
    ASSERT_TRUE(ReadRinexClock(
        grg, [&](const ClockRecord& c) { read.push_back(c); }, error))
        << error;
    ASSERT_EQ(read.size(), 60u);
    EXPECT_EQ(read[0].Satellite, "E01");
    // Day 177 of the leap year 2020 is 25 June: 152 days up to the end of May, and 25 more.
    EXPECT_DOUBLE_EQ(read[0].Time, GpsSecondsOf(2020, 6, 25, 0, 0, 0));
    // Seconds, as in the file: about -0.88 ms.
    EXPECT_DOUBLE_EQ(read[0].Clock, -0.884707516318E-03);
    // clocks of a BeiDou analysis centre in BDT, 14 s behind GPS time
    std::vector<ClockRecord> bdt;
    // Only the name of the time system changes, at the same width; the epochs keep their digits,
    // so the times must come out 14 s later and the clocks unchanged.
    ASSERT_TRUE(ReadRinexClock(
        Replaced(grg, "   GPS                                                      TIME SYSTEM ID",
                 "   BDT                                                      TIME SYSTEM ID"),
        [&](const ClockRecord& c) { bdt.push_back(c); }, error))
        << error;
    ASSERT_EQ(bdt.size(), read.size());
    EXPECT_DOUBLE_EQ(bdt[0].Time, read[0].Time + 14);
    EXPECT_DOUBLE_EQ(bdt[0].Clock, read[0].Clock);
    // Besides the header faults, a satellite clock of 1.88 s is refused although it is a
    // well-formed number.
    const struct {
        std::string text, error;
    } cases[] = {
        {Replaced(grg, "CLOCK DATA", "OBSERVATION"), "line 1: not a RINEX clock file"},
        {Replaced(grg, "   GPS                                                      TIME SYSTEM ID",
                  "   UTC                                                      TIME SYSTEM ID"),
         "line 4: clocks in UTC time are not taken (GPS, GAL, QZS, IRN, BDT or TAI)"},
        {Replaced(grg, "-0.884707516318E-03", " 1.884707516318E+00"), "bad satellite clock record"},
        {Replaced(grg, "END OF HEADER", "END OF HEADEX"), "the header has no END OF HEADER"},
        {"", "not a RINEX clock file (empty)"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadRinexClock(
            c.text, [](const ClockRecord&) {}, error));
        // Looks for a part of the message, because some of the expected texts here leave out the
        // line number.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The ANTEX of the test day (esbc2020.atx): sed -n '735,745p;160,172p'.
TEST(Antex, ReceiversBySatelliteAndRadomeAndSatellitesByDate) {
    Antex atx;
    std::string error;
    ASSERT_TRUE(ParseAntex(Text("ppp-esbc-2020177/esbc2020.atx"), atx, error)) << error;
    // Starts as the opposite of the expected answer, so the check fails if Receiver leaves the
    // flag alone.
    bool radomeless = true;
    // The name is 20 columns: the type padded to 16, then the four letters of the radome. With
    // fewer blanks it would be another name.
    const AntexEntry* ash = atx.Receiver("ASH701945E_M    NONE", &radomeless);
    ASSERT_NE(ash, nullptr);
    EXPECT_FALSE(radomeless);
    const AntennaFrequency& l1 = ash->Frequencies.at("G01");
    EXPECT_DOUBLE_EQ(l1.Offset[0], 0.0006);
    // ANTEX gives millimetres and the entry holds metres: 91.24 mm becomes 0.09124.
    EXPECT_DOUBLE_EQ(l1.Offset[2], 0.09124);
    EXPECT_DOUBLE_EQ(l1.VariationAt(10), -0.00092);
    // Halfway between the nodes at 5 and 10 degrees the value is their mean, (-0.24 - 0.92) / 2 =
    // -0.58 mm, so the table is read linearly between nodes.
    EXPECT_DOUBLE_EQ(l1.VariationAt(7.5), (-0.00024 - 0.00092) / 2);
    // With radome XXXX an entry is still found, and the flag tells the caller that it is not for
    // the radome asked for.
    ASSERT_NE(atx.Receiver("ASH701945E_M    XXXX", &radomeless), nullptr);
    EXPECT_TRUE(radomeless);
    const double valid = GpsSecondsOf(2009, 3, 24, 0, 0, 0);
    // A satellite code passes from one spacecraft to another, so the time picks the entry. One day
    // after the start of validity finds this one; one day before it, below, must not.
    const AntexEntry* g01 = atx.Satellite("G01", valid + 86400);
    ASSERT_NE(g01, nullptr);
    EXPECT_EQ(g01->Type, "BLOCK IIR-M");
    EXPECT_DOUBLE_EQ(g01->Frequencies.at("G02").Offset[2], 0.7);
    EXPECT_DOUBLE_EQ(g01->Frequencies.at("G02").Step, 1);
    EXPECT_NE(atx.Satellite("G01", valid - 86400), g01);
    // A filter of satellite codes leaves the rest as no satellite's entries.
    Antex none;
    // The filter refuses every code, yet the parse succeeds: satellites left out are no error,
    // they are just not found later.
    ASSERT_TRUE(ParseAntex(Text("ppp-esbc-2020177/esbc2020.atx"), none, error, [](std::string_view) { return false; }));
    EXPECT_EQ(none.Satellite("G01", valid + 86400), nullptr);
    // The label starts at column 26 instead of 61 and no antenna follows; the text is refused.
    EXPECT_FALSE(ParseAntex("     1.4            M    ANTEX VERSION / SYST\n", none, error));
}

// What the catalogue keeps of igs05.atx's AOAD/M_T NONE (sed -n '2300,2310p'):
// the grid by azimuth, the method line and SINEX code; and of the test
// day's G01 (esbc2020.atx, sed -n '160,166p') the dates and the code.
TEST(Antex, CatalogueKeepsGridsSerialsAndDates) {
    Antex atx;
    int line = 0;
    std::string error;
    const auto all = [](std::string_view) { return true; };
    ASSERT_TRUE(ReadAntexCatalogue(Text("antenna/igs05.atx"), atx, all, line, error)) << line << ": " << error;
    const AntexEntry* aoad = atx.Receiver("AOAD/M_T        NONE");
    ASSERT_NE(aoad, nullptr);
    EXPECT_EQ(aoad->Method, "ROBOT               Geo++ GmbH               1    27-JAN-03");
    EXPECT_EQ(aoad->Sinex, "IGS05_1627");
    const AntennaFrequency& g01 = aoad->Frequencies.at("G01");
    EXPECT_EQ(g01.DAzi, 5);
    EXPECT_EQ(g01.Zen2, 90);
    // Nodes stand at both ends of the range: 90 / 5 + 1 = 19.
    ASSERT_EQ(g01.Noazi.size(), 19u);
    EXPECT_DOUBLE_EQ(g01.Noazi[1], -0.00024);
    // Azimuths 0 and 360 both have a row, so there are 360 / 5 + 1 = 73. The first index is the
    // azimuth row and the second the zenith node.
    ASSERT_EQ(g01.ByAzimuth.size(), 73u);
    EXPECT_DOUBLE_EQ(g01.ByAzimuth[0][1], -0.00028);  // 0.0 azimuth, 5 degrees zenith
    EXPECT_DOUBLE_EQ(g01.ByAzimuth[1][4], -0.00348);  // 5.0 azimuth, 20 degrees zenith
    EXPECT_DOUBLE_EQ(g01.Offset[2], 0.09124);

    Antex day;
    ASSERT_TRUE(ReadAntexCatalogue(Text("ppp-esbc-2020177/esbc2020.atx"), day, all, line, error)) << error;
    const AntexEntry* sat = day.Satellite("G01", GpsSecondsOf(2010, 1, 1, 0, 0, 0));
    ASSERT_NE(sat, nullptr);
    EXPECT_EQ(sat->SerialNumber, "G01");
    EXPECT_EQ(sat->Sinex, "IGS05_1627");
    EXPECT_DOUBLE_EQ(sat->ValidFrom, GpsSecondsOf(2009, 3, 24, 0, 0, 0));
    // Fifteen nodes one degree apart span 14 degrees: a satellite's table covers only the narrow
    // cone towards the Earth.
    EXPECT_EQ(sat->Frequencies.at("G01").Noazi.size(), 15u);

    // An individually calibrated antenna is an entry with its serial, not the type.
    const std::string head = "     1.4            M                                       ANTEX VERSION / SYST\n";
    // The serial follows the 20-column name with no blank between ("NONE12345"), so only the
    // column tells where it starts.
    const std::string own =
        "                                                            START OF ANTENNA\n"
        "TEST ANT        NONE12345                                   TYPE / SERIAL NO\n"
        "     0.0                                                    DAZI\n"
        "     0.0  90.0  45.0                                        ZEN1 / ZEN2 / DZEN\n"
        "   R01                                                      START OF FREQUENCY\n"
        "      1.00      2.00     50.00                              NORTH / EAST / UP\n"
        "   NOAZI    0.00   -1.00   -2.00\n"
        "   R01                                                      END OF FREQUENCY\n"
        "                                                            END OF ANTENNA\n";
    // Both readers take the same text and must agree on the serial, the units and the lookup.
    for (const bool catalogue : {false, true}) {
        Antex one;
        ASSERT_TRUE(catalogue ? ReadAntexCatalogue(head + own, one, all, line, error) : ParseAntex(head + own, one, error))
            << error;
        ASSERT_EQ(one.Entries.size(), 1u);
        EXPECT_EQ(one.Entries[0].SerialNumber, "12345");
        EXPECT_DOUBLE_EQ(one.Entries[0].Frequencies.at("R01").Noazi[2], -0.002);
        // The type's name must not find this entry: its values belong to one single antenna and
        // would be wrong for others of the type.
        EXPECT_EQ(one.Receiver("TEST ANT        NONE"), nullptr);
    }
}

// A zenith step too fine for a grid (below 0.1 degree; real files use 1 or
// 5) is refused by the engine's reading as by the catalogue's: a step of
// 1e-300 once made a grid of 1e300 nodes.
TEST(Antex, RefusesAZenithStepTooFineForAGrid) {
    const std::string head = "     1.4            M                                       ANTEX VERSION / SYST\n";
    // Each text is seven characters, of which the first is dropped below, leaving the six columns
    // of DZEN. Zero and a negative step are refused along with the too fine ones, as none of them
    // can divide the zenith range into nodes.
    for (const char* dzen : {" 1e-300", "   0.01", "    0.0", "   -5.0"}) {
        const std::string text = head +
                                 "                                                            START OF ANTENNA\n"
                                 "TEST ANT        NONE                                        TYPE / SERIAL NO\n"
                                 "     0.0                                                    DAZI\n"
                                 "     5.0  90.0" +
                                 std::string(dzen).substr(1) + std::string(39, ' ') +
                                 " ZEN1 / ZEN2 / DZEN\n"
                                 "   G01                                                      START OF FREQUENCY\n"
                                 "      1.00      2.00     50.00                              NORTH / EAST / UP\n"
                                 "   NOAZI    0.00   -1.00   -2.00\n"
                                 "   G01                                                      END OF FREQUENCY\n"
                                 "                                                            END OF ANTENNA\n";
        Antex a;
        std::string error;
        EXPECT_FALSE(ParseAntex(text, a, error)) << dzen;
        EXPECT_NE(error.find("DZEN"), std::string::npos) << dzen << ": " << error;
    }
}

// A receiver antenna of one frequency with azimuth rows, after its file's head.
const std::string kAntexHead = "     1.4            M                                       ANTEX VERSION / SYST\n";
const std::string kAntexAntenna =
    "                                                            START OF ANTENNA\n"
    "TEST ANT        NONE                                        TYPE / SERIAL NO\n"
    "   180.0                                                    DAZI\n"
    "     0.0  90.0  45.0                                        ZEN1 / ZEN2 / DZEN\n"
    "   G01                                                      START OF FREQUENCY\n"
    "      1.00      2.00     50.00                              NORTH / EAST / UP\n"
    "   NOAZI    0.00   -1.00   -2.00\n"
    "     0.0    0.00   -1.00   -2.00\n"
    "   180.0    0.00   -1.00   -2.00\n"
    "   360.0    0.00   -1.00   -2.00\n"
    "   G01                                                      END OF FREQUENCY\n"
    "                                                            END OF ANTENNA\n";

// Offsets and variations no antenna has (1e308 mm, past 10 m or 1 m) are
// refused at their line by both readings, whichever row holds them.
TEST(Antex, ValuesNoAntennaHasAreRefusedByLine) {
    const std::string& head = kAntexHead;
    const std::string& antenna = kAntexAntenna;
    // Each pair is equally wide, so no other column moves. 10000.01 and 1001.00 are millimetres,
    // just past 10 m and 1 m; the last case shows that an azimuth row is held to the same limit as
    // NOAZI.
    const struct {
        const char* from;
        const char* to;
        int line;
        const char* error;
    } cases[] = {
        {"     50.00    ", "  1.0E+308    ", 7, "an offset is at most 10 m"},
        {"      1.00  ", "  10000.01  ", 7, "an offset is at most 10 m"},
        {"   NOAZI    0.00", "   NOAZI  1.E308", 8, "at most 1 m"},
        {"   180.0    0.00", "   180.0 1001.00", 10, "at most 1 m"},
    };
    for (const auto& c : cases) {
        std::string t = head + antenna;
        // A pattern that is not in the text makes replace throw std::out_of_range, so a case
        // cannot pass without having changed anything.
        t.replace(t.find(c.from), std::string(c.from).size(), c.to);
        for (const bool catalogue : {false, true}) {
            SCOPED_TRACE(std::string(c.to) + (catalogue ? ", the catalogue" : ", the engine"));
            Antex a;
            std::string error;
            int line = 0;
            const auto all = [](std::string_view) { return true; };
            EXPECT_FALSE(catalogue ? ReadAntexCatalogue(t, a, all, line, error) : ParseAntex(t, a, error));
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // The two readers report the place differently: the catalogue's sets the line
            // argument, while ParseAntex writes it into the message.
            if (catalogue)
                EXPECT_EQ(line, c.line) << error;
            else
                EXPECT_NE(error.find("line " + std::to_string(c.line)), std::string::npos) << error;
        }
    }
}

// The catalogue's refusals, each at its line.
TEST(Antex, CatalogueRefusalsNameTheLine) {
    const std::string& head = kAntexHead;
    const std::string& antenna = kAntexAntenna;
    // Works on a new copy each time, so the cases do not add up; the replacement may have another
    // length than the original.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = head + antenna;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const struct {
        std::string text;
        int line;
        const char* error;
    } cases[] = {
        {head + antenna, 0, ""},
        {replaced("   180.0    0.00", "   170.0    0.00"), 10, "azimuth row out of order"},
        {replaced("   180.0    0.00", "   NOAZI    0.00"), 10, "a second NOAZI row"},
        {replaced("   180.0                 ", "   400.0                 "), 6, "bad DAZI"},
        {replaced("END OF FREQUENCY", "START OF FREQUENCY"), 12, "a frequency has no END OF FREQUENCY"},
        {replaced("TEST ANT", std::string(5000, 'x')), 3, "line too long"},
        {replaced("   NOAZI    0.00", "   NOAZI    0,00"), 8, "'0,00' is not a number"},
        {replaced("   360.0    0.00   -1.00   -2.00\n", ""), 11, "frequency G01 has an incomplete table"},
        // A grid line of no step within the frequency, before its values
        // (a fuzzed file: the values' shift divided by the zero step).
        {replaced("   NOAZI", "      1.00      0.00                                        ZEN1 / ZEN2 / DZEN\n   NOAZI"), 9,
         "bad ZEN1 / ZEN2 / DZEN"},
    };
    for (const auto& c : cases) {
        Antex atx;
        int line = 0;
        std::string error;
        EXPECT_EQ(ReadAntexCatalogue(
                      c.text, atx, [](std::string_view) { return true; }, line, error),
                  c.line == 0)
            << c.error;
        EXPECT_EQ(line, c.line) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

namespace {

// Records by system of RINEX 2 and 3 files as others write them; the counts
// are the records' first lines after END OF HEADER
// (grep -c '^[ 0-9][0-9] [ 0-9][0-9] ' for RINEX 2, grep -c '^[A-Z][0-9 ][0-9] ' for RINEX 3).
TEST(RinexNav, RecordsOfEverySystemAndTheHeader) {
    // In these RINEX 2 files the satellite system is a blank, and kind N or G tells GPS from
    // GLONASS; in RINEX 3 the kind is N and the system has its own letter, M for mixed files.
    const struct {
        const char* file;
        double version;
        char kind, system;
        int leap;
        std::map<char, int> records;
    } cases[] = {
        {"rinex/07590920.05n", 2.10, 'N', ' ', 13, {{'G', 162}}},
        {"rinex/brdc0910.09g", 2.01, 'G', ' ', 15, {{'R', 912}}},
        {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", 3.04, 'N', 'M', 18, {{'E', 4}}},
        {"rinex/qzss_nav3.14n", 3.03, 'N', 'J', 16, {{'J', 1}}},
    };
    for (const auto& c : cases) {
        NavHeader h;
        std::map<char, int> read;
        std::string error;
        ASSERT_TRUE(ReadRinexNav(
            Text(c.file), h, {}, {},
            [&](const NavRecord& r) {
                EXPECT_FALSE(r.Damaged) << c.file << " line " << r.Line;
                ++read[r.System];
                return true;
            },
            error))
            << c.file << ": " << error;
        EXPECT_DOUBLE_EQ(h.Version, c.version) << c.file;
        EXPECT_EQ(h.Kind, c.kind) << c.file;
        EXPECT_EQ(h.System, c.system) << c.file;
        EXPECT_EQ(h.LeapSeconds, c.leap) << c.file;
        // Comparing whole maps also fails on a record of a system that is not listed, not just on
        // a wrong count.
        EXPECT_EQ(read, c.records) << c.file;
    }
}

// The first GPS record of 07590920.05n: grep -A1 -m1 '^ 1 05'; the year of
// two digits is taken to 2005, D exponents read.
TEST(RinexNav, ValuesAndRefusals) {
    const std::string nav = Text("rinex/07590920.05n");
    NavHeader h;
    std::vector<NavRecord> read;
    std::string error;
    // The filter is given the system letter; only G is let through, so read[0] is a GPS record.
    ASSERT_TRUE(ReadRinexNav(
        nav, h, {}, [](char s) { return s == 'G'; },
        [&](const NavRecord& r) {
            read.push_back(r);
            return true;
        },
        error));
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read[0].Year, 2005);
    EXPECT_EQ(read[0].Month, 4);
    EXPECT_EQ(read[0].Day, 2);
    EXPECT_EQ(read[0].Hour, 2);
    EXPECT_DOUBLE_EQ(read[0].Values[0], 3.966595977540e-04);
    // Values runs on across the lines of a record: 0 to 2 are the clock terms of the epoch line,
    // so 4 is the second number of the line after it.
    EXPECT_DOUBLE_EQ(read[0].Values[4], -5.218750000000e+01);
    // Ends the text inside the last record, after many whole ones.
    const std::string cut = nav.substr(0, nav.size() - 100);
    // An empty error means the file must read. So one damaged value does not refuse the whole
    // file, while a cut record, a wrong version or a header without an end does.
    const struct {
        std::string text, error;
    } cases[] = {
        {cut, "navigation record cut short"},
        {Replaced(nav, " 1.400000000000D+02", " 1.4000000000x0D+02"), ""},  // a damaged value: the record is marked
        {Replaced(nav, "     2.10", "     1.00"), "line 1: not a RINEX 2 or 3 navigation file"},
        {Replaced(nav, "END OF HEADER", "END OF HEADEX"), "no END OF HEADER"},
    };
    for (const auto& c : cases) {
        const bool ok = ReadRinexNav(
            c.text, h, {}, {}, [](const NavRecord&) { return true; }, error);
        EXPECT_EQ(ok, c.error.empty()) << c.error;
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// The desktop reads products in the user's locale (Qt sets it from the
// environment); a decimal comma there must not change a number read.
TEST(PreciseProducts, ReadAlikeInADecimalCommaLocale) {
    // Puts the numeric locale back on every way out, including the returns inside ASSERT and
    // GTEST_SKIP. The locale belongs to the whole process, so without this the tests that run
    // later would inherit it.
    struct NumericLocale {
        // A null locale only asks for the current one. The name is copied into a string because a
        // later setlocale may overwrite the buffer it points to.
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~NumericLocale() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } keep;
    std::string error;
    const auto sp3C = Sp3Records(Text("sp3/igs15904.sp3"), error);
    std::vector<ClockRecord> clocksC, clocksDe;
    ASSERT_TRUE(ReadRinexClock(
        Text("clock/GRG0MGXFIN_20201770000_head.clk"), [&](const ClockRecord& c) { clocksC.push_back(c); }, error));
    // The first readings are finished before this switch, as they are what the later ones are
    // compared with. Everything below runs with the decimal comma in force.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    const auto sp3De = Sp3Records(Text("sp3/igs15904.sp3"), error);
    ASSERT_FALSE(sp3De.empty()) << error;
    ASSERT_EQ(sp3De.size(), sp3C.size());
    const Sp3Position& a = sp3C.at("G1").front();
    const Sp3Position& b = sp3De.at("G1").front();
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.Z, b.Z);
    // A reader that follows the locale would stop at the point and give 18392 km, a whole number
    // of metres. This also catches the case where both readings were cut alike and so compare
    // equal.
    EXPECT_NE(a.X, std::floor(a.X));  // a fraction read, not cut at the point
    ASSERT_TRUE(ReadRinexClock(
        Text("clock/GRG0MGXFIN_20201770000_head.clk"), [&](const ClockRecord& c) { clocksDe.push_back(c); }, error))
        << error;
    ASSERT_EQ(clocksDe.size(), clocksC.size());
    EXPECT_DOUBLE_EQ(clocksDe[0].Clock, -0.884707516318E-03);
    Antex atx;
    ASSERT_TRUE(ParseAntex(Text("ppp-esbc-2020177/esbc2020.atx"), atx, error)) << error;
    const AntexEntry* ash = atx.Receiver("ASH701945E_M    NONE");
    ASSERT_NE(ash, nullptr);
    EXPECT_DOUBLE_EQ(ash->Frequencies.at("G01").Offset[2], 0.09124);
    // With the comma as the locale's decimal sign, "1,5" must still be refused and the point still
    // be read.
    const struct {
        const char* text;
        bool ok;
        double value;
    } numbers[] = {{" 1.5D+01", true, 15}, {"+0.25", true, 0.25}, {"-3.", true, -3}, {"+-1", false, 0},
                   {"+", false, 0},        {"1,5", false, 0},     {"", false, 0}};
    for (const auto& n : numbers) {
        double v = 0;
        EXPECT_EQ(FortranNumber(n.text, v), n.ok) << n.text;
        // The value is compared only on success; what a refused text leaves in v is not part of
        // the check.
        if (n.ok) EXPECT_EQ(v, n.value) << n.text;
    }
}

// The plain decimals the readers meet most (observation fields, clock
// offsets, orbit values) read to the same bits as std::from_chars, which
// rounds correctly: signs, zeros, points at either end, 15 digits and the
// forms past the short way (16 digits, exponents, bad text).
TEST(FortranNumber, PlainDecimalsReadAsFromChars) {
    // the full path: the trimmed text, D as E, one '+' allowed, std::from_chars
    const auto expectLikeFromChars = [](const std::string& text) {
        std::string t = Trim(text);
        for (char& c : t)
            if (c == 'D' || c == 'd') c = 'E';
        // std::from_chars takes a leading minus but no plus, so one plus is removed by hand. A
        // second sign behind it must then be refused, or "+-1" would read as -1.
        const bool sign = !t.empty() && t[0] == '+';
        if (sign) t.erase(0, 1);
        double want = 0, got = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), want);
        // The end pointer must reach the end of the text, or "1.2.3" would pass as 1.2. isfinite
        // turns away "inf" and "nan", which from_chars accepts.
        const bool ok = !t.empty() && !(sign && (t[0] == '+' || t[0] == '-')) && r.ec == std::errc() &&
                        r.ptr == t.data() + t.size() && std::isfinite(want);
        ASSERT_EQ(FortranNumber(text, got), ok) << '[' << text << ']';
        if (ok) {
            // -0.0 == 0.0 is true, so the comparison of values below would miss a lost minus sign.
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << '[' << text << ']';
            EXPECT_EQ(got, want) << '[' << text << ']';
        }
    };
    // Whole numbers of 15 digits fit a double exactly, being below 2^53; those of 16 digits may
    // not. 9007199254740993 is 2^53 + 1, halfway between two doubles, and must round to the even
    // one, 9007199254740992.
    for (const char* text : {"  23456789.123",
                             " -1234567.890",
                             "0",
                             "-0",
                             "-0.000",
                             "+0.000",
                             "   .5",
                             "5.",
                             "-.125",
                             "999999999999999",
                             "99999999999999.9",
                             "0.000000000000001",
                             "1234567890123456",
                             "0.1234567890123456",
                             "1.e3",
                             "1.5D+01",
                             ".",
                             "-",
                             "+-1",
                             "1.2.3",
                             "12 3",
                             "\t7.25\r",
                             "0.1",
                             "0.3",
                             "2.675",
                             "9007199254740993",
                             "123456789012.345"})
        expectLikeFromChars(text);
    // F14.3 fields and clock offsets of every size, by a fixed generator
    uint64_t state = 0x9e3779b97f4a7c15u;
    for (int n = 0; n < 200000; ++n) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Gives 1 to 15 digits with 0 to all of them after the point, so these texts keep within
        // the 15 digits of the short way.
        const int digits = 1 + static_cast<int>(state % 15), decimals = static_cast<int>((state >> 8) % (digits + 1));
        std::string body;
        // Each digit is taken from the state shifted 3 bits further than for the last; with at
        // most 15 digits the shift ends at 12 + 3 * 14 = 54, below the 64 bits of the state.
        for (int k = 0; k < digits; ++k) body += static_cast<char>('0' + (state >> (12 + 3 * (k % 16))) % 10);
        // Counts from the right: "12345" with 3 decimals becomes "12.345", and with as many
        // decimals as digits the text starts with the point. With no decimals no point is written.
        if (decimals > 0) body.insert(body.size() - static_cast<size_t>(decimals), ".");
        if ((state >> 60) & 1) body.insert(0, "-");
        // Puts 0 to 3 blanks in front, as in a right-aligned field; the minus is already in body,
        // so the blanks come before the sign.
        expectLikeFromChars(std::string(static_cast<size_t>((state >> 56) % 4), ' ') + body);
    }
}

}  // namespace
