// Where the apply capture keeps its runs, as the stages that read them find them: the default
// results folder, the run folders in it ("run-" and six digits, one per executed run) and the
// files each run keeps beside its folder, among them the hydrate packet of every record applied
// across the runs, which the planning stages name as the hydrate to run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellora::livereplay::contract {

// Where the apply capture writes its result files when the packet names no folder.
inline constexpr std::string_view kDefaultApplyResultsDir = "outputs/setup-svc-live-replay/apply-results";

inline constexpr std::string_view kApplyRunFolderPrefix = "run-";

// The hydrate packet a run keeps beside its folder ("run-000003-hydrate.json").
inline constexpr std::string_view kApplyHydrateSuffix = "-hydrate.json";

// The number of a run folder's name ("run-000012" gives 12), 0 for any other name.
uint64_t ApplyRunNumber(std::string_view name);

// The file named after the latest run that has one under `directory` ("run-<n>" and `suffix`;
// resolved against `project`, read only inside it), as `directory` joined with its name; "" when
// there is none or the folder cannot be read.
std::string LatestApplyRunFile(std::string_view project, std::string_view directory, std::string_view suffix,
                               const std::string& cwd);

// The hydrate packet of the latest run under `directory` (resolved against `project`, read only
// inside it), as `directory` joined with its name; "" when there is none or the folder cannot be
// read.
std::string LatestApplyHydratePacket(std::string_view project, std::string_view directory, const std::string& cwd);

}  // namespace vellora::livereplay::contract
