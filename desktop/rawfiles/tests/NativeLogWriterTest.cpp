// A record set written as a native log and imported again: the same epoch
// times, codes, phases and GPS ephemerides (the log made by the test
// encoder from the message layouts, as no outside reader of these logs exists).
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/NativeLogWriter.h"

#include "GnssTestDb.h"
#include "QrlTestEncoder.h"
#include "core/Database.h"
#include "gnss/GpsTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

using namespace qvx;

namespace {

std::string SourceLog() {
    std::string s = QrlMessage("QR", "RLOGF QRL test Receiver Log File") + QrlMessage("PM", "rcv/ver/main=\"3.7.1\"") +
                    QrlMessage("PM", "rcv/id=\"ABC123\"") +
                    QrlMessage("RD", Bytes(uint16_t{2012}) + std::string{10, 14, 0});
    for (const char* text : {"_SIT=PILLAR1", "_ANT=TRM55971.00", "_ANH=1.5025", "_ANH=9.9"})
        s += QrlMessage("==", Bytes(uint32_t{36000000}) + std::string(1, '\0') + text);
    const double lambda1 = kSpeedOfLight / 1575.42e6;
    for (int i = 0; i < 10; ++i) {
        std::string si, rc, r2, pc, dc, ec;
        for (int k = 0; k < 3; ++k) {
            const double range = 21000000.0 + 1000000.0 * k + 0.37 * i;
            si += static_cast<char>(3 + 4 * k);
            rc += Bytes(range / kSpeedOfLight);
            r2 += Bytes(static_cast<float>(2.25 / kSpeedOfLight));
            pc += Bytes((range + 0.123 * k) / lambda1 + 1e6);
            dc += Bytes(int32_t{-1234567 * (k + 1)});
            ec += static_cast<char>(40 + k);
        }
        s += QrlMessage("~~", Bytes(static_cast<uint32_t>(36000000 + 1000 * i))) + QrlMessage("SI", si) +
             QrlMessage("RC", rc) + QrlMessage("2R", r2) + QrlMessage("PC", pc) + QrlMessage("DC", dc) +
             QrlMessage("EC", ec) + QrlMessage("||", "");
    }
    std::string ge(122, '\0');
    ge[0] = 3;
    const int32_t toc = 36000 + 3600;
    const int16_t week = 1710 % 1024;
    const double sqrtA = 5153.712345678, e = 0.0123456789, m0 = 0.25;
    std::memcpy(&ge[8], &toc, 4);
    std::memcpy(&ge[14], &week, 2);
    std::memcpy(&ge[32], &toc, 4);
    std::memcpy(&ge[38], &sqrtA, 8);
    std::memcpy(&ge[46], &e, 8);
    std::memcpy(&ge[54], &m0, 8);
    return s + QrlMessage("GE", ge);
}

void Import(GnssTestDb& db, const std::string& path) {
    db.project->Execute("DROP INDEX [RecID] ON [Epochs]");
    RFileInfo info;
    info.FileName = path;
    info.ShortName = "x.qrl";
    TQVX_QRL_Reader r(info, db.param.get(), db.project.get());
    r.Init();
    r.ComputePositions = false;
    r.SetLogSink([](const std::string&) {});
    r.Import();
}

struct Obs {
    double code, phase, doppler, l2;
};

std::map<GpsTime, std::map<int, Obs>> Read(GnssTestDb& db, int32_t recID) {
    std::map<GpsTime, std::map<int, Obs>> out;
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.Init();
    e.SetRecordset(db.project->OpenRecordset(e.BuildSelectSql(recID)), true);
    while (!e.Read())
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            out[e.GPSTime][int32_t{s.Sat}] = {s.Items[0].value, s.Items[1].value, s.Items[2].value, s.Items[9].value};
        }
    return out;
}

}  // namespace

TEST(NativeLogWriter, RecordSetRoundTrip) {
    GnssTestDb first;
    const std::string source = first.File("source.qrl");
    std::ofstream(source, std::ios::binary) << SourceLog();
    Import(first, source);
    // A record set over the imported file's epochs.
    first.project->Execute("INSERT INTO Recordset (FileID, Name) SELECT FileID, 'rec' FROM RinexFiles");
    dao::Variant rec;
    first.project->QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, rec);
    first.project->ExecuteBound("UPDATE Epochs SET RecID = ?", {rec.AsInt32()});
    const auto before = Read(first, rec.AsInt32());
    ASSERT_EQ(before.size(), 10u);
    // The first height text holds; the site names the file.
    TQVX_FileHeader h1(first.project.get(), first.param.get());
    ASSERT_TRUE(h1.LoadByFileID(1));
    EXPECT_EQ(h1.MarkerName, "PILLAR1");
    ASSERT_TRUE(h1.Antenna);
    EXPECT_DOUBLE_EQ(h1.Antenna->Height, 1.5025);

    const std::string out = first.File("out.qrl");
    {
        TQVX_QRL_Writer w(out, first.project.get(), first.param.get());
        w.Open(out);
        w.Prepare(rec.AsInt32());
        w.WriteLog();
        w.Close();
    }
    // Every message ends with CR LF and the log opens with its description.
    std::ifstream f(out, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written.rfind("QR", 0), 0u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");

    GnssTestDb second;
    const std::string copy = second.File("copy.qrl");
    std::filesystem::copy_file(out, copy);
    Import(second, copy);
    const auto after = Read(second, 0);
    ASSERT_EQ(after.size(), before.size());
    const double lambda1 = kSpeedOfLight / 1575.42e6;
    for (const auto& [t, sats] : before) {
        ASSERT_TRUE(after.count(t)) << t;
        ASSERT_EQ(after.at(t).size(), sats.size());
        for (const auto& [sat, o] : sats) {
            const Obs& a = after.at(t).at(sat);
            EXPECT_NEAR(a.code, o.code, 0.001) << sat;
            EXPECT_NEAR(a.l2, o.l2, 0.001) << sat;
            EXPECT_NEAR(a.phase / lambda1, o.phase / lambda1, 1e-4) << sat;
            EXPECT_NEAR(a.doppler, o.doppler, 1e-4) << sat;
        }
    }
    TQVX_FileHeader h2(second.project.get(), second.param.get());
    ASSERT_TRUE(h2.LoadByFileID(1));
    EXPECT_DOUBLE_EQ(h2.Antenna->Height, 1.5025);
    EXPECT_EQ(h2.Receiver.ReceiverNumber, "ABC123");
    EXPECT_EQ(h2.Receiver.ReceiverFirmwareVersion, "3.7.1");
    // The GPS ephemeris, to the layout's precision.
    auto nav = second.project->OpenRecordset("SELECT * FROM Navigations");
    ASSERT_FALSE(nav->Eof());
    EXPECT_NEAR(nav->GetDouble("roota"), 5153.712345678, 1e-9);
    EXPECT_NEAR(nav->GetDouble("ecc"), 0.0123456789, 1e-12);
    nav->MoveNext();
    EXPECT_TRUE(nav->Eof());
}

TEST(NativeLogWriter, EmptyRecordSetIsRefused) {
    GnssTestDb db;
    const std::string out = db.File("none.qrl");
    TQVX_QRL_Writer w(out, db.project.get(), db.param.get());
    w.Open(out);
    w.Prepare(99);
    EXPECT_THROW(w.WriteLog(), ExceptionQVX);
}
