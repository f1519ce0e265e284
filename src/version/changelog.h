// The changelog of the tool and of the guidance it ships.
#pragma once

#include <ostream>

namespace vellora::version {

// Writes the changelog to `err`, one write per line: the recent entries, an empty line, the
// header "Vellora Kiv skill CLI", the earlier entries and a closing empty line.
void WriteChangelog(std::ostream& err);

}  // namespace vellora::version
