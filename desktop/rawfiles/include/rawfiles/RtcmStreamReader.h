// A recorded RTCM 3 or CMR stream imported as the observation file of its
// reference station, or a u-blox receiver's raw log as its own file: the
// file is fed in blocks to the stream's parser, whose epochs, ephemerides
// and station data become project rows. An RTCM 3 stream is dated by what
// it carries (its ephemerides' weeks and days), the file time only where
// the stream cannot tell; the import log says which date was chosen and why.
//
// Limits: a frame's payload at most 1,023 bytes, a multiple signal message at
// most 64 cells; an epoch whose last message never comes is closed by the
// next instant and counted; an ephemeris more than 7 days from the stream's
// time is refused and counted; the first 8 MiB of a stream file are searched
// for what dates it (docs/limits.md).
//
// Accuracy: observations to the resolution of their message type; every
// value equal to convbin's own conversion of the same stream, the few
// differences named in RtcmExportTest.
#pragma once

#include "core/FileIO.h"
#include "rawfiles/RtcmParser.h"

#include <memory>
#include <vector>

namespace qvx {

class TQVX_QRL_RTCM_Reader : public TQVX_BinaryFileReader {
public:
    using TQVX_BinaryFileReader::TQVX_BinaryFileReader;
};

class TQVX_QRL_RTCM_StreamReader : public TQVX_QRL_RTCM_Reader {
public:
    enum class Format { Rtcm3, Cmr, Ubx };

    TQVX_QRL_RTCM_StreamReader(const RFileInfo& info, TXNV_Database* database, TXNV_Database* paramDatabase = nullptr,
                               Format format = Format::Rtcm3);

    // Reads the whole file; returns the id of the first file row. Every
    // row made (one per station position) is in FileIds.
    int32_t ImportFile();
    void Import() override { (void)ImportFile(); }
    const std::vector<int32_t>& FileIds() const { return fileIds_; }
    // Which date the stream was given and why; what it held that the project
    // does not keep (both also in the import log).
    const std::string& Dating() const { return dating_; }
    const std::vector<std::string>& Notes() const { return notes_; }
    // Epochs moved onto the import's time rule (TQVX_EpochGrid), as the
    // project's RoundGPSTime asks.
    bool Alignment = false;

private:
    RFileInfo info_;
    Format format_;
    std::vector<int32_t> fileIds_;
    std::string dating_;
    std::vector<std::string> notes_;
};

}  // namespace qvx
