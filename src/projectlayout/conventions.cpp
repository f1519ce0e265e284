/*
 * Looks for project habits that deserve a second look and adds a warning for each; nothing here
 * records an error, so these findings alone do not make the doctor fail. CheckConventions is the
 * entry point: it does three existence checks itself, then hands the same DoctorRun to the
 * archive, state file and delivery checks. It reads run.root and run.registry, so both must be
 * filled in first. Those later checks pass over archives, state files and evidence they cannot
 * read instead of reporting them. RequiredDeliveryPaths supplies the fixed list each delivery
 * folder is compared with.
 */
#include <fmt/format.h>

#include "base/files.h"
#include "base/paths.h"
#include "projectlayout/doctor.h"
#include "projectlayout/doctor_internal.h"

namespace vellora::projectlayout {
namespace {

// The limit is 100 * 1024 bytes and is compared with >, so a file of exactly 102400 bytes gets no
// warning.
constexpr int64_t kStateFileLimit = 102400;
constexpr std::string_view kStateFiles[] = {
    ".quorl/current-status.md",
    ".quorl/task-board.md",
    ".ai-dev/current-status.md",
    ".ai-dev/task-board.md",
};

// The listing of a folder, or nothing when it cannot be read.
std::vector<base::DirEntry> ListOrEmpty(const std::string& path) {
  return base::ReadDirOrError(path).entries;
}

// Pairs archives by name, directly inside the two folders, and then by digest: lib/a.jar counts
// when backend/lib/a.jar has the same content, while identical archives under different names do
// not. The suffix test is case-sensitive, so a.JAR is skipped.
void CheckDuplicateArchives(DoctorRun& run) {
  if (!Exists(run.root, "lib") || !Exists(run.root, "backend/lib")) return;
  int pairs = 0;
  for (const base::DirEntry& e : ListOrEmpty(base::JoinPaths(run.root, "lib"))) {
    if (e.IsDir() || !e.name.ends_with(".jar")) continue;
    try {
      std::string a = FileDigest(SafePath(run.root, "lib/" + e.name));
      // An archive with no namesake in backend/lib cannot be read here; the throw leaves the count
      // as it was and the loop moves on.
      std::string b = FileDigest(SafePath(run.root, "backend/lib/" + e.name));
      if (a == b) ++pairs;
    } catch (const Error&) {
      // An archive that cannot be placed or read is no pair.
    }
  }
  if (pairs > 0) {
    run.Warning("duplicate_dependency_files", "lib|backend/lib",
                fmt::format("{} identical JAR pairs; inspect consumers before consolidation", pairs));
  }
}

void CheckStateFiles(DoctorRun& run) {
  for (std::string_view rel : kStateFiles) {
    // The try block sits inside the loop so that one absent state file does not keep the others
    // from being measured.
    try {
      base::FileInfo info = base::Stat(SafePath(run.root, rel));
      if (info.size > kStateFileLimit) {
        run.Warning("state_index_large", std::string(rel),
                    "State entry exceeds 100 KiB; move historical detail to task cards/archive");
      }
    } catch (const Error&) {
      // A state file that is absent or unreadable has no size to judge.
    }
  }
}

// The files under `dir` whose extension is exactly .json, .log or .java, without following
// links and without entering folders named "snapshots"; unreadable parts count nothing.
int CountRawEvidence(const std::string& dir) {
  int count = 0;
  // A stack of paths still to visit takes the place of recursion. The visiting order does not
  // matter, because the result is just a count.
  std::vector<std::string> pending = {dir};
  while (!pending.empty()) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    std::optional<base::FileInfo> info;
    try {
      // Lstat describes a link itself, so a linked folder is not entered and cannot send the walk
      // round in a circle. A link named x.json still counts, by its own name.
      info = base::LstatIfExists(path);
    } catch (const Error&) {
      continue;
    }
    if (!info) continue;
    if (!info->IsDir()) {
      std::string ext = base::PathExt(path);
      if (ext == ".json" || ext == ".log" || ext == ".java") ++count;
      continue;
    }
    for (const base::DirEntry& e : ListOrEmpty(path)) {
      if (e.IsDir() && e.name == "snapshots") continue;
      pending.push_back(path + "/" + e.name);
    }
  }
  return count;
}

// `d` is relative to the project root, so the same string serves for the look-up and for the
// reported path. Each missing entry gets its own warning: a folder holding none of the required
// files yields 48.
void CheckDeliveryFolder(DoctorRun& run, const std::string& d) {
  for (const std::string& entry : RequiredDeliveryPaths()) {
    std::string rel = d + "/" + entry;
    if (!Exists(run.root, rel)) {
      run.Warning("delivery_entry_missing", rel,
                  "Fixed delivery entry is missing or renamed; use a stable entry linking the authoritative "
                  "content, and document partial-module scope");
    }
  }
  if (Exists(run.root, d + "/03-detailed-design")) {
    run.Warning(
        "legacy_design_directory", d + "/03-detailed-design",
        "Keep an explicit archive/replacement index; current module design belongs to 03-module-design "
        "or its referenced FEAT");
  }
  std::string evidence = d + "/08-release-evidence";
  int raw = 0;
  try {
    raw = CountRawEvidence(SafePath(run.root, evidence));
  } catch (const Error&) {
    // The evidence count is the last check of the folder, so returning here drops no other
    // finding.
    return;
  }
  if (raw > 0) {
    run.Warning("raw_evidence_in_delivery", evidence,
                fmt::format("{} JSON/log/Java files need review: release indexes should reference execution "
                            "evidence; retain historical traceability",
                            raw));
  }
}

void CheckDeliveryTree(DoctorRun& run) {
  std::string delivery;
  try {
    delivery = SafePath(run.root, "docs/delivery");
  } catch (const Error&) {
    return;
  }
  // A missing docs/delivery gives an empty listing, and then neither the loop nor the size test
  // below reports anything.
  std::vector<base::DirEntry> listing = ListOrEmpty(delivery);
  for (const base::DirEntry& e : listing) {
    if (e.IsDir()) CheckDeliveryFolder(run, "docs/delivery/" + e.name);
  }
  // The listing counts files as well as folders, so one delivery folder beside a single README.md
  // already makes two and brings the warning.
  if (listing.size() > 1) {
    run.Warning("delivery_scope_review", "docs/delivery",
                "Declare primary project versus module/independent delivery scope; test-governance currently "
                "requires one adopted testing root");
  }
}

}  // namespace

