// The manifest sync of one operation, through the whole stage run with --execute: the status of
// each contract file, the operation's own issues and their order, the table-set cross-check, and
// which manifest status fields are rewritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/unicode.h"
#include "livereplay/sync/artifact_status.h"
#include "metadata/values.h"
#include "sync_fixture.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// The loop builds a {"passed", {}} of this type for a contract file the case does not name, so
// files left alone are compared just as strictly.
struct SyncArtifactWant {
  std::string status;
  StringList issues;
};

// A case can disturb the tree at two points. documents edits the manifest and the JSON documents
// in memory; disk acts on the written files, for states a JSON document cannot express, such as
// cut-off text, a folder or a link. Either may be null, and the loop then skips it.
struct SyncOpCase {
  std::string name;
  std::string op;                                  // an operation of the "fields" domain
  std::function<void(EvidenceTree&)> documents;    // before the tree is written
  std::function<void(const TempProject&)> disk;    // after it is written
  std::map<std::string, SyncArtifactWant> broken;  // artifact type -> status; the others pass
  StringList issues;
  std::string status;
  // True when at least one status field is rewritten. This does not follow from the operation's
  // status: with a file listed twice the files themselves pass, so the operation fails while its
  // fields already say passed and stay.
  bool updated;
};

// The same spelling serves as key in the tree's files, as evidenceFiles entry and as the tail of
// issues such as duplicateEvidenceFile:<path>.
std::string SyncFile(const std::string& op, const std::string& type) {
  return EvidenceTree::FilePath("fields", op, type);
}

