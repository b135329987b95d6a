// Map objects come from slabs of their own: blocks of each size stay apart,
// objects larger than the slabs serve go to the general heap, and what one
// thread frees serves the objects other threads make later.
#include "maps/FieldObjects.h"
#include "maps/Geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace qvx;

namespace {

// Larger than the largest block of the slabs.
struct TWideObject : TQMV_ID {
    TWideObject() : TQMV_ID(nullptr, nullptr) {}
    double Values[400] = {};
};

// Whether slabs serve map objects in this build: a first object tells.
bool SlabsServe() {
    if (MapObjectSlabCount() == 0) std::make_unique<TQMV_Coord>(nullptr, nullptr).reset();
    return MapObjectSlabCount() > 0;
}

constexpr const char* kHeapBuild = "map objects come from the general heap in this build (AddressSanitizer)";

}  // namespace

TEST(MapObjectMemory, ObjectsOfEverySizeKeepTheirOwnBytes) {
    std::vector<std::unique_ptr<TQMV_Coord>> coords;
    std::vector<std::unique_ptr<TQMV_YQVPoint>> points;
    std::vector<std::unique_ptr<TWideObject>> wide;
    auto make = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            coords.push_back(std::make_unique<TQMV_Coord>(nullptr, nullptr));
            coords.back()->ID = i;
            coords.back()->X = i, coords.back()->Extent.MaxZ = -i;
            points.push_back(std::make_unique<TQMV_YQVPoint>(nullptr, nullptr));
            points.back()->ID = i;
            points.back()->Label = "point " + std::to_string(i);
            if (i % 10 == 0) {
                wide.push_back(std::make_unique<TWideObject>());
                wide.back()->ID = i;
                wide.back()->Values[399] = i;
            }
        }
    };
    auto check = [&] {
        for (const auto& c : coords) {
            ASSERT_EQ(c->X, c->ID);
            ASSERT_EQ(c->Extent.MaxZ, -c->ID);
        }
        for (const auto& p : points) ASSERT_EQ(p->Label, "point " + std::to_string(p->ID));
        for (const auto& w : wide) ASSERT_EQ(w->Values[399], w->ID);
    };
    const size_t held = MapObjectBytesHeld();
    make(0, 20000);
    check();
    // blocks of whole granules of 16 bytes; the wide objects are the general heap's
    if (SlabsServe()) {
        const size_t block = [](size_t n) { return (n + 15) / 16 * 16; }(sizeof(TQMV_Coord)) +
                             (sizeof(TQMV_YQVPoint) + 15) / 16 * 16;
        EXPECT_EQ(MapObjectBytesHeld() - held, 20000 * block);
    }
    // every other object freed, and as many made again into the freed blocks
    for (size_t i = 0; i < coords.size(); i += 2) coords[i].reset(), points[i].reset();
    std::erase(coords, nullptr);
    std::erase(points, nullptr);
    make(20000, 30000);
    check();
    EXPECT_EQ(coords.size(), 20000u);
}

// Load helpers make the objects and the map's thread frees them, round after
// round: the blocks freed go back to the helpers of the next round, and the
// slabs taken stop growing.
TEST(MapObjectMemory, WhatTheMapsThreadFreesServesTheNextRoundsHelpers) {
    if (!SlabsServe()) GTEST_SKIP() << kHeapBuild;
    constexpr int kHelpers = 4, kEach = 30000;
    std::vector<size_t> slabs;
    for (int round = 0; round < 6; ++round) {
        std::vector<std::vector<std::unique_ptr<TQMV_ID>>> made(kHelpers);
        std::vector<std::thread> helpers;
        for (int h = 0; h < kHelpers; ++h)
            helpers.emplace_back([&made, h] {
                for (int i = 0; i < kEach; ++i) {
                    made[h].push_back(std::make_unique<TQMV_Coord>(nullptr, nullptr));
                    made[h].push_back(std::make_unique<TQMV_YQVPoint>(nullptr, nullptr));
                }
            });
        for (auto& t : helpers) t.join();
        made.clear();
        slabs.push_back(MapObjectSlabCount());
    }
    // About 48 MB of objects a round, in slabs of a megabyte. Which helper
    // finds the depot empty first depends on how the helpers run at once,
    // and a slab's end too small for the next block is kept for its own
    // size: on a busy machine each helper can take a slab more in a later
    // round (47, then 49 seen in a clean-clone run). Blocks that did not
    // come back would take a round's worth, 48 slabs.
    EXPECT_GE(slabs[0], 40u);
    std::string rounds;
    for (size_t n : slabs) rounds += " " + std::to_string(n);
    EXPECT_LE(slabs[5], slabs[2] + kHelpers) << "slabs after each round:" << rounds;
    EXPECT_LE(slabs[2], slabs[0] + kHelpers) << "slabs after each round:" << rounds;
}

// The reverse: the map's thread makes the objects and a helper that makes
// none frees them; what the helper kept goes back when it ends.
TEST(MapObjectMemory, WhatAThreadThatOnlyFreesKeptGoesBackWhenItEnds) {
    if (!SlabsServe()) GTEST_SKIP() << kHeapBuild;
    const size_t held = MapObjectBytesHeld();
    std::vector<std::unique_ptr<TQMV_ID>> made;
    for (int i = 0; i < 2000; ++i) made.push_back(std::make_unique<TQMV_Coord>(nullptr, nullptr));
    EXPECT_GT(MapObjectBytesHeld(), held);
    std::thread([&made] { made.clear(); }).join();
    EXPECT_EQ(MapObjectBytesHeld(), held);
}
