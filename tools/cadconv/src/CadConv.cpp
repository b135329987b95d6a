#include "CadConv.h"
#include "utils/Text.h"

#include "dxf/Dxf.h"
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
        if (t == "DWG") o.type = OutType::DWG;
        else if (t == "DXF") o.type = OutType::DXF;
        else if (t == "DXB") o.type = OutType::DXB;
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
        // DWG has no library here; refuse before anything is written.
        if (EndsWithUpper(o.input, ".DWG"))
            throw dxf::DxfError("DWG input is not supported (no DWG library): \"" + o.input + "\"");
        if (o.type == OutType::DWG)
            throw dxf::DxfError("DWG output is not supported (no DWG library): \"" + o.output + "\"");
        const dxf::Drawing drawing = dxf::ReadDxfFile(o.input);
        print("\nFile Version: " + std::to_string(dxf::VersionCode(drawing.version)) + "\n");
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
