/*
 * Keeps one process-wide record of the command-line words whose bytes are not valid UTF-8, and
 * refuses text that holds the bad bytes of such a word. LearnCommandWords has to run before the
 * checks, which accept everything until a word is learned. The query, the refusal text and the
 * throwing check share one search, so they agree on the word at fault. The record has no lock, so
 * learning must not overlap a check on another thread.
 */
#include "base/words.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"

namespace vellora::base {
namespace {

struct ForeignWord {
  std::string word;
  std::vector<std::string> bad_runs;  // its maximal runs of bytes that start no valid encoding
};

struct Learned {
  std::string command;  // "vellora <verb> <target>"
  std::vector<ForeignWord> words;
};

Learned& State() {
  static Learned learned;
  return learned;
}

// A decoded U+FFFD is bad only with size 1, since a real U+FFFD takes three bytes. The word 61 FF
// FE 62 yields the single run FF FE.
std::vector<std::string> BadRuns(std::string_view word) {
  std::vector<std::string> runs;
  size_t i = 0;
  while (i < word.size()) {
    DecodedRune r = DecodeRune(word.substr(i));
    bool bad = r.rune == kRuneError && r.size == 1;
    if (!bad) {
      i += r.size;
      continue;
    }
    size_t start = i++;
    while (i < word.size()) {
      DecodedRune next = DecodeRune(word.substr(i));
      if (!(next.rune == kRuneError && next.size == 1)) break;
      ++i;
    }
    runs.emplace_back(word.substr(start, i - start));
  }
  return runs;
}

// The first learned word whose bad bytes `text` holds, or nullptr.
const ForeignWord* FirstCarried(std::string_view text) {
  // Valid text must be let through before the byte search: a learned stray A9 also occurs inside a
  // valid "é" (C3 A9).
  if (State().words.empty() || ValidUTF8(text)) return nullptr;
  for (const ForeignWord& w : State().words) {
    for (const std::string& run : w.bad_runs) {
      if (text.find(run) != std::string_view::npos) return &w;
    }
  }
  return nullptr;
}

}  // namespace

void LearnCommandWords(const std::vector<std::string>& words) {
  Learned& learned = State();
  learned = {};
  learned.command = "vellora";
  for (size_t i = 0; i < words.size() && i < 2; ++i) learned.command += " " + words[i];
  for (const std::string& word : words) {
    if (!ValidUTF8(word)) learned.words.push_back({word, BadRuns(word)});
  }
}

bool HasForeignWords() { return !State().words.empty(); }

bool CarriesForeignWord(std::string_view text) { return FirstCarried(text) != nullptr; }

std::string ForeignWordRefusal(std::string_view text) {
  const ForeignWord* w = FirstCarried(text);
  if (w == nullptr && HasForeignWords()) w = &State().words.front();
  return fmt::format("{}: {} is not valid UTF-8", State().command, Quote(w == nullptr ? text : w->word));
}

void CheckForeignWord(std::string_view text) {
  if (CarriesForeignWord(text)) throw Error(ForeignWordRefusal(text));
}

}  // namespace vellora::base
