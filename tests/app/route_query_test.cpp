#include "app/route_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellora::test {
namespace {

struct RouteQueryCase {
  std::vector<std::string> words;
  app::RouteName route;
  bool served;
};

TEST(RouteQueryTest, NamesTheRouteAndWhetherItsHandlerServesTheWords) {
  using R = app::RouteName;
  const std::vector<RouteQueryCase> cases = {
      {{}, R::kUsage, true},
      {{"doc"}, R::kDoc, true},
      {{"doc", "list", "devguide"}, R::kDoc, false},
      {{"doc", "no-such-module"}, R::kDoc, false},
      {{"version"}, R::kOneWord, true},
      {{"domains", "--format", "table"}, R::kInformation, true},
      {{"init", "project-layout"}, R::kProjectLayout, true},
      {{"advise", "testing"}, R::kTesting, true},
      {{"plan", "vador", "."}, R::kMetadata, true},
      {{"rollback", "metadata"}, R::kMetadata, true},
      {{"frobnicate", "vador"}, R::kMetadata, false},
      {{"plan", "objects", "."}, R::kMetadataPlan, true},
      {{"get", "openapi"}, R::kOpenapi, true},
      {{"create", "classes", "."}, R::kModule, true},
      // A pair the module's own handler serves, not the endpoint table.
      {{"create", "customPage", "."}, R::kModule, true},
      {{"get", "no-such-module"}, R::kModule, false},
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
