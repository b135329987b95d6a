// SP3 precise orbits (versions b, c and d), read by gnss/files' Sp3Stream, into the project's precise
// ephemeris tables: the header with its satellite accuracies, then one row
// per satellite and epoch with position (km), clock (µs), velocity (dm/s),
// clock rate and the correlation records, as the file holds them.
//
// Limits: SP3 versions b, c and d (a file must begin with "#a" to "#d");
// velocity and correlation records belong to their own satellite only.
//
// Accuracy: positions, clocks and rates as the file holds them; no
// interpolation here (desktop/gnss PreciseOrbits does that).
#pragma once

#include "core/FileIO.h"
#include "gnss/PreciseOrbits.h"

#include <memory>
#include <string>

namespace gnss::files {
class Sp3Stream;
struct Sp3Refusal;
struct Sp3Satellite;
}  // namespace gnss::files

namespace qvx {

class TQVX_Sp3Reader : public TQVX_TextFileReader {
public:
    explicit TQVX_Sp3Reader(const std::string& fileName = {}, TXNV_Database* database = nullptr);
    ~TQVX_Sp3Reader() override;

    void Init() override;
    // Reads the whole open file. Raises UI text 505 "File %s is not SP3
    // file", 506 "Unknown SP3 format %s", 507 "Unknown satellite type %s"
    // or a conversion error; records written before an error stay.
    void Import() override;

    TQVX_PreciseNav* PreciseNav() const { return nav_.get(); }

private:
    void ReadHeader();
    void ReadRecords();
    void WritePending();
    gnss::models::SatNumber Satellite(const gnss::files::Sp3Satellite& s) const;
    void Refuse(const gnss::files::Sp3Refusal& why) const;

    std::unique_ptr<TQVX_PreciseNav> nav_;
    bool pending_ = false;
    std::unique_ptr<gnss::files::Sp3Stream> stream_;
};

}  // namespace qvx
