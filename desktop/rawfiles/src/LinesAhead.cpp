#include "LinesAhead.h"

#include "core/Exceptions.h"

#include <utility>

namespace qvx::rinex {

namespace {
constexpr size_t kBatchLines = 256;
constexpr size_t kBatches = 16;  // about 4,000 lines in flight
}  // namespace

LinesAhead::LinesAhead(TQVX_TextFileReader& file)
    : file_(file),
      eof_(file.TQVX_TextFileReader::Eof()),
      position_(file.Position()),
      lines_(file.LinesRead()),
      batches_(kBatches, [this, ended = false](Batch& b) mutable { return ended ? false : (Fill(b, ended), true); }) {}

LinesAhead::~LinesAhead() = default;

void LinesAhead::Fill(Batch& b, bool& end) {
    b.used = 0;
    b.error = nullptr;
    try {
        while (b.used < kBatchLines && !file_.TQVX_TextFileReader::Eof()) {
            if (b.lines.size() == b.used) b.lines.emplace_back();
            Line& l = b.lines[b.used];
            file_.ReadLine(l.text);
            l.position = file_.Position();
            l.lines = file_.LinesRead();
            l.eof = file_.TQVX_TextFileReader::Eof();
            ++b.used;
        }
        end = file_.TQVX_TextFileReader::Eof();
    } catch (...) {
        b.error = std::current_exception();
        end = true;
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
        if (current_) batches_.Recycle(std::move(current_));
        current_ = batches_.Next();
        if (!current_) {
            eof_ = true;
            throw ExceptionQVX("Reading after EOF");
        }
        next_ = 0;
    }
    Line& l = current_->lines[next_++];
    line.swap(l.text);
    position_ = l.position;
    lines_ = l.lines;
    eof_ = l.eof;
}

}  // namespace qvx::rinex
