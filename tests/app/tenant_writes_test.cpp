// Every command the tool's usage names (its own help text, every verb and target), in a solvane and
// a meridane project and in both builds: a command that writes, met by a service that does the
// write and then answers without showing a refusal (a gateway's 502 or 504, a 500, JSON cut short
// by the close, an HTML page, no answer at all), names the write as unknown with a find-out that,
// run as printed against a service holding the record, shows that record; a refusal (a 4xx) names
// nothing unknown; a read is never named. Which request writes is learnt from outside the code:
// each request of a command is broken in turn, and only the one broken may be named.
#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <memory>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/distribution.h"
#include "httpclient/transport.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/saved_record_lines.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"
#include "version/text_assets.h"

namespace vellora {
namespace {

using test::CliResult;
using test::FakeResponse;
using test::FakeServer;
using test::RecordedRequest;
using test::ShellWords;

// The line of `text` that begins with `prefix`, without the prefix; nullopt when none does.
std::optional<std::string> LineAfter(const std::string& text, const std::string& prefix) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, prefix.size(), prefix) == 0)
      return text.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return std::nullopt;
}

// A service that holds the record every command works on: id R1, named N1, in the shapes the
// services' answers carry it (a save's echo, a list, a detail, a job, a plan, a tracking state).
FakeResponse Holding() {
  static const std::string body = nlohmann::json{
      {"code", "200"},
      {"returnCode", "200"},
      {"result", true},
      {"success", true},
      {"id", "R1"},
      {"name", "N1"},
      {"planId", "P1"},
      {"operationId", "O1"},
      {"jobId", "J1"},
      {"status", "SUCCEEDED"},
      {"data",
       {{"id", "R1"},
        {"name", "N1"},
        {"jobId", "J1"},
        {"objid", "Account"},
        {"objectId", "Account"},
        {"prefix", "acc"},
        {"istracked", true},
        {"enabled", true},
        {"allowFeedEdit", true},
        {"allowGroupArchived", true},
        {"allowInvite", true},
        {"emailDomains", "r1.example"},
        {"list", {{{"id", "R1"}, {"name", "N1"}}}},
        {"fields", {{{"id", "R1"}, {"apiname", "N1"}, {"label", "N1"}, {"isTracked", true}, {"type", "S"}}}}}}}
                                        .dump();
  return FakeResponse::Json(body);
}

// The answers after the service did the write that show no refusal, and a refusal.
struct Answer {
  const char* name;
  FakeResponse response;
};

std::vector<Answer> AnswersThatShowNoRefusal() {
  const std::string cut =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
      R"({"code":"200","result":true,"data":{"id":"R)";
  return {{"gateway 502", FakeResponse::Text("Bad Gateway", 502)},
          {"gateway 504", FakeResponse::Text("Gateway Timeout", 504)},
          {"service 500", FakeResponse::Json(R"({"code":"500"})", 500)},
          {"JSON cut by the close", FakeResponse::Raw(cut)},
          {"HTML page", FakeResponse::Text("<html><body>sign in</body></html>")},
          {"dropped", FakeResponse::Drop()}};
}

