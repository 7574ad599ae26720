// The configuration's release version against what the system can hold.
#pragma once

namespace validators {

// Records that the configuration does not suit its release ("for-version"),
// naming that release, or that the release cannot be read.
void config_version_incompatible_report(int session);

// 0 when the release has the form X.Y.Z; else the reasons and -1.
int version_format_check(int session, const char *version);
// 0 when the release is well formed from 11.4 on and equals the release
// the session's device runs (when it names one); else the reasons and -1.
int version_consistency_check(int session, const char *version);

}  // namespace validators
