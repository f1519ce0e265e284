// The data commands run through app::Run in a vador build against a fake MetadataService,
// with the clock fixed so that polling takes no wall time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "cli/distribution.h"
#include "metadata/fixture.h"
#include "support/cli.h"

namespace vellora::test {

class DataTest : public MetadataTest {
 protected:
  // "vellora <verb> <domain> <project> <args...>" through the router.
  CliResult Data(const std::string& verb, const std::string& domain, std::vector<std::string> args) {
    std::vector<std::string> words = {verb, domain, project_.path()};
    words.insert(words.end(), args.begin(), args.end());
    return RunCli(std::move(words), project_.path());
  }
  CliResult Index(const std::string& verb, std::vector<std::string> args) {
    return Data(verb, "dataIndex", std::move(args));
  }
  CliResult Bulk(const std::string& verb, std::vector<std::string> args) {
    return Data(verb, "dataBulk", std::move(args));
  }

  // The error report of a routed command.
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }

  // "METHOD path" of every request received, for comparing whole sequences.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const RecordedRequest& r : mds_.requests())
      calls.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    return calls;
  }

  // A failure of bad input: its message, status 1, nothing printed, nothing sent.
  void ExpectRefused(const CliResult& r, const std::string& message, const std::string& name) {
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, Routed(message)) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(mds_.request_count(), 0u) << name << "\n" << ::testing::PrintToString(Calls());
  }

  cli::ScopedDistributionOverride build_{{"vl-fernhollow-vador", "-vador", "vador", "vador"}};
  base::ScopedClockOverride clock_{int64_t{1'700'000'000'000}};
};

}  // namespace vellora::test
