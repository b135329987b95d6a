// Precise point positioning: one receiver's position from undifferenced
// ionosphere-free code and carrier phase of two bands with precise orbits
// (SP3) and satellite clocks (RINEX clock, else the SP3's), by an extended
// Kalman filter over the epochs: the position (static, or for a moving
// receiver new each epoch, filtered forward and backward and combined),
// the zenith wet delay as a random walk with Niell's or the global mapping and the
// troposphere's gradients with Chen and Herring's, a receiver
// clock per system and epoch, and a float ambiguity per satellite arc (arcs
// cut at cycle slips as the baseline engine cuts them). Corrections
// (gnss/models Astro.h, Tides.h, Attitude.h): satellite and receiver antenna phase centres (ANTEX),
// solid Earth tides, ocean loading (BLQ), the pole tide (IGS ERP), phase wind-up, the satellite clock's relativistic term
// and the Shapiro delay, satellites left out in the Earth's shadow and for
// 30 minutes after it.
#pragma once

#include "Baseline.h"
#include "PppProducts.h"
#include "gnss/files/Blq.h"
#include "gnss/files/CodeBias.h"
#include "gnss/files/Erp.h"

namespace mzb {

struct PppOptions {
    std::string Systems = "G";  // G GPS, R GLONASS, E Galileo, C BeiDou
    double ElevationMask = 10;  // degrees
    bool Kinematic = false;
    bool ForwardOnly = false;           // kinematic: the forward filter alone (how a real-time receiver converges)
    double StartTime = 0, EndTime = 0;  // GPS seconds, 0 for the whole file
    // a of sigma^2 = a^2 + a^2 / sin^2(el) on each band's code and phase,
    // the ionosphere-free combination's sigma from them. Phase 2 mm: the
    // ionosphere-free post-fit phase RMS of a geodetic station's day (ESBC,
    // GRGS products) is 7 to 11 mm, which 3 mm (12.6 mm at the zenith,
    // more below) overstated, leaving the formal sigmas 3.4 times the
    // scatter of 2-hour solutions in east.
    double CodeSigma = 0.3, PhaseSigma = 0.002;
    // GLONASS code carries frequency-dependent receiver biases of up to a
    // few decimetres between its satellites: its code weight is lowered by this factor in sigma.
    double GlonassCodeFactor = 5;
    // m^2/s, the zenith wet delay's random walk (about 6 mm in an hour).
    double TropoRandomWalk = 1e-8;
    // The troposphere's north and east gradients (Chen-Herring mapping), as
    // random walks of this rate, m^2/s (0.5 mm in an hour).
    bool EstimateGradients = true;
    double GradientRandomWalk = 7e-11;
    // Ocean loading coefficients (BLQ): the station of the observation
    // file's marker is applied; none of that name is an error.
    std::vector<gnss::files::BlqStation> OceanLoading;
    // Earth rotation parameters (IGS ERP) for the pole tide; without them
    // the pole is taken at the secular pole (no pole tide, a note says so).
    std::vector<gnss::files::ErpRow> EarthRotation;
    // The troposphere's mapping functions: Niell's (1996, from latitude,
    // height and day of year) or the Global Mapping Function (Boehm et al.
    // 2006, also from longitude; gnss/models/Gmf.h).
    enum class Mapping { Niell, Gmf };
    Mapping TropoMapping = Mapping::Niell;
    // Code biases (Bias-SINEX OSB or DSB, CODE's DCB files; PppCodeBias.h);
    // none: the codes as observed.
    gnss::files::CodeBiases CodeBiases;
    // Where the receiver antenna's calibration came from (CalibrateReceiver's
    // note), told in place of the engine's own word on it.
    std::string ReceiverCalibrationNote;
};

struct PppResult {
    BaselineResult Solution;           // Epochs: ECEF at the marker, the last from all data (static)
    double ZenithWetDelay = 0;         // m, at the end (static)
    int Satellites = 0;                // used in the solution
    int Eclipsed = 0;                  // satellites left out in or after the Earth's shadow
    double CodeRms = 0, PhaseRms = 0;  // m, ionosphere-free post-fit residuals
    // The factor on the filter's sigmas in Solution (ResidualScale in
    // PppSolver.cpp): the post-fit phase residuals' variance of unit weight
    // times their correlation time over the data's interval, so that the
    // sigmas tell the error the correlated part of the errors leaves, at
    // least 1.
    double SigmaScale = 1;
};

// False in Solution.Ok with Solution.Error when the data give no solution.
PppResult ProcessPpp(const ObsFile& obs, const NavFile& nav, const ClockFile& clocks, const Antex& antex,
                     const PppOptions& options);

}  // namespace mzb
