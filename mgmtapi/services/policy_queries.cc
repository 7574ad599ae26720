/*
 * Looks up facts in the current configuration document and checks single values for request
 * handlers. The lookups select elements by XPath or read one stored text; the by-name proxy check
 * and the global-setting switch also decode the stored XML into a binding record. Only
 * auth_global_setting_update writes to the configuration. URL splitting and the version functions
 * work on their arguments alone, without session or document. The meaning of 0 differs by
 * function: it can stand for "no", "not found" or "passed", so a caller must test each answer by
 * that function's own rule.
 */
#include "mgmtapi/services/policy_queries.h"


#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/auth_global_setting.h"
#include "mgmtapi/bindings/engine/text.h"
#include "mgmtapi/services/text_reads.h"

namespace {

// The texts of an element's `name` children, as "name/text()" reads them.
std::string name_texts(xmlNodePtr element) {
    // Joins the direct text and CDATA pieces of all `name` children, so
    // <name>a</name><name>b</name> gives "ab". Text inside elements nested in a name is not taken.
    std::string text;
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (!kit::plain_element(child, "name")) continue;
        for (xmlNodePtr t = child->children; t != nullptr; t = t->next)
            if ((t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content != nullptr)
                text += reinterpret_cast<const char *>(t->content);
    }
    return text;
}

// The text of an element's first `name` child, if it has one.
std::optional<std::string> first_name(xmlNodePtr element) {
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        if (kit::plain_element(child, "name")) return svc::node_text(child);
    // No `name` child stays distinct from an empty name, so an unnamed action never matches, not
    // even a search for "".
    return std::nullopt;
}

}  // namespace

// ---- Positions ----------------------------------------------------------------------

int policy_index_by_name(int session, const char *name, int abstract) {
    (void)session;
    if (name == nullptr) return 0;
    kit::selection policies(kit::document(),
                            abstract ? "/profile/abs-policy-list/abs-policy" : "/profile/policy-list/policy");
    // The selection counts from 0 and the answer from 1, which leaves 0 free for "not found": a
    // match at i = 2 returns 3. With duplicate names the earliest position wins.
    for (int i = 0; i < policies.size(); ++i)
        if (name_texts(policies[i]) == name) return i + 1;
    return 0;
}

// Compares the first `name` child only, unlike policy_index_by_name, which joins all of them.
int ipsec_action_position(int session, const char *name, int abstract) {
    (void)session;
    if (name == nullptr || kit::document() == nullptr) return 0;
    kit::selection actions(kit::document(), abstract ? "/profile/abs-ipsec-action-list/abs-ipsec-action"
                                                     : "/profile/ipsec-action-list/ipsec-action");
    for (int i = 0; i < actions.size(); ++i) {
        std::optional<std::string> found = first_name(actions[i]);
        if (found && *found == name) return i + 1;
    }
    return 0;
}

// ---- Proxy actions ------------------------------------------------------------------

