// The text layer: reply lines, file listings, GGA sentences out and in,
// caster source tables, the byte windows and the event messages in a
// receiver's data.
#include "receivers/ByteQueue.h"
#include "receivers/EventMessages.h"
#include "receivers/NmeaPositions.h"
#include "receivers/QuarnCommands.h"
#include "receivers/SourceTable.h"

#include "gnss/models/Calendar.h"
#include "core/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace qvx;

namespace {

// Turns the outcome of a parse into text so that a table can hold it: "Quarn:" plus the message
// for a protocol error, "convert" for a number that cannot be read, and an empty string when
// nothing is thrown. Other exceptions pass through and fail the test.
std::string ReplyError(std::string_view line) {
    try {
        QuarnParseReply(line);
    } catch (const ExceptionQuarn& e) {
        return std::string("Quarn:") + e.what();
    } catch (const EConvertError&) {
        return "convert";
    }
    return "";
}

}  // namespace

// A good reply is "RE", three hexadecimal digits for the payload length, then the payload: 00a
// announces the ten characters of HelloWorld. A trailing line break is not counted. In the size
// error 3/2 means three announced and two found.
TEST(QuarnReply, LinesAsATable) {
    struct Case {
        const char* line;
        const char* payload;  // nullptr: fails with error
        const char* error;
    };
    const Case cases[] = {
        {"RE000", "", ""},
        {"RE002OK", "OK", ""},
        {"RE00aHelloWorld", "HelloWorld", ""},
        {"RE002OK\r\n", "OK", ""},
        {"RE003OK", nullptr, "Quarn:Quarn bad reply size: 3/2 RE003OK"},
        {"ERbad command", nullptr, "Quarn:Quarn command error: bad command"},
        {"Re002OK", nullptr, "Quarn:Quarn bad reply Re002OK"},
        {"hello", nullptr, "Quarn:Quarn bad reply hello"},
        {"REx02OK", nullptr, "convert"},
    };
    for (const Case& c : cases) {
        if (c.payload) {
            EXPECT_EQ(QuarnParseReply(c.line), c.payload) << c.line;
        } else {
            EXPECT_EQ(ReplyError(c.line), c.error) << c.line;
        }
    }
    // Payloads of several lines are joined without a separator. The flag decides what an ER line
    // does: true skips it and keeps the rest, false throws.
    EXPECT_EQ(QuarnParseReplies("RE004abcd\r\nRE002ef\r\n", false), "abcdef");
    EXPECT_EQ(QuarnParseReplies("RE004abcd\r\nER oops\r\nRE002ef\r\n", true), "abcdef");
    EXPECT_THROW(QuarnParseReplies("RE004abcd\r\nER oops\r\n", false), ExceptionQuarn);
    // Commands are addressed by number, so these lines fail if entries of the parameter table are
    // moved.
    EXPECT_EQ(QuarnPrintCommand(5), "print,/par/rcv/id");
    EXPECT_EQ(QuarnPrintCommand(6), "print,/par/rcv/model");
    EXPECT_EQ(QuarnParameters[2].Mode, 257u);
    // Counting the templated entries catches a table edit that the single lookups above would
    // miss.
    int templated = 0;
    for (const RQuarnObject& o : QuarnParameters) templated += static_cast<int>(o.Templated);
    EXPECT_EQ(templated, 7);
}

TEST(QuarnReply, FileListing) {
    const std::string body = "/log={a.jps={1024,2011-03-05 14:07:09},b_2.jps={20,2011/03/05T14:07:09}}";
    // The length prefix is computed from the body, so the listing can be edited without recounting
    // it.
    const std::string reply = FormatText("RE%3.3x", static_cast<int>(body.size())) + body + "\r\n";
    const auto files = QuarnParseFileList(reply, "ID1", "MNT");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].ShortName, "a.jps");
    EXPECT_EQ(files[0].Size, 1024);
    EXPECT_EQ(files[1].ShortName, "b_2.jps");
    EXPECT_EQ(files[1].ReceiverIdText, "ID1");
    EXPECT_EQ(files[1].ReservedText, "MNT");
    EXPECT_TRUE(files[1].FileName.empty());
    // Both separator styles give the same time: 2011-03-05 14:07:09.
    const double expected = gnss::models::DaysFromCivil(2011, 3, 5) + (14 * 3600 + 7 * 60 + 9) / 86400.0;
    EXPECT_DOUBLE_EQ(files[0].FileTime, expected);
    EXPECT_DOUBLE_EQ(files[1].FileTime, expected);
    EXPECT_TRUE(QuarnParseFileList("RE007/log={}\r\n", "", "").empty());
    // Hexadecimal 013 is 19, the true length of this body, so the size check passes and the
    // exception comes from the unreadable entry itself.
    EXPECT_THROW(QuarnParseFileList("RE013/log={a={x,2011-0}}\r\n", "", ""), EConvertError);
}

