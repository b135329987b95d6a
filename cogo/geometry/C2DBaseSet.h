// Owning, ordered sets of plane-geometry objects; a set answers the common
// operations by applying them to its members. Each set class is pooled.
// GetAt, DeleteAt and ExtractLast trust their index (asserted in debug
// builds; out of range they answer null or do nothing).
#pragma once

#include <cstddef>
#include <vector>

#include "C2DPoint.h"

class C2DLineBase;
class C2DRect;
class C2DPolyBase;
class C2DHoledPolyBase;

class C2DBaseSet : public C2DBase {
    C2D_POOLED(C2DBaseSet)

public:
    C2DBaseSet() noexcept : C2DBase(k2DBaseSet) {}
    ~C2DBaseSet() override;
    C2DBaseSet(const C2DBaseSet&) = delete;
    C2DBaseSet& operator=(const C2DBaseSet&) = delete;

    // Appends p; the set owns it from now on (also when appending fails).
    void Add(C2DBase* p);
    std::size_t Count() const noexcept { return m_members.size(); }
    C2DBase* GetAt(std::size_t i) const noexcept;
    C2DBase* Last() const noexcept { return m_members.empty() ? nullptr : m_members.back(); }
    // Removes the last member and hands it to the caller.
    C2DBase* ExtractLast() noexcept;
    void DeleteAt(std::size_t i) noexcept;
    void DeleteAll() noexcept;
    void ReverseOrder() noexcept;
    // Appends every member of other in its order; other ends up empty.
    void MoveAllFrom(C2DBaseSet& other);
    void SortByDistanceFrom(const C2DPoint& p);

    void Translate(const C2DVector& v) override;
    void RotateClockwise(double angle, const C2DPoint& origin) override;
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override;
    double Distance(const C2DPoint& p) const override;
    void BoundingRect(C2DRect& out) const override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;

protected:
    explicit C2DBaseSet(std::int32_t type) noexcept : C2DBase(type) {}
    // Orders the members by ascending key (one key a member); NaN keys last.
    void SortByKeys(const std::vector<double>& keys);

private:
    std::vector<C2DBase*> m_members;
};

class C2DPointSet : public C2DBaseSet {
    C2D_POOLED(C2DPointSet)

public:
    C2DPointSet() noexcept : C2DBaseSet(k2DPointSet) {}

    C2DPoint* GetPointAt(std::size_t i) const noexcept { return static_cast<C2DPoint*>(GetAt(i)); }
    void AddCopy(const C2DPoint& p) { Add(new C2DPoint(p)); }
    void DeepCopyFrom(const C2DPointSet& other);
    // Orders by the anticlockwise turn from direction to (point − start).
    void SortByAngleAnticlockwise(const C2DPoint& start, const C2DVector& direction);
    // Orders by the clockwise turn from direction to (point − start).
    void SortByAngleClockwise(const C2DPoint& start, const C2DVector& direction);

    void BoundingRect(C2DRect& out) const override;

private:
    void SortByAngle(const C2DPoint& start, const C2DVector& direction, bool clockwise);
};

class C2DLineBaseSet : public C2DBaseSet {
    C2D_POOLED(C2DLineBaseSet)

public:
    C2DLineBaseSet() noexcept : C2DBaseSet(k2DLineBaseSet) {}
    C2DLineBase* GetLineBaseAt(std::size_t i) const noexcept;
    // Appends a copy of a line or an arc; any other edge kind adds nothing.
    void AddCopy(const C2DLineBase& edge);
};

class C2DLineBaseSetSet : public C2DBaseSet {
    C2D_POOLED(C2DLineBaseSetSet)

public:
    C2DLineBaseSetSet() noexcept : C2DBaseSet(k2DLineBaseSetSet) {}
};

class C2DRectSet : public C2DBaseSet {
    C2D_POOLED(C2DRectSet)

public:
    C2DRectSet() noexcept : C2DBaseSet(k2DRectSet) {}
    C2DRect* GetRectAt(std::size_t i) const noexcept;
};

class C2DPolyBaseSet : public C2DBaseSet {
    C2D_POOLED(C2DPolyBaseSet)

public:
    C2DPolyBaseSet() noexcept : C2DBaseSet(k2DPolyBaseSet) {}
    C2DPolyBase* GetPolyAt(std::size_t i) const noexcept;
};

class C2DHoledPolyBaseSet : public C2DBaseSet {
    C2D_POOLED(C2DHoledPolyBaseSet)

public:
    C2DHoledPolyBaseSet() noexcept : C2DBaseSet(k2DHoledPolyBaseSet) {}
};
