// The group pairs every ASCII DXF file is made of: a group-code line, then a
// value line. The one tokenizer of the codec (streamed from a file, over bytes
// in memory, or over a list of lines that the caller may rewrite and jump in)
// and the one way a pair is written.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dxf {

// A fault of the pairs themselves: a group-code line that is no whole number,
// or input that ends after a group-code line. Line is the code line's number
// (1-based); CodeText the code line without its blanks.
class GroupError : public std::runtime_error {
public:
    enum Kind { BadCode, MissingValue };
    GroupError(Kind kind, size_t line, std::string codeText);
    Kind kind;
    size_t line;
    std::string codeText;
};

// Spaces and tabs off both ends.
std::string_view TrimBlanks(std::string_view s);

// A real value of a numeric group: the whole text (blanks around it allowed,
// a leading '+' too) in '.' decimal or exponent form; false otherwise.
bool ParseReal(std::string_view text, double& value);

// Lines of DXF text: CR LF, LF and a lone CR each end a line. A line stays
// valid until the next call.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual bool Next(std::string_view& line) = 0;
};

class TextLines : public LineSource {
public:
    explicit TextLines(std::string_view bytes) : bytes_(bytes) {}
    bool Next(std::string_view& line) override;

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Read in blocks: memory stays small whatever the file's size.
class FileLines : public LineSource {
public:
    explicit FileLines(const std::string& path);
    bool IsOpen() const { return static_cast<bool>(in_.is_open()); }
    bool Next(std::string_view& line) override;

private:
    bool Fill();
    std::ifstream in_;
    std::vector<char> buf_;
    size_t pos_ = 0, len_ = 0;
    std::string line_;
};

std::vector<std::string> AllLines(LineSource& source);

class GroupReader {
public:
    // Streams the pairs of the source.
    explicit GroupReader(LineSource& source) : source_(&source) {}
    // Reads the pairs of a list of lines, which the caller may change between
    // reads (the line of a value it rewrites) and jump in (Position, Seek).
    explicit GroupReader(const std::vector<std::string>& lines) : lines_(&lines) {}

    // The next pair; false at the end of the input. Group 999 is a comment
    // anywhere in a file and is passed over. Throws GroupError.
    bool Next();
    // Gives the current pair back to the next Next(); nothing at the end.
    void Push() { pushed_ = !atEnd_; }

    int Code() const { return code_; }
    // The value line as it is (without its line end), and without blanks.
    std::string_view Value() const { return value_; }
    std::string_view Trimmed() const { return TrimBlanks(value_); }
    bool Is(int code, std::string_view trimmedValue) const { return code_ == code && Trimmed() == trimmedValue; }
    size_t CodeLine() const { return codeLine_; }
    size_t ValueLine() const { return codeLine_ + 1; }

    // Lists of lines only: the index of the next line to read (the current
    // pair's code line while it is given back), and a jump to a line index.
    size_t Position() const { return pushed_ ? codeLine_ - 1 : index_; }
    void Seek(size_t index) {
        index_ = index;
        lineNo_ = index;
        pushed_ = atEnd_ = false;
    }

private:
    bool NextLine(std::string_view& line);

    LineSource* source_ = nullptr;
    const std::vector<std::string>* lines_ = nullptr;
    size_t index_ = 0;   // lists of lines: the next line
    size_t lineNo_ = 0;  // lines consumed
    int code_ = 0;
    std::string_view value_;
    size_t codeLine_ = 0;
    bool pushed_ = false;
    bool atEnd_ = false;
};

// Appends one pair: the code right-aligned in three characters ("  0", " 10",
// "999"), the line end, the value, and the line end again unless
// endValueLine is false (the fragments of the text writers end without one).
void AppendPair(std::string& out, int code, std::string_view value, std::string_view lineEnd, bool endValueLine = true);

}  // namespace dxf
