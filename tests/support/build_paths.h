// Paths fixed by the build that compiled the tests, defined in a file the build generates.
#pragma once

namespace vellora::test {

// The vellora executable of this build.
extern const char kBuiltBinaryPath[];
// The root of the checkout the tests were built from.
extern const char kSourceDirPath[];
// The build folder that compiled the tests, whose test list ctest reads.
extern const char kBuildDirPath[];
// The ctest of the CMake that configured that build.
extern const char kCTestCommand[];

}  // namespace vellora::test
