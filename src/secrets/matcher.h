// The search behind both doors (secrets.h): one automaton over every value a door looks for, run
// over the bytes a text stands for. JSON escapes ("\/", "\"", "\\", "\b", "\f", "\n", "\r", "\t",
// "\uXXXX" in either case, surrogate pairs), percent-encoding ("%XX" in either case) and HTML
// character references ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;", and "&#NNN;", "&#xHH;",
// "&#XHH;" of a Unicode scalar but U+0000, leading zeros too, up to kReferenceDigits digits; the "&"
// written "\u0026" too, as a JSON writer may hold HTML) are read as the bytes they spell, and "+"
// as a blank (so a blank and a "+" are one letter to the
// search). An "&" that begins no reference ("a=1&b=2", "&amp" with no ";") is read as itself. The
// whole spelled run of a value is replaced. A value written as it is also counts where an escape
// that begins before it would read its first bytes otherwise ("%2f" then "fab..." for a value
// "2ffab...", "\b" then "ad..." for "bad..."): there the text is read as written too, from inside
// the escape on.
//
// Where a value counts depends on the reach the matcher is made with:
//   - kWhole (server text): where it stands whole, cutting no word of the text in two. A word is a
//     run of ASCII letters and digits, and a "." between two digits belongs to the number it stands
//     in ("123456" stays in "123456.78" and in "0.123456"). Values written one after another make
//     one run, which counts when the run stands whole ("xyzxyz" for a value "xyz..." doubled).
//     Leftmost first, the longest at one place; runs that overlap one another (each whole) are
//     replaced as one span, with one marker, so that no tail of a credential is left.
//   - kAnywhere (messages): wherever it stands, also inside a word; values that overlap one another
//     in the text are replaced as one span, with one marker.
//
// Cost: each letter of the text is one step of the automaton (failure links, dense rows for the
// nodes with many children), whatever the number of values. With kWhole each value that ends at a
// letter is looked at there too: where values are endings of one another (k of them ending at
// once), a letter costs up to k looks more. With kAnywhere only the longest value that ends at a
// letter is looked at. Places where no value can begin are skipped many at a time by the place
// filter (NextPlace) while the automaton rests at its root, which is what keeps a few values
// nearly free.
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

// The digits a numeric character reference may have: with leading zeros a writer pads to a fixed
// width, and eight hold every width in use ("&#x0001F600;"). One with more is read as written.
inline constexpr size_t kReferenceDigits = 8;

// The longest spelling of one letter: a hexadecimal reference of kReferenceDigits digits, its "&"
// written "\u0026".
inline constexpr size_t kLongestSpelling = 17;

// How many bytes before a text the search looks at to see what stands before a value: the two
// letters before it, however they are spelled.
inline constexpr size_t kSecretContext = 2 * kLongestSpelling;

// How many bytes from a place the quick tests read, as written: an escape that begins fewer than
// this many bytes after a place may change what they read there.
inline constexpr size_t kProbeReach = PrefixTables::kReach;

// `raw` read as the search reads it (escapes decoded, "+" as a blank); a cut-off escape stays as
// written.
std::string DecodeSpelling(std::string_view raw);

// Where a value counts (see above).
enum class Reach : uint8_t { kWhole, kAnywhere };

class SecretMatcher {
 public:
  // `values` sorted and distinct, each as DecodeSpelling gives it and at least three bytes long.
  SecretMatcher(const std::vector<std::string>& values, Reach reach);

  // Hands `text` with every value replaced by `marker` to `emit`; `before` holds the bytes that
  // stood just before `text` (at most kSecretContext, already handed on; `text` begins where a
  // letter begins). Returns how many bytes of `text` were handed on: unless `final`, a tail that
  // may be the start of a spelled value (or of a run, or a value whose next letter decides whether
  // it stands whole) stays back, the caller writing it again in front of what follows (it begins
  // where a letter begins too).
  size_t Redact(std::string_view before, std::string_view text, bool final, std::string_view marker,
                const std::function<void(std::string_view)>& emit) const;

  // The place filter: the first place from `i` on where a value may begin, `text.size()` when
  // there is none. A place is let through when its first bytes agree with a value's beginning as
  // written (a blank read as "+" too), and, with kWhole, no letter or digit the text spells ends
  // just before it while the value begins with one; and when an escape (a cut-off one too) begins
  // within kProbeReach bytes from it that spells a byte some value holds at that distance from its
  // start, the bytes before it being the beginning of a value as written (the quick tests read
  // bytes as written, and would miss such a value). Places between are never ones where a value
  // begins. The fastest form the processor has (base/cpu.h) is used.
  size_t NextPlace(std::string_view before, std::string_view text, size_t i) const;
  // The same, one place at a time: the plain form every faster one is tested against.
  size_t NextPlacePlain(std::string_view before, std::string_view text, size_t i) const;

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

  // The constructor's jobs, in order.
  void BuildTrie(const std::vector<std::string>& values);
  void LinkFailures();
  void MakeDenseRows();
  void BuildPrefixTests(const std::vector<std::string>& values);
  void BuildExactBeginnings(const std::vector<std::string>& values);
  void BuildHeads(const std::vector<std::string>& values);
  void BuildBeginnings(const std::vector<std::string>& values);
  void BuildProbes(const std::vector<std::string>& values);

  uint32_t Child(uint32_t node, uint16_t symbol) const;
  uint32_t Next(uint32_t node, uint16_t symbol) const;
  bool Candidate(std::string_view before, std::string_view text, size_t i) const;
  bool EscapeInReach(const unsigned char* t, size_t i, size_t n) const;
  bool BeginsValue(const unsigned char* t, size_t i, size_t n) const;
  bool HeadMayBegin(const unsigned char* t, size_t i, size_t n) const;

  Reach reach_;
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
  // For each of the first kProbeReach bytes of a value, the bytes some value holds there (the
  // first byte of a letter from 0x80): an escape spelling another byte there begins no value.
  std::array<std::array<bool, 256>, kProbeReach> held_{};
  // Whether an escape of one letter after a backslash ("\n", "\/") spells such a byte.
  bool every_backslash_ = false;
  // For each of those places, whether a named reference ("&lt;") spells such a byte there (else
  // only an "&" before "#" may begin a reference that matters).
  std::array<bool, kProbeReach> named_held_{};
  // The escapes the quick tests count near a place, made of the two above.
  NearEscapes near_escapes_{false, 0};
  // The first kProbeReach bytes of every value as written, exactly: the test every quick one
  // lets through more than (empty when a value is shorter).
  std::vector<uint32_t> beginnings4_;
  unsigned beginnings4_shift_ = 0;
  bool zero_beginning_ = false;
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
  // each ("+" too for a blank).
  static constexpr size_t kBeginningGroups = 8;
  PrefixTables beginnings_;
  bool has_beginnings_ = false;
  Probe probes_[kMaxProbes] = {};
  size_t probe_count_ = 0;
};

}  // namespace vellora::secrets::internal