void CheckConventions(DoctorRun& run) {
  if (Exists(run.root, ".quorl") && Exists(run.root, ".ai-dev")) {
    run.Warning("state_roots_overlap", ".quorl|.ai-dev",
                "Declare one authoritative state root; do not update both");
  }
  // The folder comes from the registry, so the path checked and reported follows what the project
  // registered.
  std::string index = run.registry.referenceMaterials + "/README.md";
  if (!Exists(run.root, index)) {
    run.Warning(
        "reference_index_missing", index,
        "Source materials need a provenance/adoption index; reconcile project rules before creating or "
        "relocating it");
  }
  if (Exists(run.root, "deployment") && Exists(run.root, "docs/specs/vellora")) {
    run.Warning(
        "execution_inputs_overlap", "deployment|docs/specs/vellora",
        "Review execution inputs versus deployment packages and backups; keep one authoritative input path");
  }
  CheckDuplicateArchives(run);
  CheckStateFiles(run);
  CheckDeliveryTree(run);
}

// The list is built once, on the first call, and lives until the program ends, so callers may keep
// the reference. Its order is the order in which missing entries are reported.
const std::vector<std::string>& RequiredDeliveryPaths() {
  static const std::vector<std::string> kPaths = [] {
    struct Section {
      std::string_view name;
      std::vector<std::string_view> entries;
    };
    const Section sections[] = {
        {"00-governance",
         {"00-delivery-index", "01-project-scope", "02-environment-config", "03-risk-issue-decision-log",
          "standards/00-standard-index"}},
        {"01-blueprint",
         {"00-blueprint-index", "01-business-scope", "02-end-to-end-process", "03-module-architecture",
          "04-phase-roadmap", "processes/00-process-index"}},
        {"02-global-modeling",
         {"00-global-modeling-index", "01-standard-environment-baseline", "02-global-object-map",
          "03-object-relationship-matrix", "04-global-object-field-dictionary", "05-state-machine-matrix",
          "06-global-select-list-catalog", "07-field-select-list-reference-matrix",
          "08-permission-page-impact-matrix", "09-integration-field-standard",
          "10-reporting-field-standard"}},
        {"03-module-design", {"00-module-design-index"}},
        {"04-security",
         {"00-security-index", "01-user-group-matrix", "02-role-tree-matrix", "03-profile-matrix",
          "04-permission-set-matrix", "05-sharing-rule-matrix", "06-field-security-matrix"}},
        {"05-integration", {"00-integration-index"}},
        {"06-data-migration",
         {"00-data-migration-index", "01-source-target-mapping", "02-data-cleansing-rules",
          "03-migration-validation-report"}},
        {"07-testing-cutover",
         {"00-testing-cutover-index", "01-uat-scenario-matrix", "02-permission-acceptance-matrix",
          "03-cutover-runbook", "04-rollback-runbook", "05-test-impact-matrix", "06-test-data-catalog",
          "07-environment-account-matrix", "08-requirement-test-traceability"}},
        {"08-release-evidence",
         {"00-release-evidence-index", "01-vador-plan-apply-changes", "02-production-readiness-gate",
          "03-post-release-verification"}},
    };
    std::vector<std::string> paths;
    for (const Section& s : sections) {
      // Section and entry are joined with the extension: "00-governance" and
      // "standards/00-standard-index" give "00-governance/standards/00-standard-index.md".
      for (std::string_view e : s.entries) paths.push_back(fmt::format("{}/{}.md", s.name, e));
    }
    return paths;
  }();
  return kPaths;
}

}  // namespace vellora::projectlayout
