// The evidence bundle over a full passing evidence tree (463 evidence files and the manifest),
// each evidence file padded to about 500 KB with a key the verifier does not read: the dry-run
// bundle stage (evidence scan plus hashing), the evidence scan alone (the share of the bundle
// and of the verification that is not hashing), and the verification of a written bundle, which
// runs the whole stage again. Bytes per second count the bytes hashed; peak memory is the
// process's. The parity matrix lies in the project.
#include <benchmark/benchmark.h>

#include "../tests/livereplay/verify_tree.h"
#include "base/files.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/verify/evidence_scan.h"
#include "support.h"

namespace {

struct BundleBenchTree {
  std::string project;

  BundleBenchTree() {
    project = vellora::base::MakeTempDir("", "vellora-bundle-bench-*");
    auto tree = vellora::test::EvidenceTree::Passing(project);
    tree.Write(project);
    // Padded one file at a time, so that the process's peak memory is the bundle's, not the
    // fixture's (the padded tree would hold its 230 MB of text at once).
    // Each normalized diff is written after its snapshots, bound to their padded bytes.
    const std::string padding(500 * 1024, 'x');
    for (const bool diffs : {false, true}) {
      for (auto& [rel, doc] : tree.files) {
        if ((vellora::livereplay::contract::ArtifactType(rel) == "normalized-diff") != diffs) continue;
        doc["padding"] = padding;
        if (diffs) doc["snapshotDigests"] = vellora::test::EvidenceTree::SnapshotDigests(project, rel);
        vellora::base::WriteFile(vellora::base::JoinPaths(project, rel), doc.dump());
        doc.erase("padding");
        doc.erase("snapshotDigests");
      }
    }
    // A parity matrix that matches the catalog, where the project search finds it.
    nlohmann::json matrix = {{"domains", nlohmann::json::array()}};
    for (const auto& row : vellora::livereplay::contract::CatalogDomains()) {
      matrix["domains"].push_back({{"domain", row.domain},
                                   {"status", "covered"},
                                   {"operations", row.operations},
                                   {"requiredTables", row.requiredTables},
                                   {"runtimeEffects", row.runtimeEffects},
                                   {"queryReadbackExpectations", row.queryReadbackExpectations},
                                   {"setupSvcReferences", {"SetupSvcController"}},
                                   {"queryIncluded", true}});
    }
    std::string path = vellora::base::JoinPaths(project, std::string_view("docs/specs"),
                                                vellora::livereplay::contract::kParityMatrixFile);
    vellora::base::MakeDirs(vellora::base::PathDir(path));
    vellora::base::WriteFile(path, matrix.dump());
  }
  ~BundleBenchTree() { vellora::base::RemoveAll(project); }
};

BundleBenchTree& Tree() {
  static BundleBenchTree tree;
  return tree;
}

void BM_BundleDryRun(benchmark::State& state) {
  const std::string& project = Tree().project;
  int64_t total = 0;
  for (auto _ : state) {
    auto r = vellora::livereplay::bundle::BuildEvidenceBundleApplyResult(project, "", false, "", project);
    total += r.totals.totalBytes;
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(total);
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
}
BENCHMARK(BM_BundleDryRun)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BundleEvidenceScanOnly(benchmark::State& state) {
  const std::string& project = Tree().project;
  for (auto _ : state) {
    auto r = vellora::livereplay::verify::BuildEvidenceResult(project, "", project);
    benchmark::DoNotOptimize(r);
  }
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
}
BENCHMARK(BM_BundleEvidenceScanOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BundleVerify(benchmark::State& state) {
  const std::string& project = Tree().project;
  vellora::livereplay::bundle::BuildEvidenceBundleApplyResult(
      project, "", true,
      vellora::livereplay::contract::ApprovalPhrase(vellora::livereplay::contract::Stage::kEvidenceBundle), project);
  for (auto _ : state) {
    auto v = vellora::livereplay::bundle::VerifyEvidenceBundle(project, "", project);
    if (v.status != "passed") state.SkipWithError("bundle did not verify");
    benchmark::DoNotOptimize(v);
  }
  state.counters["peakRssMiB"] = vellora::bench::PeakRssMiB();
}
BENCHMARK(BM_BundleVerify)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