int proxy_action_needs_cert_portal(int, const proxy_action *action) {
    // Built-in actions (property 4) are the appliance's own business.
    if (action == nullptr || action->property == 4) return 0;
    // The tag says which member of the union `u` is live, so `u.http` may be read only under the
    // HTTP tag.
    switch (action->config.tag) {
    case PROXY_ACTION_CONFIG_TAG_SMTP:
    case PROXY_ACTION_CONFIG_TAG_POP3:
    case PROXY_ACTION_CONFIG_TAG_IMAP:
    case PROXY_ACTION_CONFIG_TAG_HTTPS:
    case PROXY_ACTION_CONFIG_TAG_OUTGOING:
        return 1;
    case PROXY_ACTION_CONFIG_TAG_HTTP:
        // The presence of the explicit section decides here, whatever its enabled value;
        // proxy_action_explicit_flag is the one that reads that value.
        return (action->config.u.http.presence & HTTPCONFIGTYPE_HAS_EXPLICIT) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

// Fetches the stored action, decodes it and hands it to the check above. An unknown name and an
// action that does not decode both answer 0, the same as "not needed".
int proxy_action_needs_cert_portal_by_name(int session, const char *name) {
    if (name == nullptr) return 0;
    std::optional<std::string> stored =
        kit::get(session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name));
    if (!stored) return 0;
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    // Reasons go to the caller's list: the session-less decode would print them.
    if (action.decode(*stored, session) != 0) return 0;
    return proxy_action_needs_cert_portal(session, action.get());
}

int proxy_action_explicit_flag(int, const char *name) {
    if (name == nullptr) return 0;
    std::optional<std::string> enabled = svc::stored_text(
        kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/http/explicit/enabled/text()", name));
    // Only the exact text "true" counts; a missing element or another spelling such as "1" gives
    // 0.
    return enabled && *enabled == "true" ? 1 : 0;
}

// Collects the names of the EXPLICIT services into a set, then stops at the first abstract policy
// service found in it. Without such services the policies are not searched at all.
int explicit_proxy_service_in_use(int) {
    kit::selection services(kit::document(), "/profile/service-list/service[proxy-type='EXPLICIT']/name");
    if (services.empty()) return 0;
    std::unordered_set<std::string> explicit_services;
    for (int i = 0; i < services.size(); ++i) explicit_services.insert(svc::node_text(services[i]));
    // One pass over the policies' services, not one search per service.
    kit::selection used(kit::document(), "/profile/abs-policy-list/abs-policy/service");
    for (int i = 0; i < used.size(); ++i)
        if (explicit_services.count(svc::node_text(used[i])) != 0) return 1;
    return 0;
}

// ---- Authentication servers -----------------------------------------------------------

int auth_server_configured(int session, const char *server_name) {
    if (server_name == nullptr) {
        // A null name lists an error yet still answers 0, so a caller that looks at the return
        // value alone sees it as configured.
        kit::error(session, kit::ERR_GENERAL, "Invalid parameters server_name");
        return 0;
    }
    // The empty name and the exact, case-sensitive "Any" pass before the document is asked, as
    // neither needs an auth-domain entry.
    if (server_name[0] == '\0' || std::strcmp(server_name, "Any") == 0) return 0;
    if (kit::get(session, kit::xpath("/profile/auth-domain-list/auth-domain[name={}]", server_name))) return 0;
    const std::string shown = kit::message_text(server_name);
    kit::error(session, kit::ERR_GENERAL, "Authentication server %s is not configured", shown.c_str());
    kit::catalogue(session, 92, {shown});
    return 1;
}

int auth_server_type(int, const char *server_name) {
    if (server_name == nullptr) return -1;
    std::optional<std::string> type =
        svc::stored_text(kit::xpath("/profile/auth-domain-list/auth-domain[name={}]/type/text()", server_name));
    long long number = 0;
    // The range is tested before the narrowing cast: 2147483648 parses as a long long but gives -1
    // instead of a changed number.
    if (!type || !svc::whole_number(*type, &number) || number < INT32_MIN || number > INT32_MAX) return -1;
    return static_cast<int>(number);
}

int auth_server_enabled(int session, const char *server_name) {
    if (server_name == nullptr) return -1;
    // These two names pass without a lookup, so they need no auth-domain entry.
    if (std::strcmp(server_name, "Kelbryn-DB") == 0 || std::strcmp(server_name, "Norvex") == 0) return 0;
    // `.//enabled=1` matches an `enabled` element at any depth below the server and compares as a
    // number, so the text "true" does not match. A disabled server is refused in the same way as
    // an unknown one.
    if (kit::exists(session,
                    kit::xpath("/profile/auth-domain-list/auth-domain[name={} and .//enabled=1]", server_name)))
        return 0;
    kit::error(session, kit::ERR_VALUE, "Authentication server '%s' does not exist", server_name);
    return -1;
}

// Reads the stored section, changes one field and writes the whole section back, so the other
// decoded settings travel with it. The section is read before `value` is looked at: a missing one
// gives -1 even for a value of 0.
int auth_global_setting_update(int session, int value) {
    // Without the section nothing is switched either way: the callers'
    // switch needs the settings it follows.
    const char *xpath = "/profile/system-parameters/auth-global-setting";
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) return -1;
    kit::record<Auth_Global_Setting_Type> setting(KIT_BINDING(auth_global_setting), "auth-global-setting");
    int status = setting.decode(*stored, session);
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert c structure auth-global-setting to xml string");
        return status;
    }
    const uint32_t multi_session = AUTH_GLOBAL_SETTING_TYPE_HAS_MGMT_MULTI_RW_SESSION;
    // The switch only goes on: 0 asks for nothing, and a stored non-zero value is kept as it is,
    // even when `value` is a different non-zero number.
    if (value == 0 || ((setting->presence & multi_session) != 0 && setting->mgmt_multi_rw_session != 0)) return 0;
    // The field counts as set only with its presence bit, as the test above shows, so bit and
    // value must change together.
    setting->presence |= multi_session;
    setting->mgmt_multi_rw_session = value;
    std::optional<std::string> xml = setting.encode();
    if (!xml) return -1;
    return kit::update(session, xpath, *xml);
}

