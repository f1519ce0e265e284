#include "vador/dispatcher.h"

namespace vellora::vador {

// The MetadataService client is not part of this build yet: every verb is refused rather than
// reported as done.
void Handle(const command::Invocation& inv) { command::Unsupported(inv); }

}  // namespace vellora::vador
