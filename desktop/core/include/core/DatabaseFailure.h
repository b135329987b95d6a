// What a failed database call means to the user, in words: the engine's own
// text ("UNIQUE constraint failed: Epochs.RecID, Epochs.GPSTime") names
// tables and columns no surveyor knows. An error that is no database's
// keeps its text.
#pragma once

#include <exception>
#include <string>

namespace qvx {

// "an epoch of a time its record set holds already (...)", "the disk is
// full", "the project file is damaged", ...; e.what() for any other error.
std::string DatabaseFailureText(const std::exception& e);

}  // namespace qvx
