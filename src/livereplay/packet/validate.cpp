/*
 * Judges a stored packet against the current catalog and reports what a dry run would do, calling
 * no write API. PacketApplyResult drives it: it settles paths and approval, stops early on a
 * foreign contract identity, then checks the envelope, the manifest template and each domain and
 * operation. The checking functions return lists of issue texts instead of throwing, so an
 * operator sees the problems together. PacketApplyResult prefixes those texts with their place and
 * keeps the totals. One blocking issue is enough to block the result.
 */
#include "livereplay/packet/validate.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/text.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::packet {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kWarnings[] = {
    "Dry run only; no setup-svc or MetadataService write API was called.",
    "Use --execute only after an automated executor exists and an approved disposable replay window is "
    "available.",
    "Matrix entries remain covered until setup-svc-live-replay-evidence passes a real manifest.",
};

// The form in which operation names are compared: " Query " and "query" give the same key.
std::string Key(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

std::string Trim(std::string_view text) { return base::TrimSpace(text); }

// A blank recorded project matches only a blank project, as a packet printed for the working
// folder always did; any other spelling goes through the one identity rule.
bool SamePacketProject(std::string_view project, std::string_view recorded, const std::string& cwd) {
  if (Trim(recorded).empty()) return Trim(project).empty();
  return contract::SameProject(project, recorded, cwd);
}

// `label` and the entries of a comparison joined by ",", when there are any.
void AddCompared(contract::StringList& issues, std::string_view label,
                 const std::optional<contract::StringList>& entries) {
  // A comparison without a value adds nothing. Otherwise its entries share one issue, so the label
  // "missing evidenceFiles " with a.json and b.json gives "missing evidenceFiles a.json,b.json".
  if (entries) issues.push_back(std::string(label) + fmt::format("{}", fmt::join(*entries, ",")));
}

// The missing, unexpected and duplicate issues of `actual` against `expected`, labelled
// "<kind> <name> ".
void AddListIssues(contract::StringList& issues, std::string_view name, const contract::StringList& expected,
                   const contract::StringList& actual, bool path_mode) {
  // One list yields at most three issues, one for each kind of difference, however many entries
  // differ.
  AddCompared(issues, fmt::format("missing {} ", name),
              contract::MissingStrings(expected, actual, path_mode));
  AddCompared(issues, fmt::format("unexpected {} ", name),
              contract::UnexpectedStrings(expected, actual, path_mode));
  AddCompared(issues, fmt::format("duplicate {} ", name), contract::DuplicateStrings(actual, path_mode));
}

// The name is compared exactly, so callers normalize it first. The result points into rows and is
// valid only while that vector is left unchanged.
const contract::Domain* CatalogRow(const std::vector<contract::Domain>& rows, std::string_view name) {
  for (const auto& row : rows) {
    if (row.domain == name) return &row;
  }
  return nullptr;
}

// The key must already be trimmed and lower-cased by Key; the catalog's own names are compared as
// they stand.
bool HasOperation(const contract::Domain& row, std::string_view key) {
  for (const std::string& op : row.operations) {
    if (op == key) return true;
  }
  return false;
}

// Indexes named entries by NormalizeDomain of their name, the first occurrence winning, and
// reports blank, unknown and repeated names through `issue`.
template <class T, class Issue>
std::map<std::string, const T*> IndexDomains(const std::vector<T>& items,
                                             const std::vector<contract::Domain>& rows, const Issue& issue) {
  // The map holds pointers into items, which must outlive it. Only names found in the catalog get
  // in, so a lookup by a row's domain name is enough later on.
  std::map<std::string, const T*> index;
  for (const T& item : items) {
    std::string name = metadata::NormalizeDomain(item.domain);
    if (name.empty()) {
      issue("missing domain");
    } else if (CatalogRow(rows, name) == nullptr) {
      issue("unexpected domain " + item.domain);
    } else if (!index.emplace(name, &item).second) {
      issue("duplicate domain " + name);
    }
  }
  return index;
}

// Indexes the operations of one domain by their trimmed, lower-cased name, the first occurrence
// winning; `issue(text, name as written, line status)` reports a blank (empty line status),
// unknown or repeated name. Issue texts are relative to the domain: ": ..." or "/<name>: ...".
template <class T, class Issue>
std::map<std::string, const T*> IndexOperations(const std::vector<T>& ops, const contract::Domain& row,
                                                const Issue& issue) {
  // As with domains, the values point into ops, and only operations of this row are indexed.
  std::map<std::string, const T*> index;
  for (const T& op : ops) {
    std::string key = Key(op.operation);
    if (key.empty()) {
      // With no name there is nothing to show in an operation line, hence the empty line status;
      // the issue itself is still reported.
      issue(": missing operation", op.operation, "");
    } else if (!HasOperation(row, key)) {
      issue("/" + op.operation + ": unexpected operation", op.operation, "unexpected_in_packet");
    } else if (!index.emplace(key, &op).second) {
      issue("/" + key + ": duplicate operation", op.operation, "duplicate_in_packet");
    }
  }
  return index;
}

// Returns an empty text when the field is pending, which the caller filters out. Surrounding
// blanks are ignored, but case is not: "Pending" is an issue.
std::string PendingIssue(std::string_view field, std::string_view value) {
  return Trim(value) == "pending" ? "" : std::string(field) + " must be pending";
}

}  // namespace

