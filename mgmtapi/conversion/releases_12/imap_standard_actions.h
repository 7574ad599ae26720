// The two standard IMAP proxy actions release 12.0.0 brings, built field by
// field in one proxy-action record, and the fill helpers that build them.
#pragma once

#include "mgmtapi/bindings/imap.h"
#include "mgmtapi/bindings/qv_types.h"

namespace conversion {

// Adds "IMAP-Client.Standard" and then "IMAP-Server.Standard" through the
// proxy-action handler; a configuration that holds the client action is
// left as it is. 0, or the status of the encoding or add that failed.
int add_default_imap_proxy_actions(int session);

// The fill helpers of the record: 0, or -1 for a missing part or no memory.
int set_imap_spam_defaults(imapConfigType_message_spam *spam);
int add_imap_header_rules(stringRulesetType *headers);
int set_imap_content_checking_defaults(imapConfigType_message_content_checking *checking);
int set_imap_antivirus_defaults(imapConfigType_anti_virus *anti_virus);

// Appends a rule named `name` matching the pattern `pattern` (empty for
// nullptr) that allows without logging; -1 for a missing list or name, or
// no memory.
int append_pattern_allow_rule(mgmt_list *rules, const char *name, const char *pattern);

}  // namespace conversion
