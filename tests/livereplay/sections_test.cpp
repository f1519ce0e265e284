// The evidence-section model: required sections per type, presence per key, pending artifacts and
// the readiness of mirrored capture sources.
#include "livereplay/evidence/sections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Pins the evidence-section model from bare names up to files on disk. The first tests ask which
// sections an artifact type requires and whether one key of a parsed artifact counts as evidence.
// The fixture tests then write artifacts to a temporary folder and read section statuses and
// source readiness back by path. Readiness builds on the earlier layers: a source is complete once
// its required sections are present, and a pending status hides those that are not identity data.
TEST(LiveReplaySections, RequiredSectionsAndStatusFields) {
  const std::pair<const char*, size_t> sizes[] = {{"setup-svc", 9},         {"metadata_service", 10},
                                                  {" Query_Readback ", 13}, {"normalized diff", 9},
                                                  {"cleanup", 9},           {"summary", 7}};
  for (const auto& [type, size] : sizes)
    EXPECT_EQ(livereplay::evidence::RequiredEvidenceSections(type).size(), size) << type;
  // The length check alone would miss a reordering, so the first, seventh and last entries are
  // pinned as well. The padded, mixed-case name with an underscore must resolve like the plain
  // type.
  auto qr = livereplay::evidence::RequiredEvidenceSections(" Query_Readback ");
  EXPECT_EQ(qr.front(), "status");
  EXPECT_EQ(qr[6], "artifactType");
  EXPECT_EQ(qr.back(), "cleanCounters");
  EXPECT_EQ(livereplay::evidence::ManifestStatusField(" Query_Readback "), "queryEvidenceStatus");
  EXPECT_EQ(livereplay::evidence::ManifestStatusField("cleanup"), "cleanupStatus");
  // A summary has seven required sections but no status field in the manifest, which shows as an
  // empty string.
  EXPECT_EQ(livereplay::evidence::ManifestStatusField("summary"), "");
}

// One row of the presence table. The section name is passed on exactly as written, because its
// case matters: "TableSnapshots" does not find a "tableSnapshots" key.
struct SectionsPresenceCase {
  const char* artifact;
  const char* section;
  bool present;
};

TEST(LiveReplaySections, PresenceByKey) {
  // Zero and false count as present, whereas null, blank text and empty containers do not. Some
  // sections accept several keys: a blank "status" falls through to "evidenceStatus", and an empty
  // "tableSnapshots" to a filled "snapshots". An empty "runtimeEffectChecks" list passes just
  // where the catalog names no effect, so global-select-lists/delete passes and
  // global-select-lists/create fails. An unknown domain, or one spelt "Objects", fails too.
  const SectionsPresenceCase cases[] = {
      {R"({"status":0})", "status", true},
      {R"({"status":false})", "status", true},
      {R"({"status":"  "})", "status", false},
      {R"({"status":"","evidenceStatus":"passed"})", "status", true},
      {R"({"errors":0})", "cleanCounters", true},
      {R"({"readbackChecks":{},"errors":" "})", "cleanCounters", false},
      {R"({"tableSnapshots":[],"snapshots":[{}]})", "tableSnapshots", true},
      {R"({"runtimeEffectChecks":false})", "runtimeEffectChecks", true},
      {R"({"metadataServiceDatasource":{}})", "metadataServiceDatasource", false},
      {R"({"diff":{"note":"x"}})", "nestedCleanCounters", true},
      {R"({"nested":{"diff":{"a":1}}})", "nestedCleanCounters", false},
      {R"({"tableSnapshots":[1]})", "TableSnapshots", false},
      {R"({"TableSnapshots":[1]})", "TableSnapshots", true},
      {R"({"domain":"objects"})", "domain", true},
      {R"({"domain":null})", "domain", false},
      {R"({"remaining":0})", "residualCounters", true},
      {R"({"residuals":{"remaining":0}})", "residualCounters", true},
      {R"({"residuals":{}})", "residualCounters", false},
      {R"({"removedRows":[]})", "deletedOrRemovedEvidence", false},
      // Runtime-effect checks are wanted only where the catalog names an effect for the operation.
      {R"({"domain":"objects","operation":"create","runtimeEffectChecks":[]})", "runtimeEffectChecks", false},
      {R"({"domain":"global-select-lists","operation":"create","runtimeEffectChecks":[]})", "runtimeEffectChecks",
       false},
      {R"({"domain":"global-select-lists","operation":"delete","runtimeEffectChecks":[]})", "runtimeEffectChecks",
       true},
      {R"({"domain":"global-select-lists","operation":" Delete "})", "runtimeEffectChecks", true},
      {R"({"domain":"object","operation":"query","runtimeEffectChecks":[]})", "runtimeEffectChecks", true},
      {R"({"domain":"no-such-domain","operation":"query","runtimeEffectChecks":[]})", "runtimeEffectChecks",
       false},
      {R"({"domain":"Objects","operation":"query"})", "runtimeEffectChecks", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livereplay::evidence::ArtifactSectionPresent(json::parse(c.artifact), c.section), c.present)
        << c.artifact << " " << c.section;
  }
}

