/*
 * Keeps one process-wide pointer, null until set and not owned here; each set replaces it.
 */
#include "localization/ControlPointEntry.h"

namespace qvx {

namespace {
IControlPointEntry* g_entry = nullptr;
}

IControlPointEntry* OpenLocalizationEntry() { return g_entry; }
void SetOpenLocalizationEntry(IControlPointEntry* entry) { g_entry = entry; }

}  // namespace qvx
