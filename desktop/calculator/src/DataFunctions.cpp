/*
 * Implements expression functions as nodes that read one epoch at a time from the shared
 * calculator Calc. While Calc is preparing, Optimize calls Prepare, which checks the arguments,
 * resolves them to indices and loads what the run will need. While Calc is running, Value calls
 * Compute, which looks up the current epoch and gives NaN where there is no data. A node that
 * needs the whole interval first makes a pass of its own during preparation. The satellite and
 * wavelength lookups answer through Value directly and so do not wait for a running pass.
 */
#include "calculator/DataFunctions.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "gnss/EphemerisStore.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The order is part of the item numbering: CodeArg returns the position plus 1, and each code owns
// three consecutive items, so moving a name would select another code's observations.
constexpr const char* kCodeNames[6] = {"C1", "P1", "C2", "P2", "C5", "L1C"};
// Positions 1 to 3 are the places of range, phase and Doppler within a code's three items; 4 has
// no item of its own.
constexpr const char* kKindNames[4] = {"RN", "PH", "DP", "SS"};

}  // namespace

// Compares just the first character, in either case, with the three letters: "h" against "BLH"
// gives 2. An empty or unknown text selects component 0 without an error.
int CoordinateComponent(const std::string& text, const char* letters) {
    if (text.empty()) return 0;
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; i < 3; ++i)
        if (c == letters[i]) return i;
    return 0;
}

// --- base classes of the data nodes -----------------------------------------------

TEC_QRLFunc::TEC_QRLFunc(TQVX_Evaluator* e) : TEC_Func(e), Calc(e ? e->Calc : nullptr) {
    if (!Calc) throw ExceptionQVX("Not assigned EpochCalc");
}

// Prepare runs after the base class has done its part, and not at all outside preparation.
void TEC_QRLFunc::Optimize() {
    TEC_Func::Optimize();
    if (Calc->Preparing) Prepare();
}

int TEC_QRLFunc::IntArg(int i) const {
    const double v = ArgValue(i);
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined; infinity fails the same test.
    if (std::isnan(v) || !(std::fabs(v) < 2147483647.0)) throw ExceptionQVX::CreateFmt(GetStr(468), CallText(), i + 1);
    return static_cast<int>(std::nearbyint(v));
}

int TEC_QRLFunc::SatArg(int i) const {
    const int v = IntArg(i);
    if (v < 0 || v > 255 || !Calc->SatPresent.test(static_cast<size_t>(v)))
        throw ExceptionQVX::CreateFmt(GetStr(469), CallText(), v);
    // Checking an argument also registers the satellite as used, so a node that names a satellite
    // must get it through here.
    Calc->UsedSats.set(static_cast<size_t>(v));
    return v;
}

int TEC_QRLFunc::RecArg(int i) const {
    const int v = IntArg(i);
    if (v < 0 || v >= Calc->RecordsetCount()) throw ExceptionQVX::CreateFmt(GetStr(470), CallText(), v);
    return v;
}

double TEC_QRLFunc::FloatArg(int i) const {
    const double v = ArgValue(i);
    if (std::isnan(v)) throw ExceptionQVX::CreateFmt(GetStr(471), CallText(), i + 1);
    return v;
}

int TEC_QRLFunc::TypeArg(int i) const {
    const std::string t = StringArg(i);
    // Item numbers start at 1; 0 stands for a text that names no item.
    const int item = gnss::models::ObsItemIndex(t);
    if (item == 0) throw ExceptionQVX::CreateFmt(GetStr(480), CallText(), i, t);
    return item;
}

int TEC_QRLFunc::CodeArg(int i) const {
    const std::string t = StringArg(i);
    for (int k = 0; k < 6; ++k)
        if (t == kCodeNames[k]) return k + 1;
    throw ExceptionQVX::CreateFmt(GetStr(481), CallText(), i, t);
}

int TEC_QRLFunc::KindArg(int i) const {
    const std::string t = StringArg(i);
    for (int k = 0; k < 4; ++k)
        if (t == kKindNames[k]) return k + 1;
    throw ExceptionQVX::CreateFmt("%s:\\n Parametr %d - illegal value for observation type %s. Allowed:\\n%s", CallText(), i, t,
                                  std::string("RN,PH,DP,SS"));
}

