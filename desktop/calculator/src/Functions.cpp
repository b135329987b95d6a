/*
 * Holds the fixed table of built-in calculator functions and answers name, index, help and
 * category queries about it, alone or merged with the macros. A table row ties a name to a
 * factory, an argument count, a help text number, the argument names and a category. The base
 * class builds its listings and syntax strings on the Count, Item and Find of the class derived
 * from it. The combined class numbers the built-ins first and the macros after them. A failed name
 * lookup is reported by a record with category 255, not by an exception, while a bad built-in
 * index throws.
 */
#include "calculator/Functions.h"

#include "calculator/DataFunctions.h"
#include "calculator/DiffEngine.h"
#include "calculator/Macros.h"
#include "calculator/MathFunctions.h"
#include "calculator/SatEngine.h"
#include "core/ResStrings.h"

#include <algorithm>

namespace qvx {

namespace {

// Gives all function classes one factory signature, so that kTable can hold them side by side.
// Each call builds a new object, which the caller owns.
template <class T>
std::unique_ptr<TEC_Func> Make(TQVX_Evaluator* e) {
    return std::make_unique<T>(e);
}

// Indexed by category number, so the order matters: category 2 takes text 427 and category 6 takes
// text 527.
constexpr int kCategoryText[kCategoryCount] = {425, 426, 427, 428, 429, 430, 527};

// A new row needs kFunctionCount raised with it: too many rows fail to compile, but too few are
// silently filled with empty ones. The argument count must match the number of comma-separated
// names, and a help number of 0 means there is no help text. The empty last row lies outside the
// range that the lookups accept.
const RECFunc kTable[kFunctionCount + 1] = {
    {"NEG", Make<TEC_NEG>, 1, 0, "X", 0},
    {"ADD", Make<TEC_ADD>, 2, 0, "X,Y", 0},
    {"SUB", Make<TEC_SUB>, 2, 0, "X,Y", 0},
    {"MUL", Make<TEC_MUL>, 2, 0, "X,Y", 0},
    {"DIV", Make<TEC_DIV>, 2, 0, "X,Y", 0},
    {"MOD", Make<TEC_MOD>, 2, 408, "X,Y", 2},
    {"ROUND", Make<TEC_Round>, 1, 409, "X", 2},
    {"COS", Make<TEC_Cos>, 1, 410, "X", 2},
    {"SIN", Make<TEC_Sin>, 1, 411, "X", 2},
    {"LN", Make<TEC_Ln>, 1, 412, "X", 2},
    {"LOG10", Make<TEC_Log10>, 1, 413, "X", 2},
    {"ACOS", Make<TEC_ArcCos>, 1, 447, "X", 2},
    {"ASIN", Make<TEC_ArcSin>, 1, 448, "X", 2},
    {"ATAN2", Make<TEC_ArcTan2>, 2, 449, "Y,X", 2},
    {"ASINH", Make<TEC_ArcSinh>, 1, 450, "X", 2},
    {"ACOSH", Make<TEC_ArcCosh>, 1, 451, "X", 2},
    {"ATANH", Make<TEC_ArcTanh>, 1, 452, "X", 2},
    {"SINH", Make<TEC_Sinh>, 1, 453, "X", 2},
    {"COSH", Make<TEC_Cosh>, 1, 454, "X", 2},
    {"TANH", Make<TEC_Tanh>, 1, 455, "X", 2},
    {"EXP", Make<TEC_Exp>, 1, 456, "X", 2},
    {"IF", Make<TEC_If>, 4, 602, "expr,minus,zero,plus", 2},
    {"POWER", Make<TEC_Power>, 2, 416, "X,Y", 2},
    {"ALEAP", Make<TEC_AntiSlip>, 2, 414, "X,delta", 2},
    {"ACLEAP", Make<TEC_AntiCicle>, 2, 415, "X,delta", 2},
    {"ABOUNCE", Make<TEC_AntiBounce>, 2, 417, "X,delta", 2},
    {"DT", Make<TEC_Dt>, 2, 418, "X,dt", 2},
    {"INTG", Make<TEC_Intg>, 1, 438, "X", 2},
    {"KALMAN", Make<TEC_Kalman>, 3, 0, "X,sproc,smesur", 2},
    {"AVERAGE", Make<TEC_Average>, 1, 439, "X", 2},
    {"MVAVRG", Make<TEC_MovingAverage>, 2, 603, "X,num", 2},
    {"FILTR", Make<TEC_Filtr>, 6, 530, "X,fltrtyp,fltrpass,order,alfa1,alfa2", 2},
    {"SPLINE", Make<TEC_Spline>, 3, 0, "X,smfact,der", 2},
    {"OBSC", Make<TEC_ObsC>, 4, 420, "rec,sat,code,typ", 3},
    {"ENERGY", Make<TEC_Energy>, 3, 483, "rec,sat,code", 3},
    {"NUMSATS", Make<TEC_NumSat>, 0, 604, "", 3},
    {"SAT", Make<TEC_Sat>, 1, 421, "idx", 3},
    {"CLKOFFSET", Make<TEC_TOffset>, 1, 422, "rec", 3},
    {"CLKOFFGLO", Make<TEC_TOffsetGLO>, 1, 422, "rec", 3},
    {"PDOP", Make<TEC_PDOP>, 1, 0, "rec", 3},
    {"POS", Make<TEC_Pos>, 2, 605, "rec,crd", 3},
    {"RCVRPOS", Make<TEC_RcvrPos>, 2, 0, "rec,crd", 3},
    {"RCVRBLH", Make<TEC_RcvrBLH>, 2, 0, "rec,gcrd", 3},
    {"VELOCITY", Make<TEC_Velocity>, 3, 0, "rec,vtyp,crd", 3},
    {"POSS", Make<TEC_PosS>, 2, 0, "rec,crd", 3},
    {"BLH", Make<TEC_BLH>, 2, 0, "rec,gcrd", 3},
    {"WVLEN", Make<TEC_TWvLen>, 2, 423, "sat,code", 3},
    {"ELEVATION", Make<TEC_Elevation>, 2, 457, "rec,sat", 3},
    {"AZIMUTH", Make<TEC_Azimuth>, 2, 458, "rec,sat", 3},
    {"SATDIST", Make<TEC_SatDist>, 2, 459, "rec,sat", 3},
    {"SATPOS", Make<TEC_SatPos>, 3, 0, "rec,sat,crd", 3},
    {"SATDOT", Make<TEC_SatDot>, 3, 0, "rec,sat,crd", 3},
    {"SATHEALTH", Make<TEC_SatHealth>, 2, 0, "rec,sat", 3},
    {"DCLOCK", Make<TEC_DClock>, 1, 0, "sat", 3},
    {"TROPO", Make<TEC_Tropo>, 2, 0, "rec,sat", 3},
    {"TROPOM", Make<TEC_TropoModel>, 3, 0, "rec,sat,tmodel", 3},
    {"IONOT", Make<TEC_Iono>, 3, 0, "rec,sat,ityp", 3},
    {"IONO", Make<TEC_IonoModel>, 2, 0, "rec,sat", 3},
    {"COMB", Make<TEC_Combination>, 3, 0, "rec,sat,cmb", 3},
    {"COMB2", Make<TEC_Combination2>, 5, 0, "rec,rec,sat,sat,cmb", 3},
    {"COMB3", Make<TEC_Combination3>, 5, 0, "rec,rec,sat,sat,cmb", 3},
    {"TGD", Make<TEC_Tgd>, 2, 0, "rec,sat", 3},
    {"SATOFFSET", Make<TEC_SatOffset>, 2, 0, "rec,sat", 3},
    {"SATBIAS", Make<TEC_SatBias>, 2, 0, "rec,sat", 3},
    {"TREL", Make<TEC_TRel>, 2, 0, "rec,sat", 3},
    {"FILEDATA", Make<TEC_FileData>, 2, 0, "file,col", 3},
    {"PI", Make<TEC_Pi>, 0, 424, "", 4},
    {"NAN", Make<TEC_Nan>, 0, 0, "", 4},
    {"CLCV", Make<TEC_CalcVector>, 3, 0, "rec,rec,wtp", 6},
    {"CLCV3", Make<TEC_CalcVectorTriple>, 3, 0, "rec,rec,wtp", 6},
    {"CLCDPR", Make<TEC_CalcDpr>, 3, 0, "rec,rec,code", 6},
    {"SOL", Make<TEC_Sol>, 1, 0, "idx", 6},
    {"RESID", Make<TEC_Resid>, 1, 0, "sat", 6},
    {},
};

}  // namespace

const RECFunc* FunctionTable() { return kTable; }

// --- the common base ----------------------------------------------------------------------

TMC_MacrosBase::TMC_MacrosBase(TQVX_Evaluator* evaluator) : Evaluator(evaluator) {
    // Base classes are constructed first, so a null evaluator stops TMC_AllFunctions before its
    // two member lists are created.
    if (!evaluator) throw ExceptionQVX("TMC_MacrosBase.Create: not assigned evaluator");
}

// Wraps each argument name in angle brackets: MOD with "X,Y" gives "MOD(<X>,<Y>)". A function
// without arguments, such as PI, gives its bare name, and an unknown name gives an empty string.
std::string TMC_MacrosBase::Syntax(const std::string& name) const {
    const RECBaseFunc f = Find(name);
    if (f.Category == 255) return {};
    if (f.ArgCount == 0 || f.ArgNames.empty()) return f.Name;
    std::string s = f.Name + "(";
    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t comma = f.ArgNames.find(',', start);
        if (!first) s += ',';
        // With "X,Y" the first pass finds the comma at 1 and takes one character from 0; the
        // second starts at 2, finds no comma and takes the rest.
        s += "<" + f.ArgNames.substr(start, comma == std::string::npos ? std::string::npos : comma - start) + ">";
        first = false;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return s + ")";
}

std::string TMC_MacrosBase::CategoryName(int category) {
    // Also covers the not-found category 255, which would otherwise read past the end of
    // kCategoryText.
    if (category < 0 || category >= kCategoryCount) return {};
    return GetStr(kCategoryText[category]);
}

std::string TMC_MacrosBase::CategoryNames(const std::string& separator) {
    std::string s;
    for (int i = 0; i < kCategoryCount; ++i) {
        if (i) s += separator;
        s += CategoryName(i);
    }
    return s;
}

std::vector<RECBaseFunc> TMC_MacrosBase::GetAll() const {
    std::vector<RECBaseFunc> v;
    for (int i = 0; i < Count(); ++i) v.push_back(Item(i));
    return v;
}

// Orders by category first, then by name in character code order: TANH (category 2) comes before
// AZIMUTH (category 3).
int TMC_MacrosBase::Compare(const RECBaseFunc& a, const RECBaseFunc& b) {
    if (a.Category != b.Category) return a.Category < b.Category ? -1 : 1;
    return a.Name.compare(b.Name) < 0 ? -1 : a.Name == b.Name ? 0 : 1;
}

void TMC_MacrosBase::Sort(std::vector<RECBaseFunc>& list) {
    // Entries with equal category and name keep their incoming order, so a built-in stays ahead of
    // a macro that equals it.
    std::stable_sort(list.begin(), list.end(), [](const RECBaseFunc& a, const RECBaseFunc& b) { return Compare(a, b) < 0; });
}

// --- the built-in functions ------------------------------------------------------------------

const RECFunc& TMC_Functions::GetByIndex(int i) const {
    // An index equal to kFunctionCount is refused too, although the array has an element there: it
    // is the empty closing row.
    if (i < 0 || i >= kFunctionCount)
        throw ExceptionQVX::CreateFmt("TMC_Functions.GetItemByIndex: Invalid Index %d; Must be (%d - %d)", i, 0,
                                      kFunctionCount - 1);
    return kTable[i];
}

// The match is exact and case-sensitive, so "sin" does not find SIN. Returns -1 when nothing
// matches.
int TMC_Functions::IndexOf(const std::string& name) const {
    for (int i = 0; i < kFunctionCount; ++i)
        if (name == kTable[i].Name) return i;
    return -1;
}

// Unlike GetByIndex, an unknown name does not throw but yields a default-built record, which the
// caller has to check for.
RECFunc TMC_Functions::GetByName(const std::string& name) const {
    const int i = IndexOf(name);
    return i < 0 ? RECFunc{} : kTable[i];
}

std::string TMC_Functions::Description(int i) const {
    const RECFunc& f = GetByIndex(i);
    // MOD shows its name, its arguments and text 408; ADD, whose number is 0, shows only "ADD
    // (X,Y)".
    if (f.DescriptionId) return WideFormatDot("%s (%s)\\n\\n%s", f.Name, f.ArgNames, GetStr(f.DescriptionId));
    return WideFormatDot("%s (%s)", f.Name, f.ArgNames);
}

RECBaseFunc TMC_Functions::Item(int i) const {
    const RECFunc& f = GetByIndex(i);
    return RECBaseFunc{f.Name, f.ArgCount, Description(i), f.ArgNames, true, f.Category};
}

RECBaseFunc TMC_Functions::Find(const std::string& name) const {
    const int i = IndexOf(name);
    return i < 0 ? RECBaseFunc{} : Item(i);
}

// --- functions and macros together -----------------------------------------------------------

TMC_AllFunctions::TMC_AllFunctions(TQVX_Evaluator* evaluator)
    : TMC_MacrosBase(evaluator),
      functions_(std::make_unique<TMC_Functions>(evaluator)),
      macros_(std::make_unique<TMC_Macros>(evaluator)) {}

TMC_AllFunctions::~TMC_AllFunctions() = default;

int TMC_AllFunctions::Count() const { return functions_->Count() + macros_->Count(); }

std::string TMC_AllFunctions::Description(int i) const {
    // Index kFunctionCount is macro 0, kFunctionCount + 1 is macro 1, and so on. A negative index
    // goes to the built-in side and throws there. Item must split the range at the same point.
    return i < kFunctionCount ? functions_->Description(i) : macros_->Description(i - kFunctionCount);
}

RECBaseFunc TMC_AllFunctions::Item(int i) const {
    return i < kFunctionCount ? functions_->Item(i) : macros_->Item(i - kFunctionCount);
}

RECBaseFunc TMC_AllFunctions::Find(const std::string& name) const {
    RECBaseFunc f = functions_->Find(name);
    // Built-ins are searched first, so a macro with the same name as a built-in cannot be reached
    // by name here.
    return f.Category != 255 ? f : macros_->Find(name);
}

// Leaves out category 0, which among the built-ins holds the arithmetic operators NEG, ADD, SUB,
// MUL and DIV. Positions in the result are therefore not valid indices for Item or Description.
std::vector<RECBaseFunc> TMC_AllFunctions::SortedList() const {
    std::vector<RECBaseFunc> all = GetAll();
    all.erase(std::remove_if(all.begin(), all.end(), [](const RECBaseFunc& f) { return f.Category == 0; }), all.end());
    Sort(all);
    return all;
}

}  // namespace qvx
