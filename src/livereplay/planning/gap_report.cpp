/*
 * Builds the gap report: reads the manifest, then gives every operation of the catalog a status, a
 * next action and lists of missing, pending and failed evidence. The findings are plain text
 * entries, and later steps (diff readiness, next pending action, totals) recognise them by prefix,
 * so changing how an entry is written means changing its readers too. Operation results feed the
 * totals and domain statuses, from which the overall status is chosen. A manifest that is absent
 * or unusable still yields a report, with the whole catalog listed as missing. Each path that
 * returns a report finalizes the collection plan last, because it reads the other parts.
 */
#include "livereplay/planning/gap_report.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/apply_journal.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/evidence_scan.h"
#include "livereplay/verify/manifest_operations.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Gap = GapOperation;

constexpr std::string_view kGapNotes[] = {
    "This read-only command is for an in-progress live replay workspace; it does not accept evidence as "
    "verified.",
    "Use it before setup-svc-live-replay-evidence to see which files, statuses, or artifact structures still "
    "need "
    "real replay data.",
    "Only setup-svc-live-replay-evidence plus matrix promotion can move a domain from covered to verified.",
};

struct PendingActionRow {
  std::string_view prefix;
  std::string_view action;
};

// The prefixes keep the "=" so that they match the "field=pending" entries BuildOperationGap
// writes, and not the "artifactStatus:" entries of JudgeFile. No prefix begins another, so the
// order of the rows does not affect the result.
constexpr PendingActionRow kPendingActions[] = {
    {"setupSvcEvidenceStatus=", "collect_setup_svc_snapshot"},
    {"metadataServiceEvidenceStatus=", "collect_metadata_service_snapshot"},
    {"queryEvidenceStatus=", "collect_query_readback"},
    {"normalizedDiffStatus=", "generate_normalized_diff"},
    {"cleanupStatus=", "collect_cleanup_evidence"},
};

// An empty cwd stands for the process's current directory; callers that pass their own get paths
// that do not depend on where the process runs.
std::string GapAbsolute(std::string_view path, const std::string& cwd) {
  return base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
}

void PutGapList(ordered_json& out, std::string_view key, const contract::StringList& list) {
  if (!list.empty()) out[std::string(key)] = list;
}

bool AnyEntry(const contract::StringList& entries, bool (*test)(std::string_view entry)) {
  for (const std::string& entry : entries) {
    if (test(entry)) return true;
  }
  return false;
}

contract::StringList Prefixed(std::string_view prefix, const contract::StringList& values) {
  contract::StringList out;
  for (const std::string& value : values) out.push_back(std::string(prefix) + value);
  return out;
}

