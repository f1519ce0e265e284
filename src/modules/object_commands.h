// Custom objects of a solvane tenant through the setup service: the object list, the profile
// brief, create (with a permission entry for every profile), update, logical delete, the guarded
// physical purge and the field list of an object. Every answer of 2xx is printed as compact JSON
// whatever its business result; usage errors are thrown before the settings are loaded.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"
#include "config/config.h"

namespace vellora::modules {

// vellora get brief [projectPath]: the profile list of /api/customObject/newPage (its
// data.objList, else the whole answer). Throws "unsupported brief action: <verb>" for other verbs.
void HandleBrief(const cli::Invocation& inv);

// vellora <get|create|update|delete|purge> object ...; "unsupported object action: <verb>".
void HandleObject(const cli::Invocation& inv);

// vellora get fields <projectPath> <prefix>: posts `prefix` untrimmed to /api/fieldSetup/queryField.
void HandleFieldsGet(const cli::Invocation& inv);

// get object [projectPath] [filter]: standard and/or custom rows, the trigger targets or the
// recycle bin. A filter outside the table throws "unsupported object filter: <word>".
void ObjectGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// create object <projectPath> <label> [nameLabel] <businessDescription> [--accessable 0|1|2].
// Writes "Creating, please wait..." to `err` just before the save.
void ObjectCreate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& cwd);

// update object <projectPath> <encodedCustomObjectJSON>: the edit page is read first (its answer
// is ignored, its failure stops the command), then the object is saved unchanged.
void ObjectUpdate(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// purge object <projectPath> <objid> [--execute --approval <phrase>]: a dry-run plan unless
// --execute is given with the exact phrase; only then are settings loaded and the object purged.
void ObjectPurge(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// The ids (text form, integers exact) of the object items of data.objList of the newPage answer.
std::vector<std::string> LoadProfileIDs(const std::string& project, const config::Config& cfg);

// Whether "--execute" is among `words` and the last --approval phrase (trimmed; "" when none).
struct DestructiveFlags {
  bool execute = false;
  std::string approval;
};
DestructiveFlags ParseDestructiveFlags(const std::vector<std::string>& words);

// The label trimmed and lower-cased, every run outside [a-z0-9] as one "_", "_" stripped from
// both ends; "custom_object" when nothing is left.
std::string LabelToSlug(std::string_view label);

}  // namespace vellora::modules
