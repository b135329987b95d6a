// Road design objects of the field storage: horizontal alignment lines, arcs and spirals,
// vertical grades and parabolas, cross-sections and their templates, with their geometry.
#include "storage/RoadObjects.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kUsSurveyFoot = 0.3048006096012192;  // 1200/3937 m
constexpr double kSpiralTolerance = 0.05;             // metres of length

// Brings an angle in radians into the range from 0 up to, but not including, kTwoPi. The loop
// order matters: a tiny negative such as -1e-20 plus kTwoPi rounds to kTwoPi itself, which the
// second loop then takes down to 0.
double Normalise(double r) {
    while (r < 0.0) r += kTwoPi;
    while (r >= kTwoPi) r -= kTwoPi;
    return r;
}

}  // namespace

// Arcs ignore direction; spirals need both direction and turn to be 0 or 1. Anything else, other
// object types included, gives UNKNOWN.
std::u16string RoadCurveName(EObjectType type, int direction, int turn) {
    if (type == OT_ROADHALIGNARC)
        // turn 0 is right, 1 left; spiral direction 0 runs tangent to curve (TS-SC), 1 curve to tangent (CS-ST).
        return turn == 0 ? u"TURN_CURVE_RIGHT" : turn == 1 ? u"TURN_CURVE_LEFT" : u"UNKNOWN";
    if (type == OT_ROADHALIGNSPIRAL) {
        if (direction == 0) return turn == 0 ? u"SPIRAL_TSSC_TURN_RIGHT" : turn == 1 ? u"SPIRAL_TSSC_TURN_LEFT" : u"UNKNOWN";
        if (direction == 1) return turn == 0 ? u"SPIRAL_CSST_TURN_RIGHT" : turn == 1 ? u"SPIRAL_CSST_TURN_LEFT" : u"UNKNOWN";
    }
    return u"UNKNOWN";
}

// The Clear methods form a chain: each calls its base class first, then resets what it adds
// itself. Concrete classes set type after that call, so the tag that CreateElement and CopyElement
// switch on is right whatever the base call left in it.
void TRoadCommon::Clear() {
    TRoadObject::Clear();
    name.clear();
    comment.clear();
}

void TRoadAlignCommon::Clear() {
    TRoadCommon::Clear();
    roadid = 0;
    ordernum = -1;
    length = 0.0;
}

void TRoadHAlignCommon::Clear() {
    TRoadAlignCommon::Clear();
    azimuth = 0.0;
}

void TRoadHAlignLine::Clear() {
    TRoadHAlignCommon::Clear();
    type = OT_ROADHALIGNLINE;
}

// Radius --------------------------------------------------------------------

bool TRoadHAlignCurveCommon::TArcRadius::IsValid() const {
    switch (kind) {
        case RT_RADIUS:
            return radiusMetres > 0.0;
        case RT_DEGREE_CHORD:
            return degreeChord > 0.0 && degreeChord < 90.0;
        case RT_DEGREE_ARC:
            return degreeArc > 0.0;
        default:
            return false;
    }
}

double TRoadHAlignCurveCommon::TArcRadius::GetRadius() const {
    // Callers read 0 as no usable radius. The check also keeps a zero divisor out of the two
    // degree formulas.
    if (!IsValid()) return 0.0;
    switch (kind) {
        case RT_RADIUS:
            return radiusMetres;
        // Chord definition R = 50 / sin(D / 2) ft; arc definition R = 18000 / (pi D) = 5729.578 / D ft (100 ft of arc);
        // road curves in these units are US survey feet.
        case RT_DEGREE_CHORD:
            // degreeChord * pi / 360 is half of D in radians. D = 1 gives 50 / sin(0.5 degrees) =
            // 5729.65 ft, about 1746.40 m; the arc definition gives 5729.58 ft, about 1746.38 m.
            return 50.0 / std::sin(degreeChord * std::numbers::pi / 360.0) * kUsSurveyFoot;
        case RT_DEGREE_ARC:
            return 5729.5779513082325 / degreeArc * kUsSurveyFoot;
        default:
            return 0.0;
    }
}

double TRoadHAlignCurveCommon::TArcRadius::Get() const {
    switch (kind) {
        case RT_RADIUS:
            return radiusMetres;
        case RT_DEGREE_CHORD:
            return degreeChord;
        case RT_DEGREE_ARC:
            return degreeArc;
        default:
            return 0.0;
    }
}