void Append(contract::StringList& to, const contract::StringList& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// One expected evidence file read and judged against its listed entry.
void JudgeFile(Gap& gap, std::set<std::string>& verified, const json& entry, std::string_view project,
               const std::string& abs_project, std::string_view operation, const contract::Domain& row,
               const std::string& expected, const std::string& listed, const std::string& cwd) {
  // The type here comes from the expected path and drives the diff and source rules below, while
  // the section statuses use the type of the path the manifest lists.
  const std::string type = contract::ArtifactType(expected);
  const std::string contract = contract::EvidencePathForContract(abs_project, listed);
  const std::string resolved = contract::ResolveEvidenceFile(abs_project, listed);
  // The file is read only when an answer below is not remembered yet, and let go with this call.
  std::optional<EvidenceRead> read;
  // Reads at most once per call and only on demand; when the remembered facts, statuses and codes
  // cover this file, it is not opened here at all.
  auto artifact = [&]() -> const json* {
    // Only evidence inside the project counts, as for the verifier: a link out of it is not read.
    if (!read) read = ReadEvidenceToJudge(resolved, abs_project);
    return read->document.get();
  };
  // The callback must call artifact() before using read, since the optional is still empty until
  // then.
  const EvidenceFacts facts = CachedEvidenceFacts(resolved, [&] {
    artifact();
    return EvidenceFactsOf(*read);
  });
  const std::string listed_type = contract::ArtifactType(listed);
  // Recorded before any of the returns below, so a file that is missing, pending or failed has
  // section statuses as well. The key carries the listed type because the required sections, and
  // so the answer, depend on it.
  gap.sectionStatuses[listed] = CachedSectionStatuses(resolved + '\n' + listed_type, [&] {
    // What the section statuses see: an object (null reads as {}), or nothing.
    static const json kEmptyObject = json::object();
    const json* document = artifact();
    const json* source = nullptr;
    if (document != nullptr && document->is_object()) source = document;
    if (document != nullptr && document->is_null()) source = &kEmptyObject;
    return evidence::EvidenceSectionStatusesOf(source, evidence::RequiredEvidenceSections(listed_type));
  });
  if (facts.state == EvidenceRead::State::kOutsideRoot) {
    // Named as the verifier names it: "missing" would send the user to capture a file that is
    // there, and leave the link unnamed.
    gap.failedEvidence.push_back(std::string(verify::kOutsideProjectCode) + ":" + contract);
    return;
  }
  if (facts.state == EvidenceRead::State::kUnreadable) {
    // A diff that has not been generated yet is expected while its sources are fresh.
    const bool diff_awaited = type == "normalized-diff" &&
                              !contract::PassedStatus(metadata::StringValue(entry, "normalizedDiffStatus")) &&
                              GapSourceReady(verified, gap);
    // While the diff is awaited, no file entry is added, and the normalizedDiffStatus field speaks
    // for it where that field is required. For example, "normalizedDiffStatus=pending" with both
    // sources verified leads to ready_for_normalized_diff, whereas a stale or failed source makes
    // the absent diff file count as missing.
    if (!diff_awaited) gap.missingEvidence.push_back("file:" + contract);
    return;
  }
  if (facts.state == EvidenceRead::State::kInvalidJSON) {
    gap.failedEvidence.push_back("evidenceFileInvalidJSON:" + contract);
    return;
  }
  // A pending file gets one entry and is not put through the verifier, so its unfinished content
  // does not turn into failure codes.
  if (facts.pending) {
    gap.pendingEvidence.push_back("artifactStatus:" + contract + "=pending");
    return;
  }
  // The verifier reads only its arguments; the document is fixed by the resolved path.
  const std::string key = resolved + '\n' + std::string(project) + '\n' + expected + '\n' +
                          std::string(operation) + '\n' + row.domain + '\n' + cwd;
  contract::StringList codes = CachedCodes(key, [&] {
    return verify::VerifyEvidenceArtifact(project, expected, operation, *artifact(), row, cwd);
  });
  for (const std::string& code : codes) gap.failedEvidence.push_back(code + ":" + contract);
  // Only the two source types are remembered, and only when the verifier returned no code. The
  // diff rule above sees just the files judged so far, so the sources have to come before the diff
  // in the expected list to count for it.
  if (codes.empty() && (type == "setup-svc" || type == "metadata-service")) verified.insert(type);
}

void SetStatus(Gap& gap, std::string_view status, std::string_view action) {
  gap.status = status;
  gap.nextAction = action;
}

// The manifest's domain objects under their catalog names; unusable entries become issues.
std::map<std::string, const json*> ManifestDomains(contract::StringList& issues, const json& manifest) {
  // The returned pointers lead into the manifest, which must outlive the map. Array entries that
  // are not objects are passed over without an issue. Emptiness is tested on the name as written,
  // the catalog check uses the normalized one, and for a duplicate the first entry is kept while
  // the later one becomes an issue.
  std::set<std::string> catalog;
  for (const auto& row : contract::CatalogDomains()) catalog.insert(row.domain);
  std::map<std::string, const json*> found;
  auto domains = manifest.find("domains");
  if (domains == manifest.end() || !domains->is_array()) return found;
  for (const json& entry : *domains) {
    if (!entry.is_object()) continue;
    const std::string name = verify::FirstText(entry, {"domain", "name"});
    const std::string normalized = metadata::NormalizeDomain(name);
    if (name.empty()) {
      issues.push_back("manifest: missing domain name");
    } else if (!catalog.contains(normalized)) {
      issues.push_back("manifest: unexpected domain " + name);
    } else if (!found.emplace(normalized, &entry).second) {
      issues.push_back("manifest: duplicate domain " + normalized);
    }
  }
  return found;
}

// Copies the contract version and fingerprint into the report before comparing them, so they are
// shown even when they do not match. An absent result from either check adds nothing. A manifest
// without a mode is accepted; one that names a mode other than the evidence scan's word becomes a
// blocking issue.
void ManifestHeadIssues(GapResult& r, const json& manifest, const std::string& cwd) {
  r.contractVersion = metadata::StringValue(manifest, "contractVersion");
  r.contractFingerprint = metadata::StringValue(manifest, "contractFingerprint");
  auto identity = contract::ContractIdentityIssues(r.contractVersion, r.contractFingerprint);
  Append(r.blockingIssues, Prefixed("manifest: ", identity.value_or(contract::StringList{})));
  auto project = contract::DocumentProjectIssues(r.project, manifest, cwd);
  Append(r.blockingIssues, Prefixed("manifest: ", project.value_or(contract::StringList{})));
  const std::string mode = metadata::StringValue(manifest, "mode");
  if (!mode.empty() && mode != contract::ScanWord(contract::Stage::kEvidence)) {
    r.blockingIssues.push_back("manifest: unexpected mode " + mode);
  }
}

// The first matching rule wins, from worst to best. With 1 failed, 3 missing and 20 complete
// operations the answer is "blocked"; with 2 missing and 5 ready for their diff it is
// "missing_evidence". A blocking issue blocks the report even when all operations are complete.
std::string OverallStatus(const GapResult& r) {
  const auto& t = r.totals;
  if (t.failedOperations > 0 || !r.blockingIssues.empty()) return "blocked";
  if (t.missingOperations > 0) return "missing_evidence";
  if (t.readyForDiffOperations > 0) return "ready_for_normalized_diff";
  if (t.pendingOperations > 0) return "pending_evidence";
  return "complete";
}

}  // namespace