// Names are pasted into command text, where commas, colons and braces separate arguments and a
// line break would start another command. Each bad name breaks one such rule or leaves the log
// directory. The get and remove builders must throw on them rather than return a command.
TEST(QuarnReply, ReceiverFileNamesAreCheckedBeforeTheyBecomeCommands) {
    EXPECT_EQ(QuarnGetCommand("log0312a.jps", 512, 3, 5000), "get,log0312a.jps:{10,512,,,3},5000");
    EXPECT_EQ(QuarnPutCommand("a.jps", 256, 0), "put,/log/a.jps:{10,256},0");
    EXPECT_EQ(QuarnRemoveCommand("a.jps"), "remove,/log/a.jps");
    for (const char* bad : {"../x", "", ".hidden", "a,b", "a b", "a\r\nremove,/log/b", "x/y", "a:{1}"}) {
        EXPECT_FALSE(IsSafeReceiverFileName(bad)) << bad;
        EXPECT_THROW(QuarnGetCommand(bad, 512, 3, 0), ExceptionQuarn) << bad;
        EXPECT_THROW(QuarnRemoveCommand(bad), ExceptionQuarn) << bad;
    }
    EXPECT_EQ(QuarnStartGGACommand(1), "em,,nmea/GGA:1.00");
}

TEST(Nmea, ChecksumsAndSentences) {
    // The checksum is the XOR of all characters, as two hexadecimal digits: 61 ^ 62 ^ 63 gives 60.
    // With no characters it stays 00.
    EXPECT_EQ(NmeaChecksum("abc"), "60");
    EXPECT_EQ(NmeaChecksum(""), "00");
    // A sentence from the NMEA 0183 examples (checksum *47).
    EXPECT_EQ(NmeaChecksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), "47");

    struct Case {
        NmeaUtcTime t;
        double lat, lon;
        const char* expected;  // body between "$" and "*"
    };
    // In the first case 59.996 s rounds to 60.00 and must carry, so 12:34 becomes 12:35:00. In the
    // last, 59.994 s rounds down to 59.99 and the time stays within the day. Negative angles lose
    // their sign and show as S and W.
    const Case cases[] = {
        {{12, 34, 59.996}, 48.5, 11.25, "GPGGA,123500.00,4830.0000000,N,01115.0000000,E,1,5,1.50,100.0000,M,20.0000,M,,"},
        {{0, 0, 0.0}, -0.5, -0.5, "GPGGA,000000.00,0030.0000000,S,00030.0000000,W,1,5,1.50,100.0000,M,20.0000,M,,"},
        // 59.999999999' rounds to 60' and carries into the degrees.
        {{23, 59, 59.994},
         10 + 59.999999999 / 60,
         179 + 59.999999996 / 60,
         "GPGGA,235959.99,1100.0000000,N,18000.0000000,E,1,5,1.50,100.0000,M,20.0000,M,,"},
    };
    for (const Case& c : cases) {
        // Longitude is passed before latitude. The sentence holds the height above the geoid, so
        // 120 with a geoid height of 20 is written as 100.0000.
        const std::string s = NmeaMakeGGA(c.t, 1, 5, 1.5, 20.0, 120.0, c.lon, c.lat);
        EXPECT_EQ(s, std::string("$") + c.expected + "*" + NmeaChecksum(c.expected)) << c.expected;
    }
}

