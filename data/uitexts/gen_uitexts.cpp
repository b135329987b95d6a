// Turns uitexts.tsv (id TAB text) into a C++ table of the built-in UI texts.
// Every byte of a text is kept: non-ASCII bytes and quotes are written as
// octal escapes, so the compiled strings equal the TSV byte for byte.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_uitexts <uitexts.tsv> <out.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream body;
    std::string line;
    std::set<long> seen;
    long lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) {
            std::cerr << argv[1] << ":" << lineNo << ": no id\n";
            return 1;
        }
        long id = 0;
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                std::cerr << argv[1] << ":" << lineNo << ": bad id\n";
                return 1;
            }
            id = id * 10 + (line[i] - '0');
        }
        if (!seen.insert(id).second) {
            std::cerr << argv[1] << ":" << lineNo << ": id " << id << " twice\n";
            return 1;
        }
        body << "    {" << id << ", \"";
        for (size_t i = tab + 1; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '?') {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\%03o", c);
                body << esc;
            } else {
                body << static_cast<char>(c);
            }
        }
        body << "\"},\n";
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated from data/uitexts/uitexts.tsv; do not edit.\n"
           "#include \"uitexts/BuiltinUiTexts.h\"\n\n"
           "namespace uitexts {\n\nnamespace {\nconst BuiltinUiText kTexts[] = {\n"
        << body.str()
        << "};\n}  // namespace\n\n"
           "std::span<const BuiltinUiText> BuiltinUiTexts() { return kTexts; }\n\n"
           "}  // namespace uitexts\n";
    return out ? 0 : 1;
}