// The three evidence lists are dropped when empty, but evidenceFiles is always written, as [] if
// need be, so readers can rely on that key.
ordered_json ToJSON(const GapOperation& g) {
  ordered_json out{{"operation", g.operation}, {"status", g.status}, {"nextAction", g.nextAction}};
  PutGapList(out, "missingEvidence", g.missingEvidence);
  PutGapList(out, "pendingEvidence", g.pendingEvidence);
  PutGapList(out, "failedEvidence", g.failedEvidence);
  out["evidenceFiles"] = g.evidenceFiles.empty() ? ordered_json::array() : ordered_json(g.evidenceFiles);
  return out;
}

ordered_json ToJSON(const GapDomain& d) {
  ordered_json operations = ordered_json::array();
  for (const auto& op : d.operations) operations.push_back(ToJSON(op));
  return ordered_json{{"domain", d.domain}, {"status", d.status}, {"operations", std::move(operations)}};
}

ordered_json ToJSON(const GapTotals& t) {
  return ordered_json{{"domains", t.domains},
                      {"operations", t.operations},
                      {"completeOperations", t.completeOperations},
                      {"missingOperations", t.missingOperations},
                      {"pendingOperations", t.pendingOperations},
                      {"failedOperations", t.failedOperations},
                      {"readyForDiffOperations", t.readyForDiffOperations},
                      {"missingFiles", t.missingFiles},
                      {"pendingFiles", t.pendingFiles},
                      {"failedArtifacts", t.failedArtifacts}};
}

