// The antenna calibrations a run gives its engine: each antenna type of
// the project looked up in the parameter databases (the user's of the
// program, with the user's own antennas, then the shipped calibrations),
// and written as an NGS ANTINFO (.pcv) file in the run's folder, an
// antenna without one told in the notes.
#pragma once

#include <string>
#include <vector>

namespace qvx {
class TQVX_Antenna;
class TXNV_Database;
}  // namespace qvx

namespace mzp {

// An antenna type's calibration as the engine gets it, from the first
// parameter database that has one (the user's parameter database of the
// program, with the user's own antennas, then the shipped calibrations):
// its name there and its NGS (ANTINFO) entry; Id empty when none has it.
struct Calibration {
    std::string Id, Text;
};

// The calibration of an antenna type of the project in the parameter
// database: the type as stored, else as ANTEX names it (its radome in
// columns 17-20, "NONE" where none is written). False when neither has a
// calibration.
bool FindCalibration(qvx::TXNV_Database* param, const std::string& type, qvx::TQVX_Antenna& a);

// The calibration of type in params, the first that has one.
Calibration LookUpCalibration(const std::vector<qvx::TXNV_Database*>& params, const std::string& type);

// Whether an antenna type's calibration is in the ANTEX files among paths
// (told by their content, gzipped or not) or in those shipped beside the
// program (Antennas/igs05.atx, ngs_abs.pcv), with its radome or as the bare
// antenna: precise point positioning then calibrates it from them itself.
bool CalibrationFilesHold(const std::vector<std::string>& paths, const std::string& type);

// Writes the calibrations of a run's antennas (a vector's two, a receiver
// positioned alone's one; found holds each type's, as LookUpCalibration gives
// it) as an ANTINFO (NGS .pcv) file in its folder and names them for the
// engine (pcvFile, empty when none); an antenna without a calibration is
// left to the engine uncalibrated and told in the notes, by its end (types
// of a vector: the rover's, then the base's) where the other end's is
// applied, since the vector then holds that antenna's offsets alone.
void WriteAntennaCalibrations(const std::vector<Calibration>& found, const std::string& folder,
                              const std::vector<std::string*>& types, std::string& pcvFile, std::vector<std::string>& notes);

}  // namespace mzp