// A word of the usage that stands for a value: the value given for it.
std::optional<std::string> Filler(const std::string& placeholder, const std::string& verb, const std::string& target) {
  static const std::map<std::string, std::string> kValues = {
      {"projectPath", "."},  {"object", "Account"},  {"objid", "Account"},     {"name", "N1"},
      {"layoutName", "N1"},  {"quarterName", "Q1"},  {"text", "unused"},       {"controlField", "cf"},
      {"dependentField", "df"}, {"rate", "2"},       {"decimalDigits", "2"},   {"n", "2"},
      {"year", "2026"},      {"startDate", "2026-01-01"}, {"beginDate", "2026-01-01"},
      {"endDate", "2026-12-31"}, {"currencyCode", "USD"}, {"field1,field2", "f1"}, {"indexRef,...", "ix1"},
      {"operation", "insert"}, {"domain", "objects"}, {"mutation", "upsert"},  {"section", "s1"},
      {"value", "v1"},       {"filePath", "a.txt"},  {"file", "a.txt"},        {"outputPath", "out.bin"},
      {"profileIds", "R1"},  {"pageIds", "R1"},      {"lang", "zh"},           {"env", "dev"},
      {"projectCode", "P1"}, {"dir", "out"},         {"apiName", "N1"},        {"version", "1"},
      {"objectApi/TriggerName", "Account/T1"}, {"objectApi/TriggerName|TriggerName", "Account/T1"},
      {"ClassName", "N1"},   {"TimerName", "N1"},    {"path", "."},            {"group-or-resource", "objects"},
      {"name|.", "p1"},      {"url", "http://127.0.0.1:9"}, {"pageApi", "N1"}};
  if (auto it = kValues.find(placeholder); it != kValues.end()) return it->second;
  if (placeholder.find("Json") != std::string::npos || placeholder.find("json") != std::string::npos ||
      placeholder.find('@') != std::string::npos || placeholder == "...") {
    static const std::map<std::string, std::string> kBodies = {
        {"openapi", R"({"objectApiName":"Account","data":{"id":"R1","name":"N1"}})"},
        {"vlchat", R"({"enabled":true,"allowFeedEdit":true,"allowGroupArchived":true,"allowInvite":false})"},
        {"feedTracking", R"({"object":"Account","enabled":true,"trackedFields":["N1"]})"},
        {"fieldTracking", R"({"object":"Account","trackedFields":["N1"]})"},
        {"trigger", R"({"id":"R1","name":"N1","objectApi":"Account","triggerBody":"x"})"},
        {"triggers", R"({"id":"R1","name":"N1","objectApi":"Account","triggerBody":"x"})"},
        {"customPage", R"({"pageApi":"N1","pageLabel":"N1"})"},
        {"dataBulk", R"([{"name":"N1"}])"},
        {"vador", R"({"name":"N1","id":"R1"})"},
        {"metadata", R"({"name":"N1","id":"R1"})"}};
    if (verb == "submitApproval") return R"({"relatedId":"R1","fprId":"F1"})";
    if (auto it = kBodies.find(target); it != kBodies.end()) return it->second;
    // One body every module's own checks take: the record, its object, a report's columns and
    // groups, a chart, a dependency's two fields, an API's code, a role's parent.
    return R"({"id":"R1","name":"N1","objid":"Account","object":"Account","objecta":"Account","apiCode":"A1",)"
           R"("method":"GET","contentType":"JSON","fields":["f1"],"groups":{"rows":["g1"],"columns":["g2"]},)"
           R"("dateFieldId":"d1","charts":[{"id":"c1","reportId":"r1"}],"controlField":"cf","dependentField":"df",)"
           R"("mappings":[{"controlValue":"a","allowedValues":["b"]}],"formula":"1=1","parent":"R1"})";
  }
  // Every other name of one record: an id, a selector, a name or id.
  if (placeholder.find("Id") != std::string::npos || placeholder.find("id") != std::string::npos ||
      placeholder.find("selector") != std::string::npos || placeholder.find("Selector") != std::string::npos)
    return "R1";
  return std::nullopt;
}

// One command of the usage, with values for its placeholders.
struct Command {
  std::string line;  // as the usage prints it
  std::vector<std::string> words;
};

// The alternatives of a usage word: "<a|b>" and "a|b" give a and b, any other word itself.
std::vector<std::string> Alternatives(std::string word) {
  if (word.starts_with('<') && word.ends_with('>')) word = word.substr(1, word.size() - 2);
  std::vector<std::string> got;
  for (size_t start = 0;;) {
    const size_t bar = word.find('|', start);
    got.push_back(word.substr(start, bar - start));
    if (bar == std::string::npos) return got;
    start = bar + 1;
  }
}

