// The source tree keeps its layers and its naming form: every include goes down the order of
// src/layers.txt (folders, then the live replay's stages), an internal header stays in its folder,
// and no header declares a function in lowerCamel, nor one at namespace scope (an exported one) in
// lower case but for the names a library looks for. The checks read the checkout the tests were
// built from; each is also run on a small tree of its own that breaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "source/source_text.h"
#include "support/build_paths.h"

namespace vellora::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The order of src/layers.txt: a folder's rank among the folders, a live replay stage's among the
// stages. The files directly in src/livereplay/ rank above every stage.
struct Layers {
  std::map<std::string, int> folders;
  std::map<std::string, int> stages;
};

Layers ReadLayers(const fs::path& file) {
  Layers layers;
  for (const std::string& raw : Lines(ReadAll(file))) {
    const std::string line(Trimmed(raw));
    if (line.empty() || line.front() == '#') continue;
    if (line.rfind("livereplay/", 0) == 0) {
      layers.stages.emplace(line.substr(11), static_cast<int>(layers.stages.size()));
    } else {
      layers.folders.emplace(line, static_cast<int>(layers.folders.size()));
    }
  }
  return layers;
}

constexpr std::string_view kTopStage = "";

// The stage of a file under src/livereplay/, given its path below src/: its sub-folder, or
// kTopStage for a file directly in src/livereplay/.
std::string StageOf(const std::string& relative) {
  const size_t first = relative.find('/');
  const size_t second = relative.find('/', first + 1);
  return second == std::string::npos ? std::string(kTopStage)
                                     : relative.substr(first + 1, second - first - 1);
}

std::string FolderOf(const std::string& relative) { return relative.substr(0, relative.find('/')); }

bool IsInternalHeader(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name == "internal.h" || (name.size() > 11 && name.substr(name.size() - 11) == "_internal.h");
}

// The path a line includes with quotes, or "" for any other line.
std::string QuotedInclude(std::string_view line) {
  line = Trimmed(line);
  if (line.rfind("#include \"", 0) != 0) return "";
  line.remove_prefix(10);
  return std::string(line.substr(0, line.find('"')));
}

