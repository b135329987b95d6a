// The value lines of ANTINFO calibration blocks read into an antenna without
// a database, one frequency after another until the file ends or fails.
#include "importexport/AntinfoImport.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "gnss/Antenna.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz-antinfo-" + std::to_string(::getpid()) + ".pcv";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qvx::TQVX_TextFileReader reader(path);
    qvx::TQVX_Antenna antenna;
    int read = 0;
    try {
        for (int slot = 0; slot < 2 && !reader.Eof(); ++slot, ++read) qvx::ReadAntinfoFrequency(reader, antenna, 1, slot);
    } catch (const qvx::ExceptionQVX&) {
    } catch (const qvx::EConvertError&) {
    }
    return read == -1;
}