// ---- Value checks ---------------------------------------------------------------------

int auth_group_field_lengths_check(int session, const Abs_Auth_Group_Type *group) {
    if (group == nullptr) {
        kit::catalogue(session, 15);
        return -1;
    }
    // One row per checked field; the loop below refuses the first one over its limit, so row order
    // decides which field is reported. A description of 127 ASCII letters passes and one of 128 is
    // refused.
    struct limit {
        const char *element;
        const char *text;
        size_t longest;  // the longest length allowed
        // The limit handed to the refusal; each row below gives it the same number as `longest`.
        int reported;
    };
    const limit limits[] = {
        {"name", group->name.text, 128, 128},
        // The description keeps one place free, as the schema does.
        {"description", group->description.text, 127, 127},
        {"auth-domain", group->auth_domain.text, 64, 64},
        {"object-name",
            (group->presence & ABS_AUTH_GROUP_TYPE_HAS_OBJECT_NAME) != 0 ? group->object_name.text : nullptr, 128, 128},
    };
    for (const limit &l : limits) {
        // A null text, as the object-name row has when its presence bit is clear, counts as length
        // 0 and passes.
        size_t length = l.text != nullptr ? std::strlen(l.text) : 0;  // bytes
        if (length > l.longest) return kit::element_too_long(session, l.element, length, l.reported);
    }
    return 0;
}

int url_split_host_port(const char *url, char *host, size_t host_size, int *port) {
    if (url == nullptr || host == nullptr || host_size == 0 || port == nullptr) return -1;
    // Emptied before parsing, so a later failure leaves the caller an empty string instead of old
    // buffer contents.
    host[0] = '\0';
    size_t scheme = 0;
    int default_port = 0;
    if (std::strncmp(url, "http://", 7) == 0) {
        scheme = 7;
        default_port = 80;
    } else if (std::strncmp(url, "https://", 8) == 0) {
        scheme = 8;
        default_port = 443;
    } else {
        return -1;
    }
    const char *rest = url + scheme;
    const char *slash = std::strchr(rest, '/');
    // Host and port end at the first slash, or at the end of the text, so a colon in the path is
    // never taken for the port's.
    const char *end = slash ? slash : rest + std::strlen(rest);
    // A bracketed IPv6 host: its colons are not the port's; the host is
    // given without its brackets.
    const char *search = rest;
    if (*rest == '[') {
        const char *close = static_cast<const char *>(std::memchr(rest, ']', static_cast<size_t>(end - rest)));
        // After the closing bracket only the end or a port colon may follow: "[::1]" and
        // "[::1]:8080" go on, "[::1]x" is refused.
        if (close == nullptr || (close + 1 != end && close[1] != ':')) return -1;
        search = close;
    }
    const char *colon = static_cast<const char *>(std::memchr(search, ':', static_cast<size_t>(end - search)));
    const char *host_end = colon ? colon : end;
    if (*rest == '[') {
        ++rest;
        host_end = search;
    }
    long number = 0;
    if (colon != nullptr)
        for (const char *p = colon + 1; p < end && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            number = number * 10 + (*p - '0');
            // Tested after each digit, so `number` stays small and a long run of digits cannot
            // overflow it.
            if (number > 65535) return -1;
        }
    size_t length = static_cast<size_t>(host_end - rest);
    // Equal is already too long, because the terminating zero needs a byte: a host of 9 characters
    // needs a `host_size` of 10.
    if (length >= host_size) return -1;
    std::memcpy(host, rest, length);
    host[length] = '\0';
    *port = number == 0 ? default_port : static_cast<int>(number);
    return 0;
}

namespace {
// The store knows a pattern by its address: one constant for every check.
constexpr char kObjectNamePattern[] = "([a-zA-Z0-9_ \\-\\.\\*])+";
}  // namespace

