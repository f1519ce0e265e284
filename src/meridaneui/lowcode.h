// Low-code shortcuts of meridane projects whose selected provider is not vador: the meridane UI
// API has no maintained interface for them, so they are refused.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::meridaneui {

// Always throws vellora::Error naming the resource of `object_word` and pointing to the VADOR
// provider. Sends no request and writes nothing; `args`, `out` and `cwd` are not used.
[[noreturn]] void HandleLowCode(const std::string& verb, const std::string& object_word,
                                const std::vector<std::string>& args, std::ostream& out,
                                const std::string& cwd);

}  // namespace vellora::meridaneui
