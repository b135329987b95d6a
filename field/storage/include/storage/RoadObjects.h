// Road designs in memory: start point, horizontal alignment of lines, arcs and
// spirals, vertical grades and parabolas, cross-sections and their templates,
// with the curve geometry. Lengths and radii in metres, azimuths in degrees.
#pragma once

#include "storage/CoordSys.h"
#include "storage/DBPoint.h"

#include <memory>
#include <string>
#include <vector>

// Models a road as a tree of plain records that can be filled, copied and measured without a
// database. Every record carries an id and a type tag, and the tag tells which class stands behind
// a base pointer in a chain. TRoad holds its start point and four chains by value, and each chain
// owns its elements, so copying a road copies all of it. Curves keep a radius and a length that
// can be given in several ways, with the kind fields choosing which way applies.
enum ERadiusType : int32_t { RT_RADIUS = 0, RT_DEGREE_CHORD = 1, RT_DEGREE_ARC = 2 };
// The kind decides what the number means. An arc of radius 100 m through 90° has a length of
// 157.08 m, a chord of 141.42 m, a tangent of 100 m and a middle ordinate of 29.29 m.
enum EArcLengthType : int32_t { AL_LENGTH = 0, AL_CHORD = 1, AL_TANGENT = 2, AL_MIDDLE_ORDINATE = 3, AL_DELTA = 4 };
enum ESpiralLengthType : int32_t { SL_LENGTH = 0, SL_CONSTANT = 1 };

// Display name of a curve kind: arc or spiral (direction 0 entering, 1
// leaving) turning right (0) or left (1).
std::u16string RoadCurveName(EObjectType type, int direction, int turn);

// A record counts as valid only with a positive id, so a newly built one is invalid although its
// constructor has set the type. The virtual destructor is needed because chains delete elements
// through this base.
class TRoadObject {
public:
    TRoadObject() = default;
    TRoadObject(const TRoadObject&) = default;
    TRoadObject& operator=(const TRoadObject&) = default;
    virtual ~TRoadObject() = default;
    virtual void Clear() {
        id = 0;
        type = OT_NONE;
    }
    virtual bool IsValid() const { return id > 0 && type != OT_NONE; }

    int32_t id = 0;
    EObjectType type = OT_NONE;
};

class TRoadCommon : public TRoadObject {
public:
    void Clear() override;
    std::u16string name;
    std::u16string comment;
};

class TRoadAlignCommon : public TRoadCommon {
public:
    void Clear() override;
    // Call this instead of reading the field: a template segment returns its horizontal width, and
    // templates, arcs and spirals have overrides of their own.
    virtual double GetLength() const { return length; }

    int32_t roadid = 0;
    int32_t ordernum = -1;
    double length = 0.0;
};

class TRoadHAlignCommon : public TRoadAlignCommon {
public:
    void Clear() override;
    virtual double GetEndAzimuth() const = 0;
    double azimuth = 0.0;
};

class TRoadHAlignLine : public TRoadHAlignCommon {
public:
    TRoadHAlignLine() { type = OT_ROADHALIGNLINE; }
    void Clear() override;
    bool IsValid() const override { return TRoadObject::IsValid() && type == OT_ROADHALIGNLINE; }
    double GetEndAzimuth() const override { return azimuth; }
};

class TRoadHAlignCurveCommon : public TRoadHAlignCommon {
public:
    // Set takes no kind, so choose the kind first. Two of the kinds are angles rather than
    // lengths; use GetRadius for geometry and check for 0 before dividing by it.
    class TArcRadius {
    public:
        virtual ~TArcRadius() = default;
        bool IsValid() const;
        double GetRadius() const;  // metres; 0 when invalid
        double Get() const;
        void Set(double v);

        int32_t kind = RT_RADIUS;
        double radiusMetres = 0.0;
        double degreeChord = 0.0;
        double degreeArc = 0.0;
    };

    void Clear() override;
    // Separate from IsValid, which looks at id and type only: a curve can pass that test and still
    // have no usable shape.
    virtual bool IsGeometryValid() const = 0;

    int32_t turn = 0;  // 0 right, 1 left
    TArcRadius radius;
};

