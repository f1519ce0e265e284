// The business-data commands on standard CRM and custom objects: vellora <verb> openapi ...
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::openapi {

// Runs one business-data verb; `args` are the words after "openapi" (the project path first).
// Prints the result on `out`. Throws vellora::Error; the verb "doc" is refused with a pointer to
// the offline documentation.
void Handle(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, const std::string& cwd);

}  // namespace vellora::openapi
