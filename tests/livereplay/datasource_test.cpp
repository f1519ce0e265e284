// The MetadataService datasource readiness: its record and map forms, and that no value of the
// four secret variables is ever written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/evidence/datasource_readiness.h"

namespace vellora::test {
namespace {

constexpr std::string_view kH2Warning =
    "MetadataService appears to be using the default in-memory H2 datasource; live replay needs a real "
    "metadata database datasource.";
constexpr std::string_view kSaasWarning =
    "MDS_RUNTIME_MODE is saas-model; this readiness gate checks the self-hosted local spring.datasource "
    "required by the current replay window.";
constexpr std::string_view kHint =
    "cd vl-metadata-service \\u0026\\u0026 MDS_RUNTIME_MODE=self-hosted MDS_SERVER_PORT=8087 "
    "MDS_JDBC_URL=\\u003cjdbc-url\\u003e MDS_DB_USERNAME=\\u003cusername\\u003e "
    "MDS_DB_PASSWORD=\\u003cpassword\\u003e MDS_DB_DRIVER=\\u003cdriver\\u003e ./mvnw spring-boot:run";
constexpr std::string_view kRedaction =
    "MDS_JDBC_URL, MDS_DB_USERNAME, MDS_DB_PASSWORD, and MDS_DB_DRIVER values are never emitted; only "
    "presence "
    "and source are reported.";

const std::pair<const char*, const char*> kRealDatasource[] = {
    {"MDS_JDBC_URL", "jdbc:postgresql://db.internal:5432/metadata?password=url-secret"},
    {"MDS_DB_USERNAME", "mds-user-secret"},
    {"MDS_DB_PASSWORD", "pw-secret"},
    {"MDS_DB_DRIVER", "org.postgresql.Driver"},
};

class LiveReplayDatasource : public LiveReplayTest {
 protected:
  std::string Record() const {
    return jsonx::Marshal(ToJSON(livereplay::evidence::DatasourceReadinessFor()));
  }
  std::string Map() const {
    return jsonx::Marshal(
        livereplay::evidence::DatasourceReadinessMap(livereplay::evidence::DatasourceReadinessFor()));
  }
  void SetReal() {
    for (const auto& [name, value] : kRealDatasource) env_.Set(name, value);
  }
};

TEST_F(LiveReplayDatasource, NothingSet) {
  EXPECT_EQ(Record(),
            R"({"runtimeMode":"self-hosted","runtimeModeSource":"default","serverPort":"8087",)"
            R"("serverPortSource":"default","jdbcUrlConfigured":false,"jdbcUrlLooksDefaultH2":true,)"
            R"("usernameConfigured":false,"passwordConfigured":false,"driverConfigured":false,)"
            R"("readyForRealDatasource":false,"status":"missing_real_datasource",)"
            R"("missing":["MDS_JDBC_URL","MDS_DB_USERNAME","MDS_DB_PASSWORD","MDS_DB_DRIVER"],)"
            R"("warnings":[")" +
                std::string(kH2Warning) + R"("],"startCommandHint":")" + std::string(kHint) +
                R"(","redaction":")" + std::string(kRedaction) + R"("})");
}

TEST_F(LiveReplayDatasource, RealDatasourceMapForm) {
  SetReal();
  env_.Set("MDS_SERVER_PORT", "  9090 ");
  EXPECT_EQ(Map(),
            R"({"driverConfigured":true,"driverSource":"env:MDS_DB_DRIVER","jdbcUrlConfigured":true,)"
            R"("jdbcUrlLooksDefaultH2":false,"jdbcUrlSource":"env:MDS_JDBC_URL","missing":[],)"
            R"("passwordConfigured":true,"passwordSource":"env:MDS_DB_PASSWORD",)"
            R"("readyForRealDatasource":true,"redaction":")" +
                std::string(kRedaction) +
                R"(","runtimeMode":"self-hosted","runtimeModeSource":"default","serverPort":"9090",)"
                R"("serverPortSource":"env:MDS_SERVER_PORT","startCommandHint":")" +
                std::string(kHint) +
                R"(","status":"ready","usernameConfigured":true,"usernameSource":"env:MDS_DB_USERNAME",)"
                R"("warnings":[]})");
  nlohmann::ordered_json record = ToJSON(livereplay::evidence::DatasourceReadinessFor());
  EXPECT_FALSE(record.contains("missing"));
  EXPECT_FALSE(record.contains("warnings"));
  EXPECT_EQ(record["usernameSource"], "env:MDS_DB_USERNAME");
}

