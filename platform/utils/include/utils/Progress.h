// Progress interfaces handed to long jobs (possibly null): a job announces
// its steps, reports each finished one, or splits itself into shares; a
// SubProgressCB maps one share onto part of its parent's scale.
#pragma once

#include <functional>
#include <string>

namespace progress {

// What a long job tells its caller as it goes: the share done, 0 to 1 (a
// negative share leaves the gauge where it is: a report of text alone), and
// the item it is at (empty when none). A caller that cancels throws from it.
using Report = std::function<void(double fraction, const std::string& text)>;

}  // namespace progress

namespace ProgressWindow {

class IProgressCB {
public:
    virtual void SetStepCount(unsigned steps) = 0;
    virtual void SetText(const std::u16string& text) { (void)text; }
    virtual void Step() = 0;
    virtual void SetShareSize(double share) = 0;
    // Position on the scale of this object, 0 to 1.
    virtual void SetPosition(double fraction) { (void)fraction; }
    virtual ~IProgressCB() = default;
};

class SubProgressCB : public IProgressCB {
public:
    SubProgressCB(IProgressCB* parent, double start, double end, double scale = 100.0, unsigned maxCount = 100,
                  unsigned curCount = 0);

    void SetStepCount(unsigned steps) override { SetMaxCount(steps); SetCurCount(0); }
    void Step() override { SetCurCount(cur_ + 1); }
    void SetShareSize(double share) override { (void)share; }
    void SetPosition(double fraction) override;

    bool SetMaxCount(unsigned count);
    bool SetCurCount(unsigned count);
    unsigned GetMaxCount() const { return max_; }
    unsigned GetCurCount() const { return cur_; }

private:
    IProgressCB* parent_;
    double start_, end_, scale_;
    unsigned max_, cur_;
};

}  // namespace ProgressWindow