class TRoadHAlignArc : public TRoadHAlignCurveCommon {
public:
    // There is no slot for AL_LENGTH because that value lives in the owning arc's length field,
    // reached through the pointer. Copying the pointer would make one arc write into another,
    // hence the deleted copy constructor.
    class TArcLength {
    public:
        explicit TArcLength(double* ownerLength) : owner_(ownerLength) {}
        TArcLength(const TArcLength&) = delete;
        TArcLength& operator=(const TArcLength& o);  // kind and slots, not the owner
        virtual ~TArcLength() = default;
        double Get() const;
        void Set(double v);

        int32_t kind = AL_LENGTH;
        double chord = 0.0;
        double tangent = 0.0;
        double middleOrdinate = 0.0;
        double delta = 0.0;

    private:
        double* owner_;
    };

    TRoadHAlignArc() { type = OT_ROADHALIGNARC; }
    // The base copy brings over the length, arcLength is then built on this arc's own field by its
    // default initializer, and the assignment adds only the kind and slots.
    TRoadHAlignArc(const TRoadHAlignArc& o) : TRoadHAlignCurveCommon(o) { arcLength = o.arcLength; }
    TRoadHAlignArc& operator=(const TRoadHAlignArc& o);
    void Clear() override;
    bool IsGeometryValid() const override;
    // Radius times angle gives a length only in radians: 100 m × 1.5708 = 157.08 m. The azimuth
    // fields are in degrees, so convert before adding.
    double GetCentralAngle() const;  // radians
    double GetLength() const override;
    double GetEndAzimuth() const override;

    TArcLength arcLength{&length};
};

class TRoadHAlignSpiral : public TRoadHAlignCurveCommon {
public:
    class TArcLength {
    public:
        explicit TArcLength(double* ownerLength) : owner_(ownerLength) {}
        TArcLength(const TArcLength&) = delete;
        TArcLength& operator=(const TArcLength& o);
        virtual ~TArcLength() = default;
        double Get() const;
        void Set(double v);

        int32_t kind = SL_LENGTH;
        double spiralConstant = 0.0;

    private:
        double* owner_;
    };

    TRoadHAlignSpiral() { type = OT_ROADHALIGNSPIRAL; }
    TRoadHAlignSpiral(const TRoadHAlignSpiral& o);
    TRoadHAlignSpiral& operator=(const TRoadHAlignSpiral& o);
    void Clear() override;
    bool IsGeometryValid() const override;
    double GetLength() const override;
    double GetEndAzimuth() const override;
    virtual double GetAzimuthAt(double x) const;  // x in radians from the pole
    double GetEndAngle() const;                   // radians; 0 when none fits
    double GetReferenceAzimuth() const;           // radians
    // Length of r = b·θ from the pole to θ where it reaches radius R.
    static double SpiralLength(double R, double theta);
    // Goes the other way from SpiralLength, from radius and length to the angle; that length has
    // no closed inverse in θ.
    static double SolveEndAngle(double R, double L);

    int32_t direction = 0;  // 0 entering (tangent to curve), 1 leaving
    TArcLength spiralLength{&length};
    // Mutable so that const methods can store it. Writing to the radius or length fields does not
    // update it.
    mutable double endAngle = 0.0;
};

class TRoadVAlignCommon : public TRoadAlignCommon {
public:
    virtual double GetEndAzimuth() const = 0;
};

class TRoadVAlignGrade : public TRoadVAlignCommon {
public:
    TRoadVAlignGrade() { type = OT_ROADVALIGNGRADE; }
    void Clear() override;
    bool IsValid() const override { return TRoadObject::IsValid() && type == OT_ROADVALIGNGRADE; }
    double GetEndAzimuth() const override { return 0.0; }
    double grade = 0.0;
};

class TRoadVAlignParabola : public TRoadVAlignCommon {
public:
    TRoadVAlignParabola() { type = OT_ROADVALIGNPARABOLA; }
    void Clear() override;
    bool IsValid() const override { return TRoadObject::IsValid() && type == OT_ROADVALIGNPARABOLA; }
    double GetEndAzimuth() const override { return 0.0; }
    double gradebegin = 0.0;
    double gradeend = 0.0;
};

