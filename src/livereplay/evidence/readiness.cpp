/*
 * Judges whether a project is configured for a live replay and renders the verdict with commands,
 * stop conditions and the catalog. ReadinessResult gathers the configuration probe, the matrix
 * check and the catalog counts, then picks one status. ToJSON adds what the record does not hold:
 * it builds the commands from the project path and reads the catalog again for the domain list.
 * Addresses are cut down in ProjectConfig, before they enter the record, so rendering copies them
 * as they are.
 */
#include "livereplay/evidence/readiness.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::evidence {
namespace {

constexpr std::string_view kStopConditions[] = {
    "Do not execute create/update/delete replay without an approved disposable tenant or rollback window.",
    "Stop if setup-svc baseline write does not return success and a query-visible metadata id.",
    "Stop if MetadataService apply status is not VERIFIED.",
    "Stop if setup-svc snapshot and MetadataService snapshot differ outside documented dynamic-value "
    "normalizers.",
    "Stop if query/readback cannot reconstruct the metadata relationships required by the parity matrix.",
};

constexpr std::string_view kReadinessNotes[] = {
    "This command is read-only and produces the evidence contract for promoting matrix domains from covered "
    "to verified.",
    "Live replay must collect setup-svc baseline snapshots, MetadataService apply snapshots, query/readback "
    "payloads, and normalized diffs per domain.",
    "Matrix status remains covered until the approved live replay evidence is recorded in "
    ".quorl/test-report.md.",
};

// The host[:port] the URL parser reads in `address` ("host:99" of "//host:99/x", ":80" of
// "http://:80/x"); "" when it does not parse or has no "//" authority.
std::string HostOf(const std::string& address) {
  try {
    return base::ParseURL(address).host;
  } catch (const Error&) {
    return "";
  }
}

// `address` without user information, query and fragment: a configured address may carry
// user:password, and no live replay result shows a secret.
std::string Redacted(std::string address) {
  // Without a '#', find returns npos and the minimum keeps the full length, so the resize changes
  // nothing; the next line works the same way. Both cuts come before the search for '@', so one
  // inside a query is not taken for the end of user information.
  address.resize(std::min(address.find('#'), address.size()));
  address.resize(std::min(address.find('?'), address.size()));
  if (size_t scheme = address.find("://"); scheme != std::string::npos) {
    size_t start = scheme + 3;
    size_t end = std::min(address.find('/', start), address.size());
    size_t at = address.substr(start, end - start).rfind('@');
    if (at != std::string::npos) address.erase(start, at + 1);
  }
  return address;
}

nlohmann::ordered_json Commands(const std::string& project) {
  auto scan = [&](std::string_view word) {
    return contract::ShellCommand("vellora").Word("scan").Word("vador").Path(project).Word(word).Text();
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["readiness"] = scan(contract::ScanWord(contract::Stage::kReadiness));
  out["metadataPreflight"] = scan("standard-catalog");
  const contract::SavedPacketCommands packet = contract::SavePacketAndDryRun(project);
  // "&&" makes the shell start the dry run only when saving the packet succeeded.
  out["approvedReplay"] = packet.save + " && " + packet.dry_run;
  // A folder path rather than a command, though it sits among them.
  out["evidenceDirectory"] = base::JoinPaths(project, contract::kRoot);
  return out;
}

}  // namespace

nlohmann::ordered_json ToJSON(const Config& config) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["hasSetupSvc"] = config.hasSetupSvc;
  out["hasApiSvc"] = config.hasApiSvc;
  out["hasAccessToken"] = config.hasAccessToken;
  out["hasMetadataService"] = config.hasMetadataService;
  if (!config.setupSvcHost.empty()) out["setupSvcHost"] = config.setupSvcHost;
  if (!config.metadataServiceUrl.empty()) out["metadataServiceUrl"] = config.metadataServiceUrl;
  out["setupSvcHostRedacted"] = config.setupSvcHostRedacted;
  return out;
}

