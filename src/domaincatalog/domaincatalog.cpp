// Placeholder until the catalog lands.
#include "domaincatalog/domaincatalog.h"

#include "base/error.h"

namespace vellora::domaincatalog {

const Catalog& Load() { throw Error("embedded Domain catalog is incomplete"); }
// With nothing found for any name, the doc command's catalog step hands each word back unchanged,
// and the aliases and the tree decide.
std::optional<Domain> Find(std::string_view) { return std::nullopt; }
std::optional<Resource> FindResource(std::string_view) { return std::nullopt; }
std::string PackageKind() { return "uiapi"; }
std::string AvailabilityFor(std::string_view, const Domain& d) { return d.availability.uiapi; }
// Load throws before the stream is touched, so nothing is printed.
void WriteListWithOptions(std::ostream&, std::string_view, std::string_view) { Load(); }
void WriteDetailWithFormat(std::ostream&, std::string_view name, std::string_view) {
  throw Error("unknown Domain or resource \"" + std::string(name) + "\"; run vellora domains");
}
void WriteHelp(std::ostream&) { Load(); }

}  // namespace vellora::domaincatalog