ordered_json ToJSON(const GapResult& r) {
  ordered_json out{{"mode", r.mode},
                   {"project", r.project},
                   {"readOnly", r.readOnly},
                   {"status", r.status},
                   {"manifestPath", r.manifestPath}};
  // Both stay empty when the manifest could not be used or does not give them, and are then left
  // out rather than written as empty text.
  if (!r.contractVersion.empty()) out["contractVersion"] = r.contractVersion;
  if (!r.contractFingerprint.empty()) out["contractFingerprint"] = r.contractFingerprint;
  out["matrixContract"] = ToJSON(r.matrixContract);
  out["totals"] = ToJSON(r.totals);
  out["collectionPlan"] = ToJSON(r.collectionPlan);
  // This reference points into out, whose ordered storage can move when another key is added. It
  // must not be used after the loop, because the next insertion may leave it dangling.
  ordered_json& domains = out["domains"] = ordered_json::array();
  for (const auto& d : r.domains) domains.push_back(ToJSON(d));
  PutGapList(out, "blockingIssues", r.blockingIssues);
  out["nextCommands"] = ToJSON(r.nextCommands);
  out["notes"] = r.notes;
  return out;
}

GapCommands GapNextCommands(std::string_view project, std::string_view manifest_path, const std::string& cwd) {
  // The workspace command is the one built without a manifest path; the other apply commands name
  // the manifest they work on. Project and manifest go through Path and the fixed words through
  // Word, so ShellCommand knows which parts are paths.
  auto apply = [&](std::string_view mode, bool with_manifest, std::string_view phrase) {
    contract::ShellCommand c("vellora");
    c.Word("apply").Word("vador").Path(project).Word(mode);
    if (with_manifest) c.Path(manifest_path);
    return c.Word("--execute").Word("--approval").Word(phrase).Text();
  };
  auto scan = [&](std::string_view word) {
    return contract::ShellCommand("vellora")
        .Word("scan")
        .Word("vador")
        .Path(project)
        .Word(word)
        .Path(manifest_path)
        .Text();
  };
  // The values fill GapCommands by position. All its fields are strings, so swapping two entries
  // here, or reordering the struct, would still compile and put commands under the wrong names.
  return {
      apply(contract::ApplyWord(contract::Stage::kWorkspace), false,
            contract::ApprovalPhrase(contract::Stage::kWorkspace)),
      apply(contract::ApplyWord(contract::Stage::kNormalizedDiff), true,
            contract::ApprovalPhrase(contract::Stage::kNormalizedDiff)),
      apply(contract::ApplyWord(contract::Stage::kManifestSync), true,
            contract::ApprovalPhrase(contract::Stage::kManifestSync)),
      scan(contract::ScanWord(contract::Stage::kEvidence)),
      apply(contract::ApplyWord(contract::Stage::kEvidenceBundle), true,
            contract::ApprovalPhrase(contract::Stage::kEvidenceBundle)),
      scan(contract::ScanWord(contract::Stage::kPromotion)),
      scan(contract::ScanWord(contract::Stage::kCompletionAudit)),
      contract::ApplyOutcomesFindOutCommand(project, cwd),
  };
}

// Both source files must have passed the verifier in this run, and neither source status field may
// have failed. A field that is merely pending does not stop readiness: verified files with
// "setupSvcEvidenceStatus=pending" count as ready, but with "setupSvcEvidenceStatus=failed" they
// do not.
bool GapSourceReady(const std::set<std::string>& verified, const Gap& gap) {
  if (!verified.contains("setup-svc") || !verified.contains("metadata-service")) return false;
  return !AnyEntry(gap.failedEvidence, [](std::string_view e) {
    return e.starts_with("setupSvcEvidenceStatus") || e.starts_with("metadataServiceEvidenceStatus");
  });
}

// True when the sources are ready and the diff is the outstanding work, found either by its status
// field or by its file path. Pending fields are written as "normalizedDiffStatus=pending" but
// missing ones as the bare name, which is why the second test has no "=". Failed diff entries are
// not looked at, so a diff that exists but fails verification is left to the failed_evidence rule.
bool GapNeedsNormalizedDiff(const std::set<std::string>& verified, const Gap& gap) {
  if (!GapSourceReady(verified, gap)) return false;
  return AnyEntry(gap.pendingEvidence,
                  [](std::string_view e) {
                    return e.starts_with("normalizedDiffStatus=") ||
                           e.find("/normalized-diff.json") != std::string_view::npos;
                  }) ||
         AnyEntry(gap.missingEvidence, [](std::string_view e) {
           return e.find("/normalized-diff.json") != std::string_view::npos ||
                  e.starts_with("normalizedDiffStatus");
         });
}

