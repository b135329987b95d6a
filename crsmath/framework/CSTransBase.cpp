/*
 * Keeps the process-wide data folder in two encodings and supplies the default behaviour of
 * objects that ignore time. CSTransBaseExt routes an epoch call to the plain forward or inverse
 * and turns an exception into false. The free functions copy and judge objects without throwing
 * and work out epochs as decimal years. No lock guards the folder strings.
 */
#include "CSTransBase.h"

#include <chrono>

#include "TextConversion.h"

namespace SpacialReferencing {

namespace {
// Set once before conversions start; read by the file-based models.
std::u16string& dataPath() {
    static std::u16string path;
    return path;
}
std::string& dataPathUtf8() {
    static std::string path;
    return path;
}
}  // namespace

// The pointer leads into the stored string, so a later change of the folder can invalidate it;
// copy the text to keep it.
const char16_t* CSTransBase::GetDataPath() noexcept { return dataPath().c_str(); }
const char* CSTransBase::GetDataPathUtf8() noexcept { return dataPathUtf8().c_str(); }

// A null path clears both forms.
void CSTransBase::SetDataPath(const char16_t* path) {
    dataPath() = path ? path : u"";
    dataPathUtf8() = utf16ToUtf8(dataPath()).value_or(std::string());
}

void CSTransBase::SetDataPathUtf8(const char* path) {
    dataPathUtf8() = path ? path : "";
    dataPath() = utf8ToUtf16(dataPathUtf8()).value_or(std::u16string());
}

bool CSTransBaseExt::forward(double, double, double, double*, double*, double*) { return false; }
bool CSTransBaseExt::inverse(double, double, double, double*, double*, double*) { return false; }
CSTransBase* CSTransBaseExt::clone() const { return makeTrans<CSTransBaseExt>(); }
CSTransBase* CSTransBaseExt::create() const { return makeTrans<CSTransBaseExt>(); }

bool CSTransBaseExt::forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                               double* epochOut) {
    // A class with another time affinity must override the epoch calls, or they fail here before
    // any output is written.
    if (!valid || GetTimeAffinity() != kTimeIgnored) return false;
    try {
        *epochOut = *epochIn;
        return forward(x, y, z, ox, oy, oz);
    } catch (...) {
        return false;
    }
}

bool CSTransBaseExt::inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                               double* epochOut) {
    if (!valid || GetTimeAffinity() != kTimeIgnored) return false;
    try {
        *epochOut = *epochIn;
        return inverse(x, y, z, ox, oy, oz);
    } catch (...) {
        return false;
    }
}

// Null can mean no source or a failed copy; isFaithfulClone tells the two apart.
TransPtr cloneTrans(const CSTransBase* object) noexcept {
    if (!object) return nullptr;
    try {
        return TransPtr(object->clone());
    } catch (...) {
        return nullptr;
    }
}

bool isValidTrans(const CSTransBase* object) noexcept {
    const auto* ext = dynamic_cast<const CSTransBaseExt*>(object);
    // An object outside CSTransBaseExt has no flag to read and counts as valid.
    return !object || !ext || ext->isValid();
}

double decimalYear(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const auto d = sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
    const auto start = sys_days(std::chrono::year(year) / January / 1);
    const auto next = sys_days(std::chrono::year(year + 1) / January / 1);
    // Dividing by the real length of the year handles leap years: 2 July 2024 is 183 days in, and
    // 183 / 366 gives 2024.5.
    return year + static_cast<double>((d - start).count()) / static_cast<double>((next - start).count());
}

double currentDecimalYear() {
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    return decimalYear(static_cast<int>(today.year()), static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
}

void resolveEpochs(double* epochIn, double* epochOut, const CSTransBase& object, int affinity, bool forward) {
    if (*epochIn < 0 || *epochOut < 0) {
        // One reading of the clock serves both ends, so two negative epochs come out equal.
        const double today = currentDecimalYear();
        if (*epochIn < 0) *epochIn = today;
        if (*epochOut < 0) *epochOut = today;
    }
    // An inverse call starts at the object's output end, so the two defaults swap roles.
    if (*epochIn == 0) *epochIn = forward ? object.GetDefaultTimeIn() : object.GetDefaultTimeOut();
    // An object that moves nothing ends at the epoch it starts from, whatever
    // the default of the other end.
    if (affinity < kTimeMoving) {
        *epochOut = *epochIn;
        return;
    }
    if (*epochOut == 0) {
        *epochOut = forward ? object.GetDefaultTimeOut() : object.GetDefaultTimeIn();
        // A default of 0 means the object has none, and the point then stays at its starting
        // epoch.
        if (*epochOut == 0) *epochOut = *epochIn;
    }
}

}  // namespace SpacialReferencing
