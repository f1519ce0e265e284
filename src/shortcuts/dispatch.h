// The shortcut dispatcher's rows and what the adapters they name are given.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shortcuts/plan.h"

namespace vellora::shortcuts {

// One shortcut as the adapters see it.
struct ShortcutCall {
  std::string_view verb;          // as typed
  std::string_view objectWord;    // as typed
  std::string_view domain;        // of the trimmed object word
  std::string projectPath;        // ShortcutProjectPath's: trimmed, possibly naming no project
  std::vector<std::string> rest;  // the arguments after the project path
  std::ostream& out;              // results
  std::ostream& err;              // the MetadataService address prompt
  const std::string& cwd;

  // The input of a spec builder: this call's verb, object word, arguments and directory.
  SpecInput AsSpecInput() const { return {verb, objectWord, rest, cwd}; }
};

// A read adapter or dedicated handler: prints its result on `call.out`; throws vellora::Error.
using Adapter = void (*)(const ShortcutCall& call);

}  // namespace vellora::shortcuts
