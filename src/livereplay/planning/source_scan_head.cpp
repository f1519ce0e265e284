/*
 * Moves the ordered object into a record writer, lets PutMembers append the head, then moves it
 * back.
 */
#include "livereplay/planning/source_scan_head.h"

#include <nlohmann/json.hpp>

#include "jsonx/record_tree.h"

namespace vellora::livereplay::planning {

void AppendSourceScanHead(nlohmann::ordered_json& out, const SourceScanHead& head) {
  jsonx::RecordTree record(std::move(out));
  PutMembers(record, head);
  out = record.Take();
}

}  // namespace vellora::livereplay::planning
