// Candidate listing between two projected systems on different datums (ED50
// UTM 32N to WGS 84 UTM 32N) on the generated CRS database, beside PROJ's
// operation search between EPSG:23032 and EPSG:32632; then one point through
// the selected chain beside proj_trans of PROJ's first operation.
#include <benchmark/benchmark.h>
#include <proj.h>

#include "CSTransFactory.h"

using SpacialReferencing::CSTransBase;
using SpacialReferencing::CSTransFactory;

namespace {

// Measures the search for transformations between two projected systems and the conversion of one
// point, each with this library and with PROJ. The listing helper returns a text document that its
// caller must release with freeString. The search benchmarks repeat the listing in every pass,
// while the point benchmarks build their transformation once and time only its use.
char* list(CSTransFactory& f) {
  return f.fetchTransListUtf8("CSP_ED50", "ZNA_UTM_ZONE_32N", "", "", "", "CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "",
                              "", "en-US");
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
    // The search settings are created and destroyed within each pass, so their cost is part of the
    // measured time; the two parsed systems are reused.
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
  // The chain is built from the listing's text, which is released right after; the chain itself
  // must go back through destroy.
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

void BM_ProjTrans(benchmark::State& state) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* op = proj_create_crs_to_crs(ctx, "EPSG:23032", "EPSG:32632", nullptr);
  // The same point as in BM_ChainForward with the order swapped: PROJ gets easting 464132.77
  // first, the chain gets northing 6167965.89 first.
  PJ_COORD c = proj_coord(464132.7685409422, 6167965.893519635, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(proj_trans(op, PJ_FWD, c));
  proj_destroy(op);
  proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjTrans);

}  // namespace

BENCHMARK_MAIN();
