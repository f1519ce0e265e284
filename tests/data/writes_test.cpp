// What the data actions do to the tenant, taken from their own tables: a write whose answer is lost
// after it was sent, or that a stop finds in flight, is named with its outcome unknown and the
// command of this tool that finds out, which runs as printed; a read, or a request that never went
// out, names nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "data/bulk.h"
#include "data/fixture.h"
#include "data/index.h"
#include "livereplay/printed_commands.h"

namespace vellora::test {
namespace {

// The project as a user may type it: a folder beside the working directory whose name needs quotes.
constexpr const char* kTyped = "it's here";
constexpr const char* kQuoted = "'it'\\''s here'";

// A service's answer to any request: a job document.
constexpr const char* kJob = R"({"jobId":"j1","status":"QUEUED"})";

// One action as a test runs it: its row, the words after the project that make it send its
// request and, for a write, the find-out it prints.
struct ActionRun {
  std::string domain;
  std::string verb;
  const data::ActionRow* row = nullptr;
  std::vector<std::string> args = {};
  std::string find_out = {};
  std::string more = {};

  bool writes() const { return row->handler.find_out != nullptr; }
  std::string name() const { return verb + " " + domain; }
};

// The words each action takes here, and whether it changes the tenant: the find-out of a write (""
// when no command can find out), none for a read. An action of the tables missing from this list
// fails the test, as does a row that marks it otherwise.
struct ActionWords {
  std::vector<std::string> args;
  std::optional<std::string> find_out = std::nullopt;
  std::string more = {};  // the lines after the find-out
};
const std::map<std::string, ActionWords>& Words() {
  const std::string project = std::string(" ") + kQuoted + " ";
  static const std::map<std::string, ActionWords> words = {
      {"get dataIndex", {{"Account"}}},
      {"list dataIndex", {{"Account"}}},
      {"plan dataIndex", {{"Account", "--fields", "a"}}},
      {"create dataIndex",
       {{"Account", "--fields", "a", "--confirm"}, "vellora get dataIndex" + project + "Account"}},
      {"status dataIndex", {{"di"}}},
      {"analyze dataIndex", {{"Account"}}},
      {"optimization-plan dataIndex", {{"p1"}}},
      {"optimize dataIndex", {{"Account"}}},
      {"plan-delete dataIndex",
       {{"Account", "--indexes", "ix1", "--reason", "unused"},
        "vellora get dataIndex" + project + "Account",
        "the service may hold a new delete plan: nothing is deleted until a plan is approved, so filing it "
        "again "
        "deletes nothing\n"}},
      {"delete-plan dataIndex", {{"dp1"}}},
      {"delete-events dataIndex", {{"dp1"}}},
      {"approve-delete dataIndex",
       {{"dp1", "--challenge", "c", "--fingerprint", "f"},
        "vellora delete-events dataIndex" + project + "dp1"}},
      {"schema dataBulk", {{"A"}}},
      {"submit dataBulk", {{"A", "insert", R"([{"n":1}])"}, std::string()}},
      {"status dataBulk", {{"j1"}}},
      {"results dataBulk", {{"j1"}}},
      {"cancel dataBulk", {{"j1"}, "vellora status dataBulk" + project + "j1"}},
      {"resume dataBulk", {{"j1"}, "vellora status dataBulk" + project + "j1"}},
      {"retry dataBulk", {{"j1"}, "vellora status dataBulk" + project + "j1"}},
  };
  return words;
}

// The line of `text` that starts with `head`, without it; "" when there is none.
std::string LineAfter(const std::string& text, const std::string& head) {
  size_t at = text.find("\n" + head);
  if (at == std::string::npos) return "";
  at += 1 + head.size();
  return text.substr(at, text.find('\n', at) - at);
}

class DataWritesTest : public DataTest {
 protected:
  DataWritesTest() {
    project_.MakeDir(kTyped);
    project_.Write(std::string(kTyped) + "/vellora-cli.config.json", project_.ReadConfig());
  }

  // Every action of both tables, each verb of a row on its own.
  std::vector<ActionRun> Actions() const {
    std::vector<ActionRun> runs;
    auto add = [&](std::string_view domain, std::span<const data::ActionRow> rows) {
      for (const data::ActionRow& row : rows) {
        std::string verbs(row.verbs);
        for (size_t start = 0; start <= verbs.size();) {
          size_t end = std::min(verbs.find(' ', start), verbs.size());
          ActionRun run{std::string(domain), verbs.substr(start, end - start), &row};
          start = end + 1;
          auto it = Words().find(run.name());
          if (it == Words().end()) {
            ADD_FAILURE() << run.name() << ": no words to run it with here";
            continue;
          }
          run.args = it->second.args;
          run.find_out = it->second.find_out.value_or("");
          run.more = it->second.more;
          EXPECT_EQ(run.writes(), it->second.find_out.has_value())
              << run.name() << ": marked otherwise in its row";
          runs.push_back(std::move(run));
        }
      }
    };
    add("dataIndex", data::DataIndexActions());
    add("dataBulk", data::DataBulkActions());
    return runs;
  }

