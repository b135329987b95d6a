// A SINEX solution given to the import becomes the project's reference
// points: each station (its code, DOMES number and description in the
// point's comment) at the solution's reference epoch (as the program's
// decimal years count it, 365 days a year, with its time of day) with its
// sigmas and, where the file has its matrix, its covariances (m²); a
// station with a variance of 0 (held without a constraint) is not taken
// and said so, one the solution held fixed (constraint code 0) is taken with
// its constraint's sigmas and said so; covariances between stations, which
// a reference point has no place for, are said with their largest
// correlation and left out. The velocities as
// the point's velocity (m a year, which the program applies from the
// point's epoch to the project's reference epoch), the frame the file names
// (or a comment saying it names none). The points form one group named
// after the file; sites of the project not tied to a point and within
// three times the largest site RMS of a new point are placed on it and
// tied to it, as the import of receiver files ties new sites.
// Limits: 256 MiB a file unpacked, plain or gzip-packed.
#pragma once

#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

struct SinexImportAccount {
    std::string Group;               // "SINEX <file name>"
    std::string Frame;               // as the file names it, empty for none
    int Stations = 0;                // of the file
    int Added = 0;                   // points stored
    int Present = 0;                 // points the group held already, unchanged
    int Tied = 0;                    // sites placed on a new point
    std::vector<std::string> Notes;  // what was left out or taken with a word
    // The account's line after the file's name.
    std::string Summary() const;
};

// Raises ExceptionQVX naming the file and why when it is no readable SINEX
// file or has no station estimates; nothing is then stored.
SinexImportAccount ImportSinexReferencePoints(TXNV_Database& project, const std::string& path, double maxSiteRms);

}  // namespace qvx
