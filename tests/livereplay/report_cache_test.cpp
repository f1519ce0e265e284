// The per-command cache of evidence reads and verdicts: a report served from the cache equals a
// fresh one over a tree with every kind of file (passing, pending, failing, not an object, null,
// invalid JSON, missing), and the cache holds only while its scope is open.
#include "livereplay/planning/report_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "harness.h"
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
    const livereplay::planning::ReportCacheScope scope;
    EXPECT_EQ(GapText(), fresh);  // fills the cache
    EXPECT_EQ(GapText(), fresh);  // served from it
    EXPECT_EQ(
        ToJSON(livereplay::planning::BuildGapResult(project_.path(), "", {"--artifact-type", "setup-svc"}))
            .dump(),
        ToJSON(livereplay::planning::BuildGapResult(project_.path(), "", {"--artifact-type", "setup-svc"}))
            .dump());
  }
  EXPECT_FALSE(livereplay::planning::ReportCacheScope::Active());
}

TEST_F(LiveReplayReportCache, CacheHoldsOnlyWhileItsScopeIsOpen) {
  const std::string before = GapText();
  const std::string broken = EvidenceTree::FilePath("roles", "delete", "cleanup");
  std::string during;
  {
    const livereplay::planning::ReportCacheScope outer;
    EXPECT_EQ(GapText(), before);
    {
      const livereplay::planning::ReportCacheScope inner;  // nested: shares the outer cache
    }
    EXPECT_TRUE(livereplay::planning::ReportCacheScope::Active());
    project_.Write(broken, "{");
    during = GapText();
  }
  EXPECT_EQ(during, before);  // a file changed under an open scope is not read again
  const std::string after = GapText();
  EXPECT_NE(after.find("evidenceFileInvalidJSON:" + broken), std::string::npos);
  // A worklist opens and closes its own scope: a later change is seen by the next one.
  const std::string first = ToJSON(livereplay::planning::BuildWorklistResult(project_.path(), "", {})).dump();
  EXPECT_FALSE(livereplay::planning::ReportCacheScope::Active());
  std::remove(project_.Path(broken).c_str());
  const std::string second =
      ToJSON(livereplay::planning::BuildWorklistResult(project_.path(), "", {})).dump();
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace vellora::test
