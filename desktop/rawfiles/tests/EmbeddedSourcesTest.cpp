// Correction streams and meteo sentences recorded inside a native log in
// `>>` chunks: RTKLIB's testglo.rtcm3 cut into chunks between the log's
// epochs, and $WIXDR sentences of a weather sensor.
#include "rawfiles/EmbeddedSources.h"

#include "GnssTestDb.h"
#include "QrlTestEncoder.h"
#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace qvx;

namespace {

// Builds one epoch as four messages: the time of day in milliseconds, the satellite numbers 3 and
// 7, their ranges in the same order, and the closing "||".
std::string LogEpoch(uint32_t ms) {
    std::string rc;
    // Ranges go in as travel time in seconds: 21000000.25 m becomes about 0.07 s.
    for (double r : {21000000.25, 22000000.5}) rc += Bytes(r / gnss::kSpeedOfLight);
    return QrlMessage("~~", Bytes(ms)) + QrlMessage("SI", "\x03\x07") + QrlMessage("RC", rc) + QrlMessage("||", "");
}

std::string Header() {
    // The epochs carry only a time of day, so this date, 2009-10-02, fixes the day that the
    // imported times fall on.
    return QrlMessage("QR", "RLOGF QRL test Receiver Log File") + QrlMessage("RD", Bytes(uint16_t{2009}) + std::string{10, 2, 0});
}

struct LogImport {
    GnssTestDb db;
    std::unique_ptr<TQVX_QRL_AutoRTC_Reader> reader;
    std::string error;
    explicit LogImport(const std::string& bytes) {
        const std::string path = db.File("ROVER001.qrl");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the reader opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        db.project->Execute("DROP INDEX [RecID] ON [Epochs]");
        RFileInfo info;
        info.FileName = path;
        info.ShortName = "ROVER001.qrl";
        reader = std::make_unique<TQVX_QRL_AutoRTC_Reader>(info, db.param.get(), db.project.get());
        reader->Init();
        reader->SetLogSink([](const std::string&) {});
        try {
            reader->Import();
        } catch (const std::exception& e) {
            // Kept rather than rethrown, so that a test can assert on the message before it looks
            // at the tables.
            error = e.what();
        }
    }
    // An id of 0 means that nothing is bound, so a query with a `?` needs a nonzero id.
    int Count(const std::string& sql, int32_t id = 0) {
        dao::Variant v;
        if (id)
            db.project->QueryValueBound(sql, {id}, 0, v);
        else
            db.project->QueryValueBound(sql, {}, 0, v);
        return v.AsInt32();
    }
};

}  // namespace

TEST(EmbeddedSources, RtcmStreamBecomesAFileOfItsOwn) {
    std::ifstream f(std::string(MZ_TESTDATA_DIR) + "/rtcm3/testglo.rtcm3", std::ios::binary);
    const std::string stream{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // The log's epochs from 23:06:59 to 23:10:06, the stream spread over them.
    std::string log = Header();
    const int epochs = 188;
    // Rounded up so that the chunks cover the whole stream: 1000 bytes would give chunks of 6,
    // used up after 167 epochs.
    const size_t chunk = stream.size() / epochs + 1;
    for (int i = 0; i < epochs; ++i) {
        log += LogEpoch(static_cast<uint32_t>((23 * 3600 + 6 * 60 + 59 + i) * 1000));
        // The cuts ignore frame limits, so frames must be joined across chunks. The check skips
        // epochs left over once the stream is used up, where substr could throw.
        if (i * chunk < stream.size()) log += QrlMessage(">>", "\x05" + stream.substr(i * chunk, chunk));
    }
    // A body too short for a source byte is refused; one without data makes no source.
    log += QrlMessage(">>", "") + QrlMessage(">>", "\x06");
    LogImport run(log);
    ASSERT_EQ(run.error, "");
    const auto& ids = run.reader->FileIds();
    ASSERT_NE(ids[0], 0);
    ASSERT_NE(ids[1], 0);
    // Slot 0 is the log itself and slot 1 the stream; source 6 brought no data and takes no slot.
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs WHERE FileID = ?", ids[0]), epochs);
    // The stream's 186 epochs (convbin -r rtcm3: 23:07:00 to 23:10:05).
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs WHERE FileID = ?", ids[1]), 186);
    TQVX_FileHeader h(run.db.project.get(), run.db.param.get());
    ASSERT_TRUE(h.LoadByFileID(ids[1]));
    EXPECT_EQ(h.OrigFileTyp, 6);
    EXPECT_EQ(h.MarkerName, "base_ROVER001");
    EXPECT_EQ(h.GPSTimeBeg, EncodeGpsTime(2009, 10, 2, 23, 7, 0));
    EXPECT_NEAR(h.ApproxX, -3869297.5138, 1e-4);
}

TEST(EmbeddedSources, MeteoSentencesGiveOneHeaderWithTheirSamples) {
    std::string log = Header();
    for (int i = 0; i < 5; ++i) {
        log += LogEpoch(static_cast<uint32_t>((36000 + i) * 1000));
        // Each sentence arrives in two chunks.
        log += QrlMessage(">>", "\x02$WIXDR,C,21.5,C,T1,");
        // The line end comes only with this half, so ten chunks make five sentences.
        log += QrlMessage(">>", "\x02H,40,P,H1\r\n");
    }
    LogImport run(log);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM MeteoHeader"), 1);
    EXPECT_EQ(run.Count("SELECT Count(*) FROM MeteoObs"), 5);
    // The samples belong to the log's own file; unlike a correction stream, the sensor gets no
    // file id.
    EXPECT_EQ(run.Count("SELECT FileID FROM MeteoHeader"), run.reader->FileIds()[0]);
    EXPECT_EQ(run.reader->FileIds()[1], 0);
}
