// The front door: routes one command line to the handler that serves it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::app {

// Runs the command named by `words` (the arguments after the program name). Results go to
// `out`, prompts, progress and error reports to `err`. `cwd` is the working directory; empty
// means the process's current directory. Returns the exit status: 0 on success, 1 on failure.
// Never throws: every failure is printed here.
//
// Before any route: a word "-h" or "--help" anywhere runs the command "help" instead (the usage,
// status 0, nothing read, sent or written); the words that are not valid UTF-8 are learned
// (base/words.h), so that no request or created name carries them.
int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, const std::string& cwd);

// The front door's routes, in the order they are tried.
enum class RouteName {
  kUsage,              // no words
  kDoc,                // doc ...
  kOneWord,            // a single word: the information commands
  kInformation,        // an information word before others
  kProjectLayout,      // init|doctor project-layout
  kDoctorProvider,     // doctor provider
  kDoctorPlatform,     // doctor platform
  kProjectGovernance,  // doctor project-governance
  kProjectOutputs,     // init|doctor project-outputs
  kTestGovernance,     // init|doctor test-governance
  kTesting,            // advise|decide|record testing
  kMetadata,           // <verb> vador|metadata ...
  kDataIndex,          // a dataIndex domain
  kDataBulk,           // a dataBulk domain
  kMetadataPlan,       // a plan verb before a MetadataService domain
  kShortcut,           // a low-code shortcut
  kOpenapi,            // <verb> openapi ...
  kModule,             // every other command: the module commands
};

// The route `words` (the arguments after the program name) take, asked without running anything.
RouteName RouteOf(const std::vector<std::string>& words);

}  // namespace vellora::app
