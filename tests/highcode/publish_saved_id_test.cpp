// What a timer or trigger publish keeps of the record the platform saved: its id is in config.json
// before anything more is asked, and config.json is known to be writable before anything is sent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "jsonx/jsonx.h"
#include "base/files.h"
#include "support/child_wait.h"
#include "support/file_size_limit.h"
#include "support/permission_bits.h"
#include "support/saved_record_lines.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

struct Resource {
  const char* name;
  std::vector<std::string> create;
  std::vector<std::string> publish;  // "P" for the project path
  std::string folder;
  const char* validate;
  const char* save;
  const char* detail;
};

const Resource kResources[] = {
    {"timer",
     {"create", "timer", "jobs/T1"},
     {"publish", "timer", "jobs/T1", "P"},
     "backend/schedule/jobs/T1",
     "/setup/api/vlPeak/validate",
     "/setup/api/vlPeak/save",
     "/setup/api/vlPeak/detail"},
    {"trigger",
     {"create", "trigger", "Account/OnSave"},
     {"publish", "trigger", "Account/OnSave", "P"},
     "backend/triggers/Account/OnSave",
     "/setup/api/trigger/validate",
     "/setup/api/triggerSetup/saveTrigger",
     "/setup/api/trigger/newobjtrigger"},
};

// A setup service that keeps records, as the platform does: a save without the id of a record it
// has creates one, a save with such an id updates it. While `stop_` is set, a detail request
// stops the publish that asks it (the forked child) with SIGINT, the moment after its save was
// answered.
class PublishSavedIdTest : public HighcodeTest {
 protected:
  void Serve(const Resource& res) {
    records_.clear();
    fake_.ClearRoutes();
    fake_.On("POST", kTokenPath, FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT1"}})"));
    fake_.On("POST", res.validate,
             FakeResponse::Json(R"({"code":"200","success":true,"data":{"valid":true}})"));
    fake_.On("POST", res.save, [this](const RecordedRequest& r) {
      std::string id = jsonx::Parse(r.body).value("id", "");
      std::lock_guard lock(mutex_);
      if (std::find(records_.begin(), records_.end(), id) == records_.end()) {
        id = "R" + std::to_string(records_.size() + 1);
        records_.push_back(id);
      }
      return FakeResponse::Json(json{{"code", "200"}, {"success", true}, {"data", {{"id", id}}}}.dump());
    });
    fake_.On("POST", res.detail, [this](const RecordedRequest&) {
      if (stop_) {
        while (child_.load() == 0) std::this_thread::yield();
        ::kill(child_.load(), SIGINT);
      }
      return FakeResponse::Json(R"({"code":"200","success":true,"data":{"version":"5"}})");
    });
  }

  // The resource created (a trigger bound) on a service that holds no record; its config.json
  // with the mode 0640.
  void Fresh(const Resource& res) {
    Serve(res);
    ASSERT_EQ(Run(res.create).status, 0);
    json config = Config(res);
    if (std::string(res.name) == "trigger") {
      config["targetObjectId"] = "acc";
      config["triggerTime"] = "before";
    }
    project_.Write(res.folder + "/config.json", config.dump(), 0640);
  }

  json Config(const Resource& res) const { return jsonx::Parse(project_.Read(res.folder + "/config.json")); }

  // Runs the publish in a forked child that the service stops at its read-back; gives the
  // child's wait status.
  int PublishStoppedAtReadBack(const Resource& res) {
    // The HTTP library is loaded by the first request: a child forked from this many-threaded
    // process must not be the one to load it. A refused validation sends nothing else.
    fake_.Enqueue("POST", res.validate, FakeResponse::Json(R"({"code":"500","msg":"not now"})"));
    EXPECT_EQ(RunCli(Words(res.publish), project_.path()).status, 1);
    EXPECT_TRUE(fake_.WaitUntilIdle());
    stop_ = true;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A runner that starts tests in the background has them ignore SIGINT; a user at a
      // terminal stops the command with it.
      struct sigaction now {};
      if (::sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) ::signal(SIGINT, SIG_DFL);
      // What the stop says, kept for the test.
      const int said = ::open(stop_said_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (said >= 0) ::dup2(said, 2);
      RunCli(Words(res.publish), project_.path());
      ::_exit(3);  // the stop should have ended it
    }
    child_ = pid;
    const int status = ReapChild(pid, "the publish stopped at its read-back");
    stop_ = false;
    child_ = 0;
    return status;
  }

  std::vector<std::string> SavedIds(const Resource& res) const {
    std::vector<std::string> ids;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", res.save))
      ids.push_back(jsonx::Parse(r.body).value("id", "<absent>"));
    return ids;
  }

  std::mutex mutex_;
  std::vector<std::string> records_;
  TempDir scratch_{"vellora-stop-said-*"};
  const std::string stop_said_ = scratch_.Path("stderr");
  std::atomic<bool> stop_{false};
  std::atomic<pid_t> child_{0};
};

