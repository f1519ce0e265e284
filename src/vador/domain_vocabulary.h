// The MetadataService domain words: the canonical domain names and the alias spellings that
// users, agents and the program's own tables write for them.
#pragma once

#include <string>
#include <string_view>

namespace vellora::vador {

// The canonical domain of `word` (trimmed) when it is an alias key (matched exactly, letter
// case included); otherwise the trimmed word unchanged.
std::string normalizeDomain(std::string_view word);

// True when `word`, trimmed, is one of the canonical domains (exact match).
bool isCanonicalDomain(std::string_view word);

// True when `word` names a MetadataService domain: an alias that normalises to another word, or
// a canonical domain. Used by command routing.
bool IsMetadataDomain(std::string_view word);

}  // namespace vellora::vador
