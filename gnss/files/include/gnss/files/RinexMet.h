// RINEX meteorological files, versions 2.x to 4.x (2.11 tables A7-A8, 3.05
// tables A19-A20): the header (version, marker, observation types, sensor
// lines) and then each record's time and values, one record at a time.
//
// Method: line by line from a source the caller gives. Types are the
// blank-separated words after the count of "# / TYPES OF OBSERV" (nine a
// line, two lines at most); sensor lines in their fixed columns (model
// A20, type A20, accuracy F7.1 at column 47, the observation code at
// column 58; X, Y, Z, H of F14.4), kept in file order where their code
// is a RINEX meteo code declared before them. A record's time is six blank-separated
// numbers, with a two-digit year (18 columns, as RINEX 2 and most writers
// give it) or a four-digit one (20 columns, RINEX 3); values F7.1, eight
// on the record's line, ten a continuation line after four blanks; a
// blank value reads 0.
// Limits: 99 types declared (18 read); numbers in plain decimal form (a
// '+' sign or an E exponent allowed, no other letters); a record that does
// not read costs that record, reading going on with the next line.
// Accuracy: as the file (one decimal).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// A "SENSOR MOD/TYPE/ACC" or "SENSOR POS XYZ/H" line.
struct MetSensorLine {
    enum Kind { Sensor, Position } Is = Sensor;  // MOD/TYPE/ACC or POS XYZ/H
    std::string Code;                            // columns 58-59, trimmed: PR TD HR ZW ZD ZT WD WS RI HI
    std::string Model, Type;                     // trimmed, at most 60 characters
    double Accuracy = 0;
    double X = 0, Y = 0, Z = 0, H = 0;  // m
};

struct MetHeader {
    bool HasVersion = false;
    std::string VersionText;               // columns 1-20, trimmed
    std::string VersionLine;               // the version line as read
    std::string MarkerName, MarkerNumber;  // trimmed, at most 60 characters
    std::vector<std::string> Types;        // in the records' order, as written
    std::vector<MetSensorLine> Sensors;    // in file order
    bool Ended = false;                    // "END OF HEADER" read
};

struct MetRecord {
    double Date[6] = {};         // year (two or four digits), month, day, hour, minute, second as written
    std::vector<double> Values;  // one a declared type, in the header's order (blank 0)
    int Line = 0;                // the record's first line
    std::string Head;            // its text
};

// Why the header or a record did not read: the type lines disagree with
// their count ("Types"), a field is no number (Text: the field, trimmed),
// a record's time is not six numbers, or the file ends inside a record.
struct MetProblem {
    enum Kind { None, Types, Number, Time, CutShort } What = None;
    std::string Text;
};

class RinexMetReader {
public:
    // `next` gives the next line without its line end; false at the end.
    explicit RinexMetReader(std::function<bool(std::string&)> next);

    // The header up to "END OF HEADER" or the end of the data; `accept` is
    // asked at the version line (false stops, the caller's error standing)
    // and may throw. False with Problem() for a bad type or sensor line.
    bool ReadHeader(MetHeader& header, const std::function<bool(const MetHeader&)>& accept);

    enum class Step { Record, Problem, End };
    // The next record's first line and time (blank lines are passed over);
    // Problem with its reason, reading going on with the following line.
    // After a Record the caller asks for its values, or for none.
    Step Next(MetRecord& record);
    // The record's values, from its line and the continuation lines more
    // than eight types take; false with Problem().
    bool Values(MetRecord& record);

    const MetProblem& Problem() const { return problem_; }
    // The line last read (the one a problem is in).
    const std::string& Line() const { return line_; }
    int LineNumber() const { return number_; }

private:
    bool NextLine();
    bool Fail(MetProblem::Kind kind, std::string text = {});

    std::function<bool(std::string&)> next_;
    std::string line_;
    int number_ = 0;
    size_t types_ = 0;
    size_t width_ = 18;  // of the record's time
    MetProblem problem_;
};

}  // namespace gnss::files