// A publish stopped after its save was answered, while it reads the record back, has kept the
// id: the next publish updates that record, and the service holds one.
TEST_F(PublishSavedIdTest, KilledAtTheReadBackTheRerunUpdatesTheSameRecord) {
  for (const Resource& res : kResources) {
    SCOPED_TRACE(res.name);
    Fresh(res);
    fake_.ClearRequests();
    const int status = PublishStoppedAtReadBack(res);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_EQ(Config(res)["id"], "R1");
    // The stop names the saved record and the publish that goes on from it, which runs as printed.
    const std::string said = base::ReadFile(stop_said_);
    EXPECT_NE(said.find("\nstopped by SIGINT; saved with id R1: " + std::string(res.name) + " " + res.publish[2] +
                        "\ngo on with: vellora publish " + res.name + " " + res.publish[2] + " " +
                        project_.path() + "\n"),
              std::string::npos)
        << said;
    const SavedRecordLines lines = ReadSavedRecordLines(said);
    EXPECT_EQ(lines.keep, "") << "the id is kept";

    CliResult r = Run(lines.goOn);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(SavedIds(res), (std::vector<std::string>{"", "R1"}));
    EXPECT_EQ(records_, std::vector<std::string>{"R1"});
    // The version read back is written after the id, over the same file, keeping its mode.
    const json config = Config(res);
    EXPECT_EQ(config["id"], "R1");
    EXPECT_EQ(config["version"], "5");
    struct stat st {};
    ASSERT_EQ(::stat(project_.Path(res.folder + "/config.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// A config.json that cannot take the id once the record is saved (no file may grow, as on a full
// disk): standard error names the id, where to keep it and the publish that goes on. Followed as
// printed, that publish updates the same record.
TEST_F(PublishSavedIdTest, AnIdThatCannotBeKeptIsNamedWithTheWayOn) {
  for (const Resource& res : kResources) {
    SCOPED_TRACE(res.name);
    Fresh(res);
    const std::string config = res.folder + "/config.json";
    const std::string before = project_.Read(config);
    fake_.ClearRequests();
    CliResult r;
    {
      FileSizeLimit full;
      r = Run(Words(res.publish));
    }
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(project_.Read(config), before);
    EXPECT_NE(r.err.find(std::string(res.name) + " published but local config id could not be updated: "),
              std::string::npos)
        << r.err;
    const SavedRecordLines lines = ReadSavedRecordLines(r.err);
    EXPECT_EQ(lines.id, "R1") << r.err;
    EXPECT_EQ(lines.keep, "put \"id\": \"R1\" in " + project_.Path(config)) << r.err;
    EXPECT_EQ(lines.goOn, Words(res.publish)) << r.err;

    FollowKeepLine(lines.keep, project_.path());
    r = Run(lines.goOn);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(SavedIds(res), (std::vector<std::string>{"", "R1"}));
    EXPECT_EQ(records_, std::vector<std::string>{"R1"});
  }
}

// A config.json that could not take the id is refused before anything is sent, for the
// super-user too: the folder that would hold its replacement takes no new file.
TEST_F(PublishSavedIdTest, UnwritableConfigIsRefusedBeforeAnyRequest) {
  for (const Resource& res : kResources) {
    SCOPED_TRACE(res.name);
    Fresh(res);
    const std::string folder = project_.Path(res.folder);
    const std::string before = project_.Read(res.folder + "/config.json");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    fake_.ClearRequests();
    CliResult r;
    {
      PermissionBits as_any_user;
      r = Run(Words(res.publish));
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The cause names the temporary that could not be made: its name holds this process's id.
    const std::string routed = Routed("cannot write " + project_.Path(res.folder + "/config.json") +
                                      ": open " + folder + "/.vellora-config-");
    EXPECT_TRUE(r.err.starts_with(routed.substr(0, routed.size() - 2))) << r.err;
    EXPECT_TRUE(r.err.ends_with(": permission denied\n\n")) << r.err;
    EXPECT_TRUE(ServiceRequests().empty());
    EXPECT_EQ(project_.Read(res.folder + "/config.json"), before);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".vellora-")) << entry.path();
  }
}

}  // namespace
}  // namespace vellora::test
