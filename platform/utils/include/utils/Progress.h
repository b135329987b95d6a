// The progress of long jobs. Every long job inside the tree takes a
// progress::Report. IProgressCB and SubProgressCB are the published form of
// the handheld map library's interface (a job announces its steps, reports
// each finished one, or splits itself into shares; a SubProgressCB maps one
// share onto part of its parent's scale): kept at that edge only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace progress {

// What a long job tells its caller as it goes, and the caller's answer: the
// share done, 0 to 1 (a negative share leaves the gauge where it is: a report
// of text alone), and the item it is at (empty when none). The answer is true
// to go on and false to stop: a job that can stop cleanly stops at its next
// safe point and keeps what it has stored. A caller may also throw from it.
// A negative share with no text changes nothing shown and only asks. A
// callable that answers nothing always goes on; a null report is a job's
// silent caller and always goes on.
class Report {
public:
    using Answer = std::function<bool(double fraction, const std::string& text)>;

    Report() = default;
    Report(std::nullptr_t) {}
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, Report> && std::invocable<std::remove_cvref_t<F>&, double, const std::string&>)
        Report(F&& f) {
        using Fn = std::remove_cvref_t<F>;
        if constexpr (std::is_constructible_v<bool, const Fn&>) {
            if (!static_cast<bool>(f)) return;  // an empty std::function or a null pointer
        }
        if constexpr (std::is_convertible_v<std::invoke_result_t<Fn&, double, const std::string&>, bool>)
            answer_ = std::forward<F>(f);
        else
            answer_ = [g = Fn(std::forward<F>(f))](double fraction, const std::string& text) mutable {
                g(fraction, text);
                return true;
            };
    }

    explicit operator bool() const { return static_cast<bool>(answer_); }
    // Tells the caller; true to go on.
    bool operator()(double fraction, const std::string& text = {}) const { return !answer_ || answer_(fraction, text); }

private:
    Answer answer_;
};

// The share of a count done: position over total, 0 when the total is not
// positive, at most 1.
double Share(int64_t position, int64_t total);

// A share as the whole percent a gauge shows, rounded down (so 29 of 100 is
// 29 although 0.29 * 100 is a hair under 29 in binary), 0 to 100.
int Percent(double fraction);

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

    void SetStepCount(unsigned steps) override {
        SetMaxCount(steps);
        SetCurCount(0);
    }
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
