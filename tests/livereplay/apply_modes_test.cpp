// Which apply mode a word typed after `vellora apply vador [project]` picks: every word of every
// mode, as listed and in the shapes a user may type it, and the words that pick none.
#include "livereplay/apply_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.h"

namespace vellora::test {
namespace {

// Pairs the name a lookup must give with the words that must lead to it. Both are spelled out here
// as literals instead of being read from the lookup's own data, so a word that is dropped there,
// or moved to another mode, fails the test. A word that is only added there goes unnoticed until a
// row here lists it.
struct ModeWords {
  std::string mode;  // the mode's own word
  // Holds the mode's own word too, in each row, so the name itself is tried as input along with
  // its aliases.
  std::vector<std::string> words;
};

// Every word of every mode, in the dispatcher's order.
const ModeWords kModeWords[] = {
    {"setup-svc-live-replay-packet",
     {"parity-live-replay-packet", "live-setup-svc-replay-packet", "setup-svc-live-replay-packet",
      "setup-svc-parity-replay-packet"}},
    {"setup-svc-live-replay-workspace",
     {"parity-live-replay-workspace", "setup-svc-live-replay-workspace", "setup-svc-parity-replay-workspace",
      "setup-svc-live-replay-evidence-workspace"}},
    {"setup-svc-live-replay-capture-source-workspace",
     {"setup-svc-live-replay-source-workspace", "setup-svc-live-replay-capture-workspace",
      "parity-live-replay-capture-source-workspace", "setup-svc-live-replay-capture-source-workspace",
      "setup-svc-parity-replay-capture-source-workspace"}},
    {"setup-svc-live-replay-normalized-diff",
     {"parity-live-replay-diff", "setup-svc-live-replay-diff", "setup-svc-live-replay-normalized-diff",
      "setup-svc-parity-replay-normalized-diff"}},
    {"setup-svc-live-replay-manifest-sync",
     {"setup-svc-live-replay-sync", "parity-live-replay-manifest-sync", "setup-svc-live-replay-evidence-sync",
      "setup-svc-live-replay-manifest-sync", "setup-svc-parity-replay-manifest-sync"}},
    {"setup-svc-live-replay-evidence-bundle",
     {"setup-svc-live-replay-bundle", "setup-svc-live-replay-checksum", "parity-live-replay-evidence-bundle",
      "setup-svc-live-replay-evidence-bundle", "setup-svc-parity-replay-evidence-bundle"}},
    {"setup-svc-live-replay-evidence-import",
     {"setup-svc-live-replay-import", "parity-live-replay-evidence-import",
      "setup-svc-live-replay-evidence-import", "setup-svc-parity-replay-evidence-import"}},
    {"setup-svc-live-replay-query-readback-capture",
     {"setup-svc-live-replay-query-capture", "parity-live-replay-query-readback-capture",
      "setup-svc-live-replay-query-readback-capture", "setup-svc-parity-replay-query-readback-capture"}},
    {"setup-svc-live-replay-metadata-service-query-scan-capture",
     {"setup-svc-live-replay-query-scan-capture", "setup-svc-live-replay-vador-query-scan-capture",
      "setup-svc-live-replay-metadata-service-scan-capture",
      "parity-live-replay-metadata-service-query-scan-capture",
      "setup-svc-live-replay-metadata-service-query-scan-capture",
      "setup-svc-parity-replay-metadata-service-query-scan-capture"}},
    {"setup-svc-live-replay-metadata-service-apply-capture",
     {"setup-svc-live-replay-apply-capture", "setup-svc-live-replay-vador-apply-capture",
      "parity-live-replay-metadata-service-apply-capture",
      "setup-svc-live-replay-metadata-service-apply-capture",
      "setup-svc-parity-replay-metadata-service-apply-capture"}},
    {"setup-svc-live-replay-snapshot-from-changes",
     {"setup-svc-live-replay-changes-snapshot", "setup-svc-live-replay-snapshot-capture",
      "parity-live-replay-snapshot-from-changes", "setup-svc-live-replay-snapshot-from-changes",
      "setup-svc-parity-replay-snapshot-from-changes"}},
    {"setup-svc-live-replay-promotion",
     {"parity-live-replay-promotion", "setup-svc-live-replay-promotion", "setup-svc-parity-replay-promotion",
      "setup-svc-live-replay-promote-matrix", "setup-svc-live-replay-matrix-promotion"}},
};

// A word's first letter upper-cased and the rest as typed.
std::string Capitalised(std::string word) {
  // Plain ASCII arithmetic: 'p' (112) - 97 + 65 gives 80, 'P'. It needs a non-empty word that
  // starts with a lower-case ASCII letter, which each word in kModeWords does; a digit or a
  // capital would turn into some other character.
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// Tries the table's 56 words in five shapes each, 280 lookups. A word repeated under two modes
// would fail too, because one lookup cannot return both names.
TEST(ApplyModeWords, EveryWordPicksItsModeTrimmedAndInAnyCase) {
  for (const ModeWords& m : kModeWords) {
    for (const std::string& word : m.words) {
      // Blanks go on both ends, and in the last shape they are combined with upper case, so
      // trimming and case folding must work together. U+3000 is the ideographic space, several
      // bytes long in UTF-8; a trim that knew only ASCII blanks would leave it on the word and
      // find nothing.
      const std::string shapes[] = {word, base::ToUpper(word), Capitalised(word), " " + word + "\t",
                                    "\n" + base::ToUpper(word) + "\u3000"};
      for (const std::string& shape : shapes) {
        const livereplay::ApplyMode* mode = livereplay::FindApplyMode(shape);
        // ASSERT rather than EXPECT, because the next line reads through the pointer. The brackets
        // in the message make leading and trailing blanks visible.
        ASSERT_NE(mode, nullptr) << "[" << shape << "]";
        EXPECT_EQ(mode->name, m.mode) << "[" << shape << "]";
      }
    }
  }
}

// The counterpart of the test above: the whole trimmed word has to match, so neither a prefix, nor
// a longer word, nor one with other separators may pick a mode.
TEST(ApplyModeWords, WordsOfNoModePickNone) {
  const std::string words[] = {
      "",
      "  ",
      "setup-svc-live-replay",                                         // a stem of every mode word
      "setup-svc-live-replay-packet-x",                                // a mode word and more
      "setup-svc-live-replay -packet",                                 // a blank inside the word
      "setup-svc-live-replay-packet setup-svc-live-replay-workspace",  // two mode words in one
      "_setup-svc-live-replay-packet",                                 // padded with no blank
      "setup_svc_live_replay_packet",
  };
  for (const std::string& word : words) {
    // A null pointer is the lookup's answer for "no mode"; callers have to test for it before
    // reading a name.
    EXPECT_EQ(livereplay::FindApplyMode(word), nullptr) << "[" << word << "]";
  }
}

}  // namespace
}  // namespace vellora::test
