// The identity of an evidence tree. A project path is recorded as it was typed, so it cannot say
// which tree a file was written for: "." names every folder it is run from, and a tree copied,
// cloned or renamed keeps the paths its first home recorded. The evidence workspace therefore mints
// an identity when it lays a tree out, keeps it in the manifest ("evidenceTreeId") and every stage
// stamps it in the files it writes for that tree; a stored document belongs to the project at hand
// when it carries the identity of the project's own manifest, wherever the tree now lies. The
// recorded path stays for display. A tree laid out before the identity existed has none in its
// manifest and keeps the exact path rule (SameProject).
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

inline constexpr std::string_view kTreeIdKey = "evidenceTreeId";

// "lrt-" and 32 lower-case hex digits of fresh randomness: two workspaces never share one.
std::string MintTreeId();

// The trimmed text of the document's top-level "evidenceTreeId", "" when it has none (or it is
// not a text).
std::string RecordedTreeId(const nlohmann::json& doc);
std::string RecordedTreeId(const nlohmann::ordered_json& doc);

// The identity kept in the project's own manifest (outputs/setup-svc-live-replay/manifest.json,
// read only inside the project), "" when there is no such manifest, it cannot be read, or it
// carries none. The manifest is read once per command (contract/command_reads.h), with every
// other view of it.
std::string ProjectTreeId(std::string_view project, const std::string& cwd = "");

// A manifest as the command read it: the document, and the digest ("sha256:<hex>", as the bundle
// records files) and size of the bytes it was parsed from.
struct ManifestRead {
  std::shared_ptr<const nlohmann::json> document;
  std::string sha256;
  int64_t bytes = 0;
};

// The manifest at `path` (absolute), read and parsed once per command. Throws its read error
// unchanged, or "<path>: JSON file is invalid: <reason>" (metadata::ReadJSONFile's errors).
ManifestRead ReadManifestShared(const std::string& path);

// A copy of ReadManifestShared's document.
nlohmann::json ReadManifestFile(const std::string& path);

// Sets "evidenceTreeId" of an object to `tree`; nothing when `tree` is blank (a tree without an
// identity writes none) or `doc` is no object.
void StampTree(nlohmann::json& doc, std::string_view tree);
void StampTree(nlohmann::ordered_json& doc, std::string_view tree);

// How a stored document stands to the project at hand, given the project it recorded (as typed)
// and the identity it carries:
// - the project's manifest has an identity: a document carrying the same one belongs (kSame),
//   one carrying another belongs to another tree (kOtherTree), one carrying none was not written
//   for this tree by any stage (kUnstamped);
// - the project's manifest has none (an older tree, or none laid out yet): a document carrying an
//   identity was written for another tree (kOtherTree); otherwise the recorded project must be the
//   project by the exact path rule (kSame, else kOtherPath; kMissing when it recorded none).
enum class Belonging { kSame, kMissing, kOtherTree, kUnstamped, kOtherPath };
Belonging BelongingOf(std::string_view project, std::string_view recorded, std::string_view recorded_tree,
                      const std::string& cwd = "");

// The project identity issues of a stored document ("missing project", "project mismatch", or
// "belongs to evidence tree <id>" for one stamped for another tree), nullopt when it belongs; its
// recorded project read from "project" (else "projectPath").
std::optional<StringList> DocumentProjectIssues(std::string_view project, const nlohmann::json& doc,
                                                const std::string& cwd = "");

// For a saved batch (a worklist, a capture or import packet) that records the project it was
// planned for: "belongs to project <recorded>" (and " (evidence tree <id>)" when it carries one)
// when it was planned for another tree, else nullopt. A batch carrying an identity is held to the
// project's; one without is held to the recorded project by the path rule, or is the project's
// when its file (`batch_file`, as typed) lies where that spelling was typed from
// (PacketTypedFrom); one that records neither (written by hand) is not judged here.
std::optional<std::string> BatchOfAnotherProject(std::string_view project, const nlohmann::json& batch,
                                                 const std::string& cwd = "",
                                                 std::string_view batch_file = "");

}  // namespace vellora::livereplay::contract