// The order of the entries decides, not the order of the table: with "cleanupStatus=pending"
// before "queryEvidenceStatus=pending" the answer is collect_cleanup_evidence. If only artifact
// files are pending, no row matches and the general action is returned.
std::string GapNextPendingAction(const contract::StringList& pending) {
  for (const std::string& entry : pending) {
    for (const PendingActionRow& row : kPendingActions) {
      if (entry.starts_with(row.prefix)) return std::string(row.action);
    }
  }
  return "replace_pending_artifacts";
}

// The file counts take only entries about files: missing entries "cleanupStatus", "file:a.json"
// and "evidenceFiles:b.json" add 1 to missingFiles, not 3. failedArtifacts counts every failed
// entry, so one file with three verifier codes adds 3. The operation falls into exactly one status
// counter, any status not named here counting as missing; the caller raises the operations total
// itself.
void AccumulateGapTotals(GapTotals& t, const Gap& gap) {
  for (const std::string& e : gap.missingEvidence) t.missingFiles += e.starts_with("file:");
  for (const std::string& e : gap.pendingEvidence) t.pendingFiles += e.starts_with("artifactStatus:");
  t.failedArtifacts += static_cast<int64_t>(gap.failedEvidence.size());
  if (gap.status == "complete") {
    t.completeOperations++;
  } else if (gap.status == "failed_evidence") {
    t.failedOperations++;
  } else if (gap.status == "pending_evidence") {
    t.pendingOperations++;
  } else if (gap.status == "ready_for_normalized_diff") {
    t.readyForDiffOperations++;
  } else {
    t.missingOperations++;
  }
}

Gap BuildOperationGap(std::string_view project, std::string_view operation, const json* manifest_operation,
                      const contract::Domain& row, const std::string& cwd) {
  Gap gap;
  gap.operation = operation;
  const contract::StringList expected = contract::EvidenceFiles(row.domain, operation, operation != "query");
  const contract::StringList fields = contract::RequiredEvidence(operation);
  SetStatus(gap, "complete", "ready_for_evidence_verification");
  gap.evidenceFiles = expected;
  // Without a manifest entry nothing is read from disk: every required field and every expected
  // file is reported missing, and evidenceFiles keeps the expected list.
  if (manifest_operation == nullptr) {
    SetStatus(gap, "missing_evidence", "prepare_evidence_workspace");
    gap.missingEvidence = fields;
    Append(gap.missingEvidence, Prefixed("file:", expected));
    return gap;
  }
  const json& entry = *manifest_operation;
  auto files = entry.find("evidenceFiles");
  // From here on the list is the one the manifest gives, so the report shows what is listed, while
  // expected still decides which files are judged.
  gap.evidenceFiles = contract::EvidenceFileList(files == entry.end() ? json() : *files);

  for (const std::string& field : fields) {
    // Values are trimmed and lowercased first, so " Pending " is pending. An empty value is
    // missing, and any other word that is not a passed status is a failure: "blocked" in
    // cleanupStatus gives "cleanupStatus=blocked".
    const std::string value = base::ToLower(base::TrimSpace(metadata::StringValue(entry, field)));
    if (value.empty()) {
      gap.missingEvidence.push_back(field);
    } else if (contract::PassedStatus(value)) {
      continue;
    } else if (value == "pending") {
      gap.pendingEvidence.push_back(field + "=pending");
    } else {
      gap.failedEvidence.push_back(field + "=" + value);
    }
  }

  const std::string abs_project = GapAbsolute(project, cwd);
  auto contract = contract::EvidenceFileContractIssues(abs_project, expected, gap.evidenceFiles);
  Append(gap.missingEvidence, Prefixed("evidenceFiles:", contract.missing));
  Append(gap.failedEvidence, Prefixed("unexpectedEvidenceFile:", contract.unexpected));
  Append(gap.failedEvidence, Prefixed("duplicateEvidenceFile:", contract.duplicate));

  const std::map<std::string, std::string> by_contract =
      contract::EvidenceFileMap(abs_project, gap.evidenceFiles);
  std::set<std::string> verified;
  for (const std::string& path : expected) {
    auto listed = by_contract.find(contract::EvidencePathForContract(abs_project, path));
    // Only a listed file is judged. An expected file the manifest does not list is a matter for
    // the contract comparison above, even if it exists on disk.
    if (listed == by_contract.end() || base::TrimSpace(listed->second).empty()) continue;
    JudgeFile(gap, verified, entry, project, abs_project, operation, row, path, listed->second, cwd);
  }

  // The diff rule comes first on purpose of the order: with it, an operation whose sources are
  // verified and whose diff is pending is ready_for_normalized_diff even if "cleanupStatus=failed"
  // is also present. That entry stays in failedEvidence and in the failed count. After that,
  // failed outranks missing and missing outranks pending; with no entries at all the initial
  // "complete" stands.
  if (GapNeedsNormalizedDiff(verified, gap)) {
    SetStatus(gap, "ready_for_normalized_diff", "generate_normalized_diff");
  } else if (!gap.failedEvidence.empty()) {
    SetStatus(gap, "failed_evidence", "repair_failed_evidence");
  } else if (!gap.missingEvidence.empty()) {
    SetStatus(gap, "missing_evidence", "collect_missing_evidence");
  } else if (!gap.pendingEvidence.empty()) {
    SetStatus(gap, "pending_evidence", GapNextPendingAction(gap.pendingEvidence));
  }
  return gap;
}

