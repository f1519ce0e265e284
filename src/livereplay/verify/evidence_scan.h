// The read-only verdict on a project's whole live replay evidence tree: the manifest's head and
// domain list, the parity matrix contract, and every catalog domain operation by operation (its
// manifest status fields, its listed evidence files against the contract's list, and the content
// of each file through the artifact verifier). "passed" only when nothing at all is wrong; every
// finding is a blocking issue. The evidence bundle, the promotion audit and the completion audit
// start from this result. A normalized diff must record the digests of the two snapshots as they
// are now (verify/artifact.h), else its operation fails with "normalizedDiffStale:<diff>" after the
// diff's own codes, and a file an import wrote must hold the bytes it wrote (kChangedSinceImportCode
// after its own codes). Nothing here writes a file. Files are read once per command
// (contract/command_reads.h) and judged one at a time; a snapshot or readback whose rows are most
// of its text is judged without decoding its rows (row_lists.h), so memory follows the text the
// command keeps and the largest file's, not its decoded rows.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/contract/stages.h"
#include "livereplay/verify/predicates.h"

namespace vellora::livereplay::verify {

inline constexpr std::string_view kEvidenceMode = contract::ScanWord(contract::Stage::kEvidence);

// The failed-evidence code of a listed file that lies outside the project, itself or through a
// symbolic link: such a file is never read, whatever it holds.
inline constexpr std::string_view kOutsideProjectCode = "evidenceFileOutsideProject";

// The failed-evidence code of a file whose bytes are no longer those its import wrote
// (verify/source_record.h): whatever it holds, it is not the evidence the import judged.
inline constexpr std::string_view kChangedSinceImportCode = "evidenceFileChangedSinceImport";

// One operation that did not pass. JSON: "operation", "missingEvidence" and "failedEvidence"
// (each left out when empty).
struct OperationIssue {
  std::string operation;
  contract::StringList
      missingEvidence;  // status fields without a value; "evidenceFiles:" + unlisted contract paths
  contract::StringList failedEvidence;  // every other finding
  bool empty() const { return missingEvidence.empty() && failedEvidence.empty(); }
};

// JSON: "domain", "status", "expectedOperations", "verifiedOperations" (null when none),
// "missingOperations" and "failedOperations" (left out when empty).
struct EvidenceDomain {
  std::string domain;
  std::string status;  // "verified", "missing", "missing_operations" or "failed_evidence"
  contract::StringList expectedOperations;
  contract::StringList verifiedOperations;
  contract::StringList missingOperations;
  std::vector<OperationIssue> failedOperations;  // manifest entry problems first
};

struct EvidenceTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t verifiedDomains = 0;
  int64_t verifiedOperations = 0;
  int64_t missingDomains = 0;
  int64_t missingOperations = 0;
  int64_t failedOperations = 0;
};

// JSON in field order; "blockingIssues" left out when empty.
struct EvidenceResult {
  std::string mode{kEvidenceMode};
  std::string project;
  bool readOnly = true;
  std::string status;  // "passed" or "blocked"
  std::string manifestPath;
  std::string contractVersion;
  std::string contractFingerprint;
  contract::MatrixContract matrixContract;
  EvidenceTotals totals;
  std::vector<EvidenceDomain> domains;  // all catalog domains, catalog order
  contract::StringList blockingIssues;
  contract::StringList notes;
};

// JSON: the seven counts in field order.
nlohmann::ordered_json ToJSON(const EvidenceTotals& totals);
nlohmann::ordered_json ToJSON(const OperationIssue& issue);
nlohmann::ordered_json ToJSON(const EvidenceDomain& domain);
nlohmann::ordered_json ToJSON(const EvidenceResult& result);

// The scan of `project` (as given; relative paths against `cwd`, the process's folder when
// empty) with the manifest named by `manifestArg` (the default manifest when blank). Throws the
// manifest's read error unchanged, or "<manifest path>: JSON file is invalid: <reason>" for
// content that is neither a JSON object nor null (null reads as an empty manifest).
EvidenceResult BuildEvidenceResult(std::string_view project, std::string_view manifest_arg,
                                   const std::string& cwd = "");

// The verdict of one catalog domain given its manifest object (nullptr when the manifest has none).
EvidenceDomain VerifyDomain(std::string_view project, const nlohmann::json* manifest_domain,
                            const contract::Domain& row, const std::string& cwd = "");

// How the scan judges the evidence files of one operation, given one after another in the
// contract's order (EvidenceFiles): each file's own codes (VerifyEvidenceArtifact), and for the
// normalized diff, once both snapshots were given, whether it records their digests and says
// what comparing their tables says now (kDiffStaleCode). Every stage that certifies a file's
// status (the manifest sync) judges with it, so none certifies what the scan refuses.
class OperationJudge {
 public:
  OperationJudge(std::string_view project, std::string_view operation, const contract::Domain& row,
                 const std::string& cwd = "");
  ~OperationJudge();
  OperationJudge(const OperationJudge&) = delete;
  OperationJudge& operator=(const OperationJudge&) = delete;

  struct Verdict {
    bool invalidJSON = false;              // the text is no JSON: nothing else was judged
    bool pending = false;                  // an object whose status (or evidenceStatus) is "pending"
    contract::StringList codes;            // the file's codes, then its staleness
    std::optional<TableSet> tables;        // a JSON object's snapshot tables
  };

  // The verdict on the file of contract path `expected` whose bytes are `text` (let go of before
  // the file is judged).
  Verdict Judge(const std::string& expected, std::shared_ptr<const std::string> text);

 private:
  struct Inputs;
  std::string project_;
  std::string operation_;
  const contract::Domain& row_;
  std::string cwd_;
  std::unique_ptr<Inputs> inputs_;
};

// The issue of one operation given its manifest object (nullptr when missing); no entries when
// it passed. Evidence files are read only when the listed files match the contract exactly.
OperationIssue VerifyOperation(std::string_view project, std::string_view operation,
                               const nlohmann::json* manifest_operation, const contract::Domain& row,
                               const std::string& cwd = "");

// The operations blocking a domain: missing ones, then failed ones, each name (trimmed,
// lower-cased, not empty) once, as written. Empty when none.
contract::StringList BlockingOperations(const EvidenceDomain& domain);

}  // namespace vellora::livereplay::verify
