// A project with one static record set whose epochs carry a chosen series
// in their clock column (CLKOFFSET(0) reads it), for the series functions.
#pragma once

#include "GnssTestDb.h"
#include "calculator/EpochCalc.h"

#include <cmath>
#include <memory>
#include <vector>

struct SyntheticProject {
    // values[i] at second times[i] (seconds on the GPS scale); NaN stores Null.
    void AddRecordset(const std::vector<double>& times, const std::vector<double>& values, int satellite = 5) {
        db.project->ExecuteBound(
            "INSERT INTO Recordset (FileID, Name, RecType, X, Y, Z, GPSTimeBeg, GPSTimeEnd) VALUES (1, 'S', 0, 1, 1, 1, ?, ?)",
            {dao::Currency{static_cast<int64_t>(std::llround(times.front() * 10000))},
             dao::Currency{static_cast<int64_t>(std::llround(times.back() * 10000))}});
        dao::Variant id;
        db.project->QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, id);
        recId = id.AsInt32();
        for (size_t i = 0; i < times.size(); ++i) {
            const dao::Variant clock = std::isnan(values[i]) ? dao::Variant() : dao::Variant(values[i]);
            db.project->ExecuteBound("INSERT INTO Epochs (FileID, RecID, GPSTime, X, Y, Z, TOffset) VALUES (1, ?, ?, 1, 1, 1, ?)",
                                     {recId, dao::Currency{static_cast<int64_t>(std::llround(times[i] * 10000))}, clock});
            db.project->ExecuteBound("INSERT INTO SatHeader (EpochID, SatNum) SELECT Max(EpochID), ? FROM Epochs", {satellite});
        }
    }
    std::unique_ptr<qvx::TQVX_EpochCalc> Calc() {
        auto calc = std::make_unique<qvx::TQVX_EpochCalc>(db.project.get(), db.param.get());
        calc->SetRecordsets({recId});
        return calc;
    }
    // The values of a run at every epoch, NaN kept.
    static std::vector<double> Run(qvx::TQVX_EpochCalc& calc, const std::string& expression) {
        calc.SetExpression(expression);
        std::vector<double> out;
        calc.Prepare();
        try {
            while (!calc.AtEnd()) out.push_back(calc.EvaluateNext());
        } catch (...) {
            calc.Finish();
            throw;
        }
        calc.Finish();
        return out;
    }

    GnssTestDb db;
    int recId = 0;
};
