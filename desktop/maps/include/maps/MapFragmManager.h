// The view history of a map window: the areas it has drawn, oldest first,
// with the entry shown now, so that "Previous fragment" and "Next fragment"
// step between them. Areas are plane extents (first corner x, y, second
// corner x, y) compared exactly.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace qvx {

struct TMapFragmItem {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const TMapFragmItem&) const = default;
};

class TQVX_MapFragmManager {
public:
    // Shows an area on the map (the window's set-view operation).
    std::function<void(const TMapFragmItem&)> ShowView;
    // Lets the redraw that ShowView asked for happen while navigating.
    std::function<void()> ProcessMessages;
    std::function<void(bool canForward, bool canBack)> OnStateChange;

    void AddView(double x1, double y1, double x2, double y2);
    void Back();
    void Forward();
    void Clear();
    void DeleteLast();
    void NotifyState() const;

    size_t Count() const { return items_.size(); }
    const TMapFragmItem& Item(size_t i) const { return items_.at(i); }
    size_t Current() const { return current_; }
    bool Navigating() const { return navigating_; }

private:
    void Step(int by);

    std::vector<TMapFragmItem> items_;
    size_t current_ = 0;
    bool navigating_ = false;
};

}  // namespace qvx
