/*
 * Connects the init and doctor commands to the code that does their work, choosing between them
 * through one table of rows. Both resolve the project path against the invocation's directory
 * first.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "testgovernance/codec.h"
#include "testgovernance/doctor.h"
#include "testgovernance/scaffold.h"

namespace vellora::testgovernance {
namespace {

void RunInit(const cli::Invocation& inv) {
  if (inv.rest.size() < 2) throw Error("vellora init test-governance <projectPath> <projectCode>");
  InitResult result = Init(base::AbsPath(inv.rest[0], inv.cwd), inv.rest[1]);
  inv.out << CompactLine(InitResultJson(result));
}

// Without an argument the invocation's directory is itself the project to examine.
void RunDoctor(const cli::Invocation& inv) {
  WriteDoctor(base::AbsPath(inv.rest.empty() ? inv.cwd : inv.rest[0], inv.cwd), inv.out);
}

constexpr cli::Row kActions[] = {
    {"init", "", RunInit},
    {"doctor", "", RunDoctor},
};

}  // namespace

void HandleAdoption(const cli::Invocation& inv) { cli::Dispatch(kActions, inv); }

}  // namespace vellora::testgovernance