int name_pattern_check(int session, const char *label, const char *name) {
    // No name passes here, before the pattern, which needs at least one character; a caller that
    // requires a name must check that itself.
    if (name == nullptr || name[0] == '\0') return 0;
    // Kept compiled in the library state's store, which keeps no failure:
    // a compilation that ran out of memory is tried again by the next check.
    const int matched = binding::pattern_match(kObjectNamePattern, name);
    // A negative answer means the pattern could not be applied and says nothing about the name, so
    // it gets its own error and not the catalogue refusal 598.
    if (matched < 0) {
        kit::error(session, kit::ERR_VALUE, "The Regexp Pattern is NULL");
        return -1;
    }
    if (matched == 1) return 0;
    kit::catalogue(session, 598, {label ? label : ""});
    return -1;
}

namespace {

// How many numbers "%d.%d.%d" reads from the text.
int dotted_fields(const char *text) {
    // Follows sscanf's %d rules: blanks and one sign may precede the digits of a field. "12.5"
    // gives 2 and "12.5.3" gives 3.
    const char *p = text;
    int fields = 0;
    for (; fields < 3; ++fields) {
        if (fields > 0) {
            if (*p != '.') break;
            ++p;
        }
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) break;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    return fields;
}

}  // namespace

// The suffix goes first, since the count decides whether ".0" is added: "12.5.B1" becomes "12.5",
// which has two fields, then "12.5.0". "12.5.3" and "12" come back unchanged.
std::optional<std::string> version_add_patch(const char *version) {
    if (version == nullptr) return std::nullopt;
    std::string text = version;
    size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[dot + 1])))
        text.erase(dot);
    if (dotted_fields(text.c_str()) == 2) text += ".0";
    return text;
}

// ---- release order

int compare_versions(const char *left, const char *right) {
    // Each round compares one component and then steps both texts past their next dot. "11.12"
    // against "11.12.0" ties on 11 and 12, then the left has no dot left and becomes null, which
    // gives -1. "12.5" against "12.10" gives -1 because 5 is less than 10 as a number.
    for (;;) {
        const bool left_empty = left == nullptr || *left == '\0';
        const bool right_empty = right == nullptr || *right == '\0';
        if (left_empty || right_empty) return left_empty == right_empty ? 0 : (left_empty ? -1 : 1);
        if (std::strcmp(left, right) == 0) return 0;
        const long a = std::strtol(left, nullptr, 10);
        const long b = std::strtol(right, nullptr, 10);
        if (a != b) return a > b ? 1 : -1;
        left = std::strchr(left, '.');
        right = std::strchr(right, '.');
        if (left != nullptr) ++left;
        if (right != nullptr) ++right;
    }
}

// Marks the numbers in use, then returns the lowest unmarked one: with prefix "tun", the names
// "tun1" and "tun3" give 2. Nothing is reserved, so a second call gives the same answer until the
// new name is stored.
int list_first_free_number(int session, const char *xpath, const char *element, const char *prefix) {
    if (xpath == nullptr || element == nullptr || prefix == nullptr) {
        kit::error(session, kit::ERR_ARGUMENT, "The list, its element or the prefix of the numbers is missing");
        return -1;
    }
    const long kLast = 65534;
    std::vector<bool> used(static_cast<size_t>(kLast) + 1, false);
    size_t prefix_length = std::strlen(prefix);
    kit::selection names(kit::document(), xpath);
    for (int i = 0; i < names.size(); ++i) {
        if (!kit::plain_element(names[i], element)) continue;
        std::string text = svc::node_text(names[i]);
        // A text that holds the prefix is at least as long as it, which keeps the offset used
        // below inside the text.
        if (text.find(prefix) == std::string::npos) continue;
        // Read where the prefix would end had it stood at the start.
        errno = 0;
        long number = std::strtol(text.c_str() + prefix_length, nullptr, 0);
        // Numbers out of range are ignored, which also keeps the index within `used`. A name with
        // no digits there reads as 0, a slot the search below does not look at.
        if (errno == 0 && number >= 0 && number <= kLast) used[static_cast<size_t>(number)] = true;
    }
    for (long n = 1; n <= kLast; ++n)
        if (!used[static_cast<size_t>(n)]) return static_cast<int>(n);
    return -1;
}
