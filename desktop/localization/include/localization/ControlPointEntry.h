// The cell entry of an open localization window: the text imports append a
// row for each line they read and enter its columns through the same input
// rule as typed cells (numbers with '.' or ',', lengths in the user's unit,
// coordinates in the window's shown system).
#pragma once

#include <string_view>

namespace qvx {

class TQVX_YQVCoordSys;

class IControlPointEntry {
public:
    virtual ~IControlPointEntry() = default;
    // Appends a row with Enable true, posts it and makes it current.
    virtual void tbNewClick() = 0;
    // Enters one cell of the current row: Name, EX, EY, EZ, N, E, U,
    // RefSigmaX, RefSigmaY, RefSigmaZ. False when the value is refused (an
    // unreadable number, or a duplicate name the user did not merge); the
    // field keeps its former value then.
    virtual bool SetFieldText(std::string_view field, std::string_view text) = 0;
    // The system the network coordinates are read in.
    virtual const TQVX_YQVCoordSys& ShownSystem() const = 0;
};

// The open localization window's entry; null when none is open. The window
// registers itself while it exists.
IControlPointEntry* OpenLocalizationEntry();
void SetOpenLocalizationEntry(IControlPointEntry* entry);

}  // namespace qvx
