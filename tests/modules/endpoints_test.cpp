#include "modules/endpoints.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "support/golden.h"

namespace vellora::test {
namespace {

using modules::Endpoint;
using modules::FindEndpoint;
using modules::ModuleEndpoints;

// The whole table, one row a line ("<module> <verb> -> <base> <path>") in its own order, so a
// changed, added or lost row shows as a line of the golden file's diff. Each row is also what
// FindEndpoint finds for its words: a pair given twice would leave its second row unreachable.
TEST(ModuleEndpoints, EveryRowAsTheGoldenFileHoldsIt) {
  std::string text;
  std::set<std::pair<std::string_view, std::string_view>> pairs;
  for (const modules::EndpointRow& row : ModuleEndpoints()) {
    text += fmt::format("{} {} -> {} {}\n", row.module.view(), row.verb.view(), row.target.base.view(),
                        row.target.path.view());
    EXPECT_TRUE(pairs.emplace(row.module, row.verb).second) << row.module << " " << row.verb << " twice";
    const Endpoint* found = FindEndpoint(row.module, row.verb);
    ASSERT_NE(found, nullptr) << row.module << " " << row.verb;
    EXPECT_EQ(found->base, row.target.base.view()) << row.module << " " << row.verb;
    EXPECT_EQ(found->path, row.target.path.view()) << row.module << " " << row.verb;
  }
  ExpectGolden(text, "tests/modules/testdata/endpoints.txt");
}

TEST(ModuleEndpoints, WordsMatchExactly) {
  struct Case {
    std::string_view module, verb;
  };
  const Case missing[] = {
      {"Role", "get"},
      {"role", "Get"},
      {" role", "get"},
      {"role", "get "},
      {"apiRegister", "get"},
      {"reportTabular", "get"},
      {"reportTabular", "delete"},
      {"fields", "get"},
      {"menu", "update"},
      {"dashboard", "getlist"},
      {"", ""},
  };
  for (const Case& c : missing) {
    EXPECT_EQ(FindEndpoint(c.module, c.verb), nullptr) << "'" << c.module << "' '" << c.verb << "'";
  }
}

}  // namespace
}  // namespace vellora::test