TEST(Nmea, ReadingGGA) {
    GgaPosition p;
    const std::string good = NmeaSentence("GPGGA,123519.50,4807.0380000,N,01131.0000000,W,4,08,0.9,100.0,M,20.0,M,,");
    ASSERT_TRUE(ParseGGA(good, p));
    EXPECT_EQ(p.Hour, 12);
    EXPECT_EQ(p.Minute, 35);
    EXPECT_DOUBLE_EQ(p.Second, 19.5);
    // Latitude and longitude come as degrees and minutes run together: 4807.038 is 48 degrees and
    // 7.038 minutes. West is returned as negative.
    EXPECT_NEAR(p.Lat, 48 + 7.038 / 60, 1e-12);
    EXPECT_NEAR(p.Lon, -(11 + 31.0 / 60), 1e-12);
    EXPECT_EQ(p.Quality, 4);
    EXPECT_EQ(p.Satellites, 8);
    EXPECT_DOUBLE_EQ(p.AltAboveGeoid, 100.0);
    EXPECT_DOUBLE_EQ(p.GeoidHeight, 20.0);

    std::string badSum = good;
    // Picks a digit that differs from the present one, so the checksum is wrong whatever the
    // sentence's true sum is.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const char* dropped[] = {
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,*47",   // 14 fields
        "$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59",  // not GP
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",     // no checksum
    };
    EXPECT_FALSE(ParseGGA(badSum, p));
    // The GN line carries its correct checksum, since changing P to N turns 47 into 59; it is
    // refused for its talker alone.
    for (const char* line : dropped) EXPECT_FALSE(ParseGGA(line, p)) << line;
    // NmeaSentence supplies a valid checksum, so the empty altitude field is what makes the parse
    // fail.
    EXPECT_FALSE(ParseGGA(NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,,M,46.9,M,,"), p));
    // Completeness is a matter of form: the true checksum of this text is 02, yet 00 is accepted.
    // One digit after the star means that the sentence is still cut short.
    EXPECT_TRUE(IsCompleteGGA("$GPGGA,x*00"));
    EXPECT_FALSE(IsCompleteGGA("$GPGGA,x*0"));
}

TEST(SourceTableText, StrLines) {
    const std::string text =
        "SOURCETABLE 200 OK\r\n"
        "CAS;caster.example;2101;X;Y;0;DEU;50;8;0.0.0.0;0;http://x\r\n"
        "NET;N;N;B;N;none;none;none;\r\n"
        "STR;MNT;Frankfurt;RTCM 3.1;1004(1),1005(10);2;GPS+GLONASS;EUREF;DEU;50.09;8,66;0;1;Receiver "
        "X;none;B;y;5000;host:2101:secret\r\n"
        "STR; LOW ;Src;rtcm 3.1;;0;GLONASS;;;x;;1;0;;;N;Y;0;a:b\r\n"
        "STR;TWO;Src;RTCM3.1;;1;GPS;;;1;2;0;0;;;D;N;0;a:b:c:d\n"
        "ENDSOURCETABLE\r\n";
    // Only STR lines become entries; the CAS and NET lines are passed over. The last STR line ends
    // in a bare line feed and must still be split off.
    const ASourceTable t = ParseSourceTable(text);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].Mountpoint, "MNT");
    EXPECT_EQ(t[0].Format, 8);
    EXPECT_EQ(t[0].Carrier, 2);
    EXPECT_EQ(t[0].NavSys, 2);
    EXPECT_DOUBLE_EQ(t[0].Lat, 50.09);
    // The table has 8,66 here: a decimal comma is read like a point.
    EXPECT_DOUBLE_EQ(t[0].Lon, 8.66);
    EXPECT_FALSE(t[0].NeedNmea);
    EXPECT_FALSE(t[0].SingleReceiver);
    EXPECT_EQ(t[0].Auth, 2);
    EXPECT_FALSE(t[0].Fee);  // "y" is not "Y"
    EXPECT_EQ(t[0].Bitrate, 5000);
    // Host, port and password come from the last field only when it has exactly two colons. The
    // other two entries, with one and three, leave the host empty.
    EXPECT_EQ(t[0].Host, "host");
    EXPECT_EQ(t[0].Port, "2101");
    EXPECT_EQ(t[0].Password, "secret");
    EXPECT_EQ(t[1].Mountpoint, "LOW");
    EXPECT_EQ(t[1].Format, 0);  // lower case is no format name
    EXPECT_EQ(t[1].NavSys, 0);  // GLONASS alone
    // An unreadable latitude becomes NaN and the entry is kept, whereas an unreadable carrier, as
    // in the throwing case below, raises EConvertError.
    EXPECT_TRUE(std::isnan(t[1].Lat));
    EXPECT_TRUE(t[1].NeedNmea);
    EXPECT_TRUE(t[1].SingleReceiver);
    EXPECT_TRUE(t[1].Fee);
    EXPECT_EQ(t[1].Host, "");  // one colon
    EXPECT_EQ(t[2].Format, 0);
    EXPECT_EQ(t[2].Host, "");  // three colons
    EXPECT_EQ(t[2].Auth, 3);
    EXPECT_TRUE(ParseSourceTable("SOURCETABLE 200 OK\r\nCAS;a\r\nNET;b\r\nENDSOURCETABLE\r\n").empty());
    EXPECT_THROW(ParseSourceTable("STR;M;S;RTCM 3;;x;GPS\r\n"), EConvertError);
    // A short line keeps the fields it lacks at their defaults.
    const ASourceTable shortLine = ParseSourceTable("STR;M;S;RTCM 3\r\n");
    ASSERT_EQ(shortLine.size(), 1u);
    EXPECT_EQ(shortLine[0].Format, 6);
    EXPECT_EQ(SourceFormatName(5), "RTCM 2.3");
}

