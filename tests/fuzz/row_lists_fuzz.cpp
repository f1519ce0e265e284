// Reading artifacts without their row lists (livereplay/verify/row_lists.h), differentially: a
// text the reader reads is one jsonx::Parse reads, to the same value once the rows are put back,
// and the judge's codes are the same for both values; a text Parse refuses, the reader refuses.
// The flat-record fast path of the writer (jsonx::AppendCompactPlainObject) writes what decoding
// and writing gives.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "livereplay/verify/row_lists.h"
#include "support/json_shape.h"
#include "support/row_list_stand_ins.h"

namespace {

using nlohmann::json;
using vellora::livereplay::verify::RowListReader;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view text = fuzz::Text(data, size);
  std::optional<json> full;
  try {
    full = jsonx::Parse(text);
  } catch (const Error&) {
  }
  std::string compact;
  if (jsonx::AppendCompactPlainObject(compact, text)) {
    if (!full || compact != jsonx::Marshal(*full)) Finding("the flat-record fast path differs from Marshal");
  } else if (!compact.empty()) {
    Finding("the flat-record fast path declined but wrote");
  }
  static const livereplay::contract::Domain domain = livereplay::contract::CatalogDomains().front();
  for (const char* path : {"setup-svc.json", "query-readback.json"}) {
    RowListReader reader;
    std::vector<std::vector<json>> rows;
    bool read = reader.Read(text, *livereplay::verify::JudgedWithoutRows(path), 0);
    if (read) {
      rows.resize(reader.lists());
      read = reader.ReadRows([&](size_t list, std::string_view row) {
        json value;
        try {
          value = jsonx::Parse(row);
        } catch (const Error&) {
          if (RowListReader::WellFormed(row)) Finding("a row found well-formed does not parse");
          return false;
        }
        if (!RowListReader::WellFormed(row)) Finding("a row that parses is not found well-formed");
        rows[list].push_back(std::move(value));
        return true;
      });
    }
    if (!read) continue;
    if (!full) Finding("the reader read a text Parse refuses");
    if (test::JsonShape(test::PutBackRows(reader, reader.value(), rows)) != test::JsonShape(*full))
      Finding("the value read without row lists differs once the rows are put back");
    const std::string operation = domain.operations.front();
    auto judge = [&](const json& value) {
      return livereplay::verify::VerifyEvidenceArtifact(fuzz::Folder(), path, operation, value, domain);
    };
    if (judge(reader.value()) != judge(*full)) Finding("the judge's codes differ without the row lists");
    if (livereplay::verify::SnapshotTableSet(reader.value()) != livereplay::verify::SnapshotTableSet(*full))
      Finding("the snapshot table set differs without the row lists");
  }
  return 0;
}