std::string TEC_QRLFunc::StringArg(int i) const {
    std::string t = Args->Arg(i).AsText();
    // Takes off the surrounding quotes, so "C1" typed with them compares equal to the bare name. A
    // lone quote gives an empty text.
    if (!t.empty() && t[0] == '"') t = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
    return t;
}

gnss::models::GpsTime TEC_QRLFunc::CurrentTimeValue() const { return Calc->CurrentTime; }
int TEC_QRLFunc::CurrentIndexValue() const { return Calc->CurrentIndex; }

double TEC_QRLRuntime::Value() { return Calc->Running ? Compute() : kNaN; }

double TEC_QRLRuntime::Compute() {
    // Overrides call this first for the restart on the first epoch and ignore the NaN it returns.
    if (Calc->FirstEpoch) Restart();
    return kNaN;
}

// Runs over the whole interval while the expression is still being prepared, so that the totals
// are ready before the real run. The base call comes first because the pass relies on what Prepare
// has set up.
void TEC_QRL2Path::Optimize() {
    TEC_QRLFunc::Optimize();
    if (!Calc->Preparing) return;
    TQVX_EpochCalc& c = *Calc;
    // The flags are swapped for the pass because run-time nodes yield NaN unless Calc is running.
    c.Preparing = false;
    c.Running = true;
    try {
        c.Rewind();
        BeginPass();
        while (!c.AtEnd()) {
            c.SetCurrentTime(c.EpochTimes[static_cast<size_t>(c.CurrentIndex)]);
            if (c.FirstEpoch) Restart();
            Accumulate();
            // Cleared after Accumulate, so that nodes evaluated inside it still see the first
            // epoch and restart themselves.
            c.FirstEpoch = false;
            ++c.CurrentIndex;
        }
        EndPass();
    } catch (...) {
        // Preparation state is put back before the exception goes on; otherwise Calc would stay
        // marked as running at some epoch in the middle.
        c.Preparing = true;
        c.Running = false;
        c.CurrentIndex = 0;
        throw;
    }
    c.Preparing = true;
    c.Running = false;
    c.CurrentIndex = 0;
}

// --- observations ----------------------------------------------------------------------

double TEC_Obs::Compute() {
    TEC_QRLRuntime::Compute();
    const ObsItemValue* v = Calc->ObservationItem(rec_, sat_, item_);
    if (!v) return kNaN;
    if (!strength_) return v->value;
    // A quality of 255 means that no strength is known.
    return v->quality == 255 ? kNaN : static_cast<double>(v->quality);
}

void TEC_ObsC::Prepare() {
    rec_ = RecArg(0);
    sat_ = SatArg(1);
    const int kind = KindArg(3);
    const int code = CodeArg(2);
    // signal strength has no value of its own: it is the quality byte of the
    // code's range item, as ENERGY gives it
    strength_ = kind == 4;
    // Code P2 is number 4, so its phase is item (4 - 1) * 3 + 2 = 11 and its strength is read from
    // item 10.
    item_ = (code - 1) * 3 + (strength_ ? 1 : kind);
}

void TEC_Energy::Prepare() {
    rec_ = RecArg(0);
    sat_ = SatArg(1);
    // Called for its exception alone: the text must name a known item as well as one of the six
    // codes.
    TypeArg(2);
    const int code = CodeArg(2);
    item_ = (code - 1) * 3 + 1;
    strength_ = true;
}

// --- epoch vectors ---------------------------------------------------------------------

void TEC_EpData::Prepare() { rec_ = RecArg(0); }

double TEC_EpData::Compute() {
    TEC_QRLRuntime::Compute();
    const RVec6* v = Calc->EpochVector(rec_);
    // An X of 0 marks an epoch without a position, since a point on the ground is not at
    // geocentric zero in practice.
    if (!v || v->X == 0 || std::isnan(v->X)) return kNaN;
    // Column() must stay within 0..5, the order of this table.
    const double values[6] = {v->X, v->Y, v->Z, v->TOffset, v->Talt, v->pdop};
    return values[Column()];
}

