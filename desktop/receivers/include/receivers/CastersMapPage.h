// The casters window's web-map page: a map centred on one mount point with
// a marker for it (or for every mount point), written as test.html. Numbers
// carry '.' whatever the locale; mount-point names from the caster are put
// into the script as JavaScript strings in which '<', '>' and '&' are
// escaped too, so no name can end the script element.
#pragma once

#include "receivers/SourceTable.h"

#include <string>
#include <string_view>

namespace qvx {

// text as a double-quoted JavaScript string that is safe inside <script>.
std::string JavaScriptString(std::string_view text);

// The marker block of one entry (its index names the marker).
std::string MapMarkerBlock(const RNTRIPSourceData& entry, int index);

// The page centred on center; markers: the marker blocks to run.
// scriptAddress: the map service's script address ("https://host"), from a
// setting; key: its key, when the service needs one. An empty address
// gives the page without the service's script.
std::string CastersMapPage(const RNTRIPSourceData& center, const std::string& markers, const std::string& scriptAddress,
                           const std::string& key);

// The settings of the map service (section "NTRIP", values
// "MapScriptAddress" and "MapKey"; both ship empty).
std::string MapScriptAddress();
std::string MapKey();

}  // namespace qvx
