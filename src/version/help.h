// The usage text: the tool's whole command vocabulary in one listing, with the Domain catalog's
// discovery summary in its middle. Text only: it decides nothing about routing.
#pragma once

#include <ostream>

namespace vellora::version {

// Prints the usage text on `out`. Returns 0 when the whole text was printed; 1 when the Domain
// catalog cannot be loaded, in which case the text stops after the core commands and the line
// "vellora: cannot load Domain catalog: <error>" is written to `err`.
int Help(std::ostream& out, std::ostream& err);

}  // namespace vellora::version
