#include "CadConv.h"
#include "utils/OutputCheck.h"
#include "utils/Text.h"

#include "dxf/Dxf.h"
#include "cad/Dwg.h"
#include "cad/Dxb.h"
#include "cad/Preview.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace cadconv {

namespace {

constexpr const char* kKitName = "MZ CAD kit";
constexpr const char* kKitVersion = "1.0";

bool EndsWithUpper(const std::string& name, const char* ext) {
    const std::string u = text::ToUpperAscii(name);
    const std::string e = ext;
    return u.size() >= e.size() && u.compare(u.size() - e.size(), e.size(), e) == 0;
}

// Decimal digits from the start of the text; none gives 0.
int LeadingInt(const std::string& s) {
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 100000) return 100000;
    }
    return static_cast<int>(v);
}

std::string Format(const char* fmt, const std::string& a, const std::string& b = "") {
    char buf[4096];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
    return buf;
}

// A DWG is known by its bytes, whatever its name: a symbol drawing kept
// under either ending reads.
dxf::Drawing ReadDrawing(const std::string& input, std::vector<std::string>& warnings) {
    if (cad::IsDwgFile(input)) return cad::ReadDwgFile(input, {}, &warnings);
    try {
        return dxf::ReadDxfFile(input);
    } catch (const dxf::DxfError& e) {
        std::error_code ec;
        if (!EndsWithUpper(input, ".DWG") || !std::filesystem::is_regular_file(input, ec)) throw;
        throw dxf::DxfError("\"" + input +
                            "\" is not a DWG file (it does not begin with a DWG release code), nor a DXF drawing (" + e.what() +
                            ")");
    }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    o.input = args.at(0);
    o.output = args.at(1);
    if (EndsWithUpper(o.input, ".DXF")) {
        o.version = dxf::DxfVersion::R2000;
        o.type = OutType::DWG;
    }
    if (args.size() > 2) {
        static const char* names[] = {"ACAD12", "ACAD13", "ACAD14", "ACAD2000", "ACAD2004", "ACAD2007", "ACAD2010", "ACAD2013"};
        const std::string v = text::ToUpperAscii(args[2]);
        for (int i = 0; i < 8; ++i)
            if (v == names[i]) o.version = static_cast<dxf::DxfVersion>(i);
    }
    if (args.size() > 3) {
        const std::string t = text::ToUpperAscii(args[3]);
        if (t == "DWG")
            o.type = OutType::DWG;
        else if (t == "DXF")
            o.type = OutType::DXF;
        else if (t == "DXB")
            o.type = OutType::DXB;
    }
    if (args.size() > 4) o.height = LeadingInt(args[4]);
    if (args.size() > 5) o.width = LeadingInt(args[5]);
    return o;
}

std::string PreviewName(const std::string& output) {
    return (output.size() >= 4 ? output.substr(0, output.size() - 4) : std::string()) + ".bmp";
}

bool Convert(const Options& o, void (*print)(const std::string&)) {
    print(Format("\ncadconv developed using %s ver %s\n", kKitName, kKitVersion));
    bool ok = true;
    try {
        // Before anything is opened: the input is a file, and neither the
        // drawing nor its preview replaces it.
        if (const std::string why = outputcheck::NotRegularFile(o.input); !why.empty())
            throw dxf::DxfError("Can't open file \"" + o.input + "\": " + why);
        if (const std::string why = outputcheck::Refusal({o.output, PreviewName(o.output)}, {o.input}); !why.empty())
            throw dxf::DxfError(why);
        for (const std::string& note : outputcheck::LinkNotes({o.output, PreviewName(o.output)})) print("\n" + note + "\n");
        // The DWG library here reads and does not write; refuse before anything is read or written.
        if (o.type == OutType::DWG)
            throw dxf::DxfError(
                "DWG output is not supported: the DWG library here (LibreDWG's WebAssembly build) "
                "reads DWG but does not write it: \"" +
                o.output + "\"");
        std::vector<std::string> warnings;
        const dxf::Drawing drawing = ReadDrawing(o.input, warnings);
        print("\nFile Version: " + std::to_string(dxf::VersionCode(drawing.version)) + "\n");
        for (const std::string& w : warnings) print("\nThe DWG library read past " + w + "\n");
        if (drawing.convertedEntities > 0)
            print("\n" + std::to_string(drawing.convertedEntities) +
                  " hatches, multiline texts, ellipses and splines converted to polylines and texts, " +
                  std::to_string(drawing.approximatedEntities) + " of them approximated\n");
        if (drawing.skippedEntities > 0)
            print("\n" + std::to_string(drawing.skippedEntities) + " entities of kinds this kit does not carry were left out\n");
        std::vector<std::pair<std::string, std::string>> renamed;
        const std::string bytes = o.type == OutType::DXB ? cad::WriteDxb(drawing) : dxf::WriteDxf(drawing, o.version, &renamed);
        if (!renamed.empty()) {
            std::string list;
            for (const auto& [from, to] : renamed) list += (list.empty() ? "" : ", ") + from + " as " + to;
            print("\n" + std::to_string(renamed.size()) +
                  " names of layers, blocks or styles have letters the drawing's code "
                  "page cannot hold: written instead " +
                  list + "\n");
        }
        // The preview is rendered before anything is written, so a failure leaves no output.
        const std::string bmp = cad::EncodeBmp24(cad::RenderPreview(drawing, o.width, o.height));
        cad::WriteFileAtomically(o.output, bytes);
        print(Format("\nDatabase has been saved as %s\n", o.output));
        cad::WriteFileAtomically(PreviewName(o.output), bmp);
    } catch (const std::exception& e) {
        print(Format("\n%s Error: %s\n", kKitName, e.what()));
        ok = false;
    }
    print(Format("%s uninitialized\n", kKitName));
    if (ok) print("cadconv Finished Successfully\n");
    return ok;
}

}  // namespace cadconv
