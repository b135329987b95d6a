/*
 * Holds heap objects in a vector of raw pointers that the set owns, and answers a geometric
 * operation by passing it to the members in order. Replies are merged: the least distance, one
 * rectangle around all, one projection range. Sorting has two stages: a caller works out one key
 * per member, then SortByKeys rearranges the pointers, so the objects themselves stay at their
 * addresses. The typed subclasses add copying and downcasts on the same storage and rely on being
 * filled with objects of their own kind.
 */
#include "C2DBaseSet.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <numeric>

#include "C2DArc.h"
#include "C2DLine.h"
#include "C2DPolyBase.h"
#include "C2DRect.h"

C2DBaseSet::~C2DBaseSet() { DeleteAll(); }

// Ownership passes at the call, before the vector has room. If growing it throws, p is deleted and
// the exception goes on, so a caller must not delete p in its own handler.
void C2DBaseSet::Add(C2DBase* p) {
    try {
        m_members.push_back(p);
    } catch (...) {
        delete p;
        throw;
    }
}

C2DBase* C2DBaseSet::GetAt(std::size_t i) const noexcept {
    assert(i < m_members.size());
    return i < m_members.size() ? m_members[i] : nullptr;
}

// The object is not deleted: the caller owns it from here, and a null answer means there was
// nothing to take.
C2DBase* C2DBaseSet::ExtractLast() noexcept {
    assert(!m_members.empty());
    if (m_members.empty()) return nullptr;
    C2DBase* p = m_members.back();
    m_members.pop_back();
    return p;
}

void C2DBaseSet::DeleteAt(std::size_t i) noexcept {
    assert(i < m_members.size());
    if (i >= m_members.size()) return;
    delete m_members[i];
    // Later members move down one index, so a loop that deletes by index should run from the end.
    m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(i));
}

void C2DBaseSet::DeleteAll() noexcept {
    // A member's destructor may not reach back into this set, so the array is
    // emptied first.
    std::vector<C2DBase*> members;
    members.swap(m_members);
    for (C2DBase* p : members) delete p;
}

void C2DBaseSet::ReverseOrder() noexcept { std::reverse(m_members.begin(), m_members.end()); }

void C2DBaseSet::MoveAllFrom(C2DBaseSet& other) {
    // Without this test the final clear would drop the set's own pointers and leak every member.
    if (&other == this) return;
    // The only allocation comes before either set changes. If it throws, both keep their members,
    // and no object is ever owned twice.
    m_members.reserve(m_members.size() + other.m_members.size());
    m_members.insert(m_members.end(), other.m_members.begin(), other.m_members.end());
    // Drops the pointers without deleting the objects, which now belong to this set.
    other.m_members.clear();
}

// Needs at least one key per member, since keys is indexed unchecked. Positions are sorted instead
// of members, which keeps each key paired with its object: keys 5, NaN, 2 give the order 2, 0, 1.
// Equal keys keep their former order.
void C2DBaseSet::SortByKeys(const std::vector<double>& keys) {
    std::vector<std::size_t> order(m_members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A total order even with NaN keys, so the sort stays within its range.
    auto less = [&keys](std::size_t a, std::size_t b) {
        const double ka = keys[a], kb = keys[b];
        if (std::isnan(ka)) return false;
        return std::isnan(kb) || ka < kb;
    };
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<C2DBase*> sorted;
    sorted.reserve(order.size());
    for (std::size_t k : order) sorted.push_back(m_members[k]);
    // The members change only here, after everything that may throw, so a failed allocation leaves
    // the old order intact.
    m_members.swap(sorted);
}

void C2DBaseSet::SortByDistanceFrom(const C2DPoint& p) {
    if (m_members.size() < 2) return;
    std::vector<double> keys;
    keys.reserve(m_members.size());
    // Each distance is taken once, before anything moves, rather than on every comparison.
    for (const C2DBase* m : m_members) keys.push_back(m->Distance(p));
    SortByKeys(keys);
}

void C2DBaseSet::Translate(const C2DVector& v) {
    const C2DVector shift = v;
    for (C2DBase* m : m_members) m->Translate(shift);
}

// The arguments are copied first: they may belong to a member.
void C2DBaseSet::RotateClockwise(double angle, const C2DPoint& origin) {
    const C2DPoint o = origin;
    for (C2DBase* m : m_members) m->RotateClockwise(angle, o);
}

void C2DBaseSet::Scale(double factor, const C2DPoint& origin) {
    const C2DPoint o = origin;
    for (C2DBase* m : m_members) m->Scale(factor, o);
}

void C2DBaseSet::ReflectInLine(const C2DLine& line) {
    const C2DLine mirror = line;
    for (C2DBase* m : m_members) m->ReflectInLine(mirror);
}

void C2DBaseSet::ReflectInPoint(const C2DPoint& centre) {
    const C2DPoint c = centre;
    for (C2DBase* m : m_members) m->ReflectInPoint(c);
}

void C2DBaseSet::SnapToGrid() {
    for (C2DBase* m : m_members) m->SnapToGrid();
}

double C2DBaseSet::Distance(const C2DPoint& p) const {
    // An empty set gives the same 0 as one that touches p; only Count tells them apart.
    if (m_members.empty()) return 0;
    double best = m_members.front()->Distance(p);
    if (best == 0) return 0;
    // Signed member distances take part as they are: inside a closed member wins.
    for (const C2DBase* m : m_members) {
        const double d = m->Distance(p);
        if (d < best) {
            if (d == 0) return 0;
            best = d;
        }
    }
    return best;
}

void C2DBaseSet::BoundingRect(C2DRect& out) const {
    out.Clear();
    if (m_members.empty()) return;
    // The first member fills out directly, so the cleared rectangle never takes part in the union.
    m_members.front()->BoundingRect(out);
    for (std::size_t k = 1; k < m_members.size(); ++k) {
        C2DRect r;
        m_members[k]->BoundingRect(r);
        out.ExpandToInclude(r);
    }
}

void C2DBaseSet::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    // With no members the caller's range is left as it was, so it must hold something meaningful
    // beforehand.
    if (m_members.empty()) return;
    m_members.front()->ProjectOnVector(v, range);
    for (std::size_t k = 1; k < m_members.size(); ++k) {
        CProjectionRange r;
        m_members[k]->ProjectOnVector(v, r);
        range.Include(r);
    }
}

