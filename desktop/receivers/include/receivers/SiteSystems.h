// Networks of outside reference stations (site systems) in the parameter
// database: read from the reference-station server's configuration aps.cfg,
// whose copy in the common data folder is kept without its passwords; the
// FTP passwords of the tables are stored protected for the user.
#pragma once

#include <string>

namespace qvx {

class TXNV_Database;

// Reads the SiteSystem elements of an aps.cfg into tables SiteSystem,
// SiteSystemCoordinates and SiteSystemCoordinatesExt, then saves the text
// without passwords as aps.cfg in commonDataDir. An empty path reads the
// aps.cfg of commonDataDir; a missing file does nothing (false). A file
// that is no XML raises ExceptionQVX naming it; the rows read before the
// damage stay.
bool UpdateSiteSystemsFromConfig(TXNV_Database& param, const std::string& path, const std::string& commonDataDir);

// The configuration text with its Password and PasswordCrd attributes removed.
std::string StripApsPasswords(const std::string& text);

// Deletes the stations (and their coordinates) of a system; 0 deletes all.
void DeleteStations(TXNV_Database& param, int sysId);

// A pswd column's value as stored (protected) and as read back.
std::string ProtectSitePassword(const std::string& clear);
std::string ReadSitePassword(const std::string& stored);

}  // namespace qvx