// Every command the tool's usage text names: its lines that begin "vellora", each verb and target
// alternative apart, optional words left out (but the project, given as `project`), placeholders
// given values.
std::vector<Command> UsageCommands(const std::string& project) {
  std::string usage(version::BuiltInText(version::kUsageHeadAsset));
  usage += version::BuiltInText(version::kUsageTailAsset);
  std::vector<Command> commands;
  for (size_t start = 0; start < usage.size();) {
    size_t end = usage.find('\n', start);
    if (end == std::string::npos) end = usage.size();
    std::string line = usage.substr(start, end - start);
    start = end + 1;
    line.erase(0, line.find_first_not_of(' '));
    if (!line.starts_with("vellora ")) continue;
    line = line.substr(0, line.find("  #"));
    const std::vector<std::string> typed = ShellWords(line.substr(8));
    if (typed.size() < 2 || typed[1].starts_with('[') ||
        (typed[1].find('<') != std::string::npos && typed[1].find('|') == std::string::npos))
      continue;  // a placeholder or optional target (a low-code resource, a module, a page) names no command of its own
    for (const std::string& verb : Alternatives(typed[0])) {
      for (const std::string& target : Alternatives(typed[1])) {
        Command c{line, {verb, target}};
        bool drivable = true;
        for (size_t i = 2; i < typed.size(); ++i) {
          const std::string& word = typed[i];
          if (word == "[projectPath]" || word == "<projectPath>") {
            c.words.push_back(project);
            continue;
          }
          if (word == "...") {
            // The rest of a family's words: its body, for the verbs that take one.
            if (c.words.size() == 3) c.words.push_back(*Filler("...", verb, target));
            continue;
          }
          if (word.starts_with('[')) {
            // Optional, to its closing bracket: "[--name <name>]" is two words.
            int depth = 0;
            for (;; ++i) {
              for (char ch : typed[i]) depth += ch == '[' ? 1 : ch == ']' ? -1 : 0;
              if (depth <= 0 || i + 1 == typed.size()) break;
            }
            continue;
          }
          if (!word.starts_with('<') && word.find('|') != std::string::npos) {
            c.words.push_back(Alternatives(word).front());
            continue;
          }
          if (!word.starts_with('<')) {
            c.words.push_back(word);
            continue;
          }
          const std::string inner = word.substr(1, word.size() - 2);
          // The chat's feed tracking is a resource of its own, named before its spec.
          std::optional<std::string> value = Filler(inner, verb, c.words.back() == "feedTracking" ? "feedTracking" : target);
          if (!value && inner.find('|') != std::string::npos) value = Filler(Alternatives(word).front(), verb, target);
          if (!value && inner.find('|') != std::string::npos) value = Alternatives(word).front();
          if (!value) {
            drivable = false;
            break;
          }
          c.words.push_back(*value);
        }
        EXPECT_TRUE(drivable) << "no value for a word of: " << line;
        commands.push_back(std::move(c));
      }
    }
  }
  return commands;
}

// Commands whose verb only reads or shows, by the usage's own words: none may name a write.
bool ReadsByItsWords(const std::string& verb) {
  static const std::set<std::string> kReads = {
      "get",    "detail", "getList",    "query",         "pageQuery", "candidates", "capabilities", "audit",
      "schema", "status", "results",    "analyze",       "optimization-plan",       "delete-plan", "delete-events",
      "operation", "changes", "views", "queryViews",     "newInfo",   "addUserQuery", "view",       "editInfo",
      "verify", "used",   "doc",        "domains",       "domain",    "doctor",     "resolve",      "normalize",
      "validate", "scan", "pull",       "package",       "format",    "prepare",    "draft-validate"};
  return kReads.contains(verb);
}

struct Sent {
  std::string method;
  std::string path;
};

class TenantWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_.Write("a.txt", "static");
    UseSolvane();
  }

  void UseSolvane() {
    nlohmann::json env = test::CompleteSolvaneEnv(server_.url());
    env["metadataServiceUrl"] = server_.url();
    env["metadataServiceAccessToken"] = "MST";
    project_.WriteConfig(nlohmann::json{{"use", "dev"}, {"dev", env}}.dump());
  }

  void UseMeridane() {
    project_.WriteConfig(nlohmann::json{{"use", "dev"},
                                        {"dev",
                                         {{"platformMode", "meridane"},
                                          {"mainAppUrl", server_.url() + "/"},
                                          {"metadataServiceUrl", server_.url()},
                                          {"metadataServiceAccessToken", "MST"},
                                          {"auth", {{"username", "amy"}, {"password", "pw"}}}}}}
                             .dump());
  }

  // Request number `broken` (from 0) gets `bad`; the main application's login and session check
  // answer as they do, and the others as a service holding the record.
  void Serve(size_t broken = SIZE_MAX, const FakeResponse& bad = FakeResponse::Drop()) {
    server_.ClearRoutes();
    auto seen = std::make_shared<std::atomic<size_t>>(0);
    server_.On("*", "*", [seen, broken, bad](const RecordedRequest& r) {
      if (seen->fetch_add(1) == broken) return bad;
      if (r.path == "/distributor.action") {
        if (r.body.find("serviceName=clogin") != std::string::npos)
          return FakeResponse::Json(R"({"result":true,"returnCode":"1","binding":"B1","token":"T1"})");
        if (r.body.find("serviceName=isValidWithBinding") != std::string::npos)
          return FakeResponse::Json(R"({"result":true,"data":{"isValid":true}})");
      }
      return Holding();
    });
  }

  // The requests `words` sends to a service holding the record, in order.
  std::vector<Sent> RequestsOf(const std::vector<std::string>& words, CliResult& result) {
    Serve();
    server_.ClearRequests();
    result = test::RunCli(words, project_.path());
    std::vector<Sent> sent;
    for (const RecordedRequest& r : server_.requests()) sent.push_back({r.method, r.path.substr(0, r.path.find('?'))});
    return sent;
  }

  // Runs `words` with its `k`-th request (from 0) answered `bad` and every other one as a service
  // holding the record answers.
  CliResult RunBreaking(const std::vector<std::string>& words, size_t k, const FakeResponse& bad) {
    Serve(k, bad);
    return test::RunCli(words, project_.path());
  }

  // Sweeps every usage command: each of its requests broken in turn by a dropped answer; one
  // that is named must be the one broken, and a command whose verb reads names none. The first
  // named of each command is then met by every answer that shows no refusal and by a refusal, and
  // its find-out is run as printed. Gives the commands with the writes they named.
  void Sweep(const std::string& mode) {
    std::map<std::string, std::string> named_writes;
    std::string undriven;
    for (const Command& c : UsageCommands(project_.path())) {
      const std::string shown = mode + ": vellora " + ::testing::PrintToString(c.words);
      SCOPED_TRACE(shown);
      CliResult answered;
      const std::vector<Sent> sent = RequestsOf(c.words, answered);
      if (sent.empty() && answered.status != 0) undriven += shown + ": " + answered.err.substr(0, 160) + "\n";
      for (size_t k = 0; k < sent.size(); ++k) {
        // A GET reads by the rules of HTTP: the capability probes and the polls are not broken.
        if (sent[k].method == "GET" || sent[k].method == "HEAD") continue;
        const CliResult dropped = RunBreaking(c.words, k, FakeResponse::Drop());
        const std::optional<std::string> what = LineAfter(dropped.err, "sent with its outcome unknown: ");
        if (!what) continue;
        if (ReadsByItsWords(c.words[0])) {
          ADD_FAILURE() << "a read named as a write: " << *what << "\n" << dropped;
          break;
        }
        // The note names the request broken, by its method and path, or by what the command
        // knows of it (a bulk chunk's rows).
        const std::string request = sent[k].method + " " + sent[k].path;
        if (what->starts_with(sent[k].method + " ")) {
          EXPECT_EQ(what->substr(0, what->find('?')), request) << dropped;
        }
        named_writes[shown] = request;
        ExpectUnknownAfterEveryAnswer(c.words, k, request);
        break;
      }
    }
    std::string listed;
    for (const auto& [command, request] : named_writes) listed += command + " -> " + request + "\n";
    RecordProperty("writes", listed);
    // The commands that failed before sending anything: their writes went untried.
    RecordProperty("undriven", undriven);
    std::cout << mode << " writes:\n" << listed << mode << " sent nothing:\n" << undriven;
    EXPECT_FALSE(named_writes.empty());
  }

  void ExpectUnknownAfterEveryAnswer(const std::vector<std::string>& words, size_t k, const std::string& request) {
    // A meridane Action page answers a form with a page, of no announced length: a page, or one
    // the close ends, is its answer.
    const bool page = request.ends_with(".action") && !request.ends_with("/distributor.action");
    for (const Answer& a : AnswersThatShowNoRefusal()) {
      SCOPED_TRACE(a.name);
      if (page && (a.name == std::string("HTML page") || a.name == std::string("JSON cut by the close"))) continue;
      const CliResult r = RunBreaking(words, k, a.response);
      EXPECT_EQ(r.status, 1) << r;
      ASSERT_TRUE(LineAfter(r.err, "sent with its outcome unknown: ").has_value()) << r;
      const std::optional<std::string> find_out = LineAfter(r.err, "find out with: ");
      if (!find_out) {
        // No command of the tool reads it back: the note says where to look instead.
        EXPECT_NE(r.err.find("look"), std::string::npos) << "neither a find-out nor where to look\n" << r;
        continue;
      }
      ExpectFindOutShowsTheRecord(*find_out);
    }
    const CliResult refused = RunBreaking(words, k, FakeResponse::Json(R"({"code":"403","msg":"denied"})", 403));
    EXPECT_EQ(refused.err.find("outcome unknown"), std::string::npos) << request << " refused\n" << refused;
  }

  // Runs the printed find-out as printed against the service holding the record: it sends no
  // write and shows the record.
  void ExpectFindOutShowsTheRecord(const std::string& line) {
    const std::vector<std::string> words = ShellWords(line);
    ASSERT_GE(words.size(), 3u) << line;
    ASSERT_EQ(words[0], "vellora") << line;
    Serve();
    std::vector<std::string> writes;
    CliResult found = [&] {
      httpclient::ScopedRequestObserverForTesting observer([&](const httpclient::Request& r, bool write) {
        if (write) writes.push_back(r.method + " " + r.url);
      });
      return test::RunCli({words.begin() + 1, words.end()}, project_.path());
    }();
    EXPECT_EQ(found.status, 0) << line << "\n" << found;
    EXPECT_TRUE(writes.empty()) << line << " writes " << ::testing::PrintToString(writes);
    // The settings of the chat are one record, shown by what they hold.
    EXPECT_TRUE(found.out.find("R1") != std::string::npos || found.out.find("N1") != std::string::npos ||
                found.out.find("r1.example") != std::string::npos)
        << line << " does not show the record\n"
        << found;
  }

  FakeServer server_;
  test::TempProject project_{"vellora-writes-*"};
  test::EnvGuard env_{{"VELLORA_EXECUTION_MODE", std::nullopt},
                      {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                      {"VELLORA_ACCESS_TOKEN", std::nullopt},
                      {"VELLORA_METADATA_SERVICE_ACCESS_TOKEN", std::nullopt},
                      {"http_proxy", std::nullopt},
                      {"HTTP_PROXY", std::nullopt}};
};

