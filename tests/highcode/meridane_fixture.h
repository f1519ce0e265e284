// A meridane project against a fake main application whose high-code Action pages answer by the
// form's `m`: list and index pages with dataRow rows, detail pages, saves that name the saved
// record in the X-Vellora-Resource-Id header (or not, for an unresolved save), and anything else
// with a short page. The project also serves as the working directory of the creators.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "meridaneaction/fake_app.h"
#include "support/cli.h"
#include "support/file_size_limit.h"

namespace vellora::test {

class MeridaneCommandTest : public MainAppTest {
 protected:
  static constexpr const char* kActions[] = {"/vlfag.action",
                                             "/vlpeak.action",
                                             "/trigger.action",
                                             "/page.action",
                                             "/customComponent.action",
                                             "/staticResource.action",
                                             "/saveAccessAuthority.action",
                                             "/savetenableVP.action"};

  MeridaneCommandTest() {
    for (const char* path : kActions) {
      app_.On("POST", path, [this](const RecordedRequest& r) { return Answer(r); });
    }
  }

  FakeResponse Answer(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    std::string m = M(r);
    if (m == "list" || m == "index") return FakeResponse::Text(list_page_);
    if (m == "detail" || m == "queryById") return FakeResponse::Text(detail_page_);
    if (m == "save") {
      if (fill_disk_at_save_ && !full_disk_) full_disk_.emplace();
      if (save_status_ != 200) return FakeResponse::Text("save failed", save_status_);
      FakeResponse saved = FakeResponse::Text("<p>saved</p>");
      if (!saved_id_.empty()) saved.WithHeader("X-Vellora-Resource-Id", saved_id_);
      return saved;
    }
    return FakeResponse::Text("<p>" + m + " page</p>");
  }

  // Runs `words` on a disk that fills up as the save is answered: what the command writes before
  // (its login's session cache) still fits, every file it writes after fails, for root too.
  CliResult RunFillingDiskAtSave(std::vector<std::string> words) {
    fill_disk_at_save_ = true;
    CliResult r = Run(std::move(words));
    std::lock_guard lock(mutex_);
    fill_disk_at_save_ = false;
    full_disk_.reset();
    return r;
  }

  // The form's `m`, from a url-encoded or a multipart body.
  static std::string M(const RecordedRequest& r) {
    if (const MultipartPart* part = r.Part("m")) return part->content;
    return FormValue(r, "m");
  }

  // The value of `name` in a url-encoded or multipart body; "<absent>" when neither has it.
  static std::string Field(const RecordedRequest& r, std::string_view name) {
    if (!r.parts.empty()) {
      const MultipartPart* part = r.Part(name);
      return part == nullptr ? "<absent>" : part->content;
    }
    for (const auto& [k, v] : r.FormParams()) {
      if (k == name) return v;
    }
    return "<absent>";
  }

  // The Action requests whose `m` is `m`.
  std::vector<RecordedRequest> WithM(std::string_view m) const {
    std::vector<RecordedRequest> out;
    for (RecordedRequest& r : ActionRequests()) {
      if (M(r) == m) out.push_back(std::move(r));
    }
    return out;
  }

  CliResult Run(std::vector<std::string> words, const std::string& cwd = "") const {
    for (std::string& word : words) {
      if (word == "P") word = project_.path();
    }
    return RunCli(std::move(words), cwd.empty() ? project_.path() : cwd);
  }

  // The report of a failed routed command.
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }

  // A solvane project for the edition refusals.
  void MakeSolvane() const {
    project_.WriteConfig(R"({"use":"dev","dev":{"platformMode":"solvane","baseUrl":")" + app_.url() +
                         R"(","accessToken":"AT0"}})");
  }

  // Each command ("P" for the project path) fails with exit status 1, nothing on standard output
  // and its routed error on standard error.
  using Refusal = std::pair<std::vector<std::string>, std::string>;
  void ExpectRefusals(const std::vector<Refusal>& refusals) const {
    for (const auto& [words, error] : refusals) {
      CliResult r = Run(words);
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, Routed(error));
    }
  }

  std::mutex mutex_;
  bool fill_disk_at_save_ = false;
  std::optional<FileSizeLimit> full_disk_;
  std::string list_page_ = "<table></table>";
  std::string detail_page_;
  std::string saved_id_ = "R100";
  int save_status_ = 200;
};

}  // namespace vellora::test
