// The search behind SecretFilter: one automaton over every registered credential, run over the
// bytes a text stands for. JSON escapes ("\/", "\"", "\\", "\b", "\f", "\n", "\r", "\t", "\uXXXX"
// in either case, surrogate pairs) and percent-encoding ("%XX" in either case) are read as the
// bytes they spell, and "+" as a blank (so a blank and a "+" are one letter to the search). A value
// is found only as a whole: no ASCII letter or digit stands directly before or after it, unless the
// value itself begins or ends with another character at that end. The whole spelled run is
// replaced. The work per byte does not depend on how many values there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::base::internal {

// How many bytes before a text the search looks at to see what stands before a value.
inline constexpr size_t kSecretContext = 16;

// `raw` read as the search reads it (escapes decoded, "+" as a blank); a cut-off escape stays as
// written.
std::string DecodeSpelling(std::string_view raw);

class SecretMatcher {
 public:
  // `values` sorted and distinct, each as DecodeSpelling gives it and at least three bytes long.
  explicit SecretMatcher(const std::vector<std::string>& values);

  // Hands `text` with every value replaced by `marker` to `emit`; `before` holds the bytes that
  // stood just before `text` (at most kSecretContext, already handed on). Returns how many bytes
  // of `text` were handed on: unless `final`, a tail that may be the start of a spelled value
  // stays back, the caller writing it again in front of what follows.
  size_t Redact(std::string_view before, std::string_view text, bool final, std::string_view marker,
                const std::function<void(std::string_view)>& emit) const;

  struct Node {
    uint32_t first = 0;    // index of the first child; the children are sorted by byte
    uint16_t count = 0;    // number of children
    uint8_t byte = 0;      // the byte leading here
    uint8_t terminal = 0;  // a value ends here
  };

 private:
  enum class Outcome { kNone, kWhole, kMore };
  Outcome Examine(std::string_view before, std::string_view text, size_t s, bool final, size_t& end) const;
  size_t NextCandidate(std::string_view before, std::string_view text, size_t i) const;
  bool Candidate(std::string_view before, std::string_view text, size_t i) const;
  int64_t Child(uint32_t node, unsigned char byte) const;

  std::vector<Node> nodes_;  // nodes_[0] is the root
  uint32_t root_[256] = {};  // the root's child for each byte, 0 for none
  // Three-byte prefix test of the spelled-as-written start of a value (eight groups of values,
  // one bit each): for bytes 0, 1, 2 of a place, by byte and by low and high half-byte.
  uint8_t prefix_[3][256] = {};
  uint8_t low_[3][16] = {};
  uint8_t high_[3][16] = {};
  // The first four bytes of every value, hashed into a set of bits.
  std::vector<uint64_t> quads_;
  unsigned quad_shift_ = 0;
};

}  // namespace vellora::base::internal