// Lines in the forms casters write their source tables today (an IGS-style
// caster with multi-system streams, a community caster, a mix of full names
// and abbreviations); what the mount-point table shows for each.
TEST(SourceTableText, FormatsAndSystemsOfTodaysCasters) {
    // Each case checks the text shown beside the code derived from it. The format code needs the
    // exact spelling, so RTCM3.2 without a space is shown as sent but has code 0. System names are
    // matched in either case. NavSys is 2 for GPS with GLONASS, 1 for GPS without it, and 0
    // without GPS, whatever other systems are named.
    const struct {
        const char* line;
        const char* format;  // as shown
        int code;
        const char* systems;  // as shown
        uint16_t bits;
        int navSys;
    } cases[] = {
        {"STR;ABMF00GLP0;Les Abymes;RTCM 3.3;1006(10),1008(10),1019,1020,1077(1),1087(1),1097(1),1127(1),1230(10);2;"
         "GPS+GLO+GAL+BDS+QZS+SBAS;IGS;GLP;16.26;-61.53;0;0;SEPT POLARX5;none;B;N;15200;",
         "RTCM 3.3", 10, "GPS+GLO+GAL+BDS+QZS+SBAS", kSysGps | kSysGlonass | kSysGalileo | kSysBeiDou | kSysQzss | kSysSbas, 2},
        {"STR;FARM01;Boulder;RTCM 3.2;1005(10),1074(1),1084(1),1094(1),1124(1),1230(10);2;GPS+GLO+GAL+BDS;SNIP;USA;40.01;"
         "-105.27;1;0;sNTRIP;none;B;N;3200;",
         "RTCM 3.2", 9, "GPS+GLO+GAL+BDS", kSysGps | kSysGlonass | kSysGalileo | kSysBeiDou, 2},
        {"STR;VRS3;Net;RTCM 3.2;1004,1012;2;GPS+GLONASS+Galileo+BeiDou;N;DEU;50.0;8.0;1;1;VRS;none;B;N;9600;", "RTCM 3.2", 9,
         "GPS+GLONASS+Galileo+BeiDou", kSysGps | kSysGlonass | kSysGalileo | kSysBeiDou, 2},
        {"STR;GAL1;X;RTCM 3.4;1077,1097;2;GPS+GAL;N;FRA;45;2;0;0;R;none;N;N;0;", "RTCM 3.4", 11, "GPS+GAL", kSysGps | kSysGalileo,
         1},
        {"STR;GLO1;X;RTCM3.2;;2;glo+gal;N;RUS;55;37;0;0;R;none;N;N;0;", "RTCM3.2", 0, "glo+gal", kSysGlonass | kSysGalileo, 0},
        {"STR;CMR1;X;CMR+;;2;GPS;N;USA;40;-100;0;0;R;none;N;N;0;", "CMR+", 0, "GPS", kSysGps, 1},
        {"STR;EMPTY;X;;;0;;N;USA;40;-100;0;0;R;none;N;N;0;", "UNKNOWN", 0, "UNKNOWN", 0, 0},
    };
    for (const auto& c : cases) {
        const ASourceTable t = ParseSourceTable(c.line);
        ASSERT_EQ(t.size(), 1u) << c.line;
        EXPECT_EQ(SourceFormatText(t[0]), c.format) << c.line;
        EXPECT_EQ(t[0].Format, c.code) << c.line;
        EXPECT_EQ(NavSystemsText(t[0]), c.systems) << c.line;
        EXPECT_EQ(NavSystemsOf(t[0].NavSystems), c.bits) << c.line;
        EXPECT_EQ(t[0].NavSys, c.navSys) << c.line;
    }
    // An entry of the register has no caster texts: its codes name it.
    RNTRIPSourceData own;
    own.Format = 8, own.NavSys = 2;
    EXPECT_EQ(SourceFormatText(own), "RTCM 3.1");
    EXPECT_EQ(NavSystemsText(own), "GPS+GLO");
}

