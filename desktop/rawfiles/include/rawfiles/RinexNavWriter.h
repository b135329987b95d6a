// The navigation and meteo files of a RINEX export: one navigation file for
// each satellite system that reached the observation file (broadcast
// records of the export's span, numbers as 1.234567890123D-05 in 19
// columns) and one meteo file when the exported file has meteo data.
#pragma once

#include "gnss/Ephemeris.h"
#include "gnss/Meteo.h"
#include "rawfiles/RinexFiles.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_EphemArray;

// A navigation number: 13 significant digits (5 for ionosphere coefficients)
// with a two-digit "D" exponent, right-aligned in 19 (12) characters.
using gnss::files::NavNumber;

// GPS and Galileo, and the base of the other systems' writers.
class TQVX_RinexNavigation : public TQVX_RinexFiles {
public:
    TQVX_RinexNavigation(const TQVX_RinexFiles& observationWriter, int system);

    virtual void WriteIonoLines();
    virtual void WriteExtraHeaderLines() {}
    virtual void WriteHeaderTail();
    virtual void WriteNavRecord(const gnss::models::EphemData& e);
    virtual bool OutsideTimeWindow(const gnss::models::EphemData& e) const;
    // Nothing when the system did not reach the observation file or the
    // store holds no record of it.
    virtual void WriteNavFile();

    const int System;

protected:
    // The indent and a, b, c, d in 19 columns; trailing NaN values are left out.
    void WriteOrbitLine(double a, double b = NAN, double c = NAN, double d = NAN);
    void WriteFirstRecordLine(const gnss::models::EphemData& e, double a, double b, double c);
    TQVX_EphemArray* Store() const;
    // Satellites of this system with records in the store.
    gnss::models::SatSet StoredSatellites() const;
    void WriteHeaderStart();

    std::string indent_;
};

class TQVX_GLONASS3Navigation : public TQVX_RinexNavigation {
public:
    explicit TQVX_GLONASS3Navigation(const TQVX_RinexFiles& w) : TQVX_RinexNavigation(w, 2) {}
    void WriteNavFile() override;
};

class TQVX_SBASNavigation : public TQVX_RinexNavigation {
public:
    explicit TQVX_SBASNavigation(const TQVX_RinexFiles& w) : TQVX_RinexNavigation(w, 4) {}
    void WriteHeaderTail() override {}
    void WriteNavRecord(const gnss::models::EphemData& e) override;
};

class TQVX_QZSSNavigation : public TQVX_RinexNavigation {
public:
    explicit TQVX_QZSSNavigation(const TQVX_RinexFiles& w) : TQVX_RinexNavigation(w, 7) {}
    void WriteIonoLines() override {}
};

class TQVX_COMPASSNavigation : public TQVX_RinexNavigation {
public:
    explicit TQVX_COMPASSNavigation(const TQVX_RinexFiles& w) : TQVX_RinexNavigation(w, 8) {}
    void WriteIonoLines() override {}
};

class TQVX_IRNSSNavigation : public TQVX_RinexNavigation {
public:
    explicit TQVX_IRNSSNavigation(const TQVX_RinexFiles& w) : TQVX_RinexNavigation(w, 5) {}
    void WriteIonoLines() override {}
};

// The writer of a system index (1 GPS, 2 GLONASS, 3 Galileo, 4 SBAS, 5 IRNSS, 7 QZSS, 8 BeiDou).
std::unique_ptr<TQVX_RinexNavigation> CreateNavigationWriter(const TQVX_RinexFiles& observationWriter, int system);

class TQVX_RinexMeteo : public TQVX_RinexFiles {
public:
    explicit TQVX_RinexMeteo(const TQVX_RinexFiles& observationWriter);
    ~TQVX_RinexMeteo() override;
    // Nothing when the file has no meteo header. More than eight types
    // continue each record on further lines of ten values.
    void WriteMeteoFile();
    const std::vector<int>& Types() const { return types_; }

private:
    std::unique_ptr<TQVX_Meteo> meteo_;
    std::vector<int> types_;  // meteo type indexes 1..10 in the order PR .. HI
};

}  // namespace qvx
