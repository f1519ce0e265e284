#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "cli/invocation.h"
#include "console/guarded.h"
#include "jsonx/writer.h"
#include "projectlayout/doctor.h"
#include "projectlayout/files.h"
#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {
namespace {

nlohmann::ordered_json RegistryJson(const Registry& r) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const Entry& e : r.entries) entries.push_back(EntryJson(e));
  return {{"schemaVersion", r.schemaVersion},
          {"referenceMaterials", r.referenceMaterials},
          {"rootEntries", entries}};
}

// The project a command names: the working directory, or the one word, joined to it unless
// absolute.
std::string ProjectOf(const cli::Invocation& inv) {
  if (inv.rest.empty()) return inv.cwd;
  const std::string& word = inv.rest.front();
  return base::IsAbsPath(word) ? word : base::JoinPaths(inv.cwd, word);
}

void RunDoctor(const cli::Invocation& inv) { WriteDoctor(ProjectOf(inv), inv.out); }
void RunInit(const cli::Invocation& inv) { Init(ProjectOf(inv), inv.out); }

constexpr cli::Row kActions[] = {
    {"doctor", "", RunDoctor},
    {"init", "", RunInit},
};

}  // namespace

void Handle(const cli::Invocation& inv) {
  if (inv.rest.size() > 1)
    throw Error(fmt::format("usage: vellora {} project-layout [projectPath]", inv.verb));
  const cli::Row* row = cli::Find(kActions, inv);
  if (row == nullptr) cli::UnsupportedFamilyAction("project-layout", "");
  row->handler(inv);
}

void Init(const std::string& project, std::ostream& out) {
  std::string path = SafePath(project, kRegistryFile);
  base::RemoveNewFileLeftovers(path);
  // Written whole under its name, and with the folder made for it taken back on failure: a
  // part-written registry would make the retry refuse and the doctor call it invalid.
  base::CreationUndo undo;
  undo.Claim(project);
  if (base::LstatIfExists(path)) throw Error("layout registry already exists; review it without overwriting");
  undo.MakeDirs(base::PathDir(path), 0755);
  base::WriteNewFile(path, jsonx::Marshal(RegistryJson(DefaultRegistry()), jsonx::kIndented), 0644, &undo);
  // Kept only once the confirmation is out: one that could not be written, or a signal while it
  // is, takes the registry away again.
  nlohmann::json confirmation = {
      {"status", "created"},
      {"path", kRegistryFile},
      {"reviewRequired", true},
      {"message",
       "Review rootEntries and project rules before adopting; existing directories were not auto-registered "
       "or "
       "moved."},
  };
  jsonx::Print(out, confirmation, jsonx::kLine);
  console::CheckWritten(out);
  undo.Keep();
}

}  // namespace vellora::projectlayout