// The cases together fix the ranking of causes: a listing issue turns an operation whose files
// pass into failed, but leaves one with a pending file pending.
TEST_F(LiveReplaySyncTest, OperationStatusesIssuesAndFields) {
  // Declared outside the cases because the link made by a disk step must still have its target
  // when the stage runs later in the loop.
  TempDir outside;
  const std::string project = project_.path();
  const std::string update_setup = SyncFile("update", "setup-svc");
  const std::string update_readback = SyncFile("update", "query-readback");
  // The inner lambda captures by copy because rel and text are gone once write has returned.
  auto write = [](std::string rel, std::string text) {
    return [=](const TempProject& p) { p.Write(rel, text); };
  };
  const SyncOpCase cases[] = {
      {"status pending in capitals",
       "update",
       [](EvidenceTree& t) { t.File("fields", "update", "query-readback")["status"] = "PENDING"; },
       nullptr,
       {{"query-readback", {"pending", {"artifact status pending"}}}},
       {},
       "pending",
       true},
      {"evidenceStatus pending without a status",
       "update",
       [](EvidenceTree& t) {
         // With status erased, evidenceStatus is what decides, and it is trimmed and lower-cased
         // first. The next case keeps status and shows that evidenceStatus then has no say.
         json& a = t.File("fields", "update", "query-readback");
         a.erase("status");
         a["evidenceStatus"] = " Pending ";
       },
       nullptr,
       {{"query-readback", {"pending", {"artifact status pending"}}}},
       {},
       "pending",
       true},
      {"a passed status wins over a pending evidenceStatus",
       "update",
       [](EvidenceTree& t) { t.File("fields", "update", "query-readback")["evidenceStatus"] = "pending"; },
       nullptr,
       {},
       {},
       "passed",
       false},
      {"not JSON",
       "update",
       nullptr,
       write(update_readback, "{\"status\": "),
       {{"query-readback", {"failed", {"invalid JSON"}}}},
       {},
       "failed",
       true},
      {"not an object",
       "update",
       nullptr,
       write(update_readback, "[1]"),
       {{"query-readback", {"failed", {"evidenceFileNotObject"}}}},
       {},
       "failed",
       true},
      {"a folder where the file should be",
       "update",
       nullptr,
       [&](const TempProject& p) {
         // The file has to go first, since a folder cannot be made under a name that is taken.
         std::filesystem::remove(p.Path(update_readback));
         p.MakeDir(update_readback);
       },
       {{"query-readback", {"failed", {"unreadable artifact file"}}}},
       {},
       "failed",
       true},
      {"a link leading out of the project",
       "update",
       nullptr,
       [&](const TempProject& p) {
         // The target is an exact copy of the passing document, so the failure can only come from
         // where the link leads and not from the content.
         outside.Write("setup-svc.json", p.Read(update_setup));
         std::filesystem::remove(p.Path(update_setup));
         std::filesystem::create_symlink(outside.Path("setup-svc.json"), p.Path(update_setup));
       },
       {{"setup-svc",
         {"failed",
          {"unreadable artifact file",
           "refusing to read " + project + "/" + update_setup + ": outside " + project}}}},
       {},
       "failed",
       true},
      {"the verifier's codes",
       "update",
       [](EvidenceTree& t) { t.OtherProject("fields", "update", "setup-svc"); },
       nullptr,
       {{"setup-svc", {"failed", {"evidenceFileProjectMismatch"}}}},
       {},
       "failed",
       true},
      {"five listed files none of which exists",
       "update",
       [](EvidenceTree& t) {
         // Only the documents are dropped; the manifest goes on listing all five. That is why each
         // file reports a missing artifact while the operation has no listing issue of its own.
         for (const char* type : kEvidenceArtifactTypes) t.files.erase(SyncFile("update", type));
       },
       nullptr,
       {{"setup-svc", {"pending", {"missing artifact file"}}},
        {"metadata-service", {"pending", {"missing artifact file"}}},
        {"query-readback", {"pending", {"missing artifact file"}}},
        {"normalized-diff", {"pending", {"missing artifact file"}}},
        {"cleanup", {"pending", {"missing artifact file"}}}},
       {},
       "pending",
       true},
      {"an unlisted file keeps a pending operation pending",
       "update",
       [](EvidenceTree& t) { t.Operation("fields", "update")["evidenceFiles"].erase(2); },
       nullptr,
       {{"query-readback", {"pending", {"missing evidenceFiles entry"}}}},
       {"missingEvidenceFile:" + update_readback},
       "pending",
       true},
      {"issues in their order",
       "update",
       [&](EvidenceTree& t) {
         // Replacing entry 2, the query-readback path, causes two issues at once: an unexpected
         // file and a missing one. The padded repeat of setup-svc is recognised after trimming.
         // Issues come out as unexpected, duplicate, then missing.
         json& files = t.Operation("fields", "update")["evidenceFiles"];
         files[2] = SyncFile("update", "other");
         files.push_back(" " + update_setup);
       },
       nullptr,
       {{"query-readback", {"pending", {"missing evidenceFiles entry"}}}},
       {"unexpectedEvidenceFile:" + SyncFile("update", "other"), "duplicateEvidenceFile:" + update_setup,
        "missingEvidenceFile:" + update_readback},
       "pending",
       true},
      {"a file listed twice fails a passed operation",
       "update",
       [&](EvidenceTree& t) { t.Operation("fields", "update")["evidenceFiles"].push_back(update_setup); },
       nullptr,
       {},
       {"duplicateEvidenceFile:" + update_setup},
       "failed",
       false},
      {"query lists cleanup.json",
       "query",
       [](EvidenceTree& t) {
         // The contract of query has four files and no cleanup, so the extra entry gets no
         // artifact status. It shows up only as an issue of the operation.
         t.Operation("fields", "query")["evidenceFiles"].push_back(SyncFile("query", "cleanup"));
       },
       nullptr,
       {},
       {"unexpectedEvidenceFile:" + SyncFile("query", "cleanup")},
       "failed",
       false},
      {"snapshots naming different table sets",
       "delete",
       [](EvidenceTree& t) {
         // Tables a and b are only in setup-svc and c only in metadata-service, so each side lacks
         // something. The names are listed ascending, and both issues are charged to the
         // metadata-service file as well as to the operation, while setup-svc itself passes.
         json extra = {{"rows", {{{"id", 1}}}}, {"columns", {"id"}}};
         t.File("fields", "delete", "setup-svc")["tableSnapshots"]["tp_sys_b_extra"] = extra;
         t.File("fields", "delete", "setup-svc")["tableSnapshots"]["tp_sys_a_extra"] = extra;
         t.File("fields", "delete", "metadata-service")["tableSnapshots"]["tp_sys_c_extra"] = extra;
       },
       nullptr,
       {{"metadata-service",
         {"failed",
          {"snapshotTableSetMismatch:metadataServiceMissingTables=tp_sys_a_extra,tp_sys_b_extra",
           "snapshotTableSetMismatch:setupSvcMissingTables=tp_sys_c_extra"}}}},
       {"snapshotTableSetMismatch:metadataServiceMissingTables=tp_sys_a_extra,tp_sys_b_extra",
        "snapshotTableSetMismatch:setupSvcMissingTables=tp_sys_c_extra"},
       "failed",
       true},
      {"field words kept when equal once trimmed and lower-cased",
       "update",
       [](EvidenceTree& t) {
         json& op = t.Operation("fields", "update");
         op["setupSvcEvidenceStatus"] = " PASSED ";
         op["cleanupStatus"] = "Passed";
       },
       nullptr,
       {},
       {},
       "passed",
       false},
      {"a field that is not a status word is set",
       "update",
       [](EvidenceTree& t) { t.Operation("fields", "update")["normalizedDiffStatus"] = 1; },
       nullptr,
       {},
       {},
       "passed",
       true},
  };
  // The whole tree once; each case then rewrites the manifest and the "fields" domain only, from
  // a copy of the passing documents that holds only those.
  tree_.Write(project);
  // The manifest stays complete while the files start empty, so a rewrite in the loop touches one
  // domain and the other domains' files stay as first written.
  EvidenceTree fields{project, tree_.manifest, {}};
  for (const auto& [rel, doc] : tree_.files)
    if (rel.find("/fields/") != std::string::npos) fields.files.emplace(rel, doc);
  const std::string fields_folder = project_.Path("outputs/setup-svc-live-replay/fields");
  for (const SyncOpCase& c : cases) {
    SCOPED_TRACE(c.name);
    EvidenceTree tree = fields;
    if (c.documents) c.documents(tree);
    // A case may leave a folder, a link or an unlisted file behind, and writing the next tree
    // would not clear them. Removing a link this way does not touch its target.
    std::filesystem::remove_all(fields_folder);
    tree.Write(project);
    if (c.disk) c.disk(project_);
    // Taken from disk after both disturbances and before the run, so it holds the field words
    // exactly as the stage will meet them.
    const json before = ManifestOp("fields", c.op);

    json r = Execute();
    ASSERT_FALSE(r.is_null()) << last_;
    const json op = SyncOp(r, "fields", c.op);
    // Position 1 is "fields" here and below; "objects" comes first.
    ASSERT_TRUE(op.is_object()) << r["domains"][1];
    EXPECT_EQ(op["status"], c.status);
    EXPECT_EQ(op["updated"], c.updated);
    // Reading with a default lets a left-out issues key count as an empty list.
    EXPECT_EQ(op.value("issues", json::array()), json(c.issues));
    EXPECT_EQ(r["domains"][1]["status"], c.status);
    // The rest of the tree passes, so this one operation decides the domain and the whole:
    // "pending" gives "pending_evidence", while "passed" gets no suffix.
    EXPECT_EQ(r["status"], c.status == "passed" ? "passed" : c.status + "_evidence");
    EXPECT_EQ(r["updatedOperations"], c.updated ? 1 : 0);
    const json after = ManifestOp("fields", c.op);
    // The last argument says whether cleanup belongs to the contract, which gives five files for
    // update and delete and four for query.
    const StringList contract = livereplay::contract::EvidenceFiles("fields", c.op, c.op != "query");
    ASSERT_EQ(op["artifactStatuses"].size(), contract.size());
    for (size_t i = 0; i < contract.size(); ++i) {
      const json& s = op["artifactStatuses"][i];
      const std::string type = s["artifactType"];
      EXPECT_EQ(type, livereplay::contract::ArtifactType(contract[i]));
      auto broken = c.broken.find(type);
      SyncArtifactWant want = broken == c.broken.end() ? SyncArtifactWant{"passed", {}} : broken->second;
      EXPECT_EQ(s["status"], want.status) << type;
      EXPECT_EQ(s.value("issues", json::array()), json(want.issues)) << type;
      const std::string field = s["field"];
      // Rewritten only when its word differs; otherwise kept exactly as written.
      const std::string word = base::ToLower(base::TrimSpace(metadata::StringValue(before, field)));
      // For example " PASSED " reduces to "passed" and is expected back with its blanks and
      // capitals, while the number 1 in normalizedDiffStatus is replaced by "passed".
      EXPECT_EQ(after[field], word == want.status ? before[field] : json(want.status)) << field;
    }
    // The manifest itself gets the bare word, without the "_evidence" suffix of the printed
    // result.
    EXPECT_EQ(Manifest()["status"], c.status);
  }
}

