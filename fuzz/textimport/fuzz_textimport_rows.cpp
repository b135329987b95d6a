// Lines of a delimited point file cut and read by a template's roles, with
// the first line as a formula of the first number column; no coordinate
// system (numbers with either separator).
#include "importexport/TextImport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qvx::TQVX_CoordTemplate t;
    static const char* const kSeparators[] = {";", ",", "\t", " ", ";\t ", ", "};
    t.Separator = kSeparators[data[0] % 6];
    t.IgnorNull = data[0] & 0x40;
    t.DequoteNames = data[0] & 0x80;
    t.DecimalSeparator = (data[1] & 1) ? ',' : '.';
    int k = 0;
    for (uint8_t role : {1, 2, 16, 17, 3, 18, 19, 4, 15, 15, 32, 8, 30, 38, 39, 40, 28, 37})
        t.Fields.push_back({++k, role, (data[1] >> 1) % 12, {}});
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t eol = text.find('\n');
    t.Fields[1].Formula = std::string(text.substr(0, eol == std::string_view::npos ? text.size() : eol));
    qvx::TImportLog log;
    qvx::TRowReading reading;
    size_t seen = 0;
    int n = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        ++n;
        const auto cells = (data[1] & 2) ? qvx::SplitLineByText(line, t) : qvx::SplitLineByChars(line, t);
        const qvx::TImportRow row = qvx::ReadImportRow(cells, t, reading, n, log);
        seen += qvx::ImportPointName(row.Name, t, n).size() + static_cast<size_t>(row.Latitude() != row.Latitude());
        start = end + 1;
    }
    return seen == static_cast<size_t>(-1);
}