void TEC_Pos::Prepare() {
    TEC_EpData::Prepare();
    column_ = CoordinateComponent(StringArg(1), "XYZ");
}

void TEC_PosS::Prepare() {
    TEC_Pos::Prepare();
    recordset_ = Calc->Recordsets[static_cast<size_t>(rec_)];
}

double TEC_PosS::Compute() {
    // Record sets of type 0 have one fixed position, which is repeated at every epoch; the others
    // go through the epoch vectors. The restart call follows this test because TEC_Pos::Compute
    // makes its own, and a second one would restart the node twice.
    if (recordset_.RecType != 0) return TEC_Pos::Compute();
    TEC_QRLRuntime::Compute();
    const double values[3] = {recordset_.X, recordset_.Y, recordset_.Z};
    return values[column_];
}

void TEC_BLH::Prepare() {
    TEC_EpData::Prepare();
    component_ = CoordinateComponent(StringArg(1), "BLH");
}

double TEC_BLH::Compute() {
    TEC_QRLRuntime::Compute();
    const RVec6* v = Calc->EpochVector(rec_);
    // Tested before the conversion, as a missing position would otherwise come out as a
    // plausible-looking latitude and height.
    if (!v || v->X == 0 || std::isnan(v->X)) return kNaN;
    const BLH b = XYZToBLHEll(Vec3{v->X, v->Y, v->Z}, kWGS84);
    const double values[3] = {b.lat, b.lon, b.h};
    return values[component_];
}

void TEC_RcvrPos::Prepare() {
    rec_ = RecArg(0);
    component_ = CoordinateComponent(StringArg(1), "XYZ");
    Calc->LoadReceiverPositions(rec_);
}

void TEC_RcvrBLH::Prepare() {
    rec_ = RecArg(0);
    component_ = CoordinateComponent(StringArg(1), "BLH");
    // Compute is shared with the Cartesian form; this flag makes it convert to latitude, longitude
    // and height.
    blh_ = true;
    Calc->LoadReceiverPositions(rec_);
}

double TEC_RcvrPos::Compute() {
    TEC_QRLRuntime::Compute();
    const RVec3* p = Calc->ReceiverPosition(rec_);
    if (!p || p->X == 0 || std::isnan(p->X)) return kNaN;
    if (!blh_) {
        const double values[3] = {p->X, p->Y, p->Z};
        return values[component_];
    }
    const BLH b = XYZToBLHEll(Vec3{p->X, p->Y, p->Z}, kWGS84);
    const double values[3] = {b.lat, b.lon, b.h};
    return values[component_];
}

void TEC_Velocity::Prepare() {
    rec_ = RecArg(0);
    type_ = IntArg(1);
    component_ = CoordinateComponent(StringArg(2), "XYZ");
    Calc->LoadVelocities(rec_, type_);
}

double TEC_Velocity::Compute() {
    TEC_QRLRuntime::Compute();
    const RVec3* v = Calc->VelocityVector(rec_, type_);
    // Unlike the positions, a zero X is passed on here, as zero is a proper velocity.
    if (!v) return kNaN;
    const double values[3] = {v->X, v->Y, v->Z};
    return values[component_];
}

double TEC_NumSat::Compute() {
    TEC_QRLRuntime::Compute();
    return Calc->SatRowCount();
}

// --- satellites and wavelengths ------------------------------------------------------

double TEC_Sat::Value() {
    const double v = ArgValue(0);
    if (std::isnan(v)) throw ExceptionQVX::CreateFmt(GetStr(622), CallText());
    // The unsigned 16-bit cast turns -1 into 65535, so one comparison with the last index also
    // catches small negative numbers. With no satellites selected last is -1 and index 0 fails
    // too.
    const int index = static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(v)));
    const int last = static_cast<int>(Calc->SelectedSats.size()) - 1;
    if (index > last) throw ExceptionQVX::CreateFmt("%s:\\n Sat index out ogf range: %d/%d", CallText(), last, index);
    return Calc->SelectedSats[static_cast<size_t>(index)];
}

