#include "Settings.h"

#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"

#include "utils/SatSystem.h"

#include <string>

namespace mzp {

using namespace qvx;

EngineOptions OptionsFromSettings(TQVX_ProcessSettings* settings, int kind, const TQVX_ProjectProperties& props) {
    EngineOptions o;
    o.PositionMode = kind == 0 ? EngineOptions::Mode::Static
                     : props.MovingBase ? EngineOptions::Mode::MovingBase
                                        : EngineOptions::Mode::Kinematic;
    o.InterpolateBase = props.InterpolateBase;
    // Kinematic runs resolve ambiguities epoch by epoch, never holding a fix.
    o.ArMode = EngineOptions::Ambiguity::Continuous;
    double mask = props.CutOffAngle > 0 ? props.CutOffAngle : 15;
    auto* st = settings ? dynamic_cast<TQVX_StaticSettings*>(settings->EngineSettings.get()) : nullptr;
    auto* rtk = settings ? dynamic_cast<TQVX_RTKSettings*>(settings->EngineSettings.get()) : nullptr;
    if (st) {
        if (st->MinElevation > 0) mask = st->MinElevation;
        switch (st->EngineMode) {
            case 1: o.Frequencies = 2; break;
            case 2: o.Frequencies = 1; break;
            case 3: o.Frequencies = 2; o.Notes.push_back("frequency mode L2 only is not available; L1 + L2 used"); break;
            case 4: case 5: case 6: case 7:
                o.Frequencies = 2;
                o.Notes.push_back("frequency mode " + StaticModeName(st->EngineMode) + " is not available; L1 + L2 used");
                break;
            case 8: o.CodeOnly = true; o.ArMode = EngineOptions::Ambiguity::Off; break;
            case 10: o.Frequencies = 2; o.ArMode = EngineOptions::Ambiguity::Off; break;
            default: o.Frequencies = 2; break;  // Auto: both carriers where the files have them
        }
        switch (st->TropoModel) {
            case 1: o.Troposphere = EngineOptions::Tropo::Off; break;
            case 7: o.Troposphere = EngineOptions::Tropo::Saastamoinen; break;
            default: {
                static const char* const names[10] = {"Morvex", "Zero", "Simple", "GCAT", "MOPS", "GoadandGoodman",
                                                      "NB", "Saastamoinen", "Niell", "Bernese"};
                o.Troposphere = EngineOptions::Tropo::Saastamoinen;
                o.Notes.push_back(std::string("troposphere model ") + names[st->TropoModel % 10] +
                                  " is not available; Saastamoinen used");
                break;
            }
        }
        o.Ionosphere = st->IonoCorr ? EngineOptions::Iono::Broadcast : EngineOptions::Iono::Off;
        if (st->UsePreciseNav) o.Notes.push_back("precise ephemeris is not available; broadcast orbits used");
    } else if (rtk) {
        const RTKParams& r = rtk->Params;
        if (r.Elev > 0) mask = r.Elev;
        o.Frequencies = r.numChanW == 1 ? 1 : 2;
        o.Ionosphere = r.Iono ? EngineOptions::Iono::Broadcast : EngineOptions::Iono::Off;
        switch (r.bMode) {
            case 0: o.CodeOnly = true; o.ArMode = EngineOptions::Ambiguity::Off; break;
            case 1:
                o.CodeOnly = true;
                o.ArMode = EngineOptions::Ambiguity::Off;
                o.Notes.push_back("smoothed code differences are not available; code differences used");
                break;
            case 2: o.ArMode = EngineOptions::Ambiguity::Off; break;
            default: break;
        }
        // Fix level: low, medium, high.
        o.RatioThreshold = r.nft <= 2 ? 2.5 : r.nft >= 6 ? 4.0 : 3.0;
        using gnss::RtklibSystemBit, gnss::SatSystem;
        o.NavSystems = (r.bGPS ? RtklibSystemBit(SatSystem::Gps) : 0) | (r.bGLN ? RtklibSystemBit(SatSystem::Glonass) : 0);
        if (o.NavSystems == 0) {
            o.NavSystems = RtklibSystemBit(SatSystem::Gps);
            o.Notes.push_back("no satellite system chosen; GPS used");
        }
        if (r.MinPot > 0 && r.MinPot < 60) o.SnrMask = r.MinPot;
        if (r.Lag > 0) o.MaxAge = r.Lag;
        o.InterpolateBase = o.InterpolateBase || r.bMMTT;
        if (r.AzimMin != r.AzimMax) o.Notes.push_back("azimuth shading is not available; the elevation mask alone used");
        if (r.bPrecb) o.Notes.push_back("the precise base position of the settings is not used; the base site's mark used");
        if (r.bCAONLY) o.Notes.push_back("C/A-only positioning is not available; carrier processing used");
    }
    o.ElevationMask = mask;
    return o;
}

}  // namespace mzp
