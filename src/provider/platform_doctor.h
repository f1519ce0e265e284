// `doctor platform`: which platform edition a project targets, whether its credentials are
// configured and, for a meridane project, which capabilities the edition offers and whether a
// main-app session can be opened and validated.
#pragma once

#include <ostream>
#include <string>

namespace vellora::provider {

// Writes the report for the project at `project_path` as one line of compact JSON ("<", ">", "&"
// escaped) and a line end. Loading the configuration may resolve solvane credentials and
// refresh the credential cache; a meridane project's session is acquired (reusing a cached one
// that is still valid, else logging in) and validated. Writes nothing when it fails: throws the
// error of loading, of the main-app client or of the session, "meridane auth.password is still
// the generated VELLORA_PASSWORD placeholder" (before any request), or "meridane session
// validation failed after login".
void WritePlatformDoctor(const std::string& project_path, std::ostream& out);

}  // namespace vellora::provider
