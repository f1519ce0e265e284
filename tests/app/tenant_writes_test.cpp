// Every write the routing tables hold, met by a service that takes the request and never answers:
// standard error names the request with its outcome unknown and a command of this tool that finds
// out, and that command, run as printed, answers. A stop while the write is in flight says the
// same. A failure before anything is sent names nothing as unknown.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/temp_guard.h"
#include "cli/distribution.h"
#include "httpclient/transport.h"
#include "metadataverbs/dispatcher.h"
#include "modules/endpoints.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace vellora {
namespace {

using test::CliResult;
using test::FakeResponse;
using test::FakeServer;
using test::RecordedRequest;

// The words of a printed command line: blanks split, '...' quotes (with '\'' for a quote inside).
std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      in_word = true;
      size_t end = line.find('\'', i + 1);
      if (end == std::string::npos) end = line.size();
      word += line.substr(i + 1, end - i - 1);
      i = end;
      if (line.compare(i, 4, "'\\''") == 0) {
        word += '\'';
        i += 3;
      }
    } else {
      in_word = true;
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The line of `text` that begins with `prefix`, without the prefix; nullopt when none does.
std::optional<std::string> LineAfter(const std::string& text, const std::string& prefix) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, prefix.size(), prefix) == 0) return text.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return std::nullopt;
}

// A record as any list, detail, save or job answer of the services would carry it.
FakeResponse Finished() {
  return FakeResponse::Json(
      R"({"code":"200","returnCode":"200","result":true,"success":true,"id":"R1","planId":"P1",)"
      R"("operationId":"O1","jobId":"J1","status":"SUCCEEDED","data":{"id":"R1","list":[],"jobId":"J1"}})");
}

struct SeenWrite {
  std::string method;
  std::string path;
};

class TenantWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json env = test::CompleteSolvaneEnv(server_.url());
    env["metadataServiceUrl"] = server_.url();
    env["metadataServiceAccessToken"] = "MST";
    project_.WriteConfig(nlohmann::json{{"use", "dev"}, {"dev", env}}.dump());
  }

  // The writes `words` sends against a service that answers every request.
  std::vector<SeenWrite> WritesOf(const std::vector<std::string>& words, CliResult& result) {
    server_.ClearRoutes();
    server_.On("*", "*", Finished());
    std::vector<SeenWrite> writes;
    httpclient::ScopedRequestObserverForTesting observer([&](const httpclient::Request& r, bool write) {
      if (!write) return;
      const size_t path_at = r.url.find('/', r.url.find("://") + 3);
      std::string path = r.url.substr(path_at);
      writes.push_back({r.method, path.substr(0, path.find('?'))});
    });
    result = test::RunCli(words, project_.path());
    return writes;
  }

  // Runs `words` against a service that drops the connection once it has read `write`, and
  // checks what standard error and a stop in flight say; then runs the printed find-out.
  void ExpectOutcomeUnknownNamed(const std::vector<std::string>& words, const std::string& name) {
    SCOPED_TRACE(name);
    CliResult answered;
    const std::vector<SeenWrite> writes = WritesOf(words, answered);
    ASSERT_FALSE(writes.empty()) << "no write sent\n" << answered;
    const SeenWrite first = writes.front();

    server_.ClearRoutes();
    server_.On("*", "*", [&](const RecordedRequest& r) {
      return r.method == first.method && r.path == first.path ? FakeResponse::Drop() : Finished();
    });
    std::vector<std::string> notes;
    base::ScopedSignalNoteHookForTesting hook(
        [&](const std::string& head, const std::string& lines) { notes.push_back(head + "\n" + lines); });
    const CliResult dropped = test::RunCli(words, project_.path());
    EXPECT_EQ(dropped.status, 1) << dropped;
    const std::string head = "sent with its outcome unknown: " + first.method + " " + first.path;
    EXPECT_NE(dropped.err.find(head + "\n"), std::string::npos) << dropped;
    const std::optional<std::string> find_out = LineAfter(dropped.err, "find out with: ");
    ASSERT_TRUE(find_out.has_value()) << dropped;
    // A stop while the write was in flight says what the lost answer says.
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().substr(0, head.size() + 1), head + "\n");
    EXPECT_NE(notes.front().find("find out with: " + *find_out + "\n"), std::string::npos) << notes.front();

    const std::vector<std::string> check = ShellWords(*find_out);
    ASSERT_GE(check.size(), 2u) << *find_out;
    ASSERT_EQ(check[0], "vellora") << *find_out;
    server_.ClearRoutes();
    server_.On("*", "*", Finished());
    std::vector<SeenWrite> sent_by_check;
    CliResult found = [&] {
      httpclient::ScopedRequestObserverForTesting observer([&](const httpclient::Request& r, bool write) {
        if (write) sent_by_check.push_back({r.method, r.url});
      });
      return test::RunCli({check.begin() + 1, check.end()}, project_.path());
    }();
    EXPECT_EQ(found.status, 0) << *find_out << "\n" << found;
    EXPECT_TRUE(sent_by_check.empty()) << *find_out << " writes";
  }

  FakeServer server_;
  test::TempProject project_{"vellora-writes-*"};
  test::EnvGuard env_{{"VELLORA_EXECUTION_MODE", std::nullopt},
                      {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                      {"VELLORA_ACCESS_TOKEN", std::nullopt},
                      {"VELLORA_METADATA_SERVICE_ACCESS_TOKEN", std::nullopt}};
};

