#include "app/route_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora::test {
namespace {

struct RouteQueryCase {
  std::vector<std::string> words;
  int route;
  bool served;
};

TEST(RouteQueryTest, NamesTheRouteAndWhetherItsHandlerServesTheWords) {
  const std::vector<RouteQueryCase> cases = {
      {{}, 1, true},
      {{"doc"}, 2, true},
      {{"doc", "list", "devguide"}, 2, false},
      {{"doc", "no-such-module"}, 2, false},
      {{"version"}, 3, true},
      {{"domains", "--format", "table"}, 4, true},
      {{"init", "project-layout"}, 5, true},
      {{"advise", "testing"}, 11, true},
      {{"plan", "vador", "."}, 12, true},
      {{"rollback", "metadata"}, 12, true},
      {{"frobnicate", "vador"}, 12, false},
      {{"plan", "objects", "."}, 15, true},
      {{"get", "openapi"}, 17, true},
      {{"create", "classes", "."}, 18, true},
      // A row whose handler is not in this build still takes the pair.
      {{"create", "customPage", "."}, 18, true},
      {{"get", "no-such-module"}, 18, false},
  };
  for (const RouteQueryCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const app::RouteAnswer answer = app::QueryRoute(c.words);
    EXPECT_EQ(answer.route, c.route);
    EXPECT_EQ(app::RouteOf(c.words), c.route);
    EXPECT_EQ(answer.served, c.served) << answer.why;
    EXPECT_EQ(answer.why.empty(), c.served);
  }
}

}  // namespace
}  // namespace vellora::test
