// The information commands: version, help, docs, stats, doctor, domains, domain and changelog.
// They answer from what is built into the program alone: no project, configuration, credential,
// environment variable or request.
#pragma once

#include <string>
#include <vector>

#include "cli/invocation.h"

namespace vellora::version {

// The tool's own version (the distribution's suffix follows it) and the version of the older
// CLI it stays compatible with.
inline constexpr const char* kSkillVersion = "2.2.116";
inline constexpr const char* kCompatVersion = "2.5.3";

// Serves one information command. `inv.verb` is the command word as typed (help and version
// words are recognised after trimming, the others exactly); the words after it
// (`inv.AfterVerb()`) are its options. Results go to `inv.out`, the changelog to `inv.err`.
// Throws vellora::Error "version: unsupported command <word>" for any other word, an option
// error (before anything is printed) or a Domain catalog error.
void Handle(const cli::Invocation& inv);

struct DomainListArgs {
  std::string category;  // "" for every category
  std::string format;    // "json" or "table"
};

// The options of `domains`: [--category <name>] [--format json|table], each option followed by
// its value as the next word, a later occurrence replacing an earlier one. Throws the usage error.
DomainListArgs ParseDomainListArgs(const std::vector<std::string>& words);

// The options after the name of `domain`: nothing, or exactly "--format" and json|table.
// Returns the format; throws the usage error.
std::string ParseDomainDetailArgs(const std::vector<std::string>& words);

}  // namespace vellora::version
