// Secrets are hidden by where text comes from: what the user wrote and what the tool writes itself
// leave as written, even when a database password or user is an ordinary word that stands in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

constexpr const char* kClass =
    "public class Demo {\n"
    "boolean check(String password) { return password != null; } String s = \"password\";\n"
    "}\n";

struct Outcome {
  CliResult result;
  std::string source;
};

// Runs `words` in a fresh project holding kClass, with the database password and user given.
Outcome RunWith(const std::vector<std::string>& words, const std::string& password, const std::string& user) {
  EnvGuard env{{"MDS_DB_PASSWORD", password},
               {"MDS_DB_USERNAME", user},
               {"MDS_JDBC_URL", "jdbc:postgresql://h:5432/mds?user=" + user + "&password=" + password}};
  TempDir project;
  project.Write("backend/classes/Demo/Demo.java", kClass);
  Outcome o{RunCli(words, project.path()), ""};
  o.source = project.Read("backend/classes/Demo/Demo.java");
  // Each run has a folder of its own.
  for (size_t at = o.result.out.find(project.path()); at != std::string::npos;
       at = o.result.out.find(project.path(), at))
    o.result.out.replace(at, project.path().size(), "<project>");
  return o;
}

TEST(OwnWordsTest, AWordThatIsAlsoACredentialIsNeverRewritten) {
  const std::vector<std::vector<std::string>> lines = {
      {"format", "classes", "Demo", "--write"},
      {"format", "classes", "Demo", ".", "--check"},
      {"help"},
      {"version"},
      {"doc", "config", "devguide"},
      {"doc", "project", "devguide"},
  };
  for (const auto& words : lines) {
    std::string line;
    for (const auto& w : words) line += w + " ";
    const Outcome other = RunWith(words, "Zq8-x1-pw", "zq9dbuser");
    for (const char* word : {"password", "success", "123456", "metadata", "vellora"}) {
      const Outcome same = RunWith(words, word, word);
      EXPECT_EQ(same.result.status, other.result.status) << line << "with " << word << same.result;
      EXPECT_EQ(same.result.out, other.result.out) << line << "with " << word;
      EXPECT_EQ(same.source, other.source) << line << "with " << word;
    }
  }
  const Outcome formatted = RunWith({"format", "classes", "Demo", "--write"}, "password", "vellora");
  EXPECT_EQ(formatted.result.status, 0) << formatted.result;
  EXPECT_NE(formatted.source.find("boolean check(String password) {"), std::string::npos) << formatted.source;
  EXPECT_NE(formatted.source.find("String s = \"password\";"), std::string::npos) << formatted.source;
}

}  // namespace
}  // namespace vellora::test
