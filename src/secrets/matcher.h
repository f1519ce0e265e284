// The search behind SecretFilter: one automaton over every registered credential, run over the
// bytes a text stands for. JSON escapes ("\/", "\"", "\\", "\b", "\f", "\n", "\r", "\t", "\uXXXX"
// in either case, surrogate pairs) and percent-encoding ("%XX" in either case) are read as the
// bytes they spell, and "+" as a blank (so a blank and a "+" are one letter to the search). A value
// is found only as a whole: no ASCII letter or digit stands directly before or after it, unless the
// value itself begins or ends with another character at that end. The whole spelled run is
// replaced. A value written as it is also counts where an escape that begins before it would read
// its first bytes otherwise ("%2f" then "fab..." for a value "2ffab...", "\b" then "ad..." for
// "bad..."): there the text is read as written too, from inside the escape on.
//
// The work per byte does not depend on how many values there are: the values, with a mark where a
// word begins and where one ends, make one Aho-Corasick automaton (failure links, dense rows for
// the nodes with many children), so each letter of the text is one step. Places where no value can
// begin are skipped many at a time while the automaton rests at its root, which is what keeps a
// few values nearly free: with a few beginnings by tables of the first four bytes (PrefixTables),
// or by two rare bytes of each value on processors without AVX-512 VBMI; with many by the first
// three bytes and a hashed set of the first six.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "secrets/prefix_tables.h"

namespace vellora::secrets::internal {

// How many bytes before a text the search looks at to see what stands before a value.
inline constexpr size_t kSecretContext = 16;

// How many bytes from a place the quick tests read, as written: a backslash or a percent sign
// fewer than this many bytes after a place may change what they read there.
inline constexpr size_t kProbeReach = PrefixTables::kReach;

// `raw` read as the search reads it (escapes decoded, "+" as a blank); a cut-off escape stays as
// written.
std::string DecodeSpelling(std::string_view raw);

class SecretMatcher {
 public:
  // `values` sorted and distinct, each as DecodeSpelling gives it and at least three bytes long.
  explicit SecretMatcher(const std::vector<std::string>& values);

  // Hands `text` with every value replaced by `marker` to `emit`; `before` holds the bytes that
  // stood just before `text` (at most kSecretContext, already handed on; `text` begins where a
  // letter begins). Returns how many bytes of `text` were handed on: unless `final`, a tail that
  // may be the start of a spelled value stays back, the caller writing it again in front of what
  // follows (it begins where a letter begins too).
  size_t Redact(std::string_view before, std::string_view text, bool final, std::string_view marker,
                const std::function<void(std::string_view)>& emit) const;

  // Two bytes that stand at distances `at` (below kProbeReach) from where a value begins.
  struct Probe {
    uint8_t at[2];
    unsigned char byte[2];
  };

 private:
  friend class Scan;

  struct Node {
    uint32_t first = 0;  // index of the first child (children sorted by symbol), or the dense row
    uint32_t fail = 0;   // the longest proper suffix that is a node
    uint32_t depth = 0;  // symbols from the root; kTerminal and kHasOutput are flags on top
    uint16_t count = 0;  // number of children, kDense when the node has a dense row
    uint16_t symbol = 0;  // the symbol leading here
  };
  static constexpr uint32_t kTerminal = 1u << 31;   // a value ends here
  static constexpr uint32_t kHasOutput = 1u << 30;  // a value ends at a node on the failure chain
  static constexpr uint32_t kDepth = (1u << 30) - 1;
  static constexpr uint16_t kDense = 0xFFFF;

  uint32_t Child(uint32_t node, uint16_t symbol) const;
  uint32_t Next(uint32_t node, uint16_t symbol) const;
  size_t NextCandidate(std::string_view before, std::string_view text, size_t i) const;
  bool Candidate(std::string_view before, std::string_view text, size_t i) const;
  bool HeadMayBegin(const unsigned char* t, size_t i, size_t n) const;

  std::vector<Node> nodes_;  // nodes_[0] is the root
  std::vector<uint32_t> dense_;  // rows of one child per symbol (0 for none)
  std::unordered_map<uint32_t, uint32_t> output_;  // the next node on the failure chain where a value ends
  size_t longest_ = 0;  // symbols of the longest value
  // Three-byte prefix test of the spelled-as-written start of a value (eight groups of values,
  // one bit each): for bytes 0, 1, 2 of a place, by byte and by low and high half-byte.
  uint8_t prefix_[3][256] = {};
  uint8_t low_[3][16] = {};
  uint8_t high_[3][16] = {};
  // The first bytes of the values exactly: below 0x80 a bit for each high half-byte, by low
  // half-byte; any byte from 0x80 when a value begins with one.
  uint8_t first_[16] = {};
  bool first_high_ = false;
  // The first head_ bytes (up to six) of every value, hashed into a set of bits (empty when a
  // value is shorter than four bytes).
  std::vector<uint64_t> heads_;
  size_t head_ = 0;
  unsigned head_shift_ = 0;
  // With few values: for each, two of its first kProbeReach bytes (the two that are rarest in
  // common text), compared outright where the value would begin; a blank there also as "+" (none
  // when there are more than kMaxProbes of them).
  static constexpr size_t kMaxProbes = 8;
  // With at most kBeginningGroups distinct beginnings (first kProbeReach bytes), one group for
  // each ("+" too for a blank) and the last for a backslash or a percent sign at the place.
  static constexpr size_t kBeginningGroups = 7;
  static constexpr uint8_t kEscapeGroup = 0x80;
  PrefixTables beginnings_;
  bool has_beginnings_ = false;
  Probe probes_[kMaxProbes] = {};
  size_t probe_count_ = 0;
};

}  // namespace vellora::secrets::internal
