// What one job (an import run, one `mzprocess --new`, one upload of the
// processing service) may write to disk by unpacking, across every layer of
// archives and every packing (zip, gzip, bzip2, compress): the bytes as they
// are written, not as the archives declare them, for as long as they stay on
// disk. Whatever would pass it is refused by name before more is written, so
// an archive of archives cannot multiply a bound that each layer keeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace unpack {

class Budget {
public:
    // The budget of a job when nothing else is said: 2 GiB.
    static constexpr std::uint64_t kJobBytes = std::uint64_t{2} << 30;

    explicit Budget(std::uint64_t limit = kJobBytes) : limit_(limit) {}
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    std::uint64_t Limit() const { return limit_; }
    std::uint64_t Held() const { return held_.load(); }
    std::uint64_t Left() const {
        const std::uint64_t h = held_.load();
        return h >= limit_ ? 0 : limit_ - h;
    }
    // Counts n bytes about to be written; false, counting nothing, when they
    // would pass the limit. Thread-safe.
    bool Take(std::uint64_t n) {
        std::uint64_t h = held_.load();
        do {
            if (n > limit_ || h > limit_ - n) return false;
        } while (!held_.compare_exchange_weak(h, h + n));
        return true;
    }
    // Gives back bytes that have left the disk (their temporary removed).
    void Release(std::uint64_t n) {
        std::uint64_t h = held_.load();
        while (!held_.compare_exchange_weak(h, h >= n ? h - n : 0)) {
        }
    }
    // "the job's unpacking budget of 2048 MiB", for refusals.
    std::string Text() const {
        return limit_ >= (std::uint64_t{1} << 20) ? "the job's unpacking budget of " + std::to_string(limit_ >> 20) + " MiB"
                                                  : "the job's unpacking budget of " + std::to_string(limit_) + " bytes";
    }

private:
    std::uint64_t limit_;
    std::atomic<std::uint64_t> held_{0};
};

// Holds what a scope's unpacking takes from a budget and gives it back when
// the scope ends, its temporary gone with it.
class Held {
public:
    explicit Held(Budget* budget) : budget_(budget) {}
    ~Held() {
        if (budget_) budget_->Release(taken_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool Take(std::uint64_t n) {
        if (!budget_) return true;
        if (!budget_->Take(n)) return false;
        taken_ += n;
        return true;
    }
    // Gives back n of the bytes taken (what a refused unpack removed again).
    void Give(std::uint64_t n) {
        if (n > taken_) n = taken_;
        taken_ -= n;
        if (budget_) budget_->Release(n);
    }
    Budget* Of() const { return budget_; }
    std::uint64_t Taken() const { return taken_; }

private:
    Budget* budget_;
    std::uint64_t taken_ = 0;
};

}  // namespace unpack