// The vador build as it is released: vador by default, any mode allowed.
const cli::Distribution kVador = {"vl-fernhollow-vador", "-vador", "vador", ""};

TEST_F(TenantWritesTest, EveryUsageCommandOfASolvaneProject) { Sweep("solvane"); }

TEST_F(TenantWritesTest, EveryUsageCommandOfASolvaneProjectInTheVadorBuild) {
  const cli::ScopedDistributionOverride vador(kVador);
  Sweep("solvane, vador build");
}

TEST_F(TenantWritesTest, EveryUsageCommandOfAMeridaneProject) {
  UseMeridane();
  Sweep("meridane");
}

TEST_F(TenantWritesTest, EveryUsageCommandOfAMeridaneProjectInTheVadorBuild) {
  UseMeridane();
  const cli::ScopedDistributionOverride vador(kVador);
  Sweep("meridane, vador build");
}

// The code resources a project holds are published from their folders, scaffolded by the tool's
// own create commands: each save is a write whatever its family declares for other verbs, and a
// redirect to it is never followed as a GET.
TEST_F(TenantWritesTest, CodeResourcePublishesLeaveTheirSaveUnknown) {
  const std::string p = project_.path();
  struct Case {
    std::vector<std::string> create, publish;
    std::string save;
  };
  const Case cases[] = {{{"create", "timer", "T1"}, {"publish", "timer", "T1", p}, "/vlPeak/save"},
                        {{"create", "html", "h1"}, {"publish", "html", "h1", p}, "/saveHtmlComponent"},
                        {{"create", "script", "Account/s1"}, {"publish", "script", "Account/s1", p}, "/saveClientScript"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.publish[1]);
    ASSERT_EQ(test::RunCli(c.create, p).status, 0);
    // The first publish keeps the saved id, so that every later one reads the record first.
    CliResult answered;
    RequestsOf(c.publish, answered);
    const std::vector<Sent> sent = RequestsOf(c.publish, answered);
    size_t k = 0;
    while (k < sent.size() && !sent[k].path.ends_with(c.save)) ++k;
    ASSERT_LT(k, sent.size()) << answered;
    ExpectUnknownAfterEveryAnswer(c.publish, k, sent[k].method + " " + sent[k].path);
    const CliResult moved = RunBreaking(c.publish, k, FakeResponse::Redirect("/login", 302));
    EXPECT_EQ(moved.status, 1) << moved;
    EXPECT_TRUE(LineAfter(moved.err, "sent with its outcome unknown: ").has_value()) << moved;
  }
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
