// The lines of a text file read ahead on a thread of their own, in
// batches, each with its 16-column observation fields already turned into
// numbers. The epoch reader takes them in file order as if it read the file
// itself: the same text, file position, line count and end of file after
// each line. The fields are a pure function of the line's text, so a line
// read for something else than observations only carries fields no one
// asks for. One thread at a time takes lines (the epoch worker, or the
// database thread while the worker waits for it).
#pragma once

#include "core/FileIO.h"
#include "gnss/Epoch.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qvx::rinex {

class LinesAhead {
public:
    using FieldParser = bool (*)(std::string_view field, ObsValue& out);

    // The fields of a line: 16 columns each from the first column offset on.
    struct Fields {
        size_t count = 0;  // fields that begin within the line
        std::vector<ObsValue> values;
        std::vector<uint8_t> valid;
    };

    // Starts reading at the file's current position (parse null: lines
    // without fields). The file's own end of file is asked for, not an
    // override that answers from this reader.
    LinesAhead(TQVX_TextFileReader& file, size_t fieldOffset, FieldParser parse);
    ~LinesAhead();
    LinesAhead(const LinesAhead&) = delete;
    LinesAhead& operator=(const LinesAhead&) = delete;

    // The next line into line (its storage is exchanged, not copied);
    // raises as the file would: after its end, or with the reading error.
    void Next(std::string& line);
    // Of the line Next gave last (the state before the first line at first).
    bool Eof() const { return eof_; }
    int64_t Position() const { return position_; }
    int64_t LinesRead() const { return lines_; }
    const Fields* LineFields() const { return fields_; }
    size_t FieldOffset() const { return offset_; }

private:
    struct Line {
        std::string text;
        int64_t position = 0, lines = 0;
        bool eof = false;
        Fields fields;
    };
    struct Batch {
        std::vector<Line> lines;
        size_t used = 0;
        std::exception_ptr error;  // after the lines
    };

    void Read();
    void Parse(Line& l) const;

    TQVX_TextFileReader& file_;
    const size_t offset_;
    const FieldParser parse_;

    // the reading thread's hand-over
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::unique_ptr<Batch>> queue_;
    std::vector<std::unique_ptr<Batch>> spare_;
    bool stop_ = false, done_ = false;
    std::thread thread_;

    // the taking side
    std::unique_ptr<Batch> current_;
    size_t next_ = 0;
    bool eof_ = false;
    int64_t position_ = 0, lines_ = 0;
    const Fields* fields_ = nullptr;
};

}  // namespace qvx::rinex