// Writes just the field that kind names, so kind has to be set before the value; with an unlisted
// kind the value is dropped.
void TRoadHAlignCurveCommon::TArcRadius::Set(double v) {
    switch (kind) {
        case RT_RADIUS:
            radiusMetres = v;
            break;
        case RT_DEGREE_CHORD:
            degreeChord = v;
            break;
        case RT_DEGREE_ARC:
            degreeArc = v;
            break;
        default:
            break;
    }
}

void TRoadHAlignCurveCommon::Clear() {
    TRoadHAlignCommon::Clear();
    turn = 0;
    radius = TArcRadius();
}

// Arc -----------------------------------------------------------------------

TRoadHAlignArc::TArcLength& TRoadHAlignArc::TArcLength::operator=(const TArcLength& o) {
    // owner_ is not assigned: Get and Set reach the AL_LENGTH value through it, so taking over o's
    // pointer would make this object read and write the other one's number.
    kind = o.kind;
    chord = o.chord;
    tangent = o.tangent;
    middleOrdinate = o.middleOrdinate;
    delta = o.delta;
    return *this;
}

double TRoadHAlignArc::TArcLength::Get() const {
    switch (kind) {
        case AL_LENGTH:
            return *owner_;
        case AL_CHORD:
            return chord;
        case AL_TANGENT:
            return tangent;
        case AL_MIDDLE_ORDINATE:
            return middleOrdinate;
        case AL_DELTA:
            return delta;
        default:
            return 0.0;
    }
}

void TRoadHAlignArc::TArcLength::Set(double v) {
    switch (kind) {
        case AL_LENGTH:
            *owner_ = v;
            break;
        case AL_CHORD:
            chord = v;
            break;
        case AL_TANGENT:
            tangent = v;
            break;
        case AL_MIDDLE_ORDINATE:
            middleOrdinate = v;
            break;
        case AL_DELTA:
            delta = v;
            break;
        default:
            break;
    }
}

TRoadHAlignArc& TRoadHAlignArc::operator=(const TRoadHAlignArc& o) {
    TRoadHAlignCurveCommon::operator=(o);
    arcLength = o.arcLength;
    return *this;
}

void TRoadHAlignArc::Clear() {
    TRoadHAlignCurveCommon::Clear();
    type = OT_ROADHALIGNARC;
    arcLength.kind = AL_LENGTH;
    arcLength.chord = arcLength.tangent = arcLength.middleOrdinate = arcLength.delta = 0.0;
}

// An invalid radius fails the chord and middle ordinate kinds, since GetRadius then gives 0. Arc
// length, tangent and central angle are judged by themselves, which is why GetCentralAngle tests
// the radius again.
bool TRoadHAlignArc::IsGeometryValid() const {
    const double v = arcLength.Get();
    const double R = radius.GetRadius();
    // The length may be given as arc length, chord, tangent length, middle ordinate or central angle (degrees).
    switch (arcLength.kind) {
        case AL_LENGTH:
        case AL_TANGENT:
            return v > 0.0;
        // A chord cannot exceed the diameter.
        case AL_CHORD:
            return v > 0.0 && v < 2.0 * R;
        case AL_MIDDLE_ORDINATE:
            return v > 0.0 && R > 0.0 && v / R < 1.0;
        case AL_DELTA:
            return v > 0.0 && v < 360.0;
        default:
            return false;
    }
}

double TRoadHAlignArc::GetCentralAngle() const {
    if (!IsGeometryValid() || !radius.IsValid()) return 0.0;
    const double v = arcLength.Get();
    const double R = radius.GetRadius();
    switch (arcLength.kind) {
        // Central angle (rad) from each definition: L / R, 2 asin(C / 2R), 2 atan(T / R), 2 acos(1 - M / R).
        case AL_LENGTH:
            // With R = 100, a length of 50 gives 0.5 rad, a chord of 100 gives 2 asin(0.5) = 60
            // degrees, a tangent of 100 gives 2 atan(1) = 90 degrees and a middle ordinate of 50
            // gives 2 acos(0.5) = 120 degrees.
            return v / R;
        case AL_CHORD:
            return 2.0 * std::asin(v / (2.0 * R));
        case AL_TANGENT:
            return 2.0 * std::atan(v / R);
        case AL_MIDDLE_ORDINATE:
            return 2.0 * std::acos(1.0 - v / R);
        case AL_DELTA:
            return v * std::numbers::pi / 180.0;
        default:
            return 0.0;
    }
}

double TRoadHAlignArc::GetLength() const {
    if (!IsGeometryValid()) return 0.0;
    // A given arc length needs no radius. The other kinds go through the angle: a chord of 100
    // with R = 100 gives 100 * 1.0472 = 104.72.
    if (arcLength.kind == AL_LENGTH) return arcLength.Get();
    return radius.GetRadius() * GetCentralAngle();
}