TEST_F(LiveReplayDatasource, StatusRulesAndWarnings) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;  // applied after the real datasource
    std::string status;
    std::vector<std::string> missing;
    std::vector<std::string_view> warnings;
  } cases[] = {
      {"real", {}, "ready", {}, {}},
      {"default H2 in capitals",
       {{"MDS_JDBC_URL", " JDBC:H2:MEM:METADATA_SERVICE;DB_CLOSE_DELAY=-1 "}},
       "using_default_or_non_real_datasource",
       {},
       {kH2Warning}},
      {"H2 driver class in the URL",
       {{"MDS_JDBC_URL", "jdbc:x:org.H2.Driver"}},
       "using_default_or_non_real_datasource",
       {},
       {kH2Warning}},
      {"another H2 database is real enough", {{"MDS_JDBC_URL", "jdbc:h2:mem:other"}}, "ready", {}, {}},
      {"password of blanks",
       {{"MDS_DB_PASSWORD", "   "}},
       "missing_real_datasource",
       {"MDS_DB_PASSWORD"},
       {}},
      {"saas-model after H2",
       {{"MDS_RUNTIME_MODE", " SaaS-Model "}, {"MDS_JDBC_URL", ""}},
       "missing_real_datasource",
       {"MDS_JDBC_URL"},
       {kH2Warning, kSaasWarning}},
      {"saas-model alone", {{"MDS_RUNTIME_MODE", "saas-model"}}, "ready", {}, {kSaasWarning}},
  };
  for (const Case& c : cases) {
    EnvGuard guard;
    SetReal();
    for (const auto& [name, value] : c.env) guard.Set(name, value);
    auto r = livereplay::evidence::DatasourceReadinessFor();
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.readyForRealDatasource, c.status == "ready") << c.name;
    EXPECT_EQ(r.missing, c.missing) << c.name;
    EXPECT_EQ(r.warnings, std::vector<std::string>(c.warnings.begin(), c.warnings.end())) << c.name;
  }
  env_.Set("MDS_RUNTIME_MODE", " SaaS-Model ");
  EXPECT_EQ(livereplay::evidence::DatasourceReadinessFor().runtimeMode, "SaaS-Model");
  EXPECT_EQ(livereplay::evidence::DatasourceReadinessFor().runtimeModeSource, "env:MDS_RUNTIME_MODE");
}

TEST_F(LiveReplayDatasource, NoSecretValueInEitherForm) {
  SetReal();
  for (const std::string& text : {Record(), Map()}) {
    for (const auto& [name, value] : kRealDatasource)
      EXPECT_EQ(text.find(value), std::string::npos) << name << " in " << text;
    for (std::string_view part : {"url-secret", "db.internal", "postgresql", "mds-user-secret", "pw-secret"})
      EXPECT_EQ(text.find(part), std::string::npos) << part;
  }
}

TEST(LiveReplayDatasourceHelpers, EnvOrDefaultAndH2) {
  EnvGuard guard{{"MDS_SERVER_PORT", "   "}, {"MDS_RUNTIME_MODE", std::nullopt}};
  EXPECT_EQ(livereplay::evidence::EnvOrDefault("MDS_SERVER_PORT", "8087"),
            std::make_pair(std::string("8087"), std::string("default")));
  EXPECT_EQ(livereplay::evidence::EnvOrDefault("MDS_RUNTIME_MODE", "self-hosted").second, "default");
  guard.Set("MDS_SERVER_PORT", "\t9090\n");
  EXPECT_EQ(livereplay::evidence::EnvOrDefault("MDS_SERVER_PORT", "8087"),
            std::make_pair(std::string("9090"), std::string("env:MDS_SERVER_PORT")));
  for (std::string url : {"", "  ", "jdbc:h2:mem:metadata_service", "x org.h2 y"})
    EXPECT_TRUE(livereplay::evidence::LooksLikeDefaultMetadataServiceH2(url)) << url;
  for (std::string url : {"jdbc:h2:file:/data/metadata_service", "jdbc:mysql://h/db", "org-h2"})
    EXPECT_FALSE(livereplay::evidence::LooksLikeDefaultMetadataServiceH2(url)) << url;
}

}  // namespace
}  // namespace vellora::test
