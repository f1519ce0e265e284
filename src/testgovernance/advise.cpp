/*
 * Works out an advisory test scope for a change set. Advise starts from the floor of the phase,
 * then lets the defaults of each changed resource and the impact-map entries that match it raise
 * the scope, while modules, scenarios, suites, tags and reasons gather in sets. The scenario index
 * then adds minutes and further risk tags for the scenarios gathered. Order matters towards the
 * end: the risk level counts the finished tags, and the hash is taken when the other fields are
 * settled. Nothing is cached between calls, as both catalogs are read afresh each time.
 */
#include "testgovernance/advise.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "testgovernance/codec.h"
#include "testgovernance/rules.h"

namespace vellora::testgovernance {
namespace {

// Added when coverage is "missing", and counted by RiskLevel like any other tag: one ordinary tag
// plus this one makes two, which is enough for "medium".
constexpr std::string_view kCatalogGapTag = "catalog-gap";
constexpr std::string_view kCatalogGapReason =
    "Project impact or scenario catalog is incomplete; a human must review the suggested scope and add "
    "missing "
    "assets.";
constexpr std::string_view kAdvisoryReason =
    "Recommendation is advisory and non-blocking; the human decision is the authoritative test scope.";
constexpr std::string_view kSharedReason =
    "Resource is marked shared, so the recommendation expands to full core review.";
// Serves both as the fallback reason and as the reason of the third kind row. It is formatted with
// a single argument, the normalised kind.
constexpr std::string_view kFeatureReason =
    "Changed resource kind {} requires at least feature-level closure review.";

struct PhaseRow {
  std::string_view phases;  // space-separated
  std::string_view floor;
};

// Words are in lower case because PhaseFloor lowers the phase before the lookup. It leaves
// underscores alone, unlike NormalizeKind, so both the hyphen and the underscore spelling have to
// be listed.
constexpr std::array<PhaseRow, 4> kPhaseFloors = {{
    {"prototype development rapid-development rapid_development", "smoke"},
    {"feature feature-development feature_development", "feature-closure"},
    {"sit stabilization", "affected-chain"},
    {"uat production pre-production pre_production release-candidate release_candidate", "full-core"},
}};

// A reason with "{}" names the normalised kind.
struct KindRow {
  std::string_view kinds;  // space-separated
  std::string_view scope;
  std::string_view tag;  // "" for none
  std::string_view reason;
};

// Kinds must be written as NormalizeKind leaves them, in lower case with hyphens, or they can
// never match. The first row that holds the kind wins, so a kind belongs in one row.
constexpr std::array<KindRow, 4> kKindDefaults = {{
    {"role profile permission sharing-rule data-migration field-security platform-upgrade global-select-list",
     "full-core", "shared-or-governance",
     "Shared security, data model, migration, or platform change can cross module boundaries and suggests "
     "full "
     "core regression."},
    {"class timer trigger openapi approval workflow integration dupe-catcher validation-rule",
     "affected-chain", "automation-or-integration",
     "Business logic or automation change can affect downstream records and requires affected-chain review."},
    {"field object report script dashboard recordtype record-type custompage pagecomponent",
     "feature-closure", "data-or-experience", kFeatureReason},
    {"view label layout pagelayout translation", "smoke", "",
     "Presentation-oriented change normally starts with focused smoke and role-visible readback."},
}};

// Compares whole words: "sit" is found in "sit stabilization", "stab" is not. An empty word, or
// one containing a space, matches nothing as long as the list has single spaces and none at its
// ends.
bool InWords(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    size_t end = words.find(' ');
    if (words.substr(0, end) == word) return true;
    if (end == std::string_view::npos) break;
    words.remove_prefix(end + 1);
  }
  return false;
}

void Append(StringList& list, std::string value) {
  if (!list) list.emplace();
  list->push_back(std::move(value));
}

// An absent or empty source leaves an absent list absent, so no empty list appears where there was
// none.
void AppendAll(StringList& list, const StringList& values) {
  if (!values) return;
  for (const std::string& v : *values) Append(list, v);
}

// Reads a catalog file into record C and checks its identifier. `what` names it in messages.
template <class C>
std::pair<C, bool> LoadCatalog(const std::string& path, std::string_view what, std::string_view schema) {
  // The read stays outside the try block, so a read failure keeps its own message and only parse
  // and decode errors get the "invalid ..." prefix.
  std::optional<std::string> text = base::ReadFileIfExists(path, base::kSmallFileLimit);
  if (!text) {
    C empty;
    empty.schemaVersion = std::string(schema);
    return {std::move(empty), false};
  }
  C catalog;
  try {
    Decode(jsonx::Parse(*text), catalog);
  } catch (const Error&) {
    RethrowWrapped(fmt::format("invalid {}: ", what));
  }
  if (catalog.schemaVersion != schema) throw Error(fmt::format("{} schemaVersion must be {}", what, schema));
  return {std::move(catalog), true};
}

// The key under which two names match: equal keys exactly when the trimmed names are equal
// under case folding.
std::string NameKey(std::string_view name) { return base::Fold(base::TrimSpace(name)); }

// The impact map filed by normalised kind and name key, each name normalised once, so that a
// change looks at the entries that can match it rather than at the whole map. An entry without a
// name is filed under "" and matches every name of its kind.
class ImpactIndex {
 public:
  // Keeps a reference to `entries` and hands out pointers into it, so the vector must outlive the
  // index and stay unchanged meanwhile.
  explicit ImpactIndex(const std::vector<ImpactEntry>& entries) : entries_(entries) {
    module_keys_.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      // Pushed before the blank-kind test below, so that position i here always belongs to entry
      // i. A blank module is kept as nullopt, which matches any module; an empty key would match
      // only resources without a module.
      module_keys_.push_back(base::TrimSpace(entries[i].module).empty()
                                 ? std::nullopt
                                 : std::optional(NameKey(entries[i].module)));
      const std::string kind = NormalizeKind(entries[i].kind);
      // An entry without a kind is never filed, so it can match no resource.
      if (kind.empty()) continue;
      filed_[kind][NameKey(entries[i].name)].push_back(i);
    }
  }