ordered_json ToJSON(const ApplyResult& r) {
  ordered_json out = ordered_json::object();
  contract::AppendApplyHead(out, r);
  out["totals"] = ToJSON(r.totals);
  ordered_json& domains = out["domains"];  // null unless filled
  if (r.domains) {
    domains = ordered_json::array();
    for (const auto& d : *r.domains) {
      ordered_json domain = ordered_json::object();
      domain["domain"] = d.domain;
      domain["status"] = d.status;
      // Stays null for a domain missing from the packet, whose operations were never looked at,
      // which differs from an empty list.
      ordered_json& operations = domain["operations"];
      if (d.operations) {
        operations = ordered_json::array();
        for (const auto& op : *d.operations)
          operations.push_back(ordered_json{{"operation", op.operation}, {"status", op.status}});
      }
      domains.push_back(std::move(domain));
    }
  }
  if (!r.blockingIssues.empty()) out["blockingIssues"] = r.blockingIssues;
  if (!r.warnings.empty()) out["warnings"] = r.warnings;
  out["nextCommands"] = ToJSON(r.nextCommands);
  return out;
}

contract::StringList PacketEnvelopeIssues(std::string_view project, const std::vector<contract::Domain>& rows,
                                          const Packet& packet, const std::string& cwd) {
  // The expected totals are counted anew from the catalog, not from the packet's lists. A packet
  // that lost a domain but kept its totals passes here and is caught by the domain walk in
  // PacketApplyResult.
  PacketTotals catalog;
  for (const auto& row : rows) {
    ++catalog.domains;
    for (const std::string& op : row.operations) {
      ++catalog.operations;
      ++(Key(op) == "query" ? catalog.queryOperations : catalog.writeOperations);
    }
  }
  const PacketTotals& t = packet.totals;
  // Manifest paths are compared relative to a project, so a packet may spell its path differently.
  // It is enough that the path leads to the default manifest when taken from either the recorded
  // project or the one being judged.
  const std::string default_manifest =
      contract::ProjectRelativePath(project, contract::ManifestPathFor(project, ""));
  // All conditions are evaluated before the first is reported, so one failure does not hide
  // another. Issues come out in the order of this table.
  const std::pair<bool, std::string_view> checks[] = {
      {!SamePacketProject(project, packet.project, cwd), "project mismatch"},
      {!packet.readOnly, "readOnly must be true"},
      {packet.execute, "execute must be false"},
      {!packet.approvalRequired, "approvalRequired must be true"},
      {Trim(packet.approvalPhrase) != contract::ApprovalPhrase(contract::Stage::kPacket),
       "approvalPhrase mismatch"},
      {Trim(packet.status) != kPacketReady, "status must be ready_for_manual_evidence_collection"},
      {contract::ProjectRelativePath(packet.project, packet.manifestPath) != default_manifest &&
           contract::ProjectRelativePath(project, packet.manifestPath) != default_manifest,
       "manifestPath mismatch"},
      {t.domains != catalog.domains, "totals.domains mismatch"},
      {t.operations != catalog.operations, "totals.operations mismatch"},
      {t.writeOperations != catalog.writeOperations, "totals.writeOperations mismatch"},
      {t.queryOperations != catalog.queryOperations, "totals.queryOperations mismatch"},
  };
  contract::StringList issues;
  for (const auto& [failed, issue] : checks) {
    if (failed) issues.emplace_back(issue);
  }
  return issues;
}

