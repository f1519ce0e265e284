// ctest runs the test program in entries (shards, or one per test) chosen by a gtest filter, and
// `ctest -L <folder>` selects them by label. The check: every test the program holds is run by
// exactly one entry, and that entry is labelled with the folder under tests/ its file is in, so a
// folder's label runs the whole folder however the shards were cut. The tests are the program's
// own registry (each test's file as compiled) and the entries what ctest lists for this build; the
// check is also run on small made-up lists that break it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/binary.h"
#include "support/build_paths.h"

namespace vellora::test {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string filter;  // the gtest filter the entry runs the program with
  std::set<std::string> labels;
};

struct ProgramTest {
  std::string name;  // Suite.Test
  std::string folder;
};

std::vector<std::string> Split(std::string_view text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(at, start)) != std::string_view::npos; start = end + 1) {
    parts.emplace_back(text.substr(start, end - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// gtest's filter patterns: `*` any text, `?` one character.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchesPattern(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  return !name.empty() && (pattern.front() == '?' || pattern.front() == name.front()) &&
         MatchesPattern(pattern.substr(1), name.substr(1));
}

bool MatchesAny(const std::string& patterns, std::string_view name) {
  for (const std::string& pattern : Split(patterns, ':')) {
    if (!pattern.empty() && MatchesPattern(pattern, name)) return true;
  }
  return false;
}

// A gtest filter, "POSITIVE-NEGATIVE": the name matches a positive pattern (none: every name)
// and no negative one.
bool FilterSelects(std::string_view filter, std::string_view name) {
  const size_t dash = filter.find('-');
  const std::string positive(filter.substr(0, dash));
  const std::string negative(dash == std::string_view::npos ? "" : filter.substr(dash + 1));
  return (positive.empty() || MatchesAny(positive, name)) && !MatchesAny(negative, name);
}

// What is wrong with how `entries` run `tests`, one line per fault.
std::vector<std::string> EntryFaults(const std::vector<Entry>& entries,
                                     const std::vector<ProgramTest>& tests) {
  std::vector<std::string> faults;
  for (const ProgramTest& test : tests) {
    std::vector<const Entry*> running;
    for (const Entry& entry : entries) {
      if (FilterSelects(entry.filter, test.name)) running.push_back(&entry);
    }
    if (running.empty())
      faults.push_back(test.name + " (tests/" + test.folder + ") is run by no ctest entry");
    if (running.size() > 1) {
      std::string names;
      for (const Entry* entry : running) names += " " + entry->name;
      faults.push_back(test.name + " is run by more than one ctest entry:" + names);
    }
    for (const Entry* entry : running) {
      if (entry->labels.count(test.folder) == 0) {
        faults.push_back(test.name + " (tests/" + test.folder + ") is run by " + entry->name +
                         ", which is not labelled " + test.folder);
      }
    }
  }
  return faults;
}

// The folder under tests/ of a test file as the compiler named it (absolute, or relative to the
// build when the compiler cache rewrote it): the one after the last `tests` whose rest is a file
// of the checkout's tests/.
std::string TestFolderOf(const std::string& file) {
  const fs::path root = fs::path(kSourceDirPath) / "tests";
  const std::vector<std::string> parts = Split(file, '/');
  for (size_t i = parts.size(); i-- > 0;) {
    if (parts[i] != "tests" || i + 2 >= parts.size()) continue;
    fs::path rest;
    for (size_t j = i + 1; j < parts.size(); ++j) rest /= parts[j];
    if (fs::is_regular_file(root / rest)) return parts[i + 1];
  }
  return "";
}

std::vector<ProgramTest> ProgramTests() {
  std::vector<ProgramTest> tests;
  const testing::UnitTest& program = *testing::UnitTest::GetInstance();
  for (int s = 0; s < program.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *program.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      tests.push_back({std::string(info.test_suite_name()) + "." + info.name(), TestFolderOf(info.file())});
    }
  }
  return tests;
}

// The entries ctest lists for this build: each one's filter from its GTEST_FILTER or its
// --gtest_filter argument.
std::vector<Entry> CTestEntries() {
  const CliResult listed = RunProgram(kCTestCommand, {"--test-dir", kBuildDirPath, "--show-only=json-v1"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<Entry> entries;
  if (listed.status != 0) return entries;
  const nlohmann::json doc = nlohmann::json::parse(listed.out);
  for (const nlohmann::json& test : doc.at("tests")) {
    Entry entry{test.at("name").get<std::string>(), "", {}};
    bool filtered = false;
    for (const std::string& word : test.value("command", std::vector<std::string>{})) {
      if (word.rfind("--gtest_filter=", 0) == 0) {
        entry.filter = word.substr(15);
        filtered = true;
      }
    }
    for (const nlohmann::json& property : test.value("properties", nlohmann::json::array())) {
      const std::string name = property.at("name").get<std::string>();
      if (name == "LABELS") {
        for (const nlohmann::json& label : property.at("value"))
          entry.labels.insert(label.get<std::string>());
      } else if (name == "ENVIRONMENT") {
        for (const nlohmann::json& setting : property.at("value")) {
          const std::string text = setting.get<std::string>();
          if (text.rfind("GTEST_FILTER=", 0) == 0) {
            entry.filter = text.substr(13);
            filtered = true;
          }
        }
      }
    }
    EXPECT_TRUE(filtered) << "ctest entry " << entry.name << " runs the program without a filter";
    entries.push_back(entry);
  }
  return entries;
}

TEST(TestShards, EveryTestRunsOnceInAnEntryLabelledWithItsFolder) {
  const std::vector<ProgramTest> tests = ProgramTests();
  std::map<std::string, int> per_folder;
  for (const ProgramTest& test : tests) {
    EXPECT_FALSE(test.folder.empty()) << test.name << " is not in a folder under tests/";
    ++per_folder[test.folder];
  }
  // This very test is one of them, filed under its own folder.
  EXPECT_GT(per_folder["source"], 0);

  const std::vector<Entry> entries = CTestEntries();
  ASSERT_FALSE(entries.empty()) << "ctest lists no entry for " << kBuildDirPath;
  for (const std::string& fault : EntryFaults(entries, tests)) ADD_FAILURE() << fault;
}

TEST(TestShards, TheCheckFindsATestRunTwiceOrNeverOrUnderAnotherLabel) {
  const std::vector<ProgramTest> tests = {
      {"Alpha.One", "app"}, {"Alpha.KilledTwo", "app"}, {"Beta.One", "data"}, {"Gamma.One", "secrets"}};
  const Entry first{"app/0", "Alpha.*:Beta.*-*.Killed*", {"app", "data"}};
  const Entry forking{"forking/0", "Alpha.KilledTwo", {"app"}};
  const Entry rest{"rest", "-Alpha.*:Beta.*:Alpha.KilledTwo", {"app", "data", "secrets"}};
  EXPECT_EQ(EntryFaults({first, forking, rest}, tests), std::vector<std::string>{});

  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"a shard labelled only by its first folder",
       {{"app/0", first.filter, {"app"}}, forking, rest},
       "Beta.One (tests/data) is run by app/0, which is not labelled data"},
      {"a rest shard without every folder's label",
       {first, forking, {"rest", rest.filter, {"app", "data"}}},
       "Gamma.One (tests/secrets) is run by rest, which is not labelled secrets"},
      {"a forking test that no shard names nor rest runs",
       {first, {"rest", "-Alpha.*:Beta.*:*.Killed*", rest.labels}},
       "Alpha.KilledTwo (tests/app) is run by no ctest entry"},
      {"a forking test left in its suite's shard",
       {{"app/0", "Alpha.*:Beta.*", first.labels}, forking, rest},
       "Alpha.KilledTwo is run by more than one ctest entry: app/0 forking/0"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = EntryFaults(c.entries, tests);
    EXPECT_EQ(faults, std::vector<std::string>{c.fault}) << c.what;
  }
}

}  // namespace
}  // namespace vellora::test