  // The entries of the normalised kind of `resource` whose name, and whose module, is blank or the
  // resource's own once both are trimmed and case-folded, in map order.
  std::vector<const ImpactEntry*> Matches(const ResourceChange& resource) const {
    std::vector<const ImpactEntry*> out;
    auto kind = filed_.find(NormalizeKind(resource.kind));
    if (kind == filed_.end()) return out;
    const std::string name = NameKey(resource.name);
    const std::vector<size_t>* unnamed = Find(kind->second, "");
    // For a resource without a name the lookup would find the "" list a second time and return
    // each of its entries twice.
    const std::vector<size_t>* named = name.empty() ? nullptr : Find(kind->second, name);
    std::vector<size_t> candidates;
    for (const auto* list : {unnamed, named}) {
      if (list != nullptr) candidates.insert(candidates.end(), list->begin(), list->end());
    }
    // Each list is ascending by itself, but the two joined need not be: unnamed {4} and named {1,
    // 7} give 4, 1, 7, which sorting turns into map order 1, 4, 7.
    if (unnamed != nullptr && named != nullptr) std::sort(candidates.begin(), candidates.end());
    const std::string module = NameKey(resource.module);
    for (size_t i : candidates) {
      if (!module_keys_[i] || *module_keys_[i] == module) out.push_back(&entries_[i]);
    }
    return out;
  }

 private:
  using ByName = std::unordered_map<std::string, std::vector<size_t>>;
  static const std::vector<size_t>* Find(const ByName& by_name, const std::string& key) {
    auto it = by_name.find(key);
    return it == by_name.end() ? nullptr : &it->second;
  }

  const std::vector<ImpactEntry>& entries_;
  std::vector<std::optional<std::string>> module_keys_;  // none for an entry that names no module
  // Kind, then name key, then positions in `entries_`. Names such as " Amount " and "AMOUNT" share
  // one key.
  std::unordered_map<std::string, ByName> filed_;
};

}  // namespace

// A file that holds no `resources` gives an empty list with `present` true, which callers can tell
// from a missing file.
Catalog<ImpactEntry> LoadImpactMap(const std::string& path) {
  auto [map, present] = LoadCatalog<ImpactMap>(path, "impact map", kImpactMapSchema);
  return {map.schemaVersion, map.resources.value_or(std::vector<ImpactEntry>{}), present};
}

