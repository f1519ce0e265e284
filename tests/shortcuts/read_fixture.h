// A solvane project whose active environment names a fake MetadataService, for the shortcut
// reads: a table of cases runs each command line and checks the one request it sends (or the
// error and that nothing was sent).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/distribution.h"
#include "cli_fixture.h"
#include "jsonx/writer.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {

// One command line ("P" stands for the project path) and what it must do: send `request`
// ("METHOD /path?query", with `body` for a POST) and print the answer, or fail with `error`.
struct ShortcutReadCase {
  std::string name;
  std::vector<std::string> words;
  std::string request;  // "" when the command must fail
  std::string error = {};
  std::string body = {};  // compact JSON of a POST body
};

class ShortcutReadTest : public ShortcutCliTest {
 protected:
  // Keys out of order and a long integer: the answer must print as received.
  static constexpr const char* kAnswer = R"({"z":true,"a":{"n":12345678901234567}})";
  static constexpr const char* kPrintedAnswer =
      "{\n  \"z\": true,\n  \"a\": {\n    \"n\": 12345678901234567\n  }\n}\n";
  static constexpr const char* kProviderLine =
      "vellora low-code provider: vador (strict_distribution; safety=native_plan_apply_rollback)\n";

  ShortcutReadTest() {
    fake_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"capabilities":[]})"));
    fake_.On("GET", "*", FakeResponse::Json(kAnswer));
    fake_.On("POST", "*", FakeResponse::Json(kAnswer));
    Configure(fake_.url());
    project_.Write("spec.json", R"({"object":"Account","fields":["Name"],"n":12345678901234567})");
  }

  // The active environment "dev" with `url` as the MetadataService address and a token.
  void Configure(const std::string& url) const {
    nlohmann::json env = {{"metadataService", {{"url", url}}}, {"accessToken", "AT0"}};
    project_.WriteConfig(jsonx::Marshal(nlohmann::json{{"use", "dev"}, {"dev", env}}));
  }

  // The error as app::Run prints it after the provider line.
  static std::string Printed(const std::string& message) {
    return std::string(kProviderLine) + "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message +
           "\n\n";
  }

  // Runs every case: a read sends exactly its request and prints the answer; a failure prints its
  // message and sends nothing.
  void RunCases(const std::vector<ShortcutReadCase>& cases) {
    for (const ShortcutReadCase& c : cases) {
      fake_.ClearRequests();
      CliResult r = Run(c.words);
      std::vector<RecordedRequest> sent = fake_.requests();
      if (c.request.empty()) {
        EXPECT_EQ(r.status, 1) << c.name << r;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, Printed(c.error)) << c.name;
        EXPECT_TRUE(sent.empty()) << c.name << ": " << sent.front().Summary();
        continue;
      }
      ASSERT_EQ(r.status, 0) << c.name << r;
      EXPECT_EQ(r.out, kPrintedAnswer) << c.name;
      ASSERT_EQ(sent.size(), 1u) << c.name;
      EXPECT_EQ(sent[0].Summary(), c.request) << c.name;
      if (!c.body.empty()) {
        EXPECT_EQ(sent[0].Header("content-type"), "application/json; charset=utf-8") << c.name;
        EXPECT_EQ(sent[0].body, c.body) << c.name;
      }
    }
  }
};

}  // namespace vellora::test