const cli::Distribution kVador = {"vl-fernhollow-vador", "-vador", "vador", "vador"};

// The module endpoint table's writes: a row whose verb is not a read verb.
TEST_F(TenantWritesTest, EveryModuleTableWriteNamesItsOutcomeAndAFindOutThatRuns) {
  for (const modules::EndpointRow& row : modules::ModuleEndpoints()) {
    if (modules::IsReadVerb(row.verb.view())) continue;
    const std::string verb(row.verb.view());
    const std::string module(row.module.view());
    // One body that every module's own checks take: the record, its object, a report's columns
    // and groups, a chart, a dependency's two fields, an API's code.
    ExpectOutcomeUnknownNamed(
        {verb, module, ".",
         R"({"id":"R1","name":"N1","objid":"O1","objecta":"Account","apiCode":"A1","method":"GET",)"
         R"("contentType":"JSON","fields":["f1"],"groups":{"rows":["g1"],"columns":["g2"]},"dateFieldId":"d1",)"
         R"("charts":[{"id":"c1","reportId":"r1"}],"controlField":"cf","dependentField":"df",)"
         R"("mappings":[{"controlValue":"a","allowedValues":["b"]}]})"},
        verb + " " + module);
  }
}

// The MetadataService verbs that change the tenant, in a vador build.
TEST_F(TenantWritesTest, EveryMetadataServiceWriteNamesItsOutcomeAndAFindOutThatRuns) {
  const cli::ScopedDistributionOverride vador(kVador);
  for (std::string_view verb : metadataverbs::WriteVerbs()) {
    std::vector<std::string> words = {std::string(verb), "vador", "."};
    if (verb == "plan") {
      words.insert(words.end(), {"objects", R"({"name":"A"})", "upsert"});
    } else if (verb == "mutate" || verb == "draft-create") {
      words.insert(words.end(), {"objects", "upsert", R"({"name":"A"})"});
    } else if (verb == "draft-update") {
      words.insert(words.end(), {"D 1", R"({"name":"A"})"});
    } else {
      words.push_back("X 1");  // an operation, plan or draft id
    }
    ExpectOutcomeUnknownNamed(words, std::string(verb));
  }
}

// The openapi data commands that change records.
TEST_F(TenantWritesTest, EveryOpenapiWriteNamesItsOutcomeAndAFindOutThatRuns) {
  for (const char* verb : {"create", "update", "delete", "upsert"}) {
    ExpectOutcomeUnknownNamed({verb, "openapi", ".", R"({"objectApiName":"Account","data":{"id":"R1"}})"}, verb);
  }
  ExpectOutcomeUnknownNamed({"submitApproval", "openapi", ".", R"({"relatedId":"R1","fprId":"F1"})"},
                            "submitApproval");
}

// The families served by handlers of their own rather than table rows: each verb that changes the
// tenant, in the form its usage gives.
TEST_F(TenantWritesTest, EveryHandlerWriteNamesItsOutcomeAndAFindOutThatRuns) {
  const std::vector<std::vector<std::string>> lines = {
      {"save", "trigger", ".", R"({"id":"T1","name":"T1","objectApi":"Account","triggerBody":"x"})"},
      {"delete", "trigger", ".", "T1"},
      {"create", "customPage", ".", R"({"pageApi":"p1","pageLabel":"P"})"},
      {"update", "customPage", ".", "p1", R"({"pageApi":"p1","pageLabel":"Q"})"},
      {"delete", "customPage", ".", "p1"},
      {"delete", "pagecomponent", "C1", "."},
      // Commands of the current project, which name no project word where others do.
      {"create", "staticResource", "s1", "a.txt"},
      {"create", "triggers", R"({"id":"T2","name":"T2","objectApi":"Account","triggerBody":"x"})"},
      // The positional form names the object the rule list reads.
      {"create", "validationRule", ".", "a01", "rn", "amount > 0", "bad"},
  };
  project_.Write("a.txt", "static");
  for (const std::vector<std::string>& words : lines) ExpectOutcomeUnknownNamed(words, words[0] + " " + words[1]);
}

// Nothing was sent when nobody listens: a plain failure, no request named as unknown.
TEST_F(TenantWritesTest, AFailureBeforeSendingNamesNothingAsUnknown) {
  std::string closed;
  {
    FakeServer gone;
    closed = gone.url();
  }
  nlohmann::json env = test::CompleteSolvaneEnv(closed);
  env["metadataServiceUrl"] = closed;
  project_.WriteConfig(nlohmann::json{{"use", "dev"}, {"dev", env}}.dump());
  const cli::ScopedDistributionOverride vador(kVador);
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"rollback", "vador", ".", "op1"},
           {"create", "role", ".", R"({"name":"N1"})"},
           {"create", "openapi", ".", R"({"objectApiName":"Account","data":{}})"}}) {
    const CliResult r = test::RunCli(words, project_.path());
    EXPECT_EQ(r.status, 1) << words[0] << " " << words[1] << "\n" << r;
    EXPECT_EQ(r.err.find("outcome unknown"), std::string::npos) << r;
  }
}

}  // namespace
}  // namespace vellora
