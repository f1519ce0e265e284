// The small rules every test-governance command shares: identifiers, the five test scopes and
// their order, list clean-up, and the hash and contract test that bind a human decision to the
// exact recommendation it answers.
#pragma once

#include <string>
#include <string_view>

#include "testgovernance/records.h"

namespace vellora::testgovernance {

// True when `value`, without surrounding white space, is 1 to 128 characters: an ASCII letter or
// digit, then letters, digits, ".", "_" or "-". Callers keep using the value unchanged.
bool ValidID(std::string_view value);

// `value` trimmed and lower-cased.
std::string NormalizeScope(std::string_view value);

// The rank of a scope as given (not normalised): "skip" 0, "smoke" 1, "feature-closure" 2,
// "affected-chain" 3, "full-core" 4; any other value 0.
int ScopeRank(std::string_view scope);

// True when `value` is exactly one of the five scope names.
bool IsScopeName(std::string_view value);

// True when `value`, normalised, is one of the five scope names.
bool KnownScope(std::string_view value);

// Both normalised; the candidate when it ranks above the current value, else the current value
// (so ties and candidates that are no scope keep the current one).
std::string MaxScope(std::string_view current, std::string_view candidate);

// Entries trimmed, blank ones and exact repeats dropped, the rest in ascending byte order;
// absent when nothing is left.
StringList SortedUnique(const StringList& list);

// SHA-256, 64 lower-case hex digits, of the recommendation's compact JSON with its
// `recommendationHash` member written as "".
std::string RecommendationHash(const Recommendation& recommendation);

// Throws vellora::Error with the first broken rule of a recommendation handed back for a
// decision: schema, advisory and non-blocking, change-set id, a scope other than "skip", and
// finally "recommendationHash mismatch" when the stored hash is not the hash of its content.
void ValidateRecommendation(const Recommendation& recommendation);

}  // namespace vellora::testgovernance
