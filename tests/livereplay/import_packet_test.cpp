// How the evidence import reads a packet: the record walk over the containers saved planning
// results use, the command hints it prints back, and where a record's source file is looked for.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "livereplay/import/items.h"
#include "livereplay/import/records.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Checks how the evidence import reads packets built in memory: which records the walk yields and
// in what order, which command hints are picked, and where a record's source resolves. The walk is
// compared as a list of ids, in which a record without an id would still show up as an empty
// string. The other two tests run tables of cases through the import functions. The tests create
// no files, so project /p is just text.
StringList ImportPacketIds(const json& packet) {
  StringList ids;
  for (const json* record : livereplay::import::EvidenceImportRecords(packet))
    ids.push_back(record->value("id", ""));
  return ids;
}

json ImportPacketRecords(std::initializer_list<const char*> ids) {
  json list = json::array();
  for (const char* id : ids) list.push_back({{"id", id}});
  return list;
}

// The packet is written roughly back to front, and nlohmann::json keeps object keys sorted by
// name, so neither the written order nor the key order gives the expected list. The order has to
// come from the walk itself.
TEST(LiveReplayImportPacket, RecordWalkOrder) {
  json packet = {
      {"queues",
       {{{"batches",
          {{{"artifactReplacementRecords", ImportPacketRecords({"q-a"})},
            {"operatorBatch", {{"artifactReplacementRecords", ImportPacketRecords({"q-op"})}}}}}}},
        "not a queue"}},
      {"batches",
       {{{"artifactReplacementRecords", ImportPacketRecords({"b0"})},
         {"operatorBatch", {{"artifactReplacementRecords", ImportPacketRecords({"b0-op"})}}},
         {"artifacts", ImportPacketRecords({"not walked"})}},
        {{"artifactReplacementRecords", ImportPacketRecords({"b1"})}}}},
      {"batch",
       {{"artifacts", ImportPacketRecords({"batch-art"})},
        {"artifactReplacementRecords", ImportPacketRecords({"batch-arr"})}}},
      {"operatorBatch", {{"artifactReplacementRecords", ImportPacketRecords({"op"})}}},
      {"items", ImportPacketRecords({"item"})},
      {"evidenceArtifacts", ImportPacketRecords({"ev"})},
      {"replacements", ImportPacketRecords({"rep"})},
      {"artifactReplacementRecords", json::array({{{"id", "arr"}}, 7, "text", nullptr, {{"id", "arr"}}})},
      {"artifacts", ImportPacketRecords({"art"})},
  };
  // Top-level lists come first, then operatorBatch, batch, batches and the queues' batches. At the
  // top, artifacts precedes artifactReplacementRecords; inside batch it follows it, and inside
  // batches it is not read. Entries 7, "text" and null are dropped, but the repeated arr stays
  // twice. The items list is absent because the packet has no mode yet.
  EXPECT_EQ(ImportPacketIds(packet), (StringList{"art", "arr", "arr", "rep", "ev", "op", "batch-arr",
                                                 "batch-art", "b0", "b0-op", "b1", "q-a", "q-op"}));
  // With this mode, matched after trimming, items joins behind evidenceArtifacts: art, arr, arr,
  // rep and ev fill 0 to 4, so item lands at 5. The -v2 value below does not match, and op is back
  // at 5.
  packet["mode"] = " setup-svc-live-replay-source-execution-packet ";
  EXPECT_EQ(ImportPacketIds(packet)[5], "item");
  packet["mode"] = "setup-svc-live-replay-source-execution-packet-v2";
  EXPECT_EQ(ImportPacketIds(packet)[5], "op");

  // A packet or container of the wrong shape yields no records rather than an error: null, an
  // array, artifacts as an object, batch as an array.
  for (const json& other : {json(nullptr), json::array(), json{{"artifacts", {{"id", "x"}}}},
                            json{{"batch", json::array({ImportPacketRecords({"x"})})}}}) {
    EXPECT_EQ(ImportPacketIds(other), StringList{}) << other;
  }
}

