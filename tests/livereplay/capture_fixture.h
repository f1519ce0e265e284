// The fixture of the MetadataService capture stage tests: the live replay harness with its
// project pointed at an in-process fake MetadataService that records every request, a runner
// for one apply mode with a packet written to a file, and the MDS_ environment of a real
// metadata database.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "harness.h"
#include "support/fake_server.h"

namespace vellora::test {

// A capture record of the given domain, operation and artifact type.
inline nlohmann::json LiveReplayCaptureRecord(const std::string& domain, const std::string& operation,
                                              const std::string& type = "metadata-service") {
  return {{"domain", domain}, {"operation", operation}, {"artifactType", type}};
}

class LiveReplayCaptureTest : public LiveReplayTest {
 protected:
  LiveReplayCaptureTest() {
    project_.WriteConfig(
        nlohmann::json{{"use", "dev"}, {"dev", {{"metadataService", {{"url", mds_.url()}}}}}}.dump());
  }

  // `vellora apply vador <project> <mode> @packet.json <extra...>` with `packet` saved first.
  CliResult Capture(const std::string& mode, const nlohmann::json& packet,
                    std::vector<std::string> extra = {}) {
    project_.Write("packet.json", packet.dump());
    std::vector<std::string> words{"apply", "vador", project_.path(), mode, "@packet.json"};
    words.insert(words.end(), extra.begin(), extra.end());
    return Run(words);
  }

  // A printed result: status 0, nothing on standard error.
  static nlohmann::json Printed(const CliResult& r) {
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    return nlohmann::json::parse(r.out.empty() ? "null" : r.out);
  }

  // The four MDS_ variables of a real metadata database.
  void RealDatasource() {
    env_.Set("MDS_JDBC_URL", "jdbc:postgresql://db.internal:5432/metadata");
    env_.Set("MDS_DB_USERNAME", "mds");
    env_.Set("MDS_DB_PASSWORD", "secret-pw");
    env_.Set("MDS_DB_DRIVER", "org.postgresql.Driver");
  }

  // Every regular file under the project's `folder`, relative path -> content.
  std::map<std::string, std::string> FilesUnder(const std::string& folder) const {
    std::map<std::string, std::string> out;
    std::filesystem::path root = project_.Path(folder);
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) {
        out[std::filesystem::relative(e.path(), project_.path()).string()] =
            base::ReadFile(e.path().string());
      }
    }
    return out;
  }

  FakeServer mds_;
};

}  // namespace vellora::test