contract::StringList PacketManifestTemplateIssues(std::string_view project,
                                                  const std::vector<contract::Domain>& rows,
                                                  const contract::Manifest& m, const std::string& cwd) {
  contract::StringList issues;
  if (Trim(m.mode) != contract::ScanWord(contract::Stage::kEvidence))
    issues.push_back("mode must be setup-svc-live-replay-evidence");
  if (!SamePacketProject(project, m.project, cwd)) issues.push_back("project mismatch");
  if (Trim(m.status) != "pending") issues.push_back("status must be pending");
  // An identity without complaints comes back as no value, which is treated as an empty list.
  contract::StringList identity = contract::ContractIdentityIssues(m.contractVersion, m.contractFingerprint)
                                      .value_or(contract::StringList{});
  issues.insert(issues.end(), identity.begin(), identity.end());
  auto index = IndexDomains(m.domains, rows, [&](std::string text) { issues.push_back(std::move(text)); });
  for (const auto& row : rows) {
    const std::string& d = row.domain;
    auto found = index.find(d);
    // A missing domain is reported once; going on to its operations would repeat the same fault
    // for each of them.
    if (found == index.end()) {
      issues.push_back(d + ": missing from template");
      continue;
    }
    // Only the issue text matters here, so the name and the line status meant for the dry-run
    // lines are ignored.
    auto ops = IndexOperations(
        found->second->operations, row,
        [&](const std::string& text, const std::string&, std::string_view) { issues.push_back(d + text); });
    for (const std::string& o : row.operations) {
      auto op = ops.find(Key(o));
      if (op == ops.end()) {
        issues.push_back(d + "/" + o + ": missing from template");
        continue;
      }
      // The second entry of a duplicated operation never reaches this check, because the index
      // kept the first.
      for (const std::string& issue : ManifestTemplateOperationIssues(d, o, *op->second))
        issues.push_back(d + "/" + o + ": " + issue);
    }
  }
  return issues;
}

contract::StringList ManifestTemplateOperationIssues(std::string_view domain, std::string_view operation,
                                                     const contract::ManifestOperation& op) {
  bool query = Key(operation) == "query";
  contract::StringList issues;
  for (std::string issue : {PendingIssue("setupSvcEvidenceStatus", op.setupSvcEvidenceStatus),
                            PendingIssue("metadataServiceEvidenceStatus", op.metadataServiceEvidenceStatus),
                            PendingIssue("queryEvidenceStatus", op.queryEvidenceStatus),
                            PendingIssue("normalizedDiffStatus", op.normalizedDiffStatus)}) {
    if (!issue.empty()) issues.push_back(std::move(issue));
  }
  // The two cleanup rules mirror TemplateOperation: a write starts as pending, a query has no
  // cleanup and must be blank.
  if (!query && Trim(op.cleanupStatus) != "pending") issues.push_back("cleanupStatus must be pending");
  if (query && !Trim(op.cleanupStatus).empty()) issues.push_back("cleanupStatus must be empty for query");
  AddListIssues(issues, "evidenceFiles", contract::EvidenceFiles(domain, operation, !query), op.evidenceFiles,
                true);
  return issues;
}

