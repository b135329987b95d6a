// The abstract transformation object of the coordinate library: one point per
// call, forward or inverse, with or without an epoch (decimal years).
// Angles in radians, lengths in metres; a failed conversion answers false.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>

namespace SpacialReferencing {

// The library's undefined number: exactly the quiet NaN 7FF8000000000000.
inline constexpr std::uint64_t kUndefinedBits = 0x7FF8000000000000ULL;
inline constexpr double kUndefined = std::bit_cast<double>(kUndefinedBits);

inline bool isUndefined(double value) noexcept { return std::bit_cast<std::uint64_t>(value) == kUndefinedBits; }

// Time affinity: how an object relates to the epoch of a point.
enum TimeAffinity : int {
    kTimeIgnored = 0,    // ignores time
    kTimeDependent = 1,  // parameters depend on the epoch; the epoch is kept
    kTimeMoving = 2,     // moves coordinates from one epoch to another
};

class CSTransBase {
public:
    virtual bool forward(double x, double y, double z, double* ox, double* oy, double* oz) = 0;
    virtual bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) = 0;
    // Deep copy with reference count 0; the caller owns it.
    virtual CSTransBase* clone() const = 0;
    // A new object of the same class in its default state; the caller owns it.
    virtual CSTransBase* create() const = 0;
    virtual ~CSTransBase() = default;
    virtual bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                           double* epochOut) = 0;
    virtual bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                           double* epochOut) = 0;
    virtual int GetTimeAffinity() const = 0;
    virtual double GetDefaultTimeIn() const = 0;
    virtual double GetDefaultTimeOut() const = 0;

    void AddRef() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object when the count drops to 0 or below, so one Release
    // frees an object that was never given AddRef.
    void Release() noexcept {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) delete this;
    }
    std::int32_t refCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

    // The folder in which grid, geoid and model files are looked up. Both forms
    // always name the same folder; set it before conversions start.
    static const char16_t* GetDataPath() noexcept;
    static const char* GetDataPathUtf8() noexcept;
    static void SetDataPath(const char16_t* path);
    static void SetDataPathUtf8(const char* path);

protected:
    CSTransBase() = default;
    // A copy starts its own life: the count is never copied.
    CSTransBase(const CSTransBase&) noexcept {}
    CSTransBase(CSTransBase&&) noexcept {}
    CSTransBase& operator=(const CSTransBase&) noexcept { return *this; }
    CSTransBase& operator=(CSTransBase&&) noexcept { return *this; }

private:
    std::atomic<std::int32_t> refCount_{0};
};

// The common base of every concrete class: the validity flag and the time
// behaviour of a time-independent object.
class CSTransBaseExt : public CSTransBase {
public:
    CSTransBaseExt() = default;
    CSTransBaseExt(const CSTransBaseExt&) = default;
    CSTransBaseExt(CSTransBaseExt&&) = default;
    CSTransBaseExt& operator=(const CSTransBaseExt&) = default;
    CSTransBaseExt& operator=(CSTransBaseExt&&) = default;

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override;
    CSTransBase* create() const override;
    bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    int GetTimeAffinity() const override { return kTimeIgnored; }
    double GetDefaultTimeIn() const override { return 0.0; }
    double GetDefaultTimeOut() const override { return 0.0; }

    bool isValid() const noexcept { return valid; }
    // For the maker of an object whose parameters turn out degenerate, before
    // the object is handed out.
    void markInvalid() noexcept { valid = false; }

protected:
    // Set false by a constructor that cannot complete; never changes afterwards.
    bool valid = true;
};

// Hands a newly made object to a caller who owns it (clone, create).
template <class T, class... Args>
CSTransBase* makeTrans(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Owns an object made by the library; destroys it through its virtual destructor.
using TransPtr = std::unique_ptr<CSTransBase>;

// Clone of an optional object (null stays null); null when clone throws.
TransPtr cloneTrans(const CSTransBase* object) noexcept;

// True when object is null or a CSTransBaseExt that is valid.
bool isValidTrans(const CSTransBase* object) noexcept;

// True when copy stands for source: both null, or a copy as valid as its source.
inline bool isFaithfulClone(const CSTransBase* source, const CSTransBase* copy) noexcept {
    return !source || (copy && isValidTrans(source) == isValidTrans(copy));
}

// What a failed step of a chain leaves in the three outputs.
inline void writeUndefined(double* ox, double* oy, double* oz) noexcept { *ox = *oy = *oz = kUndefined; }

// Today (UTC date, time of day ignored) as a decimal year.
double currentDecimalYear();
// The decimal year of a Gregorian calendar date.
double decimalYear(int year, unsigned month, unsigned day);

// Resolves 0 (object's default) and negative (today) epochs in place, for a
// conversion in the given direction by an object of the given affinity.
void resolveEpochs(double* epochIn, double* epochOut, const CSTransBase& object, int affinity, bool forward);

}  // namespace SpacialReferencing
