// The physical constants of the satellite systems, in one place for every
// program of the suite: the speed of light, each system's gravitational
// constant and Earth rotation rate as its broadcast orbits are fitted with,
// and the carrier frequencies (Hz) of its bands. Wavelengths follow as
// kSpeedOfLight / frequency.
//
// Method: the values as their interface documents define them, exact
// decimal literals; nothing is derived here but the GLONASS FDMA channel
// frequencies (base + k * step, k = -7..+6). Sources: IS-GPS-200 (GPS),
// GLONASS ICD 5.1, Galileo OS SIS ICD 2.0, BeiDou ICD B1I 3.0 and B3I 1.0,
// IS-QZSS-PNT, RTCA DO-229 (SBAS), IRNSS SPS ICD 1.1.
//
// Accuracy: as defined. The gravitational constants differ between the
// systems by up to 1.5e-7 relative (2 m along track two hours from the
// reference time) and the rotation rates by 1.5e-12 rad/s (2 m at a week's
// end): use each system's own pair with its own orbits.
#pragma once

namespace gnss {

// Speed of light in vacuum, m/s (IS-GPS-200, 20.3.4.3; exact by definition of the metre).
inline constexpr double kSpeedOfLight = 299792458.0;

// ---- GPS (IS-GPS-200, table 20-IV; sec. 3.3.1.1) and QZSS (the same) ----
inline constexpr double kGpsGM = 3.986005e14;                 // m^3/s^2, WGS 84
inline constexpr double kGpsEarthRotation = 7.2921151467e-5;  // rad/s, WGS 84
inline constexpr double kGpsL1 = 1575.42e6;
inline constexpr double kGpsL2 = 1227.60e6;
inline constexpr double kGpsL5 = 1176.45e6;
inline constexpr double kQzssL6 = 1278.75e6;  // LEX / L6

// ---- GLONASS (GLONASS ICD 5.1, sec. 3.3.1.4, 3.1.2; PZ-90) ----
inline constexpr double kGlonassGM = 398600.4418e9;           // m^3/s^2
inline constexpr double kGlonassEarthRotation = 7.292115e-5;  // rad/s
inline constexpr double kGlonassG1 = 1602.0e6;                // channel 0; channel k adds k * kGlonassG1Step
inline constexpr double kGlonassG1Step = 0.5625e6;
inline constexpr double kGlonassG2 = 1246.0e6;
inline constexpr double kGlonassG2Step = 0.4375e6;
inline constexpr double kGlonassG3 = 1202.025e6;  // CDMA
inline constexpr double GlonassG1(int k) { return kGlonassG1 + k * kGlonassG1Step; }
inline constexpr double GlonassG2(int k) { return kGlonassG2 + k * kGlonassG2Step; }

// ---- Galileo (OS SIS ICD 2.0, sec. 5.1.1, table 2; GTRF) ----
inline constexpr double kGalileoGM = 3.986004418e14;
inline constexpr double kGalileoEarthRotation = 7.2921151467e-5;
inline constexpr double kGalileoE1 = 1575.42e6;
inline constexpr double kGalileoE5a = 1176.45e6;
inline constexpr double kGalileoE5b = 1207.14e6;
inline constexpr double kGalileoE5 = 1191.795e6;  // E5 AltBOC
inline constexpr double kGalileoE6 = 1278.75e6;

// ---- BeiDou (ICD B1I 3.0, sec. 4.2, 5.2.4.10; B3I 1.0; CGCS2000) ----
inline constexpr double kBeidouGM = 3.986004418e14;
inline constexpr double kBeidouEarthRotation = 7.2921150e-5;
inline constexpr double kBeidouB1I = 1561.098e6;
inline constexpr double kBeidouB1_2 = 1589.742e6;  // RINEX band 1 of BeiDou 2 (B1-2)
inline constexpr double kBeidouB2I = 1207.14e6;
inline constexpr double kBeidouB3I = 1268.52e6;
inline constexpr double kBeidouB1C = 1575.42e6;
inline constexpr double kBeidouB2a = 1176.45e6;

// ---- SBAS (DO-229) and NavIC (IRNSS SPS ICD 1.1) ----
inline constexpr double kSbasL1 = 1575.42e6;
inline constexpr double kSbasL5 = 1176.45e6;
inline constexpr double kNavicL1 = 1575.42e6;
inline constexpr double kNavicL5 = 1176.45e6;
inline constexpr double kNavicS = 2492.028e6;

}  // namespace gnss