// The window holds 3087 bytes. A single write larger than that throws, while a write that fits by
// itself pushes out the oldest unread bytes when space runs short.
TEST(ByteQueue, WindowRules) {
    TQVX_ByteQueue q;
    std::vector<uint8_t> big(3088, 1);
    EXPECT_THROW(q.Write(big.data(), 3088), ExpNTRIPError);
    EXPECT_EQ(q.Write(big.data(), 3087), 3087);
    q.Clear();
    // 3000 unread and 200 more: the oldest 113 go, 3087 stay, in order.
    std::vector<uint8_t> a(3000), b(200);
    std::iota(a.begin(), a.end(), 0);
    std::fill(b.begin(), b.end(), 0xEE);
    q.Write(a.data(), 3000);
    q.Write(b.data(), 200);
    EXPECT_EQ(q.Count(), 3087);
    EXPECT_EQ(q.DroppedBytes(), 113);
    // The bytes of a count upwards from 0, so the value at the front tells how many were dropped.
    EXPECT_EQ(q.Unread()[0], static_cast<uint8_t>(113));
    EXPECT_EQ(q.Unread()[3086], 0xEE);
    // Read bytes make room without a drop.
    q.Clear();
    q.Write(a.data(), 3000);
    uint8_t sink[3000];
    EXPECT_EQ(q.Read(sink, 2500), 2500);
    q.Write(b.data(), 200);
    // Of 3000 bytes 2500 were read, and the remaining 500 plus 200 new ones fit. The drop count is
    // still 113 because Clear does not reset it.
    EXPECT_EQ(q.Count(), 700);
    EXPECT_EQ(q.DroppedBytes(), 113);
    q.Remove(10, 5);
    EXPECT_EQ(q.Count(), 695);
    // After the read the front is byte 2500, so offset 10 held byte 2510. Removing five bytes
    // there brings up byte 2515, compared by its low eight bits.
    EXPECT_EQ(q.Unread()[10], static_cast<uint8_t>(2515 & 0xFF));
}

TEST(EventMessage, FoundOnlyWithAGoodChecksum) {
    // The time is in milliseconds of the day: 3723004 is 01:02:03.004.
    const std::string ev = MakeEventMessage(3723004, 0, "MARK 1");
    const std::string data = "abc" + ev + "xyz";
    size_t offset = 0, length = 0;
    RFreeEventQRL e;
    // The span only views the string. A temporary passed to it lasts until the end of the full
    // expression, which is long enough for the calls below.
    auto span = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    ASSERT_EQ(FindEventMessage(span(data), offset, length, e), EventSearch::Found);
    EXPECT_EQ(offset, 3u);
    EXPECT_EQ(length, ev.size());
    EXPECT_EQ(e.TimeOfDayMs, 3723004u);
    EXPECT_EQ(e.Kind, 0);
    EXPECT_EQ(e.Text, "MARK 1");
    std::string bad = data;
    // Changes the last byte of the message itself, not of the text after it, so the message no
    // longer agrees with its checksum.
    bad[3 + ev.size() - 1] ^= 0x55;
    EXPECT_EQ(FindEventMessage(span(bad), offset, length, e), EventSearch::None);
    // Ten bytes are the three leading letters and the first seven of the message. The result must
    // be Incomplete and not None, so that a caller can tell a cut message from data without one.
    EXPECT_EQ(FindEventMessage(span(data.substr(0, 10)), offset, length, e), EventSearch::Incomplete);
    EXPECT_EQ(FindEventMessage(span(std::string("==zz1234567")), offset, length, e), EventSearch::None);
}
