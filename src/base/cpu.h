// What the processor the program runs on can do, for the few loops that use wider instructions
// than the build assumes.
#pragma once

#include <string_view>

namespace vellora::base {

// The instruction sets those loops are written for, narrowest first.
enum class VectorLevel { kNone, kAvx2, kAvx512Vbmi };

// Every level, narrowest first, with the name tests print it by and may be told to require it by.
struct NamedVectorLevel {
  VectorLevel level;
  std::string_view name;
};
inline constexpr NamedVectorLevel kVectorLevels[] = {
    {VectorLevel::kNone, "none"}, {VectorLevel::kAvx2, "avx2"}, {VectorLevel::kAvx512Vbmi, "avx512vbmi"}};

// The widest level this processor has (kNone off x86-64), or the one a test set below it. Asked
// once.
VectorLevel Vectors();

inline bool HasAvx2() { return Vectors() >= VectorLevel::kAvx2; }
inline bool HasAvx512Vbmi() { return Vectors() >= VectorLevel::kAvx512Vbmi; }

// For tests: from now on use at most `level` (never more than the processor has), so that every
// form of a loop is tested on a processor that could run a wider one.
void LimitVectors(VectorLevel level);

}  // namespace vellora::base
