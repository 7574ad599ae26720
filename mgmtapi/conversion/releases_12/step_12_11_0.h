// Release 12.11.0: the web-filter global exception rules its step and the
// later 12.x steps share.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// Deployment hosts the web-filter exceptions let through.
extern const char kSitegateRatingHost[];  // the web-filter service's cloud rating host
extern const char kSitegateCloudHost[];   // the web-filter service's cloud host

// The rule a web-filter global exception holds: `name`, the match (1 string,
// 2 pattern, 3 regexp) holding `text`, the action allow and logging on;
// nullopt when it cannot be built.
std::optional<std::string> sitegate_exception_rule_xml(const std::string &name, int match, const std::string &text);

// True when an exception rule of that name and pattern is stored.
bool sitegate_exception_rule_exists(int session, const std::string &name, const std::string &pattern);

// Appends a rule (sitegate_exception_rule_xml's fragment) to the first ruleset
// of the web-filter global exception list; the list is first created with
// its built-in ruleset when missing. 0, or -1 after the reason.
int sitegate_exception_rule_append(int session, const std::string &rule);

// A regular expression that matches every host of `domain` and below it:
// the dots escaped and the host part ended.
std::string sitegate_domain_regexp(const std::string &domain);

}  // namespace conversion