double TRoadHAlignArc::GetEndAzimuth() const {
    const double a = azimuth * kDegToRad;
    // Azimuths are degrees clockwise from north: a right turn adds the central angle.
    const double s = turn == 1 ? -1.0 : 1.0;
    // A start of 350 degrees and a right turn of 20 give 370, brought back to 10. Without valid
    // geometry the angle added is 0, so the start azimuth comes back.
    return Normalise(a + s * GetCentralAngle()) / kDegToRad;
}

// Spiral --------------------------------------------------------------------

TRoadHAlignSpiral::TArcLength& TRoadHAlignSpiral::TArcLength::operator=(const TArcLength& o) {
    kind = o.kind;
    spiralConstant = o.spiralConstant;
    return *this;
}

double TRoadHAlignSpiral::TArcLength::Get() const {
    switch (kind) {
        case SL_LENGTH:
            return *owner_;
        case SL_CONSTANT:
            return spiralConstant;
        default:
            return 0.0;
    }
}

void TRoadHAlignSpiral::TArcLength::Set(double v) {
    if (kind == SL_LENGTH)
        *owner_ = v;
    else if (kind == SL_CONSTANT)
        spiralConstant = v;
}

TRoadHAlignSpiral::TRoadHAlignSpiral(const TRoadHAlignSpiral& o) : TRoadHAlignCurveCommon(o), direction(o.direction) {
    // Assigned here rather than copy-constructed, so that operator= applies and o's owner_ is not
    // taken over. The cached endAngle is not copied either; GetEndAngle works it out again on
    // first use.
    spiralLength = o.spiralLength;
    endAngle = 0.0;
}

TRoadHAlignSpiral& TRoadHAlignSpiral::operator=(const TRoadHAlignSpiral& o) {
    TRoadHAlignCurveCommon::operator=(o);
    direction = o.direction;
    spiralLength = o.spiralLength;
    endAngle = 0.0;
    return *this;
}

void TRoadHAlignSpiral::Clear() {
    TRoadHAlignCurveCommon::Clear();
    type = OT_ROADHALIGNSPIRAL;
    direction = 0;
    spiralLength.kind = SL_LENGTH;
    spiralLength.spiralConstant = 0.0;
    endAngle = 0.0;
}

// The spiral is Archimedean, r = b theta, with R = b theta at its end: arc length from the origin
// L = b / 2 (theta sqrt(1 + theta^2) + asinh theta).
double TRoadHAlignSpiral::SpiralLength(double R, double theta) {
    // theta must not be 0. For R = 100 and theta = 1 the result is 50 * (1.4142 + 0.8814) =
    // 114.78. Toward theta = 0 the length approaches R, and at pi it is about 1.945 R.
    const double q = std::sqrt(theta * theta + 1.0);
    return R / (2.0 * theta) * (theta * q + std::log(theta + q));
}

// Returns a theta whose SpiralLength is within kSpiralTolerance of L, or 0 when there is none in
// the range searched, which admits lengths from about R to 1.945 R. For R = 100 and L = 114.78 the
// first middle, 1.58, gives 132.67 and becomes hi; the next, 0.80, gives 109.79 and becomes lo;
// and so on toward 1.
double TRoadHAlignSpiral::SolveEndAngle(double R, double L) {
    // Bisection on theta between 1 degree and pi; below 1 degree only one arc second is tried.
    double lo = kDegToRad;
    // Each end is tested for a hit before the length is rejected as out of range, so an L just
    // outside but within the tolerance still gets an angle.
    if (std::fabs(SpiralLength(R, lo) - L) <= kSpiralTolerance) return lo;
    if (L < SpiralLength(R, lo)) {
        // R = 1000 with L = 1000 lands here: the length at 1 degree is 1000.051, just over the
        // tolerance away, so one arc second is returned.
        const double arcSecond = lo / 3600.0;
        return std::fabs(SpiralLength(R, arcSecond) - L) <= kSpiralTolerance ? arcSecond : 0.0;
    }
    double hi = std::numbers::pi;
    if (std::fabs(SpiralLength(R, hi) - L) <= kSpiralTolerance) return hi;
    if (L > SpiralLength(R, hi)) return 0.0;
    double mid = lo + (hi - lo) / 2.0;
    // The length grows with the angle, so bisection converges; the step
    // bound only guards against a tolerance that doubles cannot reach.
    for (int i = 0; i < 200 && std::fabs(SpiralLength(R, mid) - L) > kSpiralTolerance; ++i) {
        if (L < SpiralLength(R, mid))
            hi = mid;
        else
            lo = mid;
        mid = lo + (hi - lo) / 2.0;
    }
    return mid;
}

