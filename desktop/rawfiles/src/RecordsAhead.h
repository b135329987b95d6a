// Records read ahead on a thread of their own, taken in order by one other
// thread: the import's lines (in batches) and its epoch records, parsed
// while the worker fills and positions the ones before. The queue is
// bounded and a waiting side is woken for a batch, not for each record;
// taken records come back for reuse (with their storage).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qvx::rinex {

template <class Record>
class RecordsAhead {
public:
    // read fills a record and says whether there was one; it runs on the
    // reading thread only, until it says no or the taker stops.
    RecordsAhead(size_t capacity, std::function<bool(Record&)> read)
        : capacity_(std::max<size_t>(capacity, 2)), read_(std::move(read)), thread_([this] { Read(); }) {}
    ~RecordsAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            room_.notify_all();
        }
        thread_.join();
    }
    RecordsAhead(const RecordsAhead&) = delete;
    RecordsAhead& operator=(const RecordsAhead&) = delete;

    // The next record in order; null after the last.
    std::unique_ptr<Record> Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.empty() && !done_) {
            takerWaiting_ = true;
            ready_.wait(lock, [&] { return queue_.size() >= Batch() || done_; });
            takerWaiting_ = false;
        }
        if (queue_.empty()) return nullptr;
        auto r = std::move(queue_.front());
        queue_.pop_front();
        if (readerWaiting_ && queue_.size() <= capacity_ / 2) room_.notify_one();
        return r;
    }
    void Recycle(std::unique_ptr<Record> r) {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(r));
    }

private:
    size_t Batch() const { return capacity_ / 8 + 1; }

    void Read() {
        for (;;) {
            std::unique_ptr<Record> r;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) break;
                if (!spare_.empty()) {
                    r = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            if (!r) r = std::make_unique<Record>();
            const bool more = read_(*r);
            std::unique_lock<std::mutex> lock(mutex_);
            if (!more) break;
            if (queue_.size() >= capacity_) {
                readerWaiting_ = true;
                room_.wait(lock, [&] { return stop_ || queue_.size() <= capacity_ / 2; });
                readerWaiting_ = false;
            }
            if (stop_) break;
            queue_.push_back(std::move(r));
            if (takerWaiting_ && queue_.size() >= Batch()) ready_.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        ready_.notify_one();
    }

    const size_t capacity_;
    const std::function<bool(Record&)> read_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::unique_ptr<Record>> queue_;
    std::vector<std::unique_ptr<Record>> spare_;
    bool stop_ = false, done_ = false, takerWaiting_ = false, readerWaiting_ = false;
    std::thread thread_;  // last: it starts when the rest is in place
};

}  // namespace qvx::rinex