bool IsLowerCamel(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  if (name.find('_') != std::string_view::npos) return false;
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The lower-case names a library calls by name: JSON conversions and the error-code hook.
bool IsLibraryName(std::string_view name) {
  return name == "to_json" || name == "from_json" || name == "make_error_code";
}

// The fault of a function name a header declares: lowerCamel anywhere, or all lower case on a
// line that starts at the margin, where namespace-scope (exported) declarations stand; members
// such as size() or path() are indented.
bool IsMisnamed(std::string_view name, bool at_margin) {
  if (IsLowerCamel(name)) return true;
  if (!at_margin || name.empty() || name.front() < 'a' || name.front() > 'z' || IsLibraryName(name))
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The name a header line declares as a function when it reads as one: a return type, then the
// name and its opening parenthesis. Calls inside inline bodies (after `return`, `=`, `.` or an
// opening parenthesis) and preprocessor or comment lines are not declarations.
std::string DeclaredFunction(std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.front() == '#' || line.rfind("//", 0) == 0 || line.front() == '*') return "";
  const size_t paren = line.find('(');
  if (paren == std::string_view::npos) return "";
  size_t begin = paren;
  while (begin > 0 && IsIdentifierChar(line[begin - 1])) --begin;
  const std::string_view name = line.substr(begin, paren - begin);
  const std::string_view before = Trimmed(line.substr(0, begin));
  if (name.empty() || before.empty()) return "";
  if (before.find_first_of("=.(,;{}") != std::string_view::npos ||
      before.find("->") != std::string_view::npos)
    return "";
  for (std::string_view keyword :
       {"return", "co_return", "throw", "case", "else", "new", "delete", "using"}) {
    if (before == keyword || before.rfind(std::string(keyword) + " ", 0) == 0) return "";
  }
  const char last = before.back();
  if (!IsIdentifierChar(last) && last != '>' && last != '*' && last != '&') return "";
  return std::string(name);
}

// Every fault of the tree under `src` against its layers file, one line each.
std::vector<std::string> LayerFaults(const fs::path& src) {
  const Layers layers = ReadLayers(src / "layers.txt");
  std::vector<std::string> faults;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, src).generic_string();
    if (relative.find('/') == std::string::npos) continue;
    const std::string folder = FolderOf(relative);
    const auto rank = layers.folders.find(folder);
    if (rank == layers.folders.end()) {
      faults.push_back(relative + ": folder " + folder + " is not listed in src/layers.txt");
      continue;
    }
    const bool is_header = file.extension() == ".h";
    int line_number = 0;
    for (const std::string& line : Lines(ReadAll(file))) {
      ++line_number;
      const std::string where = relative + ":" + std::to_string(line_number) + ": ";
      if (is_header) {
        const std::string name = DeclaredFunction(line);
        const bool at_margin = !line.empty() && line.front() != ' ' && line.front() != '\t';
        if (IsMisnamed(name, at_margin)) faults.push_back(where + "function " + name + " is not named in UpperCamel");
      }
      const std::string target = QuotedInclude(line);
      if (target.empty() || target.find('/') == std::string::npos) continue;
      const std::string target_folder = FolderOf(target);
      const auto target_rank = layers.folders.find(target_folder);
      if (target_rank == layers.folders.end()) continue;  // not a folder of src/
      if (IsInternalHeader(target) &&
          target.substr(0, target.rfind('/')) != relative.substr(0, relative.rfind('/'))) {
        faults.push_back(where + "includes " + target + ", internal to another folder");
      }
      if (target_rank->second > rank->second) {
        faults.push_back(where + "includes " + target + ", a layer above " + folder);
        continue;
      }
      if (folder != "livereplay" || target_folder != "livereplay") continue;
      const std::string stage = StageOf(relative);
      const std::string target_stage = StageOf(target);
      if (stage == target_stage) continue;
      if (target_stage == kTopStage) {
        faults.push_back(where + "includes " + target + ", above every live replay stage");
        continue;
      }
      const auto at = layers.stages.find(stage);
      const auto to = layers.stages.find(target_stage);
      if (to == layers.stages.end()) {
        faults.push_back(where + "stage " + target_stage + " is not listed in src/layers.txt");
      } else if (stage != kTopStage && at == layers.stages.end()) {
        faults.push_back(where + "stage " + stage + " is not listed in src/layers.txt");
      } else if (stage != kTopStage && to->second > at->second) {
        faults.push_back(where + "includes " + target + ", a stage above " + stage);
      }
    }
  }
  return faults;
}