double TRoadHAlignSpiral::GetEndAngle() const {
    // 0 stands for not known. A found angle is kept until Clear or an assignment resets it, while
    // a failed attempt is repeated at the next call. This saves the bisection, as validity, length
    // and azimuths all ask for the angle.
    if (endAngle != 0.0) return endAngle;
    if (!radius.IsValid()) return 0.0;
    const double R = radius.GetRadius();
    const double v = spiralLength.Get();
    double theta = 0.0;
    if (spiralLength.kind == SL_LENGTH)
        theta = SolveEndAngle(R, v);
    else if (spiralLength.kind == SL_CONSTANT)
        // Spiral constant b given: theta = R / b.
        theta = v > 0.0 ? R / v : 0.0;
    else
        return 0.0;
    if (theta != 0.0) endAngle = theta;
    return theta;
}

// The length is tested first, so a zero or negative one does not start the solver here; an invalid
// radius shows up as an end angle of 0.
bool TRoadHAlignSpiral::IsGeometryValid() const { return spiralLength.Get() > 0.0 && GetEndAngle() != 0.0; }

double TRoadHAlignSpiral::GetLength() const {
    if (!IsGeometryValid()) return 0.0;
    const double v = spiralLength.Get();
    if (spiralLength.kind == SL_LENGTH) return v;
    if (spiralLength.kind == SL_CONSTANT) {
        const double b = v;
        // The same formula as SpiralLength with b in place of R / theta: b = 100 and R = 100 give
        // theta = 1 and again 114.78.
        const double theta = radius.GetRadius() / b;
        const double q = std::sqrt(1.0 + theta * theta);
        return b / 2.0 * (theta * q + std::log(theta + q));
    }
    return 0.0;
}

namespace {
// Angle from the radius vector to the tangent of r = b theta: pi - atan(theta).
double Psi(double x) { return std::atan2(1.0, x) + kHalfPi; }
}  // namespace

// The result is in radians, while the azimuth field and the other azimuth methods use degrees. It
// is the tangent's direction at theta = 0, looking outward along the spiral.
double TRoadHAlignSpiral::GetReferenceAzimuth() const {
    double s = turn == 0 ? 1.0 : -1.0;
    // A spiral from curve to tangent is laid out from its end: the reference azimuth is turned back by the tangent's angle.
    if (direction == 1) s = -s;
    const double a = azimuth * kDegToRad;
    if (direction != 1) return a;
    const double te = GetEndAngle();
    // With azimuth 90, a right turn and an end angle of 1 rad, Psi is 135 degrees; less 57.30 that
    // leaves 77.70, and s = -1 gives 90 - 77.70 = 12.30 degrees.
    return a + s * (Psi(te) - te);
}

double TRoadHAlignSpiral::GetAzimuthAt(double x) const {
    double s = turn == 0 ? 1.0 : -1.0;
    if (direction == 1) s = -s;
    // x is the polar angle in radians. At x = 0 Psi is pi and the sum comes back to the reference
    // azimuth; from there the tangent turns by x + atan(x). For direction 1 this looks against the
    // run of the line, so at the end angle it is the start azimuth plus 180 degrees.
    return Normalise(GetReferenceAzimuth() + std::numbers::pi + s * (x - Psi(x))) / kDegToRad;
}

double TRoadHAlignSpiral::GetEndAzimuth() const {
    // Adding pi turns the outward look into the direction of travel. The example above gives 12.30
    // + 180 = 192.30, equal to the 90 + 57.30 + 45 that direction 0 gets from GetAzimuthAt.
    if (direction == 1) return (GetReferenceAzimuth() + std::numbers::pi) / kDegToRad;
    return GetAzimuthAt(GetEndAngle());
}

// Vertical elements, sections, chains ------------------------------------------

void TRoadVAlignGrade::Clear() {
    TRoadAlignCommon::Clear();
    type = OT_ROADVALIGNGRADE;
    grade = 0.0;
}

void TRoadVAlignParabola::Clear() {
    TRoadAlignCommon::Clear();
    type = OT_ROADVALIGNPARABOLA;
    gradebegin = gradeend = 0.0;
}

void TRoadXSection::Clear() {
    TRoadAlignCommon::Clear();
    type = OT_ROADXSECTION;
    lefttemplate = righttemplate = 0;
}

void TRoadXSectionTemplateSegment::Clear() {
    TRoadAlignCommon::Clear();
    type = OT_ROADXSECTIONTEMPLATESEGMENT;
    xsectiontemplateid = 0;
    horizontal = vertical = 0.0;
}

