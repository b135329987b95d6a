#include "LinesAhead.h"

#include "core/Exceptions.h"

#include <utility>

namespace qvx::rinex {

namespace {
constexpr size_t kBatchLines = 256;
constexpr size_t kBatches = 16;  // about 4,000 lines in flight
}  // namespace

LinesAhead::LinesAhead(TQVX_TextFileReader& file)
    : file_(file), eof_(file.TQVX_TextFileReader::Eof()), position_(file.Position()), lines_(file.LinesRead()) {
    thread_ = std::thread([this] { Read(); });
}

LinesAhead::~LinesAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    thread_.join();
}

void LinesAhead::Read() {
    for (;;) {
        std::unique_ptr<Batch> b;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            if (!spare_.empty()) {
                b = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!b) b = std::make_unique<Batch>();
        b->used = 0;
        b->error = nullptr;
        bool end = false;
        try {
            while (b->used < kBatchLines && !file_.TQVX_TextFileReader::Eof()) {
                if (b->lines.size() == b->used) b->lines.emplace_back();
                Line& l = b->lines[b->used];
                file_.ReadLine(l.text);
                l.position = file_.Position();
                l.lines = file_.LinesRead();
                l.eof = file_.TQVX_TextFileReader::Eof();
                ++b->used;
            }
            end = file_.TQVX_TextFileReader::Eof();
        } catch (...) {
            b->error = std::current_exception();
            end = true;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [&] { return stop_ || queue_.size() < kBatches; });
            if (stop_) return;
            queue_.push_back(std::move(b));
            done_ = end;
        }
        ready_.notify_one();
        if (end) return;
    }
}

void LinesAhead::Next(std::string& line) {
    if (eof_) throw ExceptionQVX("Reading after EOF");
    while (!current_ || next_ >= current_->used) {
        if (current_ && current_->error) {
            // the file reads no further than its error
            eof_ = true;
            std::rethrow_exception(std::exchange(current_->error, nullptr));
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (current_) spare_.push_back(std::move(current_));
        ready_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
            eof_ = true;
            throw ExceptionQVX("Reading after EOF");
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        next_ = 0;
        lock.unlock();
        room_.notify_one();
    }
    Line& l = current_->lines[next_++];
    line.swap(l.text);
    position_ = l.position;
    lines_ = l.lines;
    eof_ = l.eof;
}

}  // namespace qvx::rinex
