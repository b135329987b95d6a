// The lines of a text file read ahead on a thread of their own, in
// batches. The epoch reader takes them in file order as if it read the file
// itself: the same text, file position, line count and end of file after
// each line. One thread at a time takes lines.
#pragma once

#include "core/FileIO.h"
#include "RecordsAhead.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace qvx::rinex {

class LinesAhead {
public:
    // Starts reading at the file's current position. The file's own end of
    // file is asked for, not an override that answers from this reader.
    explicit LinesAhead(TQVX_TextFileReader& file);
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

private:
    struct Line {
        std::string text;
        int64_t position = 0, lines = 0;
        bool eof = false;
    };
    struct Batch {
        std::vector<Line> lines;
        size_t used = 0;
        std::exception_ptr error;  // after the lines
    };

    void Fill(Batch& b, bool& end);

    TQVX_TextFileReader& file_;

    // the taking side
    std::unique_ptr<Batch> current_;
    size_t next_ = 0;
    bool eof_ = false;
    int64_t position_ = 0, lines_ = 0;
    // last: its thread starts reading when the rest is in place
    RecordsAhead<Batch> batches_;
};

}  // namespace qvx::rinex