TEST(LiveReplayImportPacket, CommandHints) {
  struct Case {
    std::string name;
    json packet;
    livereplay::import::EvidenceImportPacketHints want;  // suggested, save, dry run, execute
  };
  // The first value found for a field is kept and later places fill what is still empty: b0.json
  // beats b1.json, and op.json beats ob.json. In the last case the walk takes q0-exec and q1-save
  // but not q2-dry, so the dry-run field stays empty although a later queue batch offers one.
  const std::vector<Case> cases = {
      {"worklistPath stands in for a blank suggestion",
       {{"suggestedWorklistPath", "  "}, {"worklistPath", "w.json"}, {"dryRunImport", "dry"}},
       {"w.json", "", "dry", ""}},
      {"the packet's own hints still let the first batch merge",
       {{"saveWorklistCommand", "p-save"},
        {"dryRunImportCommand", "p-dry"},
        {"batches",
         {{{"suggestedWorklistPath", "b0.json"}, {"executeImportCommand", "b0-exec"}},
          {{"worklistPath", "b1.json"}}}}},
       {"b0.json", "p-save", "p-dry", "b0-exec"}},
      {"operator packet before operator batch",
       {{"operatorPacket", {{"suggestedWorklistPath", "op.json"}}},
        {"operatorBatch", {{"worklistPath", "ob.json"}, {"executeImport", "ob-exec"}}}},
       {"op.json", "", "", "ob-exec"}},
      {"a batch with a dry-run hint ends the walk, queues included",
       {{"batches",
         {{{"worklistPath", "b0.json"}}, {{"dryRunImport", "b1-dry"}}, {{"executeImport", "b2-exec"}}}},
        {"queues", {{{"batches", {{{"saveWorklistCommand", "q-save"}}}}}}}},
       {"b0.json", "", "b1-dry", ""}},
      {"queue batches once the batches ran out",
       {{"batches", {{{"worklistPath", "b0.json"}}}},
        {"queues",
         {{{"batches",
            {{{"operatorBatch", {{"executeImport", "q0-exec"}}}},
             {{"saveWorklistCommand", "q1-save"}},
             {{"dryRunImport", "q2-dry"}}}}}}}},
       {"b0.json", "q1-save", "", "q0-exec"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = livereplay::import::EvidenceImportPacketCommands(c.packet);
    EXPECT_EQ(got.suggestedWorklistPath, c.want.suggestedWorklistPath);
    EXPECT_EQ(got.saveCurrentWorklist, c.want.saveCurrentWorklist);
    EXPECT_EQ(got.dryRunCurrentImport, c.want.dryRunCurrentImport);
    EXPECT_EQ(got.executeCurrentImport, c.want.executeCurrentImport);
  }
}

TEST(LiveReplayImportPacket, SourcePaths) {
  struct Case {
    json record;
    std::string root;
    std::string want;  // the resolved source path for project "/p"
  };
  // sourcePath, inputFile and capturedPath name the source itself. path, targetPath, file and
  // evidenceFile name the target, so they give a source only when a root is set: /p/outputs/x.json
  // is made relative to /p and put under captures. A target outside the project gives an empty
  // result, and /p/../p2/x.json counts as outside although its text begins with /p. capturesX does
  // not count as beginning with captures, because the match ends at a folder name.
  const std::vector<Case> cases = {
      {{{"sourcePath", "a.json"}, {"path", "outputs/x.json"}}, "", "/p/a.json"},
      {{{"inputFile", "@b.json"}}, "", "/p/b.json"},
      {{{"capturedPath", "/abs/c.json"}}, "captures", "/abs/c.json"},
      {{{"path", "outputs/x.json"}}, "", ""},
      {{{"path", "outputs/x.json"}}, "captures", "/p/captures/outputs/x.json"},
      {{{"targetPath", " @outputs/x.json "}}, "@captures", "/p/captures/outputs/x.json"},
      {{{"file", "/p/outputs/x.json"}}, "captures", "/p/captures/outputs/x.json"},
      {{{"evidenceFile", "/elsewhere/x.json"}}, "captures", ""},
      {{{"evidenceFile", "/p/../p2/x.json"}}, "captures", ""},
      // The root is not put in front of a source path that already begins with it.
      {{{"sourcePath", "captures/outputs/x.json"}}, "/captures/", "/captures/captures/outputs/x.json"},
      {{{"sourcePath", "captures/outputs/x.json"}}, "captures/", "/p/captures/outputs/x.json"},
      {{{"sourcePath", "capturesX/x.json"}}, "captures", "/p/captures/capturesX/x.json"},
      {{{"sourcePath", "x.json"}}, "/roots/r", "/roots/r/x.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump() + " root " + c.root);
    std::string raw = livereplay::import::EvidenceImportRecordSourcePath("/p", c.record, c.root);
    EXPECT_EQ(livereplay::import::EvidenceImportSourcePath("/p", raw, c.root), c.want);
  }
}

}  // namespace
}  // namespace vellora::test
