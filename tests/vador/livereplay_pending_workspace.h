// The pending workspace of a project with a matching parity matrix (the evidence manifest and a
// pending placeholder for every evidence file), as `setup-svc-live-replay-workspace --execute`
// writes it. The stage runs once per test program, in a project of its own; each test then gets
// a copy with that project's folder renamed to its own, which is byte for byte what the stage
// would have written there. Tests of the workspace stage itself run the stage; the tests that only
// need a workspace to start from take the copy.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "livereplay_parity_fixture.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {

inline constexpr const char* kPendingWorkspacePhrase = "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK";

struct PendingWorkspaceFiles {
  std::string project;                                     // the folder the stage ran in
  std::vector<std::pair<std::string, std::string>> files;  // project-relative path -> bytes
};

// The files the stage wrote, from its one run. Must first be called under the live replay
// harness (distribution, clock and environment as the tests have them); throws when the stage fails.
inline const PendingWorkspaceFiles& BuiltPendingWorkspace() {
  static const PendingWorkspaceFiles built = [] {
    TempProject p(
        nlohmann::json{{"use", "dev"}, {"dev", {{"metadataService", {{"url", "http://127.0.0.1:9"}}}}}}
            .dump());
    ParityFixture::Matching().WriteMatrix(p);
    CliResult w = RunCli({"apply", "vador", p.path(), "setup-svc-live-replay-workspace", "--execute",
                          "--approval", kPendingWorkspacePhrase},
                         p.path());
    if (w.status != 0) throw std::runtime_error("the workspace stage failed: " + w.err);
    PendingWorkspaceFiles out{p.path(), {}};
    for (const auto& e : std::filesystem::recursive_directory_iterator(p.Path("outputs"))) {
      if (!e.is_regular_file()) continue;
      out.files.emplace_back(std::filesystem::relative(e.path(), p.path()).string(),
                             base::ReadFile(e.path().string()));
    }
    return out;
  }();
  return built;
}

// Writes the pending workspace into `project` (which should hold the matching parity matrix the
// stage would have read).
inline void WritePendingWorkspace(const TempProject& project) {
  const PendingWorkspaceFiles& built = BuiltPendingWorkspace();
  const std::string& from = built.project;
  const std::string& to = project.path();
  for (const auto& [rel, bytes] : built.files) {
    std::string text;
    text.reserve(bytes.size() + 8 * (to.size() > from.size() ? to.size() - from.size() : 0));
    size_t at = 0;
    for (size_t hit = bytes.find(from); hit != std::string::npos; hit = bytes.find(from, at)) {
      text.append(bytes, at, hit - at).append(to);
      at = hit + from.size();
    }
    text.append(bytes, at);
    project.Write(rel, text);
  }
}

}  // namespace vellora::test