// Templates are referred to by number and not owned, so copying a road needs no relinking. The
// initial 0 can match no valid record, since valid ids are positive.
class TRoadXSection : public TRoadAlignCommon {
public:
    TRoadXSection() { type = OT_ROADXSECTION; }
    void Clear() override;
    bool IsValid() const override { return TRoadObject::IsValid() && type == OT_ROADXSECTION; }
    int32_t lefttemplate = 0;
    int32_t righttemplate = 0;
};

class TRoadXSectionTemplateSegment : public TRoadAlignCommon {
public:
    TRoadXSectionTemplateSegment() { type = OT_ROADXSECTIONTEMPLATESEGMENT; }
    void Clear() override;
    bool IsValid() const override { return TRoadObject::IsValid() && type == OT_ROADXSECTIONTEMPLATESEGMENT; }
    double GetLength() const override { return horizontal; }
    int32_t xsectiontemplateid = 0;
    double horizontal = 0.0;
    double vertical = 0.0;
};

// A chain of road elements; it owns them and copies them deeply.
class TRoadAlign : public TRoadCommon {
public:
    TRoadAlign() = default;
    TRoadAlign(const TRoadAlign& o) : TRoadCommon(o) { CopyItems(o); }
    TRoadAlign& operator=(const TRoadAlign& o);
    void Clear() override;
    // Copying a chain needs new objects of the elements' real classes, which a base pointer alone
    // cannot supply; the type tag selects the class.
    static std::unique_ptr<TRoadObject> CreateElement(EObjectType type);

    // Assigning one element to another through these pointers would copy only id and type, as the
    // assignment operator is not virtual.
    std::vector<std::unique_ptr<TRoadObject>> items;

protected:
    void CopyItems(const TRoadAlign& o);
};

class TRoadHAlign : public TRoadAlign {
public:
    TRoadHAlign() { type = OT_ROADHALIGN; }
    void Clear() override {
        // The base goes first because TRoadObject::Clear sets the type to OT_NONE; the alignment's
        // own type has to be put back afterwards. The three chains below keep the same order.
        TRoadAlign::Clear();
        type = OT_ROADHALIGN;
    }
};
class TRoadVAlign : public TRoadAlign {
public:
    TRoadVAlign() { type = OT_ROADVALIGN; }
    void Clear() override {
        TRoadAlign::Clear();
        type = OT_ROADVALIGN;
    }
};
class TRoadXSections : public TRoadAlign {
public:
    TRoadXSections() { type = OT_ROADXSECTIONS; }
    void Clear() override {
        TRoadAlign::Clear();
        type = OT_ROADXSECTIONS;
    }
};
class TRoadXSectionTemplates : public TRoadAlign {
public:
    TRoadXSectionTemplates() { type = OT_ROADXSECTIONTEMPLATES; }
    void Clear() override {
        TRoadAlign::Clear();
        type = OT_ROADXSECTIONTEMPLATES;
    }
};

class TRoadXSectionTemplate : public TRoadAlignCommon {
public:
    TRoadXSectionTemplate() {
        type = OT_ROADXSECTIONTEMPLATE;
        // The segments are a plain TRoadAlign, which sets no type itself, so they are given the
        // template's type here.
        segments.type = OT_ROADXSECTIONTEMPLATE;
    }
    void Clear() override;
    double GetLength() const override;  // total horizontal width of the segments
    TRoadAlign segments;
    double cut = 0.0;
    double fill = 0.0;
};

class TRoadStartPoint : public TRoadCommon {
public:
    TRoadStartPoint() { type = OT_ROADSTARTPOINT; }
    void Clear() override;
    CS::TCoordinate coordinate;
};

class TRoad : public TRoadCommon {
public:
    TRoad() { type = OT_ROAD; }
    void Clear() override;
    TRoadStartPoint startPoint;
    TRoadHAlign hAlign;
    TRoadVAlign vAlign;
    TRoadXSections xSections;
    TRoadXSectionTemplates xSectionTemplates;
};