// Compares the three catalog lists of a domain as plain text, not as paths. Operations are left to
// PacketContractIssues, so a domain can fail here while each of its operations passes.
contract::StringList DomainContractIssues(const contract::Domain& row, const PacketDomain& domain) {
  contract::StringList issues;
  AddListIssues(issues, "requiredTables", row.requiredTables, domain.requiredTables, false);
  AddListIssues(issues, "runtimeEffects", row.runtimeEffects, domain.runtimeEffects, false);
  AddListIssues(issues, "queryReadbackExpectations", row.queryReadbackExpectations,
                domain.queryReadbackExpectations, false);
  return issues;
}

contract::StringList PacketContractIssues(std::string_view domain, std::string_view operation,
                                          const PacketOperation& op) {
  contract::StringList issues;
  AddListIssues(issues, "requiredEvidence", contract::RequiredEvidence(operation), op.requiredEvidence,
                false);
  AddListIssues(issues, "evidenceFiles", contract::EvidenceFiles(domain, operation, operation != "query"),
                op.evidenceFiles, true);
  return issues;
}

ApplyResult PacketApplyResult(std::string_view project, bool execute, std::string_view approval,
                              const Packet& packet, const std::string& cwd, std::string_view packet_file) {
  ApplyResult r;
  r.Open("setup-svc-live-replay-apply", project, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kPacket));
  // The packet's paths and commands were written for the project as it was typed where the packet
  // was saved; they are printed as they must be typed here, and name the packet file given.
  r.manifestPath = contract::RetypedPath(Trim(packet.manifestPath), packet.project, project);
  // A packet without a manifest path gets the project's default one. This has to be settled before
  // the next commands are built and before the refusal below, as both print it.
  if (jsonx::IsEmptyText(r.manifestPath)) r.manifestPath = contract::ManifestPathFor(project, "");
  r.nextCommands = PacketCommands(project, r.manifestPath, packet_file);
  r.RequireApproval("execute setup-svc live replay packet",
                    contract::ApprovalPhrase(contract::Stage::kPacket));
  // Execution always ends here, whatever the packet holds: the refusal tells the operator where
  // the evidence belongs and which scan to run.
  if (execute) {
    throw Error(fmt::format(
        "refusing to execute setup-svc live replay automatically; collect real evidence into {} and run {}",
        r.manifestPath, contract::ScanWord(contract::Stage::kEvidence)));
  }
  // A packet made for another contract is not compared further, since its differences from this
  // catalog would say little. The result counts one failure however many identity issues there
  // are, and its domains print as null.
  if (auto identity = contract::ContractIdentityIssues(packet.contractVersion, packet.contractFingerprint)) {
    r.status = "blocked_incomplete_packet";
    r.totals.failedOperations = 1;
    for (const std::string& issue : *identity) r.blockingIssues.push_back("packet: " + issue);
    return r;
  }
  std::vector<contract::Domain> rows = contract::CatalogDomains();
  auto& t = r.totals;
  auto block = [&](std::string issue) { r.blockingIssues.push_back(std::move(issue)); };
  // A packet saved in the project, typed then from elsewhere, is judged from where it was typed.
  std::string judged = std::string(project);
  std::string judged_cwd = cwd;
  // Only a project that does not match from here is looked at again. When PacketTypedFrom finds no
  // folder, both values stay as they are and the envelope check reports the mismatch.
  if (!SamePacketProject(project, packet.project, cwd)) {
    if (std::string from = contract::PacketTypedFrom(project, packet.project, packet_file, cwd);
        !from.empty()) {
      // The project is made absolute against the caller's folder before judged_cwd changes; a
      // relative path would otherwise be resolved from the wrong folder.
      judged = base::AbsPath(contract::RecordedProject(project), cwd.empty() ? base::CurrentDir() : cwd);
      judged_cwd = std::move(from);
    }
  }
  for (const std::string& issue : PacketEnvelopeIssues(judged, rows, packet, judged_cwd)) {
    block("packet: " + issue);
    // Outside the domain walk failedOperations goes up by one for each issue, so it is a tally of
    // failures and can exceed totals.operations.
    ++t.failedOperations;
  }
  for (const std::string& issue :
       PacketManifestTemplateIssues(judged, rows, packet.manifestTemplate, judged_cwd)) {
    block("manifestTemplate: " + issue);
    ++t.failedOperations;
  }
  auto index = IndexDomains(packet.domains, rows, [&](const std::string& issue) {
    block("packet: " + issue);
    ++t.failedOperations;
  });
  // From here on the list exists, so domains prints as an array even if it stays empty.
  r.domains.emplace();
  for (const auto& row : rows) {
    const std::string& d = row.domain;
    ++t.domains;
    // The reference is good for this round only, because the next emplace_back may move the
    // elements.
    ApplyDomain& out = r.domains->emplace_back();
    out.domain = d;
    out.status = "would_collect_evidence";
    auto found = index.find(d);
    if (found == index.end()) {
      out.status = "missing_domain";
      ++t.missingDomains;
      block(d + ": missing from packet");
      // Skipping the rest leaves the operations null, and the operations of this domain are not
      // added to totals.operations.
      continue;
    }
    const PacketDomain& domain = *found->second;
    auto& lines = out.operations.emplace();
    // This variable shares its name with the namespace. Uses such as contract::StringList below
    // still compile, because a name before "::" is not looked up among variables.
    contract::StringList contract = DomainContractIssues(row, domain);
    for (const std::string& issue : contract) block(d + ": " + issue);
    if (!contract.empty()) {
      out.status = "invalid_domain_contract";
      // A broken domain contract counts against all of the domain's operations at once: with four
      // operations it adds 4, whether one list differs or three. Their own checks still run and
      // may add more.
      t.failedOperations += static_cast<int64_t>(row.operations.size());
    }
    // Indexing runs before the catalog loop, so the lines for unexpected and duplicate operations
    // come ahead of the regular ones.
    auto ops = IndexOperations(domain.operations, row,
                               [&](const std::string& text, const std::string& name, std::string_view line) {
                                 out.status = "invalid_operation_contract";
                                 if (!line.empty()) lines.push_back({name, std::string(line)});
                                 block(d + text);
                                 ++t.failedOperations;
                               });
    for (const std::string& o : row.operations) {
      ++t.operations;
      auto op = ops.find(Key(o));
      if (op == ops.end()) {
        // The domain status keeps the last problem found, not the worst: a missing operation
        // followed by one with bad evidence ends as "invalid_evidence_contract". The lines and
        // issues keep both.
        out.status = "missing_operations";
        lines.push_back({o, "missing_from_packet"});
        // Missing operations have a counter of their own and do not raise failedOperations, yet
        // the issue added below blocks the result all the same.
        ++t.missingOperations;
        block(d + "/" + o + ": missing from packet");
        continue;
      }
      contract::StringList issues = PacketContractIssues(d, o, *op->second);
      if (issues.empty()) {
        lines.push_back({o, "would_collect_evidence"});
        continue;
      }
      out.status = "invalid_evidence_contract";
      lines.push_back({o, "invalid_evidence_contract"});
      // One failure is counted for the operation, while each of its issues is listed separately.
      ++t.failedOperations;
      for (const std::string& issue : issues) block(d + "/" + o + ": " + issue);
    }
  }
  // The issue list alone decides, not the counters, so a new check must call block to have an
  // effect. Without issues the status set earlier stands, and only then are the dry-run warnings
  // added.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked_incomplete_packet";
  } else {
    r.warnings.assign(std::begin(kWarnings), std::end(kWarnings));
  }
  return r;
}

}  // namespace vellora::livereplay::packet