// The caller owns the new element; an unlisted type gives nullptr. A class added here needs its
// case in CopyElement too, else CopyItems drops its elements.
std::unique_ptr<TRoadObject> TRoadAlign::CreateElement(EObjectType type) {
    switch (type) {
        case OT_ROADHALIGNLINE:
            return std::make_unique<TRoadHAlignLine>();
        case OT_ROADHALIGNARC:
            return std::make_unique<TRoadHAlignArc>();
        case OT_ROADHALIGNSPIRAL:
            return std::make_unique<TRoadHAlignSpiral>();
        case OT_ROADVALIGNGRADE:
            return std::make_unique<TRoadVAlignGrade>();
        case OT_ROADVALIGNPARABOLA:
            return std::make_unique<TRoadVAlignParabola>();
        case OT_ROADXSECTION:
            return std::make_unique<TRoadXSection>();
        case OT_ROADXSECTIONTEMPLATE:
            return std::make_unique<TRoadXSectionTemplate>();
        case OT_ROADXSECTIONTEMPLATESEGMENT:
            return std::make_unique<TRoadXSectionTemplateSegment>();
        default:
            return nullptr;
    }
}

namespace {

template <class T>
bool CopyAs(const TRoadObject& src, TRoadObject& dst) {
    // The casts catch a type tag that does not fit the real class of either object. Assigning
    // through T uses the concrete operator=, so derived fields are not sliced off.
    const auto* s = dynamic_cast<const T*>(&src);
    auto* d = dynamic_cast<T*>(&dst);
    if (!s || !d) return false;
    *d = *s;
    return true;
}

bool CopyElement(const TRoadObject& src, TRoadObject& dst) {
    switch (src.type) {
        case OT_ROADHALIGNLINE:
            return CopyAs<TRoadHAlignLine>(src, dst);
        case OT_ROADHALIGNARC:
            return CopyAs<TRoadHAlignArc>(src, dst);
        case OT_ROADHALIGNSPIRAL:
            return CopyAs<TRoadHAlignSpiral>(src, dst);
        case OT_ROADVALIGNGRADE:
            return CopyAs<TRoadVAlignGrade>(src, dst);
        case OT_ROADVALIGNPARABOLA:
            return CopyAs<TRoadVAlignParabola>(src, dst);
        case OT_ROADXSECTION:
            return CopyAs<TRoadXSection>(src, dst);
        case OT_ROADXSECTIONTEMPLATE:
            return CopyAs<TRoadXSectionTemplate>(src, dst);
        case OT_ROADXSECTIONTEMPLATESEGMENT:
            return CopyAs<TRoadXSectionTemplateSegment>(src, dst);
        default:
            return false;
    }
}

}  // namespace

void TRoadAlign::CopyItems(const TRoadAlign& o) {
    // Clearing first means that o must be another object, which operator= makes sure of. The
    // elements are cloned, and null entries or ones that cannot be created or copied are left out,
    // so the result may be shorter than o.
    items.clear();
    for (const auto& src : o.items) {
        if (!src) continue;
        auto dst = CreateElement(src->type);
        if (dst && CopyElement(*src, *dst)) items.push_back(std::move(dst));
    }
}

TRoadAlign& TRoadAlign::operator=(const TRoadAlign& o) {
    if (this != &o) CopyItems(o);
    return *this;
}

void TRoadAlign::Clear() {
    TRoadObject::Clear();
    items.clear();
}

void TRoadXSectionTemplate::Clear() {
    TRoadAlignCommon::Clear();
    type = OT_ROADXSECTIONTEMPLATE;
    segments.Clear();
    // Follows segments.Clear(), so the value holds whatever that call does to type. The list
    // carries the template's tag, not the segment's.
    segments.type = OT_ROADXSECTIONTEMPLATE;
    cut = fill = 0.0;
}

double TRoadXSectionTemplate::GetLength() const {
    // The length is the sum over the segments, 0 without any, and not the inherited length field.
    // The cast skips null entries as well as elements of another class.
    double sum = 0.0;
    for (const auto& s : segments.items)
        if (auto* seg = dynamic_cast<const TRoadAlignCommon*>(s.get())) sum += seg->GetLength();
    return sum;
}

void TRoadStartPoint::Clear() {
    TRoadCommon::Clear();
    type = OT_ROADSTARTPOINT;
    coordinate = CS::TCoordinate();
}

void TRoad::Clear() {
    TRoadCommon::Clear();
    type = OT_ROAD;
    startPoint.Clear();
    hAlign.Clear();
    vAlign.Clear();
    xSections.Clear();
    xSectionTemplates.Clear();
}
