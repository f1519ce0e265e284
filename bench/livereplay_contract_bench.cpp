// The contract and project identity checks run for every evidence file of every gap-report run.
#include <benchmark/benchmark.h>

#include "livereplay/contract/identity.h"

namespace {

void BM_ContractIdentityIssues(benchmark::State& state) {
  // Fetched before the loop, so the timing leaves out the cost of getting the value that is passed
  // in.
  const std::string fingerprint = vellora::livereplay::contract::ExpectedContractFingerprint();
  for (auto _ : state) {
    // The contract name is passed with a space at each end, so the timed input is not the bare
    // string.
    auto issues = vellora::livereplay::contract::ContractIdentityIssues(" setup-svc-live-replay-contract/v1 ",
                                                                        fingerprint);
    benchmark::DoNotOptimize(issues);
  }
}
BENCHMARK(BM_ContractIdentityIssues);

void BM_ProjectIdentityIssues(benchmark::State& state) {
  for (auto _ : state) {
    // The first two paths differ only in the trailing slash, and the third is their parent
    // directory.
    auto issues = vellora::livereplay::contract::ProjectIdentityIssues("/home/dev/project",
                                                                       "/home/dev/project/", "/home/dev");
    benchmark::DoNotOptimize(issues);
  }
}
BENCHMARK(BM_ProjectIdentityIssues);

void BM_ContractFingerprintUncached(benchmark::State& state) {
  // The rows are fetched once, so each iteration times only the fingerprint call over the same
  // rows.
  const auto rows = vellora::livereplay::contract::CatalogDomains();
  for (auto _ : state) benchmark::DoNotOptimize(vellora::livereplay::contract::ContractFingerprint(rows));
}
BENCHMARK(BM_ContractFingerprintUncached);

}  // namespace
