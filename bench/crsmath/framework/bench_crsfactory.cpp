// Candidate listing between two projected systems on different datums (ED50
// UTM 32N to WGS 84 UTM 32N) on the generated CRS database, beside PROJ's
// operation search between EPSG:23032 and EPSG:32632; then one point through
// the selected chain beside proj_trans of PROJ's first operation, and the
// chain's steps measured one by one.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <array>
#include <string>
#include <vector>

#include "CSTransFactory.h"

using SpacialReferencing::CSTransBase;
using SpacialReferencing::CSTransFactory;

namespace {

char* list(CSTransFactory& f) {
    return f.fetchTransListUtf8("CSP_ED50", "ZNA_UTM_ZONE_32N", "", "", "", "CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "",
                                "en-US");
}

void BM_ListCandidates(benchmark::State& state) {
    CSTransFactory factory(MZ_CRS_DB);
    for (auto _ : state) {
        char* doc = list(factory);
        benchmark::DoNotOptimize(doc);
        CSTransFactory::freeString(doc);
    }
}
BENCHMARK(BM_ListCandidates)->Unit(benchmark::kMillisecond);

void BM_ProjCreateOperations(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* source = proj_create(ctx, "EPSG:23032");
    PJ* target = proj_create(ctx, "EPSG:32632");
    for (auto _ : state) {
        PJ_OPERATION_FACTORY_CONTEXT* operations = proj_create_operation_factory_context(ctx, nullptr);
        PJ_OBJ_LIST* found = proj_create_operations(ctx, source, target, operations);
        benchmark::DoNotOptimize(found);
        proj_list_destroy(found);
        proj_operation_factory_context_destroy(operations);
    }
    proj_destroy(target);
    proj_destroy(source);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjCreateOperations)->Unit(benchmark::kMillisecond);

void BM_ChainForward(benchmark::State& state) {
    CSTransFactory factory(MZ_CRS_DB);
    char* doc = list(factory);
    CSTransBase* chain = CSTransFactory::createUtf8(doc);
    CSTransFactory::freeString(doc);
    double n = 6167965.893519635, e = 464132.7685409422;
    for (auto _ : state) {
        double x, y, z;
        benchmark::DoNotOptimize(chain->forward(n, e, 0, &x, &y, &z));
        benchmark::DoNotOptimize(x);
    }
    CSTransFactory::destroy(chain);
}
BENCHMARK(BM_ChainForward);

// The steps of the selected chain, each built alone from its element and fed
// the point the chain hands it: the chain's forward should cost no more
// than this sum plus a little bookkeeping.
void BM_ChainStepsAlone(benchmark::State& state) {
    CSTransFactory factory(MZ_CRS_DB);
    char* doc = list(factory);
    const std::string text = doc;
    CSTransFactory::freeString(doc);
    const std::size_t selected = text.find("selected=\"true\">");
    const std::size_t end = text.find("\t</TRANSFORM>", selected);
    std::vector<CSTransBase*> steps;
    for (std::size_t at = text.find('<', selected); at < end; at = text.find('<', text.find('\n', at))) {
        const std::string element = text.substr(at, text.find('\n', at) - at);
        steps.push_back(CSTransFactory::createUtf8(
            ("<TRANSFORM_LIST><TRANSFORM selected=\"true\">" + element + "</TRANSFORM></TRANSFORM_LIST>").c_str()));
    }
    std::vector<std::array<double, 3>> inputs;
    std::array<double, 3> p{6167965.893519635, 464132.7685409422, 0};
    for (CSTransBase* step : steps) {
        inputs.push_back(p);
        step->forward(p[0], p[1], p[2], &p[0], &p[1], &p[2]);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            double x, y, z;
            benchmark::DoNotOptimize(steps[i]->forward(inputs[i][0], inputs[i][1], inputs[i][2], &x, &y, &z));
            benchmark::DoNotOptimize(x);
        }
    }
    state.counters["steps"] = static_cast<double>(steps.size());
    for (CSTransBase* step : steps) CSTransFactory::destroy(step);
}
BENCHMARK(BM_ChainStepsAlone);

void BM_ProjTrans(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* op = proj_create_crs_to_crs(ctx, "EPSG:23032", "EPSG:32632", nullptr);
    PJ_COORD c = proj_coord(464132.7685409422, 6167965.893519635, 0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(proj_trans(op, PJ_FWD, c));
    proj_destroy(op);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjTrans);

// Documents of nested joint adapters: a thousand levels build, a hundred
// thousand are refused when the reader reaches its depth limit; both cost
// time in proportion to what is read.
void BM_ReadNestedDocument(benchmark::State& state) {
    const auto levels = static_cast<std::size_t>(state.range(0));
    std::string text = "<TRANSFORM_LIST><TRANSFORM selected=\"true\">";
    for (std::size_t i = 0; i < levels; ++i) text += "<JOINT_ADAPTER>";
    text += "<MDL_IDENTICAL/>";
    for (std::size_t i = 0; i < levels; ++i) text += "</JOINT_ADAPTER>";
    text += "</TRANSFORM></TRANSFORM_LIST>";
    for (auto _ : state) {
        CSTransBase* chain = CSTransFactory::createUtf8(text.c_str());
        benchmark::DoNotOptimize(chain);
        CSTransFactory::destroy(chain);
    }
}
BENCHMARK(BM_ReadNestedDocument)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
