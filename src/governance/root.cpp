/*
 * Checks the standards of one delivery root and returns what it finds as issues.
 * ValidateDeliveryRoot first reads all Markdown files and splits them by kind into one index and a
 * list of candidates; only then does it call ValidateStandard on each, because that check needs
 * the index text. Rules that need the whole set or AGENTS.md follow, then the process index. A
 * standards folder that is absent or cannot be walked ends the check early, before the process
 * index is looked at.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "governance/governance.h"

namespace vellora::governance {
namespace {

// Each of these must be present and not blank; the value of status is checked against kStatuses as
// well.
constexpr std::string_view kRequiredFields[] = {"kind",    "standard_id", "title",          "status",
                                                "version", "owner_role",  "effective_date", "review_trigger"};
constexpr std::string_view kStatuses[] = {"draft", "active", "deprecated", "archived"};

// Pairs a text the process index must contain with the issue code reported when it is absent.
struct ProcessReference {
  std::string_view text;
  std::string_view code;
};
constexpr ProcessReference kProcessReferences[] = {
    {"standards/", "process_index_standard_reference_missing"},
    {"FEAT", "process_index_feat_reference_missing"},
    {".quorl/task-board.md", "process_index_task_reference_missing"},
};

// An absent key and an empty value look the same to callers, so a field left blank is reported as
// missing too.
std::string Field(const std::map<std::string, std::string>& front, const std::string& key) {
  auto it = front.find(key);
  return it == front.end() ? "" : it->second;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Matches a dotted version, or eight digits beginning with 20, at the start of the name or after
// "-" or "_", when ".", "_", "-" or the end follows. "security-v1.2.md" and "plan_20999999.md"
// match; "security-v2.md" does not, since a version needs a dot and a second number.
bool UnstableName(std::string_view name) {
  static const RE2 kPattern(R"((?i)(^|[-_])v?\d+\.\d+([._-]|$)|(^|[-_])20\d{6}([._-]|$))");
  return RE2::PartialMatch(name, kPattern);
}

struct Candidate {
  std::string file;
  std::map<std::string, std::string> front;
};

}  // namespace

std::pair<Standard, std::vector<Issue>> ValidateStandard(const std::string& project,
                                                         const std::string& standards_dir,
                                                         const std::string& file,
                                                         const std::map<std::string, std::string>& front,
                                                         const std::string& index_text,
                                                         const std::string& agents) {
  Standard s;
  s.path = Rel(project, file);
  s.status = base::ToLower(Field(front, "status"));
  s.id = Field(front, "standard_id");
  s.version = Field(front, "version");
  // Both flags rest on plain, case-sensitive substring searches, and the two hits may lie anywhere
  // in the text. The index has to mention only the file name, AGENTS.md the full project-relative
  // path.
  s.indexed = Contains(index_text, s.id) && Contains(index_text, base::PathBase(s.path));
  s.gateRead = Contains(agents, s.id) && Contains(agents, s.path);
  std::vector<Issue> issues;
  auto add = [&](std::string_view code, std::string message) {
    issues.push_back({std::string(code), s.path, std::move(message)});
  };
  // Gives one issue per field, so a standard with a blank title and no version gets two.
  for (std::string_view field : kRequiredFields) {
    if (base::TrimSpace(Field(front, std::string(field))).empty()) {
      add("standard_metadata_missing", fmt::format("project standard requires front matter field {}", field));
    }
  }
  // An empty status was already reported by the loop above and gets no second issue. As the status
  // is lower-cased, "Active" is accepted.
  if (!s.status.empty() &&
      std::find(std::begin(kStatuses), std::end(kStatuses), s.status) == std::end(kStatuses)) {
    add("standard_status_invalid", "unsupported project standard status " + base::Quote(s.status));
  }
  // Only the first folder below the standards folder counts: archive/x/a.md is in the archive,
  // x/archive/a.md is not.
  bool in_archive = FirstPathSegment(Rel(standards_dir, file)) == "archive";
  if (s.status == "active" && in_archive) {
    add("active_standard_in_archive", "active standard cannot be stored under archive");
  }
  if (s.status == "archived" && !in_archive) {
    add("archived_standard_outside_archive", "archived standard must be stored under archive");
  }
  if (UnstableName(base::PathBase(file))) {
    add("unstable_standard_filename", "standard filename must not contain a date or version");
  }
  return {std::move(s), std::move(issues)};
}

RootResult ValidateDeliveryRoot(const std::string& project, const std::string& code,
                                const std::string& governance_dir, const std::string& agents,
                                const std::string& agents_error) {
  RootResult out;
  DeliveryRoot& root = out.root;
  // governance_dir is the 00-governance folder, so its parent is the delivery root.
  std::string root_dir = base::PathDir(governance_dir);
  root.projectCode = code;
  root.path = Rel(project, root_dir);
  auto error = [&](std::string_view c, std::string path, std::string message) {
    out.errors.push_back({std::string(c), std::move(path), std::move(message)});
  };
  std::string standards = base::JoinPaths(governance_dir, "standards");
  // Only a warning, so a root that has no standards yet does not fail the doctor.
  if (!base::IsDirectory(standards)) {
    out.warnings.push_back(
        {"standards_not_adopted", Rel(project, standards), "delivery root has no standards directory"});
    return out;
  }
  root.standardsDir = Rel(project, standards);
  std::vector<std::string> files;
  // A walk that breaks off gives one error and no standards, so the later rules never judge a
  // partial list.
  try {
    files = MarkdownFilesUnder(standards);
  } catch (const base::PathError& e) {
    error("standards_unreadable", root.standardsDir, e.what());
    return out;
  }
  std::string index_text;
  bool has_index = false;
  std::vector<Candidate> candidates;
  for (const std::string& file : files) {
    base::FileContent read = base::ReadFileOrError(file, base::kSmallFileLimit);
    // One unreadable file does not stop the others. If it was the index, standard_index_missing is
    // reported further down as well.
    if (read.error) {
      error("standard_unreadable", Rel(project, file), read.error->what());
      continue;
    }
    std::string& text = read.content;
    auto front = ParseFrontMatter(text);
    std::string kind = Field(front, "kind");
    if (kind == "project-standard-index") {
      // The files come sorted by path, so the first index in that order is used; each later one is
      // reported and its text ignored.
      if (has_index) {
        error("multiple_standard_indexes", Rel(project, file),
              "standards directory must have one project-standard-index");
      } else {
        has_index = true;
        root.indexPath = Rel(project, file);
        index_text = std::move(text);
      }
    } else if (kind == "project-standard") {
      // Held back until every file is read, since the index may sort after the standards it lists.
      // Files of other kinds, or without front matter, are ignored without an issue.
      candidates.push_back({file, std::move(front)});
    }
  }
  std::map<std::string, std::string> seen;  // standard ID -> the first standard's path
  for (const Candidate& c : candidates) {
    auto [standard, issues] = ValidateStandard(project, standards, c.file, c.front, index_text, agents);
    for (Issue& i : issues) out.errors.push_back(std::move(i));
    // Standards without an ID already carry a metadata issue; keeping them out of `seen` stops two
    // of them from counting as duplicates.
    if (!standard.id.empty()) {
      // emplace keeps an existing entry, so a third standard with the same ID is again reported
      // against the first one's path.
      auto [it, fresh] = seen.emplace(standard.id, standard.path);
      if (!fresh) {
        error("duplicate_standard_id", standard.path,
              fmt::format("standard ID {} is already used by {}", standard.id, it->second));
      }
    }
    root.standards.push_back(std::move(standard));
  }
  for (Standard& s : root.standards) {
    // Without an index, the single standard_index_missing below takes the place of one issue per
    // active standard.
    if (!has_index) {
      s.indexed = false;
      continue;
    }
    if (s.status == "active" && !s.indexed) {
      error("active_standard_not_indexed", s.path,
            fmt::format("active standard {} must be registered by ID and path in the standard index", s.id));
    }
  }
  if (!has_index) {
    error("standard_index_missing", root.standardsDir,
          "standards directory requires one Markdown file with kind: project-standard-index");
  }
  bool any_active = std::any_of(root.standards.begin(), root.standards.end(),
                                [](const Standard& s) { return s.status == "active"; });
  // Reported once per root. A root with only drafts needs no AGENTS.md, so the read error is
  // dropped there.
  if (!agents_error.empty() && any_active) {
    error("agents_missing", "AGENTS.md", "active project standards require an AGENTS.md read gate");
  }
  for (const Standard& s : root.standards) {
    if (s.status == "active" && !s.gateRead) {
      error("active_standard_read_gate_missing", s.path,
            fmt::format("AGENTS.md must reference active standard {} and its stable path", s.id));
    }
  }
  // The process index is optional: finding none raises no issue.
  std::string process = FindProcessIndex(base::JoinPaths(root_dir, "01-blueprint/processes"));
  if (!process.empty()) {
    root.processIndex = Rel(project, process);
    base::FileContent read = base::ReadFileOrError(process, base::kSmallFileLimit);
    if (read.error) {
      error("process_index_unreadable", root.processIndex, read.error->what());
    } else {
      // Each absent text is an error of its own, so an index that mentions only FEAT gets two.
      for (const ProcessReference& ref : kProcessReferences) {
        if (!Contains(read.content, ref.text)) {
          error(ref.code, root.processIndex, fmt::format("process index must reference {}", ref.text));
        }
      }
    }
  }
  // Sorting comes last, so the errors above follow the files' path order while the report lists
  // standards by ID; being stable, it keeps duplicates of an ID in path order.
  std::stable_sort(root.standards.begin(), root.standards.end(),
                   [](const Standard& a, const Standard& b) { return a.id < b.id; });
  return out;
}

}  // namespace vellora::governance