// The evidenceFiles entries may be objects with the path under "path" or "file", and the report
// repeats the listed path, trimmed but not made relative.
TEST_F(LiveReplaySyncTest, ArtifactFieldsAndFilesAsListed) {
  json& update = tree_.Operation("fields", "update");
  // Objects naming their paths, one of them absolute inside the project and padded.
  json files = json::array();
  for (const json& path : update["evidenceFiles"]) files.push_back({{"path", path}});
  files[1] = {{"file", " " + project_.Path(SyncFile("update", "metadata-service")) + " "}};
  // Assigned only now because the loop above still walks the old list.
  update["evidenceFiles"] = files;
  tree_.Write(project_.path());
  json r = Sync();
  ASSERT_FALSE(r.is_null()) << last_;
  const json op = SyncOp(r, "fields", "update");
  EXPECT_EQ(op["status"], "passed") << op;
  // Same order as kEvidenceArtifactTypes, so one index picks the type and its field.
  const char* fields[] = {"setupSvcEvidenceStatus", "metadataServiceEvidenceStatus", "queryEvidenceStatus",
                          "normalizedDiffStatus", "cleanupStatus"};
  for (size_t i = 0; i < 5; ++i) {
    const json& s = op["artifactStatuses"][i];
    EXPECT_EQ(s["artifactType"], kEvidenceArtifactTypes[i]);
    EXPECT_EQ(s["field"], fields[i]);
    EXPECT_EQ(s["file"], i == 1 ? project_.Path(SyncFile("update", "metadata-service"))
                                : SyncFile("update", kEvidenceArtifactTypes[i]));
  }
  // Capitals and the underscore do not matter when a known type is looked up. An unknown type
  // keeps its spelling and gets "Status" appended.
  EXPECT_EQ(livereplay::sync::ManifestSyncArtifactField("Query_Readback"), "queryEvidenceStatus");
  EXPECT_EQ(livereplay::sync::ManifestSyncArtifactField("Audit_Log"), "Audit_LogStatus");
}