  // The action with the project typed as a user beside it would type it.
  CliResult Run(const ActionRun& a) {
    std::vector<std::string> words = {a.verb, a.domain, kTyped};
    words.insert(words.end(), a.args.begin(), a.args.end());
    return RunCli(std::move(words), project_.path());
  }

  // The project's configuration and the typed one's, both pointing at `url`.
  void PointAt(const std::string& url) {
    nlohmann::json env = Env();
    env["metadataService"]["url"] = url + "/";
    Configure(env);
    project_.Write(std::string(kTyped) + "/vellora-cli.config.json", project_.ReadConfig());
  }

  // What a stop or a lost answer says of the write `a` sent to `path`.
  static std::string Note(const ActionRun& a, const std::string& path) {
    if (a.find_out.empty())
      return "sent with its outcome unknown: the job of rows 1-1 of A INSERT\n"
             "its job id never came back: look for rows 1-1 in A before loading them again\n";
    return "sent with its outcome unknown: POST " + path + "\nfind out with: " + a.find_out + "\n" + a.more;
  }
};

// A service that reads the request and drops the connection: a write names itself with its outcome
// unknown, and the find-out it prints, run as printed against the service answering, succeeds by
// reading; a read names nothing.
TEST_F(DataWritesTest, AWriteWhoseAnswerIsLostNamesItAndAFindOutThatRuns) {
  for (const ActionRun& a : Actions()) {
    SCOPED_TRACE(a.name());
    mds_.ClearRoutes();
    mds_.ClearRequests();
    mds_.On("*", "*", FakeResponse::Drop());
    CliResult r = Run(a);
    EXPECT_EQ(r.out, "");
    if (!a.writes()) {
      EXPECT_EQ(r.err.find("outcome unknown"), std::string::npos) << r;
      EXPECT_EQ(r.err.find("find out with"), std::string::npos) << r;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r;
    ASSERT_EQ(mds_.request_count(), 1u) << r;
    const RecordedRequest sent = mds_.request(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_TRUE(r.err.ends_with("\n" + Note(a, sent.path) + "\n")) << r;
    const std::string printed = LineAfter(r.err, "find out with: ");
    EXPECT_EQ(printed, a.find_out) << r;
    if (printed.empty()) continue;

    mds_.ClearRoutes();
    mds_.ClearRequests();
    mds_.On("*", "*", FakeResponse::Json(kJob));
    std::vector<std::string> words;
    for (const ShellWord& w : SplitShellWords(printed)) words.push_back(w.text);
    ASSERT_EQ(words.front(), "vellora");
    words.erase(words.begin());
    CliResult found = RunCli(words, project_.path());
    EXPECT_EQ(found.status, 0) << printed << found;
    ASSERT_EQ(mds_.request_count(), 1u) << printed;
    EXPECT_EQ(mds_.request(0).method, "GET") << printed << ": a find-out only reads";
  }
}

// Nothing listens: nothing went out, and nothing is named as unknown.
TEST_F(DataWritesTest, ARefusedConnectionNamesNothingAsUnknown) {
  std::string closed;
  {
    FakeServer gone;
    closed = gone.url();
  }
  PointAt(closed);
  for (const ActionRun& a : Actions()) {
    SCOPED_TRACE(a.name());
    CliResult r = Run(a);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err.find("outcome unknown"), std::string::npos) << r;
    EXPECT_EQ(r.err.find("find out with"), std::string::npos) << r;
  }
}

// A stop while a write is in flight (the service finishes it after the stop, as a service does)
// names it and its find-out on standard error, and the program ends with the signal.
TEST_F(DataWritesTest, KilledWriteInFlightIsNamedWithItsFindOut) {
  mds_.On("*", "*", FakeResponse::Json(kJob));
  Run(Actions().front());  // loads the HTTP library before the fork
  for (const ActionRun& a : Actions()) {
    if (!a.writes()) continue;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string abbrev = signal_number == SIGINT    ? "SIGINT"
                                 : signal_number == SIGTERM ? "SIGTERM"
                                                            : "SIGHUP";
      SCOPED_TRACE(a.name() + " " + abbrev);
      mds_.ClearRoutes();
      mds_.ClearRequests();
      std::atomic<pid_t> child{0};
      mds_.On("POST", "*", [&](const RecordedRequest&) {
        while (child.load() == 0) std::this_thread::yield();
        ::kill(child.load(), signal_number);
        return FakeResponse::Json(kJob);
      });
      auto [err, status] = StoppedChild(
          mds_, [&] { Run(a); }, [&](pid_t pid) { child = pid; });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
      ASSERT_EQ(mds_.request_count(), 1u);
      EXPECT_EQ(err, "\nstopped by " + abbrev + "; " + Note(a, mds_.request(0).path));
    }
  }
}

}  // namespace
}  // namespace vellora::test
