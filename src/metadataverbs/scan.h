// The scan verb of the MetadataService target: `vellora scan vador [project] <word> ...`. Its words
// select a MetadataService scan request (summary, compare, standard catalog, project scan, field
// map; the requests are built in scan/), the local or online high-code scan (scan/), or a live
// replay stage (livereplay/scan_entries.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "metadata/connection.h"

namespace vellora::metadataverbs {

// The error of a word that selects nothing (fixed, whatever the word): the scan words that are
// not stages, then every stage's main scan word in the stage table's order.
std::string ScanUsage();

// Runs one scan through the connection `c`, made and not yet used (the MetadataService requests
// and the live replay stages name its project path, as typed). `words` are the words after the
// optional project path. On success exactly one document and a line feed are written to `out`; on
// failure nothing is, and the error is thrown: ScanUsage() for a word that selects nothing, the decoding
// error of a compare argument (labelled "vellora scan vador" or "vellora scan vador compare"), the build
// error of a project or field-map request, the request layer's errors, the high-code scans' errors, or a live
// replay stage's own errors (most live replay reports never fail: their problems are statuses).
void Scan(metadata::Client& c, std::ostream& out, const std::vector<std::string>& words);

// The words of the scan row that `word` selects as Scan selects it (trimmed, lower-cased), as
// the row holds them with its main word first; "" when no row holds it. "summary" and compare
// arguments are read before the rows and select none.
std::string_view ScanRowWords(std::string_view word);

}  // namespace vellora::metadataverbs
