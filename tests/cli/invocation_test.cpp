#include "cli/invocation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"

namespace vellora::test {
namespace {

using cli::Invocation;
using cli::Row;

// Each handler names itself on the output, so a case shows which row ran.
constexpr Row kRows[] = {
    {"get list", "object", [](const Invocation& inv) { inv.out << "get-object"; }},
    {"get", "object field", [](const Invocation& inv) { inv.out << "get-object-or-field"; }},
    {"get", "", [](const Invocation& inv) { inv.out << "get-any"; }},
    {"", "openapi", [](const Invocation& inv) { inv.out << "any-openapi"; }},
};

TEST(Dispatch, FirstMatchingRowRunsElseTheCommandIsRefused) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string ran;    // what the selected handler printed; "" when none ran
    std::string error;  // the refusal; "" when a row ran
  };
  const std::vector<Case> cases = {
      {"first of two matching rows wins", {"get", "object"}, "get-object", ""},
      {"second row for a word only it lists", {"get", "field", "x"}, "get-object-or-field", ""},
      {"empty target list takes any target", {"get", "anything"}, "get-any", ""},
      {"empty target list takes an absent target", {"get"}, "get-any", ""},
      {"empty verb list takes any verb", {"query", "openapi"}, "any-openapi", ""},
      {"words compare exactly", {"Get", "object"}, "", "unsupported command: vellora Get object"},
      {"padded word is another word", {"list", " object"}, "", "unsupported command: vellora list  object"},
      {"no row", {"list", "field", "x"}, "", "unsupported command: vellora list field"},
      {"no words", {}, "", "unsupported command: vellora  "},
      {"a word holding a space is no list",
       {"get list", "object"},
       "",
       "unsupported command: vellora get list object"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    Invocation inv = Invocation::From(c.words, out, err, "/home/dev");
    const Row* found = cli::Find(kRows, inv);
    EXPECT_EQ(found != nullptr, c.error.empty()) << c.name;
    std::string error;
    try {
      cli::Dispatch(kRows, inv);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(out.str(), c.ran) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(err.str(), "") << c.name;
  }
}

TEST(Dispatch, InListMatchesWholeWordsOfTheList) {
  struct Case {
    std::string_view list, word;
    bool in;
  };
  const Case cases[] = {
      {"", "anything", true},         {"", "", true},
      {"init doctor", "init", true},  {"init doctor", "doctor", true},
      {"init doctor", "doc", false},  {"init doctor", "init doctor", false},
      {"init doctor", "", false},     {"init  doctor", "", false},  // doubled space holds no empty word
      {"init doctor", "Init", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::InList(c.list, c.word), c.in) << "[" << c.list << "] [" << c.word << "]";
  }
}

TEST(Dispatch, EachMatchModeReadsTheWordInItsOwnForm) {
  struct Case {
    cli::Match match;
    std::string_view list, word;
    bool in;
  };
  const Case cases[] = {
      {cli::Match::kAsTyped, "help version", "help", true},
      {cli::Match::kAsTyped, "help version", " help", false},
      {cli::Match::kAsTyped, "help version", "Help", false},
      {cli::Match::kTrimmed, "help version", " help\t", true},
      {cli::Match::kTrimmed, "help version", "\u3000help", true},  // an ideographic space is white space
      {cli::Match::kTrimmed, "help version", "Help", false},
      {cli::Match::kTrimmed, "help version", "he lp", false},
      {cli::Match::kTrimmed, "help version", "  ", false},
      {cli::Match::kTrimmed, "", "  ", true},
      {cli::Match::kTrimmedLowerCase, "help version", " HeLP ", true},
      {cli::Match::kTrimmedLowerCase, "help version", "VERSION", true},
      {cli::Match::kTrimmedLowerCase, "Help", "Help", false},  // the list is written lower-case
      {cli::Match::kTrimmedLowerCase, "help version", "help version", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::InList(c.list, c.word, c.match), c.in)
        << static_cast<int>(c.match) << " [" << c.list << "] [" << c.word << "]";
  }
}

TEST(Dispatch, RowsReadTheirWordsByTheirOwnModeAndPredicate) {
  // A row's mode reads the verb and the target alike; `when` sees the invocation.
  constexpr Row kModeRows[] = {
      {.verbs = "plan",
       .targets = "",
       .handler = [](const Invocation& inv) { inv.out << "plan-of-three"; },
       .when = [](const Invocation& inv) { return inv.words.size() == 3; }},
      {.verbs = "plan",
       .targets = "object",
       .handler = [](const Invocation& inv) { inv.out << "plan-trimmed"; },
       .match = cli::Match::kTrimmed},
      {.verbs = "apply",
       .targets = "packet",
       .handler = [](const Invocation& inv) { inv.out << "apply-folded"; },
       .match = cli::Match::kTrimmedLowerCase},
  };
  struct Case {
    std::vector<std::string> words;
    std::string ran;  // "" when no row selects the words
  };
  const Case cases[] = {
      {{"plan", "object", "x"}, "plan-of-three"}, {{"plan", "object"}, "plan-trimmed"},
      {{" plan ", "object "}, "plan-trimmed"},    {{"Plan", "object"}, ""},
      {{" APPLY", "Packet "}, "apply-folded"},    {{"apply", "pack et"}, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    Invocation inv = Invocation::From(c.words, out, err, "/home/dev");
    if (const Row* row = cli::Find(kModeRows, inv)) row->handler(inv);
    EXPECT_EQ(out.str(), c.ran) << ::testing::PrintToString(c.words);
    // Without a subject to ask, a row with a predicate is never selected.
    const Row* by_words = cli::Find(kModeRows, inv.verb, inv.target);
    EXPECT_TRUE(by_words == nullptr || by_words->when == nullptr) << ::testing::PrintToString(c.words);
  }
}

TEST(Invocation, SplitsTheWordsAndRefusesInTwoForms) {
  struct Case {
    std::vector<std::string> words;
    std::string verb, target;
    std::vector<std::string> rest, after_verb;
    std::string line_refusal;
  };
  const Case cases[] = {
      {{}, "", "", {}, {}, "unsupported command: vellora "},
      {{"doc"}, "doc", "", {}, {}, "unsupported command: vellora doc"},
      {{"doc", "list"}, "doc", "list", {}, {"list"}, "unsupported command: vellora doc list"},
      {{"plan", "vador", "p", "{}"},
       "plan",
       "vador",
       {"p", "{}"},
       {"vador", "p", "{}"},
       "unsupported command: vellora plan vador p {}"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    Invocation inv = Invocation::From(c.words, out, err, "/home/dev");
    std::string label = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(inv.verb, c.verb) << label;
    EXPECT_EQ(inv.target, c.target) << label;
    EXPECT_EQ(inv.rest, c.rest) << label;
    EXPECT_EQ(inv.AfterVerb(), c.after_verb) << label;
    EXPECT_EQ(inv.cwd, "/home/dev") << label;
    try {
      cli::UnsupportedLine(inv);
      ADD_FAILURE() << label << ": no refusal";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.line_refusal) << label;
    }
  }
}

}  // namespace
}  // namespace vellora::test
