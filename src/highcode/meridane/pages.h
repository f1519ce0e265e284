// The meridane-only page resources of the main application: visual pages (module words
// visualPage, visualpage, page; files under visualpage/<name>/) and custom components
// (customComponent, customcomponent; files under customComponent/<name>/). create scaffolds in
// the working directory and never overwrites; publish checks the source and goes through the
// resolved publish, recording the id in config.json; the other verbs post one Action form and
// print its receipt as one compact JSON line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace vellora::highcode {

// The module router's entries.
void HandleVisualPage(const cli::Invocation& inv);
void HandleMeridaneCustomComponent(const cli::Invocation& inv);

// Throws the first rule a page source breaks: the leading self-closing <vl:page .../>, raw JSP
// tokens ("<%", then "<jsp:"), then definitions or imports inside a vl block.
void ValidateMeridaneVisualPage(std::string_view source);

// Throws the first rule a component source breaks: the <vl:component> wrapping, the nested or
// raw JSP tokens ("<%", "<jsp:", "<component:", "</component"), then definitions or imports
// inside a vl block.
void ValidateMeridaneComponent(std::string_view source);

}  // namespace vellora::highcode
