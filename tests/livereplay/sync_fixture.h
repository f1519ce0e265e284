// The fixture of the manifest-sync tests: a passing evidence tree from the evidence-tree builder,
// written on demand, and the stage run through `vellora apply vador <project> <word> ...`.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"
#include "verify_tree.h"

namespace vellora::test {

inline constexpr const char* kSyncPhrase = "XIEIVLE_HMHXX_AGR_SQKUHP_LWAZIAUU_ZFDX_DYINJAZL";
inline constexpr const char* kSyncManifestRel = "outputs/setup-svc-live-replay/manifest.json";

class LiveReplaySyncTest : public LiveReplayTest {
 protected:
  LiveReplaySyncTest() : tree_(EvidenceTree::Passing(project_.path())) {}

  // Runs the stage over what is on disk. A printed result must come with status 0 and no error
  // text; a failure must print nothing and gives null (see last_).
  nlohmann::json Sync(std::vector<std::string> extra = {},
                      const std::string& word = "setup-svc-live-replay-manifest-sync") {
    std::vector<std::string> words{"apply", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "") << last_;
      return nullptr;
    }
    EXPECT_EQ(last_.err, "") << last_;
    return nlohmann::json::parse(last_.out);
  }
  nlohmann::json Execute() { return Sync({"--execute", "--approval", kSyncPhrase}); }

  std::string ManifestText() const { return project_.Read(kSyncManifestRel); }
  nlohmann::json Manifest() const { return nlohmann::json::parse(ManifestText()); }

  // The record of one operation in a printed result; null when absent.
  static nlohmann::json SyncOp(const nlohmann::json& result, const std::string& domain,
                               const std::string& op) {
    for (const nlohmann::json& d : result["domains"])
      if (d.value("domain", "") == domain)
        for (const nlohmann::json& o : d["operations"])
          if (o.value("operation", "") == op) return o;
    return nullptr;
  }

  // The manifest entry of one operation as written on disk.
  nlohmann::json ManifestOp(const std::string& domain, const std::string& op) const {
    const nlohmann::json manifest = Manifest();
    for (const nlohmann::json& d : manifest["domains"])
      if (d.is_object() && d.value("domain", "") == domain)
        for (const nlohmann::json& o : d["operations"])
          if (o.is_object() && o.value("operation", "") == op) return o;
    return nullptr;
  }

  EvidenceTree tree_;
  CliResult last_;
};

}  // namespace vellora::test
