// What `vellora scan vador [project] <word> ...` hands to the stage a word selects: a
// MetadataService scan request (summary, compare, standard catalog, project scan, field map) whose
// answer is printed as received; the local or online high-code scan, whose report is printed as
// two-space-indented JSON; or one of the live replay audits and plans.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "livereplay/contract/stages.h"
#include "metadata/connection.h"

namespace vellora::scan {

namespace usage {
constexpr std::string_view kHead =
    "vellora scan vador [summary|standard-catalog|project|field-map|highcode|online-highcode|";
constexpr std::string_view kTail = "local|@compareRequest.json]";
constexpr auto kWords = livereplay::contract::ScanUsageWords();

constexpr std::array<char, kHead.size() + kWords.size() + kTail.size() + 1> Text() {
  std::array<char, kHead.size() + kWords.size() + kTail.size() + 1> out{};
  size_t at = 0;
  for (char ch : kHead) out[at++] = ch;
  for (char ch : kWords) out[at++] = ch;
  for (char ch : kTail) out[at++] = ch;
  out[at] = '\0';
  return out;
}
inline constexpr auto kText = Text();
}  // namespace usage

// The error of a word that selects nothing (fixed, whatever the word): the scan words that are
// not stages, then every stage's main scan word in the stage table's order.
inline constexpr const char* kScanUsage = usage::kText.data();

// What a scan word hands to the stage it selects: the connection, the writer, the words after
// the scan word (`rest`) and the project path as typed on the command line (`projectArg`, which
// the MetadataService requests name; the connection's project path when none was typed).
struct Call {
  metadata::Client& c;
  std::ostream& out;
  const std::vector<std::string>& rest;
  const std::string& projectArg;
};

}  // namespace vellora::scan
