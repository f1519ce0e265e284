// The dataBulk actions: the write schema of an object, the submission of records (parsed here,
// carried out by bulk_run.h) and the simple job actions.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "data/bulk_records.h"
#include "data/commands_internal.h"

namespace vellora::data {

// The action table of dataBulk. Each action checks its arguments (throwing its usage text), then
// ensures the access token, then sends its requests; simple actions print the answer as received.
std::span<const ActionRow> DataBulkActions();

// The parsed submit command.
struct BulkCommand {
  nlohmann::json
      body;  // "object", "operation" and "externalKeyField" when given; "records" is added when sent
  BulkRecords records;    // the records read; none when the input is streamed
  int64_t chunkSize = 0;  // --chunk-size; 0 when not given
  bool wait = false;      // --wait
  std::chrono::milliseconds pollInterval = kDefaultPollInterval;
  std::string outputDir;        // --output-dir trimmed; "" when not given
  std::string operation;        // INSERT, UPDATE_BY_ID, UPSERT_BY_ID, UPSERT_BY_EXTERNAL_KEY or DELETE_BY_ID
  std::string objectName;       // trimmed
  std::string format = "json";  // json, ndjson or csv
  std::string sourcePath;       // the file to stream (relative to the working directory); "" unless streamed
};

// The usage line of submit, which every submit message begins with.
extern const char* const kSubmitUsage;

// Parses the words after the project path. Errors come in this order: the settings (--format,
// --chunk-size, --output-dir, --poll-interval-ms), then reading the records, then words that are no
// option and --external-key-field, then the external key the operation needs. An "@" file in
// ndjson or csv form without --chunk-size is not opened here: it is left to be streamed.
// Relative file paths are taken from `cwd`.
BulkCommand BulkJobCommandWithMode(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace vellora::data
