// The per-command cache of evidence reads and verdicts: a report served from the cache equals a
// fresh one over a tree with every kind of file (passing, pending, failing, not an object, null,
// invalid JSON, missing), and the cache holds only while its scope is open.
#include "livereplay/planning/report_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "harness.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/worklist.h"
#include "parity_fixture.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using nlohmann::json;

class LiveReplayReportCache : public LiveReplayTest {
 protected:
  LiveReplayReportCache() : tree_(EvidenceTree::Passing(project_.path())) {
    ParityFixture::Matching().WriteMatrix(project_);
    tree_.Pending("objects", "create", "setup-svc");
    tree_.files[EvidenceTree::FilePath("objects", "create", "cleanup")] = json::array();
    tree_.files[EvidenceTree::FilePath("objects", "update", "cleanup")] = nullptr;
    tree_.File("fields", "create", "setup-svc").erase("tableSnapshots");
    tree_.File("roles", "create", "query-readback")["contractVersion"] = "other";
    tree_.Write(project_.path());
    project_.Write(EvidenceTree::FilePath("fields", "update", "cleanup"), "{");
    std::remove(project_.Path(EvidenceTree::FilePath("fields", "delete", "cleanup")).c_str());
  }

  std::string GapText() const {
    return ToJSON(livereplay::planning::BuildGapResult(project_.path(), "", {})).dump();
  }

  EvidenceTree tree_;
};

TEST_F(LiveReplayReportCache, CachedReportsEqualAFreshOne) {
  const std::string fresh = GapText();
  ASSERT_NE(fresh.find("evidenceFileInvalidJSON"), std::string::npos);
  ASSERT_NE(fresh.find("=pending"), std::string::npos);
  {
    const livereplay::contract::CommandReads scope;
    EXPECT_EQ(GapText(), fresh);  // fills the cache
    EXPECT_EQ(GapText(), fresh);  // served from it
    EXPECT_EQ(
        ToJSON(livereplay::planning::BuildGapResult(project_.path(), "", {"--artifact-type", "setup-svc"}))
            .dump(),
        ToJSON(livereplay::planning::BuildGapResult(project_.path(), "", {"--artifact-type", "setup-svc"}))
            .dump());
  }
  EXPECT_FALSE(livereplay::contract::CommandReads::Open());
}

TEST_F(LiveReplayReportCache, CacheHoldsOnlyWhileItsScopeIsOpen) {
  const std::string before = GapText();
  const std::string broken = EvidenceTree::FilePath("roles", "delete", "cleanup");
  std::string during;
  {
    const livereplay::contract::CommandReads outer;
    EXPECT_EQ(GapText(), before);
    {
      const livereplay::contract::CommandReads inner;  // nested: shares the outer cache
    }
    EXPECT_TRUE(livereplay::contract::CommandReads::Open());
    project_.Write(broken, "{");
    during = GapText();
  }
  EXPECT_EQ(during, before);  // a file changed under an open scope is not read again
  const std::string after = GapText();
  EXPECT_NE(after.find("evidenceFileInvalidJSON:" + broken), std::string::npos);
  // A worklist opens and closes its own scope: a later change is seen by the next one.
  const std::string first = ToJSON(livereplay::planning::BuildWorklistResult(project_.path(), "", {})).dump();
  EXPECT_FALSE(livereplay::contract::CommandReads::Open());
  std::remove(project_.Path(broken).c_str());
  const std::string second =
      ToJSON(livereplay::planning::BuildWorklistResult(project_.path(), "", {})).dump();
  EXPECT_NE(first, second);
}

// Nothing a command read is kept for the next one: a file rewritten in place between two
// commands is read afresh, whatever its size and time say, the manifest (its identity, which
// every file is held to) and an evidence file alike, and through every stage that reads them.
class LiveReplayCommandReads : public LiveReplayTest {};

TEST_F(LiveReplayCommandReads, AFileRewrittenBetweenCommandsIsReadAfresh) {
  const std::string judged = EvidenceTree::FilePath("roles", "create", "setup-svc");
  const std::string manifest = std::string(livereplay::contract::kRoot) + "/manifest.json";
  struct Case {
    const char* name;
    std::string file;
    const char* key;  // the top-level member rewritten
    const char* value;
    std::string code;  // what a report that lists codes says of the rewritten tree
  };
  const Case cases[] = {
      {"manifest, same size", manifest, "evidenceTreeId", "lrt-fedcba9876543210fedcba9876543210",
       "evidenceFileProjectMismatch=lrt-0123456789abcdef0123456789abcdef"},
      {"manifest, another size", manifest, "evidenceTreeId", "lrt-other", "evidenceFileProjectMismatch"},
      {"evidence file, same size", judged, "status", "failed", "evidenceFileStatusNotPassed:" + judged},
      {"evidence file, another size", judged, "status", "not passed", "evidenceFileStatusNotPassed:" + judged},
  };
  const std::string reports[] = {"setup-svc-live-replay-evidence", "setup-svc-live-replay-completion-audit",
                                 "setup-svc-live-replay-gaps", "setup-svc-live-replay-preflight"};
  const std::string p = project_.path();
  ParityFixture::Matching().WriteMatrix(project_);
  EvidenceTree tree = EvidenceTree::Passing(p);
  tree.Stamp("lrt-0123456789abcdef0123456789abcdef");
  for (const Case& c : cases) {
    for (const std::string& word : reports) {
      SCOPED_TRACE(std::string(c.name) + ", " + word);
      tree.Write(p);  // as it was
      const std::string path = p + "/" + c.file;
      const CliResult first = RunCli({"scan", "vador", p, word}, p);
      ASSERT_EQ(first.status, 0) << first;
      ASSERT_EQ(first.out.find(c.code), std::string::npos) << first.out.substr(0, 500);

      // Rewritten in place (the same inode), its time put back.
      struct stat before {};
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      nlohmann::json doc = nlohmann::json::parse(base::ReadFile(path));
      ASSERT_TRUE(doc.contains(c.key));
      doc[c.key] = c.value;
      base::WriteFile(path, doc.dump());
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      struct stat after {};
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      ASSERT_EQ(after.st_ino, before.st_ino);
      ASSERT_EQ(after.st_size == before.st_size, std::string_view(c.name).ends_with("same size"));
      ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

      const CliResult second = RunCli({"scan", "vador", p, word}, p);
      ASSERT_EQ(second.status, 0) << second;
      EXPECT_NE(second.out, first.out);
      // The preflight sums the evidence up in its gates; the others list the codes.
      if (word != reports[3]) {
        EXPECT_NE(second.out.find(c.code), std::string::npos) << second.out.substr(0, 1500);
      }
    }
  }
}

}  // namespace
}  // namespace vellora::test