double TEC_TWvLen::Value() {
    const int sat = SatArg(0);
    const int item = TypeArg(1);
    TQVX_EphemArrayRT* store = Calc->EpochModel ? Calc->EpochModel->Ephemerides() : nullptr;
    const gnss::models::EphemData* e = store ? store->EphemDataOf(static_cast<gnss::models::SatNumber>(sat)) : nullptr;
    if (!e) return kNaN;
    const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
    // The frequency number is needed because GLONASS satellites transmit on separate channels, so
    // their wavelengths differ within one band.
    return gnss::models::CarrierWavelength(system, item, e->freqNum);
}

// --- a text file by epoch time ---------------------------------------------------------

void TEC_FileData::Prepare() {
    file_ = StringArg(0);
    column_ = IntArg(1);
    // Column 0 holds the time, so values start at column 1.
    if (column_ < 1) throw ExceptionQVX::CreateFmt(GetStr(468), CallText(), 2);
    Open();
}

void TEC_FileData::Open() {
    // A fresh stream drops the end-of-file state of an earlier pass along with the old file.
    in_ = std::ifstream();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_, ec))
        throw ExceptionQVX::CreateFmt("FILEDATA: cannot open %s: no such file", file_);
    in_.open(file_, std::ios::in | std::ios::binary);
    if (!in_) throw ExceptionQVX::CreateFmt("FILEDATA: cannot open %s", file_);
    lineNumber_ = 0;
    hasLine_ = false;
    // Reads one line ahead, which is the state Compute expects.
    ReadLine();
}

// Opening again returns to the first line, so a pass after the preparation starts from the same
// place as the first.
void TEC_FileData::Restart() { Open(); }

bool TEC_FileData::ReadLine() {
    std::string line;
    while (std::getline(in_, line)) {
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (text::Trim(line, " \t\r").empty()) continue;
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // Tabs are tried first because they keep empty fields in place. Where they give too few
        // columns, the line is split again at runs of blanks and tabs: "10 3.5" is one tab field
        // but two columns here.
        if (static_cast<int>(parts.size()) < column_ + 1) {
            parts.clear();
            size_t p = 0;
            while (p < line.size()) {
                while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
                size_t q = p;
                while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
                if (q > p) parts.push_back(line.substr(p, q - p));
                p = q;
            }
        }
        if (static_cast<int>(parts.size()) < column_ + 1)
            throw ExceptionQVX::CreateFmt("FILEDATA: %s, line %d has no column %d", file_, lineNumber_, column_);
        double t = 0, v = 0;
        const std::string tt = text::Trim(parts[0], " \t\r"), vt = text::Trim(parts[static_cast<size_t>(column_)], " \t\r");
        if (!TextToFloat(tt, '.', t))
            throw ExceptionQVX::CreateFmt("FILEDATA: %s, line %d: the time %s is not a number", file_, lineNumber_, tt);
        if (!TextToFloat(vt, '.', v))
            throw ExceptionQVX::CreateFmt("FILEDATA: %s, line %d: %s is not a number", file_, lineNumber_, vt);
        // Rounded to whole ticks, so that Compute can compare times for equality.
        lineTime_ = static_cast<gnss::models::GpsTime>(std::llround(t * gnss::models::kTicksPerSecond));
        lineValue_ = v;
        hasLine_ = true;
        return true;
    }
    hasLine_ = false;
    return false;
}

double TEC_FileData::Compute() {
    TEC_QRLRuntime::Compute();
    const gnss::models::GpsTime t = CurrentTimeValue();
    if (hasLine_ && lineTime_ == t) return lineValue_;
    // The line lies ahead of the epoch and is kept for a later one. With file times 0, 30, 60 the
    // epoch 15 reads on to 30 and gives NaN, and the epoch 30 then finds its value waiting. This
    // needs ascending times in the file.
    if (hasLine_ && lineTime_ > t) return kNaN;
    while (ReadLine())
        if (lineTime_ >= t) return lineTime_ == t ? lineValue_ : kNaN;
    return kNaN;
}

}  // namespace qvx
