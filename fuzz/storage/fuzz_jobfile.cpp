// Arbitrary bytes opened as a job file: the open must refuse or read it
// without a crash, and every data set must iterate what it finds.
#include "storage/JobDB.h"
#include "mztest/TestFolder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Quiet : public IMessageBox {
public:
    int ShowMessage(const std::u16string&, const std::u16string&, int, int) override { return mb::IDCANCEL; }
};

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void Walk(CPointDataSet& set) {
    CDBPoint p;
    int guard = 0;
    if (set.ToFirstPoint())
        while (set.ToNextPoint(p) && ++guard < 1000) {
        }
    set.GetPointCount();
    double a, b, c, d;
    set.GetMapExtents(a, b, c, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = mztest::MakeTempFolder("fuzz_jobfile_").string();
    const std::string path = dir + "/input.quillojob";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Quiet quiet;
    {
        CJobDB job;
        job.SetIMessageBox(&quiet);
        if (job.Open(Widen(path))) {
            for (CPointDataSet* set :
                 {static_cast<CPointDataSet*>(&job.GetSurveyPoints()),
                  static_cast<CPointDataSet*>(&job.GetSurveyPointsWithSurveyInfo()),
                  static_cast<CPointDataSet*>(&job.GetControlPoints()), static_cast<CPointDataSet*>(&job.GetDesignPoints()),
                  static_cast<CPointDataSet*>(&job.GetIsolinePoints()), static_cast<CPointDataSet*>(&job.GetTSPoints()),
                  static_cast<CPointDataSet*>(&job.GetRTKBases()), static_cast<CPointDataSet*>(&job.GetAllComplexObjects()),
                  static_cast<CPointDataSet*>(&job.GetBackgroundMapLayer(-1))})
                Walk(*set);
            std::vector<std::u16string> codes;
            if (job.GetCodeNames(codes, u""))
                for (size_t i = 0; i < codes.size() && i < 50; ++i) {
                    TCode code;
                    job.GetCode(codes[i], code);
                }
            CS::TCoordinateSystem cws;
            job.GetCWS(cws, false);
            CS::CLocalization loc;
            if (job.GetLocalization(1, true, loc)) job.CreateLocalizationXML(loc);
            TTransformation t;
            if (job.GetTransformations().ToFirstTransformation())
                for (int i = 0; i < 100 && job.GetTransformations().ToNextTransformation(t); ++i) {
                }
            TRoad road;
            CDBPoint r;
            if (job.GetRoadsEx().ToFirstPoint() && job.GetRoadsEx().ToNextPoint(r)) job.GetRoadsEx().GetRoad(r.id, road);
            std::vector<TMedia> media;
            job.GetAllMedias(media);
            TSurveyInfo info;
            job.GetSurveyInfo(1, info);
        }
    }
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    return 0;
}
