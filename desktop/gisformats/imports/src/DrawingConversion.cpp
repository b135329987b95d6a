#include "gisformats/DrawingConversion.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"

#include "core/Folders.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace qvx {

namespace {

std::mutex g_mutex;
std::string g_program;
std::atomic<uint32_t> g_timeout{120000};

bool Run(const std::string& input, const std::string& output, std::vector<std::string> tail) {
    const std::string program = ConverterProgram();
    std::error_code ec;
    if (program.empty() || !fs::path(program).is_absolute() || !fs::is_regular_file(program, ec)) return false;
    // An output left from before must not pass for this run's.
    fs::remove(output, ec);
    if (fs::exists(output, ec)) return false;
    std::vector<std::string> args{input, output};
    for (auto& t : tail) args.push_back(std::move(t));
    const int code = platform::RunDetachedFromInput(program, args, g_timeout.load());
    return code == 0 && fs::is_regular_file(output, ec);
}

}  // namespace

void SetConverterProgram(const std::string& absolutePath) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_program = absolutePath;
}

std::string ConverterProgram() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_program.empty()) return g_program;
    }
    const std::string dir = Dirs().ProgramDir;
    return dir.empty() ? std::string() : (fs::path(dir) / "cadconv").string();
}

void SetConverterTimeout(uint32_t milliseconds) { g_timeout = milliseconds; }

bool ConvertDwgToDxf(const std::string& input, const std::string& output) { return Run(input, output, {"ACAD12", "DXF"}); }

bool ConvertDxfToDwg(const std::string& input, const std::string& output, int previewHeight, int previewWidth) {
    return Run(input, output, {"ACAD2000", "DWG", std::to_string(previewHeight), std::to_string(previewWidth)});
}

bool ConvertWithPreview(const std::string& input, const std::string& output, int previewHeight, int previewWidth) {
    return Run(input, output, {"0", "0", std::to_string(previewHeight), std::to_string(previewWidth)});
}

bool ConvertToDxfWithPreview(const std::string& input, const std::string& output, int previewHeight, int previewWidth) {
    return Run(input, output, {"ACAD12", "DXF", std::to_string(previewHeight), std::to_string(previewWidth)});
}

bool ConvertSymbolDrawing(const std::string& dxf, int previewHeight, int previewWidth) {
    const fs::path in(dxf);
    fs::path dwg = in;
    dwg.replace_extension(".dwg");
    if (ConvertDxfToDwg(dxf, dwg.string(), previewHeight, previewWidth)) return true;
    // The converter writes the drawing and its preview into a private folder
    // beside the drawing; each then takes its name whole and synced, so that
    // a converter or a program killed at any moment leaves the old symbol
    // drawing or the new one, never a part.
    fs::path preview = in;
    preview.replace_extension(".bmp");
    std::error_code ec;
    try {
        utils::TempFolder work(in.has_parent_path() ? in.parent_path() : fs::path("."), ".convert-");
        const fs::path tmp = work.Path() / in.filename(), tmpPreview = work.Path() / preview.filename();
        if (!ConvertToDxfWithPreview(dxf, tmp.string(), previewHeight, previewWidth)) return false;
        if (!durable::MoveIntoPlace(tmp, in, ec)) return false;
        return durable::MoveIntoPlace(tmpPreview, preview, ec);
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace qvx
