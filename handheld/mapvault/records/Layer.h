// A layer of a map: its map, coordinate system and style, its state bits
// (0 active, 1 default), its number and kind (one row of Layers).
#pragma once

#include "records/MapObjectBase.h"

namespace q7kdatabase {

// The fixed underlying type lets the enum hold any int32_t value although it names no enumerators.
enum LayerType : int32_t {};  // 0 or 1

class MAPVAULT_API Layer : public MapObjectBase {
public:
    Layer() { BaseSetObjectType(static_cast<dbschema::EMapObjectType>(2)); }
    void Reset() override {
        // The assignment below brings in the constructor's type 2, so the present type is kept
        // aside and put back.
        const auto type = ObjectType;
        *this = Layer();
        ObjectType = type;
    }
    DBRes GenerateName() override { return MapObjectBase::GenerateName(); }

    // Points at the member and is not null even when the id is nil, so test the id itself and not
    // the pointer.
    const boost::uuids::uuid* GetMapID() const { return &MapID; }
    void SetMapID(const boost::uuids::uuid& id) { MapID = id; }
    // A null pointer leaves the id as it was, here and in the two setters like it; in Coords null
    // clears the id.
    void SetMapID(const boost::uuids::uuid* id) {
        if (id) MapID = *id;
    }
    const boost::uuids::uuid* GetCoordSysID() const { return &CoordSysID; }
    void SetCoordSysID(const boost::uuids::uuid& id) { CoordSysID = id; }
    void SetCoordSysID(const boost::uuids::uuid* id) {
        if (id) CoordSysID = *id;
    }
    const boost::uuids::uuid* GetStyleID() const { return &StyleID; }
    void SetStyleID(const boost::uuids::uuid& id) { StyleID = id; }
    void SetStyleID(const boost::uuids::uuid* id) {
        if (id) StyleID = *id;
    }
    int GetState() const { return State; }
    void SetState(int s) { State = s; }
    bool GetActive() const { return State & 1; }
    bool GetDefault() const { return State & 2; }
    // Inactive clears the default bit too.
    void SetActive(bool on) { State = on ? (State | 1) : 0; }
    // A default layer is also active: turning it on makes state 0 into 3. Turning it off takes 3
    // to 1, so the layer stays active.
    void SetDefault(bool on) { State = on ? (State | 3) : (State & ~2); }
    int GetNumber() const { return Number; }
    void SetNumber(int n) { Number = n; }
    LayerType GetLayerType() const { return Kind; }
    void SetLayerType(LayerType t) { Kind = t; }
    // Out-of-range numbers become 1, not 0: both 2 and -1 give 1, the value a new layer starts
    // with.
    void SetLayerType(int t) { Kind = static_cast<LayerType>(static_cast<unsigned>(t) <= 1 ? t : 1); }

private:
    boost::uuids::uuid MapID{}, CoordSysID{}, StyleID{};
    // A new layer is active but not the default.
    int State = 1;
    int Number = -1;
    LayerType Kind = static_cast<LayerType>(1);
};

}  // namespace q7kdatabase