void C2DBaseSet::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    if (m_members.empty()) return;
    m_members.front()->ProjectOnLine(line, range);
    // The result is one span: members covering 1 to 3 and 5 to 6 give 1 to 6, and the gap is lost.
    for (std::size_t k = 1; k < m_members.size(); ++k) {
        CProjectionRange r;
        m_members[k]->ProjectOnLine(line, r);
        range.Include(r);
    }
}

void C2DPointSet::DeepCopyFrom(const C2DPointSet& other) {
    // Appends without clearing first. The count is fixed before the loop, so copying a set into
    // itself doubles it and stops.
    const std::size_t n = other.Count();
    for (std::size_t k = 0; k < n; ++k) AddCopy(*other.GetPointAt(k));
}

void C2DPointSet::BoundingRect(C2DRect& out) const {
    out.Clear();
    const std::size_t n = Count();
    if (n == 0) return;
    out.SetToPoint(*GetPointAt(0));
    for (std::size_t k = 1; k < n; ++k) out.ExpandToInclude(*GetPointAt(k));
}

void C2DPointSet::SortByAngle(const C2DPoint& start, const C2DVector& direction, bool clockwise) {
    const std::size_t n = Count();
    if (n < 2) return;
    const double b = direction.Bearing();
    std::vector<double> keys;
    keys.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The difference of two bearings can be negative and is brought into one turn. With
        // direction at 3 and the point at 1, -2 becomes about 4.28 clockwise, or 2 anticlockwise.
        // A point exactly along direction has key 0 and comes first clockwise, but gets 2π and
        // comes last anticlockwise.
        double key = (*GetPointAt(k) - start).Bearing() - b;
        if (key < 0) key += 2 * std::numbers::pi;
        keys.push_back(clockwise ? key : 2 * std::numbers::pi - key);
    }
    SortByKeys(keys);
}

void C2DPointSet::SortByAngleAnticlockwise(const C2DPoint& start, const C2DVector& direction) {
    SortByAngle(start, direction, false);
}

void C2DPointSet::SortByAngleClockwise(const C2DPoint& start, const C2DVector& direction) { SortByAngle(start, direction, true); }

// Defined here because the downcast needs the complete class, which the header only declares. The
// cast is unchecked, although Add accepts any C2DBase.
C2DLineBase* C2DLineBaseSet::GetLineBaseAt(std::size_t i) const noexcept { return static_cast<C2DLineBase*>(GetAt(i)); }

void C2DLineBaseSet::AddCopy(const C2DLineBase& edge) {
    // The type code picks the concrete class to copy. Since other kinds are skipped, indexes here
    // may not match those of the source.
    if (edge.TypeCode() == k2DLine)
        Add(new C2DLine(static_cast<const C2DLine&>(edge)));
    else if (edge.TypeCode() == k2DArc)
        Add(new C2DArc(static_cast<const C2DArc&>(edge)));
}

C2DRect* C2DRectSet::GetRectAt(std::size_t i) const noexcept { return static_cast<C2DRect*>(GetAt(i)); }

C2DPolyBase* C2DPolyBaseSet::GetPolyAt(std::size_t i) const noexcept { return static_cast<C2DPolyBase*>(GetAt(i)); }
