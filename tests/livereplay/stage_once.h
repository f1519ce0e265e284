// Stage outputs that many tests start from, built once per test program: the stage runs in a
// project of its own holding a matching parity matrix, and each test gets a copy of the files it
// wrote with that project's folder renamed to its own, which is byte for
// byte what the stage would have written there. Tests of a stage itself run the stage; the tests
// that only need its result to start from take the copy.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "parity_fixture.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {

inline constexpr const char* kPendingWorkspacePhrase = "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK";

struct StageFiles {
  std::string project;                                     // the folder the stage ran in
  std::vector<std::pair<std::string, std::string>> files;  // project-relative path -> bytes
};

// Runs `vellora apply vador <project> <words...>` in a fresh project with a matching parity matrix
// and keeps every file it wrote under `folder`. Must run under the live replay
// harness (distribution, clock and environment as the tests have them); throws when the stage fails.
inline StageFiles RunStageOnce(const std::vector<std::string>& words, const std::string& folder) {
  TempProject p(
      nlohmann::json{{"use", "dev"}, {"dev", {{"metadataService", {{"url", "http://127.0.0.1:9"}}}}}}.dump());
  ParityFixture::Matching().WriteMatrix(p);
  std::vector<std::string> all{"apply", "vador", p.path()};
  all.insert(all.end(), words.begin(), words.end());
  CliResult r = RunCli(all, p.path());
  if (r.status != 0) throw std::runtime_error("stage " + words[0] + " failed: " + r.err);
  StageFiles out{p.path(), {}};
  for (const auto& e : std::filesystem::recursive_directory_iterator(p.Path(folder))) {
    if (!e.is_regular_file()) continue;
    out.files.emplace_back(std::filesystem::relative(e.path(), p.path()).string(),
                           base::ReadFile(e.path().string()));
  }
  return out;
}

// `text` with every `from` replaced by `to`.
inline std::string RenamedProject(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at).append(to);
    at = hit + from.size();
  }
  return out.append(text, at);
}

// Writes the stage's files into `project`.
inline void WriteStageFiles(const StageFiles& built, const TempProject& project) {
  for (const auto& [rel, bytes] : built.files)
    project.Write(rel, RenamedProject(bytes, built.project, project.path()));
}

// The pending workspace (the evidence manifest and a pending placeholder for every evidence
// file), written into `project` (which should hold the matching parity matrix the
// stage would have read).
inline void WritePendingWorkspace(const TempProject& project) {
  static const StageFiles kBuilt = RunStageOnce(
      {"setup-svc-live-replay-workspace", "--execute", "--approval", kPendingWorkspacePhrase}, "outputs");
  WriteStageFiles(kBuilt, project);
}

}  // namespace vellora::test
