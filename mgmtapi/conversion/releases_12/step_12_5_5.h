// Releases 12.5.5, 12.5.10 and 12.8.1: the web-filter exception rules and
// blocked-site exceptions of the endpoint-security services, and the Tor
// blocking settings; later steps run these again.
#pragma once

#include <cstddef>

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// One allow rule of the built-in web-filter global exception.
struct sitegate_exception_rule {
    const char *name;     // the rule's name
    const char *pattern;  // its wildcard match, as stored
    const char *domain;   // the domain the pattern covers, for rules a later release turns into expressions
};

// The rules, in the order they are added.
extern const sitegate_exception_rule kSitegateExceptionRules[];
extern const size_t kSitegateExceptionRuleCount;

// Adds each rule that the built-in exception lacks (same name and pattern);
// 0, or the first failing encode or add; -1 without the built-in
// exception, which the step of `release` then names.
int add_sitegate_exception_rules(int session, conversion_request *request, const char *release);

// Adds each domain exception of the same services that the blocked-site
// exception list lacks; 0, or the first failing encode or add; -1 without
// the list, which the step of `release` then names.
int add_endpoint_product_exceptions(int session, conversion_request *request, const char *release);

// Adds a domain exception (`ip-type` 7) with that description at the end of
// the blocked-site exception list unless one for the domain exists; 0, or
// the failing encode or add.
int add_domain_exception_if_absent(int session, const char *domain, const char *description);

// Creates the Tor blocking settings from the botnet detection's switch once;
// 0 when they exist, else the add's result or a binding status (-1 without
// system-parameters, which the step of `release` then names).
int convert_tor_blocking(int session, conversion_request *request, const char *release);

}  // namespace conversion