TEST_F(LiveReplaySyncTest, ManifestOperationsAreFoundByNameAndModeAndMissingOnesFail) {
  json& ops = tree_.Domain("fields")["operations"];
  // "update" named under "name" in capitals; "delete" gone; strangers and repeats ignored here.
  ops[1].erase("operation");
  ops[1]["name"] = " UPDATE ";
  // A wrong word on passing evidence, so that updated can only be true if this entry was found by
  // its padded name and rewritten.
  ops[1]["queryEvidenceStatus"] = "failed";
  ops.erase(2);
  ops.push_back({{"mode", "frobnicate"}});
  // The first update entry wins. Had this one been used, its empty file list would have kept the
  // operation from passing.
  ops.push_back({{"operation", "update"}, {"evidenceFiles", json::array()}});
  ops.push_back("create");
  tree_.Write(project_.path());
  json r = Execute();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "failed_evidence");
  // A missing operation counts as failed evidence and not as a manifest problem, so the rewrite
  // still takes place.
  EXPECT_FALSE(r.contains("blockingIssues"));
  EXPECT_EQ(SyncOp(r, "fields", "update")["status"], "passed");
  EXPECT_EQ(SyncOp(r, "fields", "update")["updated"], true);
  EXPECT_EQ(SyncOp(r, "fields", "delete"), json({{"operation", "delete"},
                                                 {"status", "failed"},
                                                 {"updated", false},
                                                 {"artifactStatuses", nullptr},
                                                 {"issues", {"missing manifest operation"}}}));
  EXPECT_EQ(r["domains"][1]["status"], "failed");
  EXPECT_EQ(r["failedOperations"], 1);
  // The deleted entry takes its five contract files out of the count, leaving 458.
  EXPECT_EQ(r["artifactFiles"], 463 - 5);
  EXPECT_EQ(r["writtenFiles"], 1);
  // Strangers and repeats are carried over unchanged and in place: create, update and query stay
  // at 0 to 2, the added entries follow from 3.
  const json written = Manifest()["domains"][1]["operations"];
  EXPECT_EQ(written[1]["queryEvidenceStatus"], "passed");
  EXPECT_EQ(written[1]["name"], " UPDATE ");
  EXPECT_EQ(written[3], json({{"mode", "frobnicate"}}));
  EXPECT_EQ(written[4], json({{"operation", "update"}, {"evidenceFiles", json::array()}}));
  EXPECT_EQ(Manifest()["status"], "failed");
}

}  // namespace
}  // namespace vellora::test
