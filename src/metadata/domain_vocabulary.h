// The MetadataService domain words: the canonical domain names and the alias spellings that
// users, agents and the program's own tables write for them.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

namespace vellora::metadata {

// The canonical domain of `word` (trimmed) when it is an alias key (matched exactly, letter
// case included); otherwise the trimmed word unchanged.
std::string NormalizeDomain(std::string_view word);

// The canonical domains, the names NormalizeDomain's aliases lead to.
std::span<const std::string_view> CanonicalDomains();

// True when `word`, trimmed, is one of the canonical domains (exact match).
bool IsCanonicalDomain(std::string_view word);

// True when `word` names a MetadataService domain: an alias that normalises to another word, or
// a canonical domain. Used by command routing.
bool IsMetadataDomain(std::string_view word);

// True when `word`, trimmed, lower-cased and stripped of every "-", "_" and blank, names a
// high-code resource (classes, triggers, pages, static resources ...), whose writes never go
// through MetadataService.
bool IsHighCodeResourceDomain(std::string_view word);

// Throws "high-code writes stay on existing Vellora resource/API paths; "<word trimmed>" is not a
// MetadataService domain for vellora <verb> vador" when IsHighCodeResourceDomain(word) (the word
// is not normalised first); otherwise returns.
void RejectHighCodeMetadataDomain(std::string_view word, std::string_view verb);

// RejectHighCodeMetadataDomain on the request's `domain` read as trimmed text; a request that is
// no object or has no such text passes.
void RejectHighCodeMetadataBody(const nlohmann::json& request, std::string_view verb);

}  // namespace vellora::metadata