Config ProjectConfig(std::string_view project, std::string_view base_url, const std::string& cwd) {
  // Declared outside the try block so that a failed load leaves a default object, which the lines
  // below read like any other.
  config::Config settings;
  try {
    settings = config::Load(base::PathFromCwd(project, cwd));
  } catch (const Error&) {
    // Deliberately ignored: an unloadable configuration reads as nothing configured.
  }
  std::string setup_svc = settings.settings().setup_svc.value;
  Config out;
  out.hasSetupSvc = settings.settings().setup_svc.IsSet();
  out.hasApiSvc = settings.settings().api_svc.IsSet();
  // Only the presence of the token is kept; its value is not copied into the record.
  out.hasAccessToken = settings.settings().access_token.IsSet();
  out.hasMetadataService = !base::TrimSpace(base_url).empty();
  out.metadataServiceUrl = base::TrimTrailingSlashes(Redacted(std::string(base_url)));
  // Can be empty while hasSetupSvc is true, when the configured address does not parse or has no
  // host.
  out.setupSvcHost = HostOf(setup_svc);
  return out;
}

nlohmann::ordered_json ToJSON(const Readiness& readiness) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mode"] = contract::ScanWord(contract::Stage::kReadiness);
  out["project"] = readiness.project;
  out["readOnly"] = true;
  out["execute"] = false;
  out["approvalRequired"] = true;
  // The phrase belongs to the packet stage, while mode above names the readiness stage.
  out["approvalPhrase"] = contract::ApprovalPhrase(contract::Stage::kPacket);
  out["status"] = readiness.status;
  out["config"] = ToJSON(readiness.config);
  // ordered_json stores its members in a vector, so adding a key to out can invalidate this
  // reference. Fill totals completely before the next key is added.
  nlohmann::ordered_json& totals = out["totals"];
  totals["domains"] = readiness.totals.domains;
  totals["operations"] = readiness.totals.operations;
  totals["coveredPendingLiveReplay"] = readiness.totals.coveredPendingLiveReplay;
  totals["verified"] = readiness.totals.verified;
  out["commands"] = Commands(readiness.project);
  out["matrixContract"] = ToJSON(readiness.matrixContract);
  // The same limit holds for this reference: the list is filled before blockingIssues or any later
  // key is added.
  nlohmann::ordered_json& domains = out["domains"] = nlohmann::ordered_json::array();
  for (const contract::Domain& row : contract::CatalogDomains()) domains.push_back(ToJSON(row));
  if (!readiness.blockingIssues.empty()) out["blockingIssues"] = readiness.blockingIssues;
  out["stopConditions"] = kStopConditions;
  out["notes"] = kReadinessNotes;
  return out;
}

Readiness ReadinessResult(std::string_view project, std::string_view base_url, const std::string& cwd) {
  Readiness out;
  out.project = project;
  out.config = ProjectConfig(project, base_url, cwd);
  std::vector<contract::Domain> rows = contract::CatalogDomains();
  out.matrixContract = contract::MatrixContractStatus(project, cwd);
  const Config& c = out.config;
  // api_svc is reported in the configuration but does not count here. With a setup service and a
  // MetadataService address but no token, the status is "blocked_missing_config".
  out.status = c.hasSetupSvc && c.hasAccessToken && c.hasMetadataService ? "ready_for_approved_live_replay"
                                                                         : "blocked_missing_config";
  // A failing matrix replaces either status above, even when configuration is missing too; the
  // config flags still show that gap.
  if (out.matrixContract.status != "passed") {
    out.status = "blocked_parity_matrix_contract";
    for (const std::string& issue : out.matrixContract.issues)
      out.blockingIssues.push_back("parityMatrix: " + issue);
  }
  out.totals.domains = static_cast<int64_t>(rows.size());
  for (const contract::Domain& row : rows)
    out.totals.operations += static_cast<int64_t>(row.operations.size());
  // Every catalog domain counts as pending here, and verified keeps its initial 0; neither is
  // derived from recorded evidence.
  out.totals.coveredPendingLiveReplay = out.totals.domains;
  return out;
}

}  // namespace vellora::livereplay::evidence