TEST(SourceLayers, TheCheckoutKeepsItsLayersAndNames) {
  const std::vector<std::string> faults = LayerFaults(fs::path(kSourceDirPath) / "src");
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// A small tree that breaks one rule at a time, each fault found where it is and nowhere else.
class SourceLayersFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vellora-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    Write("layers.txt",
          "# lowest first\nbase\nmetadata\nlivereplay\napp\n\nlivereplay/contract\nlivereplay/planning\n");
    Write("base/text.h", "#pragma once\nint TrimAll(int a);\n");
    Write("metadata/internal.h", "#pragma once\n");
    Write("metadata/client.cpp", "#include \"metadata/internal.h\"\n#include \"base/text.h\"\n");
    Write("livereplay/contract/catalog.h", "#pragma once\n#include \"metadata/client.h\"\n");
    Write("livereplay/planning/worklist.h",
          "#pragma once\n#include \"livereplay/contract/catalog.h\"\n"
          "inline int Twice(int a) { return helperValue(a) * 2; }\n");
    Write("livereplay/scan_words.cpp", "#include \"livereplay/planning/worklist.h\"\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }

  fs::path root_;
};

TEST_F(SourceLayersFaults, ASoundTreeHasNone) { EXPECT_EQ(Joined(LayerFaults(root_)), ""); }

TEST_F(SourceLayersFaults, EachBrokenRuleIsFound) {
  struct Case {
    const char* file;
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"base/up.cpp", "#include \"metadata/client.h\"\n",
       "base/up.cpp:1: includes metadata/client.h, a layer above base\n"},
      {"livereplay/contract/up.cpp", "\n#include \"livereplay/planning/worklist.h\"\n",
       "livereplay/contract/up.cpp:2: includes livereplay/planning/worklist.h, a stage above contract\n"},
      {"livereplay/planning/top.cpp", "#include \"livereplay/scan_words.h\"\n",
       "livereplay/planning/top.cpp:1: includes livereplay/scan_words.h, above every live replay stage\n"},
      {"livereplay/planning/peek.cpp", "#include \"metadata/internal.h\"\n",
       "livereplay/planning/peek.cpp:1: includes metadata/internal.h, internal to another folder\n"},
      {"livereplay/sync/new.cpp", "#include \"livereplay/contract/catalog.h\"\n",
       "livereplay/sync/new.cpp:1: stage sync is not listed in src/layers.txt\n"},
      {"shortcuts/new.cpp", "\n", "shortcuts/new.cpp: folder shortcuts is not listed in src/layers.txt\n"},
      {"base/names.h", "#pragma once\nstd::string trimAll(std::string_view text);\n",
       "base/names.h:2: function trimAll is not named in UpperCamel\n"},
      {"app/names.h", "  static nlohmann::ordered_json toJSON(const Row& row);\n",
       "app/names.h:1: function toJSON is not named in UpperCamel\n"},
      {"metadata/scan.h", "#pragma once\nvoid scan(Client& c, std::ostream& out);\n",
       "metadata/scan.h:2: function scan is not named in UpperCamel\n"},
      {"base/json.h", "template <typename R>\nR remarshal_all(const nlohmann::json& value) {\n",
       "base/json.h:2: function remarshal_all is not named in UpperCamel\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, c.text);
    EXPECT_EQ(Joined(LayerFaults(root_)), c.fault);
    fs::remove(root_ / c.file);
  }
}

TEST(SourceLayersNames, OnlyMisnamedDeclarationsAreFaults) {
  struct Case {
    const char* line;
    const char* declared;  // the name the check reports, or ""
  };
  const Case cases[] = {
      {"std::string trimAll(std::string_view text);", "trimAll"},
      {"inline constexpr bool isBlank(char c) {", "isBlank"},
      {"const std::vector<Row>& allRows();", "allRows"},
      {"  return helperValue(a) * 2;", ""},
      {"  out.putText(key, value);", ""},
      {"  int total = sumOf(rows);", ""},
      {"bool (*accepts)(std::string_view word);", ""},
      {"// Calls makeThing(x) when asked.", ""},
      {"void to_json(nlohmann::json& j, const Row& row);", ""},
      {"std::string TrimAll(std::string_view text);", ""},
      {"  explicit Reader(std::string_view text);", ""},
      {"#define MAKE_NAME(x) makeName(x)", ""},
      {"bool succeeded(const nlohmann::json& answer);", "succeeded"},
      {"std::error_code make_error_code(Errc e);", ""},
      {"void from_json(const nlohmann::json& j, Row& row);", ""},
      {"  const std::string& path() const { return root_; }", ""},
      {"  size_t size() const;", ""},
      {"\tbool empty() const;", ""},
  };
  for (const Case& c : cases) {
    const std::string name = DeclaredFunction(c.line);
    const bool at_margin = c.line[0] != ' ' && c.line[0] != '\t';
    EXPECT_EQ(IsMisnamed(name, at_margin) ? name : "", c.declared) << c.line;
  }
}

}  // namespace
}  // namespace vellora::test
