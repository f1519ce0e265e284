// The project files of the Java resources that live as one folder each under backend/: the
// scaffold that `create` writes, the marked part of a source that a publish sends, and the
// platform id kept in a resource's config.json.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::highcode {

inline constexpr std::string_view kSourceStartMarker = "// @SOURCE_CONTENT_START";
inline constexpr std::string_view kSourceEndMarker = "// @SOURCE_CONTENT_END";

// "vellora create <kind> <name>": writes backend/<directory>/<name>/ below `cwd` (nested names
// such as "util/Foo" make nested folders; the resource N is the last element) holding N.java
// from the class template, or the timer template when `kind` is "timer", NTest.java and
// config.json {"interface": true, "name": N, "version": "3"}; folders 0755, files 0644. Then
// prints "Created <kind> resource: <folder>" on `err`. Later arguments are ignored.
// Throws, having written nothing: "vellora create <kind> <name>" without a name; the
// CheckResourceName refusal; the SafePath refusal (a "." part, a symbolic link leading out);
// "<file> already exists; create never overwrites an existing resource" for the first of the
// three files that exists. A failed write throws the system's error and takes away what this run
// created.
void CreateJavaResource(std::string_view directory, std::string_view kind,
                        const std::vector<std::string>& args, std::ostream& err, const std::string& cwd);

// The region of `text` between the first start-marker line and the next end-marker line: the
// start marker ("//", optional blanks, "@SOURCE_CONTENT_START") followed directly by LF or CRLF,
// the end marker first on its line after optional white space (empty lines included), anything
// after it. The line breaks next to the markers are not part of the region. `text` itself when
// there is no complete pair. Never trimmed.
std::string MarkedSource(std::string_view text);

// MarkedSource of the file at `path`. Throws the read error unchanged.
std::string ReadMarkedSource(const std::string& path);

// The platform id of a resource's config.json object: the value of the first of "id", "devid"
// and "devId" that has a jsonx::TextOf text, unchanged (a number stays a number); otherwise the
// empty text.
nlohmann::json ConfigID(const nlohmann::json& config);

// "vellora publish <resource> <name> <typed_project>", each word quoted as the words of a printed
// command are: the command that goes on from a record a publish saved.
std::string PublishCommand(std::string_view resource, std::string_view name, std::string_view typed_project);

}  // namespace vellora::highcode
