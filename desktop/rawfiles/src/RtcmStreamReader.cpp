/*
 * Imports a recorded RTCM 3, CMR or UBX file into the project. ImportFile finds a reference date,
 * unpacks the file if necessary, and feeds it block by block to the parser for its format, which
 * saves epochs and file rows through the shared epoch, ephemeris and header objects. All of this
 * happens in one database transaction. The ids of the rows, the dating and the parser's notes are
 * kept in the reader for its caller.
 */
#include "rawfiles/RtcmStreamReader.h"

#include "core/ProgramDatabase.h"
#include "core/LeapSecondsDatabase.h"
#include "platform/ShellFolders.h"
#include "rawfiles/CmrParser.h"
#include "rawfiles/FileKinds.h"
#include "rawfiles/RinexReader.h"
#include "utils/TempFolder.h"
#include "gnss/files/RtcmDating.h"
#include "rawfiles/UbxParser.h"
#include "gnss/EphemerisStore.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

namespace qvx {

namespace {
constexpr gnss::models::GpsTime kNavigationSpan = 2592000000;  // three days either side
constexpr int kReadBlock = 8192;
}  // namespace

TQVX_QRL_RTCM_StreamReader::TQVX_QRL_RTCM_StreamReader(const RFileInfo& info, TXNV_Database* database,
                                                       TXNV_Database* paramDatabase, Format format)
    : TQVX_QRL_RTCM_Reader(info.FileName, database), info_(info), format_(format) {
    if (paramDatabase) ParamDatabase = paramDatabase;
}

int32_t TQVX_QRL_RTCM_StreamReader::ImportFile() {
    fileIds_.clear();
    // The file's own time is the first guess for the date. For RTCM 3 it is replaced below by one
    // worked out from the content, as those messages carry no full date.
    gnss::models::GpsTime reference = gnss::models::DateTimeToGpsTime(info_.FileTime);
    dating_.clear();
    notes_.clear();
    // A packed file (a logger's .ubx.gz) is read from its unpacked copy in a
    // private temporary folder; the file row keeps the name and size given.
    std::optional<utils::TempFolder> unpacked;
    std::string readFrom = info_.FileName;
    if (RecogniseGnssFile(info_.FileName).Packing != FilePacking::None) {
        unpacked.emplace(platform::UserTempDir(), "stream-");
        readFrom = UnpackFile(info_.FileName, unpacked->Path()).string();
        // A reader already open on the packed file must be closed, or the later Open would be
        // skipped and packed bytes would reach the parser.
        if (IsOpen()) Close();
    }
    // Closes the unpacked copy on every way out, exceptions included. It is declared after the
    // temporary folder and so destroyed before it, which means the file is no longer open when the
    // folder object goes.
    struct CloseCopy {
        TQVX_QRL_RTCM_StreamReader& reader;
        bool copy;
        ~CloseCopy() {
            if (copy && reader.IsOpen()) reader.Close();
        }
    } closeCopy{*this, unpacked.has_value()};
    if (format_ == Format::Rtcm3) {
        const rtcm::StreamDating d = rtcm::DateRecordedFile(readFrom, reference);
        reference = d.Reference;
        dating_ = d.How;
    }
    if (!IsOpen()) Open(readFrom);

    auto epoch = std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true);
    auto ephem = std::make_unique<TQVX_Ephem>(Database, ParamDatabase);
    auto header = std::make_unique<TQVX_FileHeader>(Database, ParamDatabase);
    epoch->Init();
    epoch->ApplySettings(PositionSettings{});
    ephem->Init();
    header->Init();
    // The parser holds plain pointers to the three objects above. Being declared after them, it is
    // destroyed first.
    std::unique_ptr<TQVX_RTC_Parser> made;
    if (format_ == Format::Ubx) {
        made = std::make_unique<TQVX_UBX_Parser>(2, header.get(), ephem.get(), epoch.get(), info_, reference);
    } else if (format_ == Format::Cmr)
        made = std::make_unique<TQVX_CMR_Parser>(2, header.get(), ephem.get(), epoch.get(), info_, reference);
    else
        made = std::make_unique<TQVX_RTCM_Parser>(2, header.get(), ephem.get(), epoch.get(), info_, reference);
    TQVX_RTC_Parser& parser = *made;
    parser.Alignment = Alignment;

    Database->BeginTrans();
    try {
        // These ephemerides surround the reference date. FlushEpoch loads navigation again around
        // the time of the first epoch it saves, which may differ.
        epoch->Ephemerides()->Load(reference - kNavigationSpan, reference + kNavigationSpan);
        epoch->PrepareForWrite();
        header->FileName = StoredFileName(info_, "");
        Name = "Converting " + info_.ShortName;
        StartProgress(Size());

        std::array<uint8_t, kReadBlock> block{};
        while (!Eof()) {
            // Reading no more than the parser has room for keeps AddData from discarding a partly
            // received frame. FreeSpace is at least one, so a read of zero bytes really means the
            // end.
            const int want = std::min(kReadBlock, parser.FreeSpace());
            const size_t n = ReadBlock(block.data(), static_cast<size_t>(want));
            if (n == 0) break;
            parser.AddData(block.data(), static_cast<int>(n));
            Progress(Position());
        }
        // Every file the stream made is closed and reported, also those
        // ended by a change of station position.
        parser.Finish(fileIds_);
        // which date the stream was given and why, and what it held that the project does not keep
        notes_ = parser.Notes();
        if (!dating_.empty()) Log(info_.ShortName + ": " + dating_);
        for (const std::string& note : notes_) Log(info_.ShortName + ": " + note);
        // No ids means that no epoch was saved, as a row is otherwise opened with the first one.
        // The type numbers below have to agree with those the parsers give their own rows, such as
        // 6 for RTCM 3.
        if (fileIds_.empty()) {
            // A stream without a station position or epochs still leaves its file row.
            TQVX_FileHeader& h = *header;
            h.NumberLeapSec = parser.LeapSeconds();
            h.GPSTimeBeg = parser.FirstEpochTime();
            h.GPSTimeEnd = parser.LastEpochTime();
            h.NumberObsEpochs = 0;
            h.OrigFileTyp = format_ == Format::Ubx ? 8 : (format_ == Format::Cmr ? 7 : 6);
            h.OriginalFileName = info_.ShortName;
            h.OriginalFileSize = static_cast<int32_t>(std::min<int64_t>(info_.Size, std::numeric_limits<int32_t>::max()));
            h.OriginalFileTime = info_.FileTime;
            h.SatsValid = true;
            h.SatObsValid = true;
            if (h.Save(0, true)) fileIds_.push_back(h.FileID);
        }
    } catch (...) {
        epoch->EndWrite();
        Database->CommitTrans();
        throw;
    }
    epoch->EndWrite();
    Database->CommitTrans();
    // Returns the first row only; a stream split by a station change has further ids in fileIds_.
    // Zero means that no row could be saved.
    return fileIds_.empty() ? 0 : fileIds_.front();
}

}  // namespace qvx
