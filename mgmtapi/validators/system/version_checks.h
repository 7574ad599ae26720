// The configuration's release version against what the system can hold.
#pragma once

namespace validators {

// Records that the configuration does not suit its release ("for-version"),
// naming that release, or that the release cannot be read.
void config_version_incompatible_report(int session);

}  // namespace validators