// Used for an absent manifest and for an unusable one alike. Totals are raised directly instead of
// through AccumulateGapTotals, and only status fields are listed as missing, so the file counters
// stay 0: a domain with 4 operations adds 1 domain, 4 operations and 4 missing operations.
void PopulateMissingGapDomains(GapResult& r) {
  for (const auto& row : contract::CatalogDomains()) {
    GapDomain d{row.domain, "missing_manifest", {}};
    r.totals.domains++;
    for (const std::string& op : row.operations) {
      Gap gap;
      gap.operation = op;
      SetStatus(gap, "missing_manifest_operation", "prepare_evidence_workspace");
      gap.missingEvidence = contract::RequiredEvidence(op);
      gap.evidenceFiles = contract::EvidenceFiles(row.domain, op, op != "query");
      r.totals.operations++;
      r.totals.missingOperations++;
      d.operations.push_back(std::move(gap));
    }
    r.domains.push_back(std::move(d));
  }
}

GapResult BuildGapResult(std::string_view project, std::string_view manifest_path,
                         const std::vector<std::string>& args, const std::string& cwd) {
  return BuildGapResult(project, ParseGapArgs(manifest_path, args), cwd);
}

GapResult BuildGapResult(std::string_view project, const ParsedGapArgs& parsed, const std::string& cwd) {
  // These two options are refused with an error before anything is read, rather than ignored, so a
  // user does not take an unfiltered report for a filtered one.
  if (!parsed.options.sourceStatus.empty() || !parsed.options.sourceReadiness.empty()) {
    throw Error(
        "--source-status and --source-readiness are supported only by "
        "setup-svc-live-replay-capture-plan/worklist where documented");
  }
  // The collection plan asks of each evidence file what judging it found (whether a newer source
  // replaces it): the answers are kept while the report is built, so no file is read twice.
  const contract::CommandReads reads;
  GapResult r;
  r.project = project;
  r.manifestPath = contract::ManifestPathFor(project, parsed.manifestPath);
  r.matrixContract = contract::MatrixContractStatus(project, cwd);
  r.blockingIssues = Prefixed("parityMatrix: ", r.matrixContract.issues);
  r.nextCommands = GapNextCommands(project, r.manifestPath, cwd);
  r.notes.assign(std::begin(kGapNotes), std::end(kGapNotes));

  EvidenceRead read;
  std::string outside;
  // An Error from either call is kept as text and ends up as a blocking issue in the report
  // instead of leaving this function.
  try {
    // Read only inside the project, as the scan and every writer of the tree read it.
    base::ContainedPath(project.empty() ? "." : std::string(project), r.manifestPath, "read", cwd);
    read = ReadManifestCached(base::IsAbsPath(r.manifestPath) ? r.manifestPath
                                                              : GapAbsolute(r.manifestPath, cwd));
  } catch (const Error& e) {
    outside = e.what();
  }
  // When the containment check throws, read was never filled. Setting the state here keeps such a
  // path from being taken for a missing manifest below.
  if (!outside.empty()) read.state = EvidenceRead::State::kOutsideRoot;
  std::string invalid = read.error;
  // Valid JSON is not enough: an array or a number at the top counts as invalid. A top-level null
  // is let through and treated as an empty object further down.
  if (read.state == EvidenceRead::State::kParsed && !read.document->is_null() &&
      !read.document->is_object()) {
    invalid = jsonx::NotAnObjectText(*read.document);
  }
  if (read.state == EvidenceRead::State::kUnreadable) {
    r.status = "missing_manifest";
    r.blockingIssues.push_back("manifest: missing live replay evidence " + r.manifestPath);
    PopulateMissingGapDomains(r);
    FinalizeCollectionPlan(r, parsed.options, cwd);
    return r;
  }
  if (!invalid.empty() || !outside.empty()) {
    r.status = "blocked_invalid_manifest";
    r.blockingIssues.push_back(outside.empty() ? "manifest: invalid JSON " + invalid
                                               : "manifest: " + outside);
    PopulateMissingGapDomains(r);
    FinalizeCollectionPlan(r, parsed.options, cwd);
    return r;
  }
  static const json kEmptyManifest = json::object();
  const json& manifest = read.document->is_null() ? kEmptyManifest : *read.document;

  ManifestHeadIssues(r, manifest, cwd);
  // The map, and the operation maps made from it, point into the document held by read, which
  // therefore has to stay alive until the loop is done.
  const std::map<std::string, const json*> domains = ManifestDomains(r.blockingIssues, manifest);
  // The catalog drives the loop, so a domain the manifest leaves out still appears in the report
  // with all its operations.
  for (const auto& row : contract::CatalogDomains()) {
    r.totals.domains++;
    GapDomain d{row.domain, "complete", {}};
    auto found = domains.find(row.domain);
    const auto operations = verify::ManifestOperationMap(found == domains.end() ? nullptr : found->second,
                                                         &r.blockingIssues, row.domain);
    for (const std::string& op : row.operations) {
      r.totals.operations++;
      // Operations are looked up by lowercase name, and one that is not found is passed on as
      // null, which BuildOperationGap reports as missing evidence.
      auto entry = operations.find(base::ToLower(op));
      Gap gap = BuildOperationGap(project, op, entry == operations.end() ? nullptr : entry->second, row, cwd);
      AccumulateGapTotals(r.totals, gap);
      // A failed operation always sets the domain's status; otherwise the first operation that is
      // not complete does. Pending followed by missing gives pending_evidence, and a failed one
      // after them changes it to failed_evidence.
      if (gap.status == "failed_evidence" || (gap.status != "complete" && d.status == "complete")) {
        d.status = gap.status;
      }
      d.operations.push_back(std::move(gap));
    }
    r.domains.push_back(std::move(d));
  }
  // The status needs the finished totals and all blocking issues, including those
  // ManifestOperationMap may add during the loop, so it cannot be set earlier.
  r.status = OverallStatus(r);
  FinalizeCollectionPlan(r, parsed.options, cwd);
  return r;
}

}  // namespace vellora::livereplay::planning
