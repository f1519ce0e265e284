/*
 * Shared checks and normalisers for identifiers, scopes and recommendations, all stateless.
 * ScopeRank and IsScopeName compare the exact spelling, while KnownScope and MaxScope pass their
 * input through NormalizeScope first. ValidateRecommendation combines these checks and ends by
 * recomputing the content hash through RecommendationHash.
 */
#include "testgovernance/rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/crypto.h"
#include "base/error.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "testgovernance/codec.h"

namespace vellora::testgovernance {
namespace {

// The scopes from narrowest to widest; a scope's rank is its position.
constexpr std::array<std::string_view, 5> kScopes = {"skip", "smoke", "feature-closure", "affected-chain",
                                                     "full-core"};

// Explicit ASCII ranges keep the answer independent of the locale and reject the bytes of
// non-ASCII UTF-8 characters.
bool IsIDStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsIDChar(char c) { return IsIDStart(c) || c == '.' || c == '_' || c == '-'; }

}  // namespace

bool ValidID(std::string_view value) {
  // The trimmed copy is what gets judged, so " CS-1 " passes. The empty test must come before
  // id[0] is read.
  std::string id = base::TrimSpace(value);
  return !id.empty() && id.size() <= 128 && IsIDStart(id[0]) && std::all_of(id.begin(), id.end(), IsIDChar);
}

std::string NormalizeScope(std::string_view value) { return base::ToLower(base::TrimSpace(value)); }

// Rank 0 is ambiguous, "skip" or no scope at all; use IsScopeName to tell them apart.
int ScopeRank(std::string_view scope) {
  auto it = std::find(kScopes.begin(), kScopes.end(), scope);
  return it == kScopes.end() ? 0 : int(it - kScopes.begin());
}

bool IsScopeName(std::string_view value) {
  return std::find(kScopes.begin(), kScopes.end(), value) != kScopes.end();
}

bool KnownScope(std::string_view value) { return IsScopeName(NormalizeScope(value)); }

std::string MaxScope(std::string_view current, std::string_view candidate) {
  std::string cur = NormalizeScope(current);
  std::string cand = NormalizeScope(candidate);
  // The strict comparison makes ties keep the current scope: "Smoke" against "full-core" is 1 < 4
  // and gives "full-core".
  return ScopeRank(cur) < ScopeRank(cand) ? cand : cur;
}

StringList SortedUnique(const StringList& list) {
  if (!list) return std::nullopt;
  std::vector<std::string> out;
  for (const std::string& entry : *list) {
    std::string trimmed = base::TrimSpace(entry);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  if (out.empty()) return std::nullopt;
  // Sorting must come first, since std::unique drops only neighbouring repeats: " b", "a", "b "
  // becomes "a", "b".
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string RecommendationHash(const Recommendation& recommendation) {
  Recommendation copy = recommendation;
  // A hash cannot cover itself, so the field is blanked and a stored value does not affect the
  // result. Changing what Encode emits changes the hash of existing recommendations.
  copy.recommendationHash.clear();
  return base::Sha256Hex(jsonx::Marshal(Encode(copy)));
}

void ValidateRecommendation(const Recommendation& r) {
  if (r.schemaVersion != kRecommendationSchema) {
    throw Error(fmt::format("recommendation schemaVersion must be {}", kRecommendationSchema));
  }
  if (!r.advisory || r.blocking) throw Error("recommendation must be advisory and non-blocking");
  if (!ValidID(r.changeSetId)) throw Error("recommendation changeSetId is invalid");
  if (!KnownScope(r.recommendedScope) || NormalizeScope(r.recommendedScope) == "skip") {
    throw Error("recommendation recommendedScope is invalid");
  }
  // The stored hash is compared untrimmed, so one with surrounding blanks is a mismatch.
  if (base::TrimSpace(r.recommendationHash).empty() || r.recommendationHash != RecommendationHash(r)) {
    throw Error("recommendationHash mismatch");
  }
}

}  // namespace vellora::testgovernance