class LiveReplaySectionsFiles : public ::testing::Test {
 protected:
  // Creates the parent folders first, so a test can write a deep path in one call, and returns the
  // full path for the functions that take one.
  std::string Write(const std::string& rel, const std::string& text) {
    auto path = std::filesystem::path(dir_.path()) / rel;
    std::filesystem::create_directories(path.parent_path());
    base::WriteFile(path.string(), text);
    return path.string();
  }
  TempDir dir_;
};

TEST_F(LiveReplaySectionsFiles, PendingShowsOnlyIdentitySections) {
  // "status" is listed twice on purpose: the result keeps the order and the duplicates of the
  // wanted list.
  const livereplay::contract::StringList wanted{"status", "tableSnapshots", "domain", "status"};
  // Rewrites the same a.json on each call and flattens the statuses into one string, so a single
  // comparison covers order, names and values.
  auto run = [&](const char* text) {
    std::string path = Write("a.json", text);
    std::string shown;
    for (const auto& s : livereplay::evidence::EvidenceSectionStatusesAtPath(path, wanted)) {
      EXPECT_EQ(s.present, s.status == "present");
      shown += s.section + "=" + s.status + " ";
    }
    return shown;
  };
  // The table snapshot holds an entry and is still reported missing, because a pending artifact is
  // a template whose evidence does not count yet. The status is matched without regard to case.
  EXPECT_EQ(run(R"({"status":"PENDING","domain":"objects","tableSnapshots":[{}]})"),
            "status=present tableSnapshots=missing domain=present status=present ");
  EXPECT_EQ(run(R"({"status":"passed","domain":"objects","tableSnapshots":[{}]})"),
            "status=present tableSnapshots=present domain=present status=present ");
  EXPECT_EQ(run(R"({"evidenceStatus":"pending","tableSnapshots":[{}]})"),
            "status=present tableSnapshots=missing domain=missing status=present ");
  // A filled "status" outranks "evidenceStatus", so this artifact is not treated as pending and
  // its snapshots show.
  EXPECT_EQ(run(R"({"status":"passed","evidenceStatus":"pending","tableSnapshots":[{}]})"),
            "status=present tableSnapshots=present domain=missing status=present ");
  // Text that does not parse and valid JSON whose top level is an array end the same way: all
  // sections missing, with no exception.
  for (const char* unusable : {"not json", R"([{"status":"passed"}])"}) {
    EXPECT_EQ(run(unusable), "status=missing tableSnapshots=missing domain=missing status=missing ");
  }
  // A file that does not exist still yields one entry per wanted name, duplicate included, so
  // callers can index the result by position.
  auto none = livereplay::evidence::EvidenceSectionStatuses(dir_.path(), "absent.json", wanted);
  ASSERT_EQ(none.size(), 4u);
  EXPECT_EQ(ToJSON(none[1]).dump(), R"({"section":"tableSnapshots","status":"missing","present":false})");
}

TEST_F(LiveReplaySectionsFiles, SourceReadiness) {
  const std::string project = dir_.path();
  const std::string base = "outputs/setup-svc-live-replay/objects/create/";
  const std::string identity =
      R"("project":"p","contractVersion":"v","contractFingerprint":"f","domain":"objects","operation":"create")";
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, base + "setup-svc.json"), "missing");
  // Creates a folder named like the file. A folder is no source, so the answer stays "missing" and
  // does not become "incomplete".
  std::filesystem::create_directories(std::filesystem::path(project) / "captures" / base / "cleanup.json");
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, base + "cleanup.json"), "missing");
  Write("captures/" + base + "setup-svc.json", "{broken");
  // The leading "@" is dropped before the path is looked up under captures/. The file exists but
  // does not parse, hence "incomplete".
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, "@" + base + "setup-svc.json"), "incomplete");
  // The evidence sections are all filled, so the pending status is what holds this source back.
  Write("captures/" + base + "metadata-service.json",
        "{\"status\":\"pending\"," + identity + R"(,"artifactType":"metadata-service","tableSnapshots":[{}],
        "runtimeEffectChecks":[{}],"metadataServiceDatasource":{"a":1}})");
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, base + "metadata-service.json"), "incomplete");
  // global-select-lists/delete has no runtime effect: a sound source without checks is complete,
  // its pending template still is not.
  const std::string gsl = "outputs/setup-svc-live-replay/global-select-lists/delete/setup-svc.json";
  const std::string gsl_source =
      R"({"status":"passed","project":"p","contractVersion":"v","contractFingerprint":"f",
      "domain":"global-select-lists","operation":"delete","artifactType":"setup-svc",
      "tableSnapshots":{"tp_sys_global_select":{"rows":[{"id":1}]}},"runtimeEffectChecks":[]})";
  Write("captures/" + gsl, gsl_source);
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, gsl), "complete");
  // Works on a copy, so gsl_source stays as it was; 6 is the length of "passed". The status is the
  // one difference from the source that was complete above.
  Write("captures/" + gsl, std::string(gsl_source).replace(gsl_source.find("passed"), 6, "pending"));
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, gsl), "incomplete");
  // The file holds seven keys, as many as a summary requires, and a pending status hides none of
  // them.
  Write("captures/" + base + "summary.json",
        "{\"status\":\"pending\"," + identity + R"(,"artifactType":"summary"})");
  EXPECT_EQ(livereplay::evidence::SourceReadinessFor(project, base + "summary.json"), "complete");
}

}  // namespace
}  // namespace vellora::test
