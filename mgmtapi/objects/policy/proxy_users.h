// Who uses each proxy action: the abstract policies whose settings name it
// and the proxy actions whose rules name it, kept in step by the journal,
// so that the question a policy's delete asks of its action costs what
// changed since the last one, not a walk of both lists.
#pragma once

#include <string>

namespace objects {

// Whether the action `name` is in use: a stored abstract policy's settings
// name it as their proxy, or a stored proxy action that is not of property
// 4 names it under one of its rules and holds no proxy-referenced mark.
bool proxy_action_in_use(const std::string &name);

// Whether a stored abstract policy is enabled, of firewall "Proxy" and names
// a proxy in its settings (what "/profile/abs-policy-list/abs-policy[enabled=
// 'true' and firewall='Proxy']/settings/proxy" selects one node of).
bool enabled_proxy_policy_stored();

}  // namespace objects
