// The dataIndex and dataBulk data commands: vellora <action> dataIndex|dataBulk [projectPath] ...
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::vador {

// True when `word`, trimmed, equals "dataIndex" ignoring case.
bool IsDataIndexDomain(std::string_view word);

// True when `word`, trimmed, equals "dataBulk" ignoring case.
bool IsDataBulkDomain(std::string_view word);

// Run one dataIndex or dataBulk action. `args` are the words after the Domain word. Print on
// `out`; throw vellora::Error on failure.
void HandleDataIndexDomain(const std::string& action, const std::vector<std::string>& args, std::ostream& out,
                           const std::string& cwd);
void HandleDataBulkDomain(const std::string& action, const std::vector<std::string>& args, std::ostream& out,
                          const std::string& cwd);

}  // namespace vellora::vador
