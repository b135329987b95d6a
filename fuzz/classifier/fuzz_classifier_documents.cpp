// The installed classifier file and the analyzer's answer are read through
// the typed bindings: any bytes walk or raise the program's exception.
#include "classifier/InstructionsDocument.h"
#include "classifier/QclDocument.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

// Puts the input into a scratch file, because both readers take a path, and has each read it:
// first the drawing lookup, then the instructions document, walked down to its results and
// placemarks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps parallel fuzz jobs from overwriting each other's file.
    static const std::string path = "/tmp/fuzz_classifier_doc_" + std::to_string(::getpid()) + ".xml";
    {
        // The stream must close at the end of this block, so that the bytes are flushed before the
        // path is read.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> drawings;
    // Outside the try, so an exception from this call ends the run.
    qvx::qcl::GetClassifierDrawings({"TREE", "a", ""}, drawings, path, [](const std::string&) {});
    try {
        qvx::qcli::TXMLDocument d = qvx::qcli::LoadInstructionsDocument(path);
        for (int f = 0; f < d.Count(); ++f) {
            qvx::qcli::TXMLFolder folder = d[f];
            (void)folder.Get_polyline();
            for (int i = 0; i < folder.Count(); ++i) {
                qvx::qcli::TXMLInstruction inst = folder[i];
                (void)inst.Get_objectValue();
                qvx::qcli::TXMLResults r = inst.Media().Results();
                for (int k = 0; k < r.Count(); ++k) (void)r[k].Get_selected();
                if (inst.Placemarks().Count() > 0) (void)inst.Placemarks()[0].Get_png();
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