Catalog<ScenarioEntry> LoadScenarioIndex(const std::string& path) {
  auto [index, present] = LoadCatalog<ScenarioIndex>(path, "scenario index", kScenarioIndexSchema);
  return {index.schemaVersion, index.scenarios.value_or(std::vector<ScenarioEntry>{}), present};
}

// " UAT " becomes "uat" and gives "full-core". A phase the table does not hold, a blank one
// included, gives "feature-closure".
std::string PhaseFloor(std::string_view phase) {
  std::string p = base::ToLower(base::TrimSpace(phase));
  for (const PhaseRow& row : kPhaseFloors) {
    if (InWords(row.phases, p)) return std::string(row.floor);
  }
  return "feature-closure";
}

// " Validation_Rule " becomes "validation-rule". Spaces inside the kind stay, so "validation rule"
// matches no row of the defaults.
std::string NormalizeKind(std::string_view kind) {
  std::string k = base::ToLower(base::TrimSpace(kind));
  std::replace(k.begin(), k.end(), '_', '-');
  return k;
}

// Starts from the fallback for unlisted kinds and lets a matching row replace scope and reason.
// The shared flag then overrides the scope but adds to the rest: a shared "label" goes from
// "smoke" to "full-core", with the single tag "shared-resource" and two reasons.
ResourceDefault DefaultResourceRecommendation(const ResourceChange& resource) {
  const std::string kind = NormalizeKind(resource.kind);
  ResourceDefault out{"feature-closure", {fmt::format(kFeatureReason, kind)}, {}};
  for (const KindRow& row : kKindDefaults) {
    if (!InWords(row.kinds, kind)) continue;
    out.scope = row.scope;
    // The reason comes from the table at run time, so it needs fmt::runtime. Rows without "{}"
    // simply ignore the argument, but a stray brace in a reason would make the formatting throw.
    out.reasons = {fmt::format(fmt::runtime(row.reason), kind)};
    if (!row.tag.empty()) out.riskTags = {std::string(row.tag)};
    break;
  }
  if (resource.shared) {
    out.scope = "full-core";
    out.riskTags.emplace_back("shared-resource");
    out.reasons.emplace_back(kSharedReason);
  }
  return out;
}

// Scope rank and tag count raise the level independently: rank 2 with four tags is "high", with
// two tags "medium", with one "low". Tags are counted as given, so the caller must remove
// duplicates first.
std::string RiskLevel(std::string_view scope, const StringList& tags) {
  const int rank = ScopeRank(NormalizeScope(scope));
  const size_t count = tags ? tags->size() : 0;
  if (rank >= 4 || count >= 4) return "high";
  if (rank >= 3 || count >= 2) return "medium";
  return "low";
}

// The checks on the request itself run before a catalog is read. The kind of each resource is
// checked only in the loop, so a broken catalog is reported ahead of a resource without kind.
Recommendation Advise(const std::string& project_path, const ChangeRequest& request, const std::string& cwd) {
  const std::string project = base::AbsPath(project_path, cwd);
  if (request.schemaVersion != kChangeSchema) {
    throw Error(fmt::format("change schemaVersion must be {}", kChangeSchema));
  }
  if (!ValidID(request.changeSetId)) {
    throw Error("changeSetId must use letters, digits, dot, underscore, or hyphen");
  }
  const std::string phase = base::ToLower(base::TrimSpace(request.phase));
  if (phase.empty()) throw Error("phase is required");
  if (!request.resources || request.resources->empty()) {
    throw Error("resources must contain at least one change");
  }
  const auto impact = LoadImpactMap(base::JoinPaths(project, "test-assets/catalog/impact-map.json"));
  const auto scenarios =
      LoadScenarioIndex(base::JoinPaths(project, "test-assets/catalog/scenario-index.json"));

  Recommendation r;
  r.schemaVersion = kRecommendationSchema;
  r.advisory = true;
  r.blocking = false;
  r.humanDecisionRequired = true;
  r.changeSetId = request.changeSetId;
  r.phase = phase;
  r.resources = request.resources;
  r.recommendedScope = PhaseFloor(phase);
  // Counts pairs of resource and entry, so one entry met by two resources counts twice. Only
  // whether it is above zero matters.
  int matches = 0;

  // What SortedUnique makes of the lists, gathered as they grow: a change set whose resources meet
  // the same entries many times holds each text once.
  struct Gathered {
    std::set<std::string> entries;
    void Add(std::string_view value) {
      std::string trimmed = base::TrimSpace(value);
      if (!trimmed.empty()) entries.insert(std::move(trimmed));
    }
    void AddAll(const StringList& values) {
      if (values) {
        for (const std::string& v : *values) Add(v);
      }
    }
    // An empty set becomes an absent list, not an empty one; the coverage test below relies on
    // this when it checks `r.scenarioIds`. Callable only on an rvalue, as the set is spent
    // afterwards.
    StringList List() && {
      if (entries.empty()) return std::nullopt;
      return std::vector<std::string>(std::make_move_iterator(entries.begin()),
                                      std::make_move_iterator(entries.end()));
    }
  } affected_modules, scenario_ids, suite_ids, risk_tags, reasons;

  const ImpactIndex impact_index(impact.entries);
  for (const ResourceChange& resource : *request.resources) {
    if (NormalizeKind(resource.kind).empty()) throw Error("every resource requires kind");
    ResourceDefault def = DefaultResourceRecommendation(resource);
    // The scope is always combined with the value so far, so the phase floor keeps counting
    // whatever the resources suggest.
    r.recommendedScope = MaxScope(r.recommendedScope, def.scope);
    for (const std::string& reason : def.reasons) reasons.Add(reason);
    for (const std::string& tag : def.riskTags) risk_tags.Add(tag);
    risk_tags.AddAll(resource.riskTags);
    affected_modules.Add(resource.module);
    for (const ImpactEntry* match : impact_index.Matches(resource)) {
      const ImpactEntry& entry = *match;
      r.recommendedScope = MaxScope(r.recommendedScope, entry.recommendedScope);
      affected_modules.AddAll(entry.affectedModules);
      scenario_ids.AddAll(entry.scenarioIds);
      suite_ids.AddAll(entry.suiteIds);
      risk_tags.AddAll(entry.riskTags);
      reasons.Add(entry.reason);
      ++matches;
    }
  }
  r.affectedModules = std::move(affected_modules).List();
  r.scenarioIds = std::move(scenario_ids).List();
  r.suiteIds = std::move(suite_ids).List();
  r.riskTags = std::move(risk_tags).List();
  r.reasons = std::move(reasons).List();

  // Coverage needs both files, at least one matching entry and at least one scenario id from those
  // entries. It does not ask whether the ids occur in the scenario index.
  if (impact.present && scenarios.present && matches > 0 && r.scenarioIds) {
    r.catalogCoverage = "matched";
  } else {
    r.catalogCoverage = "missing";
    Append(r.riskTags, std::string(kCatalogGapTag));
    Append(r.reasons, std::string(kCatalogGapReason));
    // The gap texts were appended at the end of lists already in order, so the order has to be
    // restored.
    r.riskTags = SortedUnique(r.riskTags);
    r.reasons = SortedUnique(r.reasons);
  }

  // A later entry of the same scenario replaces an earlier one.
  std::map<std::string, const ScenarioEntry*> index;
  // The pointers refer to `scenarios.entries`, which stays in place until the function returns.
  for (const ScenarioEntry& entry : scenarios.entries) index[entry.scenarioId] = &entry;
  for (const std::string& id : r.scenarioIds.value_or(std::vector<std::string>{})) {
    auto it = index.find(id);
    // An id the index does not hold adds no minutes or tags but remains in `scenarioIds`.
    if (it == index.end()) continue;
    // Minutes wrap as 64-bit integers do rather than overflow.
    r.estimatedMinutes = int64_t(uint64_t(r.estimatedMinutes) + uint64_t(it->second->estimatedMinutes));
    AppendAll(r.riskTags, it->second->riskTags);
  }
  // Scenario tags may repeat those of the resources. Without this step a repeated tag would count
  // twice in RiskLevel and could lift "low" to "medium".
  r.riskTags = SortedUnique(r.riskTags);
  r.riskLevel = RiskLevel(r.recommendedScope, r.riskTags);

  Append(r.reasons, std::string(kAdvisoryReason));
  r.reasons = SortedUnique(r.reasons);
  // Taken last, so that the advisory reason and the risk level are already in the record being
  // hashed.
  r.recommendationHash = RecommendationHash(r);
  return r;
}

}  // namespace vellora::testgovernance
