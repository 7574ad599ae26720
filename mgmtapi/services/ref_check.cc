#include "mgmtapi/services/ref_check.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "mgmtapi/core/read/document_order.h"
#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/services/reference_index.h"
#include "mgmtapi/services/text_reads.h"

// ---- Row tables -----------------------------------------------------------------

namespace {

const ref_check_row service_in_use[] = {
    {"name", "/profile/service-list/service/service-item/member[service-group-name={}]", "Policy type"},
    {"name", "/profile/abs-policy-list/abs-policy[service={}]", "Policy type"},
};
const ref_check_row account_in_use[] = {
    {"id", "/profile/user-group-list/user-group/member-list[member={}]", "Account"},
};
const ref_check_row auth_exists[] = {
    {"domain", "/profile/auth-domain-list/auth-domain[name={}]", nullptr},
};
const ref_check_row ipsec_proposal_in_use[] = {
    {"name", "/profile/ipsec-action-list/ipsec-action/ipsec-proposal[member={}]", "IPSec proposal"},
};
const ref_check_row schedule_in_use[] = {
    {"name", "/profile/abs-policy-list/abs-policy/settings[schedule={}]", "Schedule"},
};
const ref_check_row alias_in_use[] = {
    {"name", "/profile/alias-list/alias/alias-member-list/alias-member[alias-name={}]", "Alias"},
    {"name", "/profile/abs-policy-list/abs-policy/from-alias-list[alias={}]", "Alias"},
    {"name", "/profile/abs-policy-list/abs-policy/to-alias-list[alias={}]", "Alias"},
    {"name", "/profile/dnat-list/dnat[from-alias={}]", "Alias"},
    {"name", "/profile/dnat-list/dnat[to-alias={}]", "Alias"},
    {"name", "/profile/system-parameters/blocked-ip-list/blocked-ip[alias={}]", "Alias"},
    {"name", "/profile/system-parameters/blocked-ip-exception-list/exception-ip[alias={}]", "Alias"},
};
const ref_check_row address_group_in_use[] = {
    {"name", "/profile/address-group-list/address-group/addr-group-member/member[addr-group-name={}]",
     "Address group"},
    {"name", "/profile/alias-list/alias/alias-member-list/alias-member[address={}]", "Address group"},
    {"name", "/profile/ike-policy-list/ike-policy[peer-addr={}]", "Address group"},
    {"name", "/profile/ike-policy-list/ike-policy/peer-auth[ip-addr={}]", "Address group"},
    {"name", "/profile/ipsec-action-list/ipsec-action/local-remote-pair-list/local-remote-pair[local-addr={}]",
     "Address group"},
    {"name", "/profile/ipsec-action-list/ipsec-action/local-remote-pair-list/local-remote-pair[remote-addr={}]",
     "Address group"},
    {"name", "/profile/nat-list/nat/nat-item/member[addr-name={}]", "Address group"},
    {"name", "/profile/nat-list/nat/nat-item/member[ext-addr-name={}]", "Address group"},
    {"name", "/profile/one-to-one-nat-list/one-to-one-nat[real-address={}]", "Address group"},
    {"name", "/profile/one-to-one-nat-list/one-to-one-nat[nat-address={}]", "Address group"},
    {"name", "/profile/ras-user-group-list/ras-user-group[addr-grp-name={}]", "Address group"},
};
const ref_check_row address_group_exists[] = {
    {"addr-group-name", "/profile/address-group-list/address-group[name={}]", nullptr},
};
const ref_check_row abs_policy_exists[] = {
    {"service", "/profile/service-list/service[name={}]", "service"},
    {"alias", "/profile/alias-list/alias[name={}]", "alias"},
    {"policy-nat", "/profile/nat-list/nat[name={}]", "nat"},
    {"proxy", "/profile/proxy-action-list/proxy-action[proxy-name={}]", "proxy"},
    {"reverse-traffic-mgmt", "/profile/traffic-mgmt-list/traffic-mgmt[name={}]", "Traffic managment"},
    {"forward-traffic-mgmt", "/profile/traffic-mgmt-list/traffic-mgmt[name={}]", "Traffic managment"},
    {"connection-rate-alarm",
     "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action[name={}]",
     "alarm action"},
    {"schedule", "/profile/schedule-list/schedule[name={}]", "Schedule"},
    {"sdwan-action", "/profile/sdwan-action-list/sdwan-action[name={}]", "SD-WAN action"},
    {"policy", "/profile/policy-list/policy[name={}]", "Policy"},
    {"app-action", "/profile/app-action-list/app-action[name={}]", "App action"},
};
const ref_check_row ike_action_exists[] = {
    {"ras-user-group-name", "/profile/ras-user-group-list/ras-user-group[name={}]", nullptr},
};
const ref_check_row ike_policy_in_use[] = {
    {"name", "/profile/ipsec-action-list/ipsec-action[ike-policy={}]", "Ike policy"},
    {"name", "/profile/ike-policy-group-list/ike-policy-group/member-list/member[ike-policy={}]", "Ike policy"},
};
const ref_check_row ike_policy_exists[] = {
    {"ike-action", "/profile/ike-action-list/ike-action[name={}]", "Ike action"},
    {"local-if", "/profile/interface-list/interface[name={}]", nullptr},
};
const ref_check_row ike_policy_group_in_use[] = {
    {"name", "/profile/ipsec-action-list/ipsec-action[ike-policy-group={}]", "Ike policy group"},
    {"name", "/profile/sdwan-action-list/sdwan-action[name!='Global']/if-list[if-name={}]", "SD-Wan action"},
};
const ref_check_row ike_policy_group_exists[] = {
    {"ike-policy", "/profile/ike-policy-list/ike-policy[name={}]", nullptr},
};
const ref_check_row ipsec_action_exists[] = {
    {"ike-policy", "/profile/ike-policy-list/ike-policy[name={}]", "Ike policy"},
    {"ike-policy-group", "/profile/ike-policy-group-list/ike-policy-group[name={}]", nullptr},
    {"member", "/profile/ipsec-proposal-list/ipsec-proposal[name={}]", "Ipsec proposal"},
    {"local-addr", "/profile/address-group-list/address-group[name={}]", "Address"},
    {"remote-addr", "/profile/address-group-list/address-group[name={}]", "Address"},
    {"nat", "/profile/nat-list/nat[name={}]", "Nat"},
};
const ref_check_row abs_ipsec_action_exists[] = {
    {"ike-policy", "/profile/ike-policy-group-list/ike-policy-group[name={}]", "bovpn-gateway"},
    {"ipsec-action", "/profile/ipsec-action-list/ipsec-action[name={}]", "Ipsec action"},
    {"nat-action", "/profile/nat-list/nat[name={}]", "Nat"},
};
const ref_check_row abs_ipsec_action_in_use[] = {
    {"name", "/profile/one-to-one-nat-list/one-to-one-nat[interface={}]", nullptr},
    {"name", "/profile/dnat-list/dnat[to-alias={}]", nullptr},
    {"name", "/profile/dnat-list/dnat[from-alias={}]", nullptr},
    {"name", "/profile/nat-list/nat/nat-item/member[interface={}]", nullptr},
};
const ref_check_row abs_muvpn_exists[] = {
    {"ipsec-action", "/profile/ipsec-action-list/ipsec-action[name={}]", "Ipsec action"},
    {"alias-addr", "/profile/alias-list/alias[name={}]", "Alias"},
    {"auth-domain", "/profile/auth-domain-list/auth-domain[name={}]", "Authentication server"},
};
const ref_check_row app_action_in_use[] = {
    {"name", "/profile/abs-policy-list/abs-policy[app-action={}]", "Application control"},
};
const ref_check_row nat_in_use[] = {
    {"name", "/profile/policy-list/policy[nat={}]", "Static nat"},
};
const ref_check_row proxy_action_in_use[] = {
    {"proxy-name", "/profile/abs-policy-list/abs-policy/settings[proxy={}]", "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action//protocols/rule[name={}]", "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/http/explicit/connect/ports/fallthrough[replace={}]",
     "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/http/explicit/connect/ports/rule[replace={}]", "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/http/explicit/ftp[redirect-to={}]", "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/https/domain-name/rules/rule[inspect={}]", "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/https/domain-name/rules/fallthrough[inspect={}]",
     "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/http/content-rules/rule[replace={}]", "Proxy"},
    {"proxy-name", "/profile/proxy-action-list/proxy-action/http/content-rules/fallthrough[replace={}]", "Proxy"},
};
const ref_check_row tls_profile_in_use[] = {
    {"name", "/profile/proxy-action-list/proxy-action/imap/message/imaps[tls-profile={}]", "Proxy"},
    {"name", "/profile/proxy-action-list/proxy-action/imap/protocol/starttls[tls-profile={}]", "Proxy"},
    {"name", "/profile/proxy-action-list/proxy-action/pop3/message/pop3s[tls-profile={}]", "Proxy"},
    {"name", "/profile/proxy-action-list/proxy-action/smtp/smtps[tls-profile={}]", "Proxy"},
    {"name", "/profile/proxy-action-list/proxy-action/smtp[tls-profile={}]", "Proxy"},
    {"name", "/profile/proxy-action-list/proxy-action/https[tls-profile={}]", "Proxy"},
};
const ref_check_row quota_action_in_use[] = {
    {"name", "/profile/quota-rule-list/quota-rule[quota-action={}]", "Quota action"},
};
const ref_check_row sdwan_action_in_use[] = {
    {"name", "/profile/abs-policy-list/abs-policy/settings[sdwan-action={}]", "SD-WAN action"},
};

template <size_t N>
constexpr int count_of(const ref_check_row (&)[N]) {
    return static_cast<int>(N);
}
#define REF_TABLE(outer, mode, rows) \
    { outer, mode, rows, count_of(rows) }

}  // namespace

const ref_check_table ref_check_tables[] = {
    REF_TABLE("service", REF_MUST_NOT_BE_USED, service_in_use),
    REF_TABLE("account", REF_MUST_NOT_BE_USED, account_in_use),
    REF_TABLE("auth", REF_MUST_EXIST, auth_exists),
    REF_TABLE("ipsec-proposal", REF_MUST_NOT_BE_USED, ipsec_proposal_in_use),
    REF_TABLE("schedule", REF_MUST_NOT_BE_USED, schedule_in_use),
    REF_TABLE("alias", REF_MUST_NOT_BE_USED, alias_in_use),
    REF_TABLE("address-group", REF_MUST_NOT_BE_USED, address_group_in_use),
    REF_TABLE("address-group", REF_MUST_EXIST, address_group_exists),
    REF_TABLE("abs-policy", REF_MUST_EXIST, abs_policy_exists),
    REF_TABLE("ike-action", REF_MUST_EXIST, ike_action_exists),
    REF_TABLE("ike-policy", REF_MUST_NOT_BE_USED, ike_policy_in_use),
    REF_TABLE("ike-policy", REF_MUST_EXIST, ike_policy_exists),
    REF_TABLE("ike-policy-group", REF_MUST_NOT_BE_USED, ike_policy_group_in_use),
    REF_TABLE("ike-policy-group", REF_MUST_EXIST, ike_policy_group_exists),
    REF_TABLE("ipsec-action", REF_MUST_EXIST, ipsec_action_exists),
    REF_TABLE("abs-ipsec-action", REF_MUST_EXIST, abs_ipsec_action_exists),
    REF_TABLE("abs-ipsec-action", REF_MUST_NOT_BE_USED, abs_ipsec_action_in_use),
    REF_TABLE("abs-muvpn", REF_MUST_EXIST, abs_muvpn_exists),
    REF_TABLE("app-action", REF_MUST_NOT_BE_USED, app_action_in_use),
    REF_TABLE("nat", REF_MUST_NOT_BE_USED, nat_in_use),
    REF_TABLE("proxy-action", REF_MUST_NOT_BE_USED, proxy_action_in_use),
    REF_TABLE("tls-profile", REF_MUST_NOT_BE_USED, tls_profile_in_use),
    REF_TABLE("quota-action", REF_MUST_NOT_BE_USED, quota_action_in_use),
    REF_TABLE("sdwan-action", REF_MUST_NOT_BE_USED, sdwan_action_in_use),
};
#undef REF_TABLE
const int ref_check_table_count = static_cast<int>(sizeof ref_check_tables / sizeof ref_check_tables[0]);

const ref_object_row ref_object_rows[] = {
    {"/profile/policy-list/policy/name", {"/profile/abs-policy-list/abs-policy/policy-list/policy"}, "Policy"},
    {"/profile/service-list/service/name", {"/profile/policy-list/policy/service"}, "Service"},
    {"/profile/alias-list/alias/name",
     {"/profile/policy-list/policy/from-alias-list/alias", "/profile/policy-list/policy/to-alias-list/alias",
      "/profile/alias-list/alias/alias-member-list/alias-member/alias-name", "/profile/dnat-list/dnat/from-alias",
      "/profile/dnat-list/dnat/to-alias"},
     "Alias"},
    {"/profile/proxy-action-list/proxy-action/proxy-name", {"/profile/policy-list/policy/proxy"}, "Proxy"},
    {"/profile/proxy-helper-list/proxy-helper/proxy-name",
     {"/profile/proxy-action-list/proxy-action/http/request/uri/filter/helper-name",
      "/profile/proxy-action-list/proxy-action/https/filter/helper-name"},
     "Sitegate"},
    {"/profile/apps-block-profile-list/apps-block-profile/profile-name",
     {"/profile/proxy-action-list/proxy-action/http/apps-block-profile"},
     "Tollmark"},
    {"/profile/app-action-list/app-action/name", {"/profile/policy-list/policy/app-action"}, "AppController"},
    {"/profile/schedule-list/schedule/name", {"/profile/policy-list/policy/schedule"}, "Schedule"},
    {"/profile/nat-list/nat/name", {"/profile/policy-list/policy/nat"}, "Snat"},
    {"/profile/ipsec-proposal-list/ipsec-proposal/name",
     {"/profile/ipsec-action-list/ipsec-action/ipsec-proposal/member"},
     "IpsecProposal"},
    {"/profile/address-group-list/address-group/name",
     {"/profile/ike-policy-list/ike-policy/peer-addr"},
     "The remote gateway IP address"},
};
const int ref_object_row_count = static_cast<int>(sizeof ref_object_rows / sizeof ref_object_rows[0]);

// ---- Fragment checks ------------------------------------------------------------

namespace {

const char *const kFragmentRoot = "ref-check-fragment";

// One element or several, as a read hands them out, under one root.
kit::owned_doc parse_fragment(const char *text) {
    const char *start = text;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
    if (std::strncmp(start, "<?xml", 5) == 0) {
        const char *end = std::strstr(start, "?>");
        if (end == nullptr) return nullptr;
        start = end + 2;
    }
    std::string wrapped = std::string("<") + kFragmentRoot + ">" + start + "</" + kFragmentRoot + ">";
    return kit::parse(wrapped);
}

// The elements named `name` below `scope`, in document order.
std::vector<xmlNodePtr> descendants_named(xmlNodePtr scope, const char *name) {
    std::vector<xmlNodePtr> found;
    xmlNodePtr node = scope->children;
    while (node != nullptr) {
        if (kit::plain_element(node, name)) found.push_back(node);
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == scope) node = nullptr;
        }
        if (node != nullptr) node = node->next;
    }
    return found;
}

bool is_skipped(const std::string &text) {
    return text.empty() || (text.size() == 3 && std::memcmp(text.data(), "Any", 3) == 0);
}

// The schedule "Always On" is built into every appliance: configurations
// name it without storing it.
bool built_in(const char *format, const std::string &name) {
    return name == "Always On" && format != nullptr && std::strstr(format, "/schedule-list/schedule") != nullptr;
}

// Whether the name passes the mode.
bool passes(int session, const char *format, const std::string &name, int mode) {
    kit::built_xpath xpath = kit::xpath(format, name);
    // A name no XPath can hold cannot be shown to pass.
    if (!xpath) return false;
    bool found = kit::object_exists(session, *xpath);
    return mode == REF_MUST_EXIST ? found : !found;
}

// Whether the name passes an in-use row: from the reverse-reference
// index's answer where it covers the row (`indexed` 0 or 1), else by the
// row's XPath. Debug builds ask both and stop where they differ.
bool passes_in_use(int session, const ref_check_row &row, const std::string &name, signed char indexed) {
    if (indexed < 0) return passes(session, row.format, name, REF_MUST_NOT_BE_USED);
#ifndef NDEBUG
    if ((indexed == 1) == passes(session, row.format, name, REF_MUST_NOT_BE_USED))
        std::abort();  // the reverse-reference index lost step with the document
#endif
    return indexed == 0;
}

// The texts of the elements named `element` below `scope`, in document
// order, that a check tests.
std::vector<std::string> tested_names(xmlNodePtr scope, const char *element) {
    std::vector<std::string> names;
    for (xmlNodePtr node : descendants_named(scope, element)) {
        std::string name = svc::node_text(node);
        if (!is_skipped(name)) names.push_back(std::move(name));
    }
    return names;
}

bool plain_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool plain_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; }

// Whether `path` is "/a/b/c": element names only.
bool plain_steps(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    for (size_t at = 0; at < path.size();) {
        if (path[at] != '/' || at + 1 >= path.size() || !plain_name_start(path[at + 1])) return false;
        for (++at; at < path.size() && path[at] != '/'; ++at)
            if (!plain_name_char(path[at])) return false;
    }
    return true;
}

using kit::plain_element;

// The element children of `parent` named `name`, in document order: from
// the parent's index of its children by element name, else walked.
void children_named(xmlNodePtr parent, const char *name, std::vector<xmlNodePtr> &out) {
    if (const document_order *run = name_index::run_named(parent, name)) {
        for (size_t i = 0; i < run->size(); ++i)
            if (xmlNodePtr node = run->at(i); node->ns == nullptr) out.push_back(node);
        return;
    }
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (plain_element(child, name)) out.push_back(child);
}

// The stored elements a plain path ("/profile/alias-list") selects, in
// document order.
// A step's name as a C string: in `buffer` when it fits, else in `spill`.
const char *step_name(std::string_view step, char (&buffer)[64], std::string &spill) {
    if (step.size() < sizeof buffer) {
        std::memcpy(buffer, step.data(), step.size());
        buffer[step.size()] = '\0';
        return buffer;
    }
    spill.assign(step);
    return spill.c_str();
}

void plain_path_nodes(std::string_view path, std::vector<xmlNodePtr> &out) {
    out.clear();
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    char buffer[64];
    std::string spill;
    size_t at = 1, end = path.find('/', at);
    const char *first =
        step_name(path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), buffer, spill);
    if (root == nullptr || !plain_element(root, first)) return;
    // A list below the root, the most asked, is read straight into `out`.
    if (end != std::string_view::npos && path.find('/', end + 1) == std::string_view::npos) {
        children_named(root, step_name(path.substr(end + 1), buffer, spill), out);
        return;
    }
    std::vector<xmlNodePtr> current{root}, next;
    while (end != std::string_view::npos && !current.empty()) {
        at = end + 1;
        end = path.find('/', at);
        const char *step =
            step_name(path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), buffer, spill);
        next.clear();
        for (xmlNodePtr parent : current) children_named(parent, step, next);
        current.swap(next);
    }
    out.swap(current);
}

// How a must-exist format's names are looked up. A format "LIST/ITEM[KEY={}]"
// with KEY a name the lists' name indexes hold is answered by the index:
// below the LIST nodes found by walking its steps when LIST is plain, else
// below those its XPath selects. Other formats, and objects with a row of
// their own (abstract objects), are asked by their XPath.
struct format_shape {
    std::string list, item;
    const char *key = nullptr;  // nullptr: by the XPath
    bool plain = false;
};

format_shape shape_of(const char *format) {
    format_shape out;
    const std::string_view f(format);
    for (const char *key : {"name", "proxy-name"}) {
        const size_t key_length = std::strlen(key);
        const size_t tail = key_length + 5;  // "[" KEY "={}]"
        if (f.size() <= tail || f[f.size() - tail] != '[' || f.compare(f.size() - tail + 1, key_length, key) != 0 ||
            f.compare(f.size() - 4, 4, "={}]") != 0)
            continue;
        const std::string_view path = f.substr(0, f.size() - tail);
        const size_t slash = path.rfind('/');
        if (slash == std::string_view::npos || slash == 0 || !plain_steps(path.substr(slash))) return out;
        out.list.assign(path.substr(0, slash));
        if (out.list[0] != '/' || out.list.find("//") != std::string::npos) return out;
        out.item.assign(path.substr(slash + 1));
        if (object_table_lookup((out.list + "/" + out.item).c_str(), "EXIST") >= 0) return out;
        out.key = key;
        out.plain = plain_steps(out.list);
        return out;
    }
    return out;
}

// The shape of a format, worked out once per format text while the object
// table stays the same. Rows hold their formats as constant texts, so the
// shape is found by the text's address first (its text compared, as another
// text may come to stand there) and by the text itself otherwise.
std::shared_ptr<const format_shape> known_shape(const char *format) {
    struct by_address {
        std::string text;
        std::shared_ptr<const format_shape> shape;
    };
    struct shapes {
        std::unordered_map<std::string, std::shared_ptr<const format_shape>> known;
        std::unordered_map<const char *, by_address> addresses;
        const void *table = nullptr;
    };
    shapes &kept = kit::kept<shapes>();
    auto &known = kept.known;
    auto &addresses = kept.addresses;
    const void *&table = kept.table;
    if (table != object_table_row(0) || known.size() > 512 || addresses.size() > 512) {
        known.clear();
        addresses.clear();
        table = object_table_row(0);
    }
    auto at = addresses.find(format);
    if (at != addresses.end() && at->second.text == format) return at->second.shape;
    auto found = known.find(format);
    if (found == known.end()) found = known.emplace(format, std::make_shared<const format_shape>(shape_of(format))).first;
    addresses[format] = by_address{found->first, found->second};
    return found->second;
}

class exists_lookup {
public:
    explicit exists_lookup(const char *format) : format_(format), held_(known_shape(format)), shape_(*held_) {}

    // Whether the name selects an object. Debug builds ask the XPath too and
    // stop where the answers differ.
    bool exists(int session, const std::string &name) {
        if (!resolve()) return passes(session, format_, name, REF_MUST_EXIST);
        bool found = false;
        if (shape_.plain) {
            for (size_t i = 0; i < lists_.size() && !found; ++i) found = holds(lists_[i], name);
        } else {
            found = kit::item_exists(session, shape_.list, shape_.item.c_str(), shape_.key, name);
        }
#ifndef NDEBUG
        if (found != passes(session, format_, name, REF_MUST_EXIST)) std::abort();  // the index and the XPath differ
#endif
        return found;
    }

private:
    // False when the XPath answers. The list nodes are taken once per
    // check: nothing is written while it runs.
    bool resolve() {
        if (shape_.key == nullptr) return false;
        if (!resolved_ && shape_.plain) walk_steps();
        resolved_ = true;
        return true;
    }

    void walk_steps() { plain_path_nodes(shape_.list, lists_); }

    // `candidate` is what "ITEM[KEY=name]" selects.
    bool selected(xmlNodePtr candidate, const std::string &name) const {
        if (!plain_element(candidate, shape_.item.c_str())) return false;
        for (xmlNodePtr child = candidate->children; child != nullptr; child = child->next)
            if (plain_element(child, shape_.key) && name_index::string_value_is(child, name)) return true;
        return false;
    }

    bool holds(xmlNodePtr list, const std::string &name) const {
        const std::vector<xmlNodePtr> *found = nullptr;
        if (name_index::lookup_view(list, name, &found)) {
            if (found != nullptr)
                for (xmlNodePtr candidate : *found)
                    if (selected(candidate, name)) return true;
            return false;
        }
        for (xmlNodePtr child = list->children; child != nullptr; child = child->next)
            if (selected(child, name)) return true;
        return false;
    }

    const char *format_;
    const std::shared_ptr<const format_shape> held_;  // held: the known shapes may be forgotten meanwhile
    const format_shape &shape_;
    bool resolved_ = false;
    std::vector<xmlNodePtr> lists_;
};

// The lookups of one check's rows, made when first asked.
class exists_lookups {
public:
    exists_lookups(const ref_check_row *rows, int row_count) : rows_(rows), made_(static_cast<size_t>(row_count)) {}
    exists_lookup &of(int row) {
        std::unique_ptr<exists_lookup> &made = made_[static_cast<size_t>(row)];
        if (!made) made = std::make_unique<exists_lookup>(rows_[row].format);
        return *made;
    }

private:
    const ref_check_row *rows_;
    std::vector<std::unique_ptr<exists_lookup>> made_;
};

std::optional<std::string> first_failing(int session, const std::string *names, size_t count, const ref_check_row &row,
                                         int mode, exists_lookup *lookup = nullptr) {
    if (mode == REF_MUST_EXIST) {
        std::optional<exists_lookup> own;
        for (size_t n = 0; n < count; ++n) {
            if (built_in(row.format, names[n])) continue;
            if (lookup == nullptr) lookup = &own.emplace(row.format);
            if (!lookup->exists(session, names[n])) return names[n];
        }
        return std::nullopt;
    }
    for (size_t n = 0; n < count; ++n)
        if (!passes(session, row.format, names[n], mode)) return names[n];
    return std::nullopt;
}

void report_failure(int session, const char *label, const std::string &name, int mode) {
    const char *shown = label ? label : "";
    if (mode == REF_MUST_EXIST) {
        kit::error(session, kit::ERR_VALUE, "%s '%s' does not exist", shown, name.c_str());
        kit::catalogue(session, 100, {shown, name});
    } else {
        kit::error(session, kit::ERR_VALUE, "%s '%s' is already in use.", shown, name.c_str());
        kit::catalogue(session, 102, {shown, name});
    }
}

// What a check needs of its rows that depends on the rows alone: the
// distinct elements they read, the slot of each row's element (-1: the row
// is skipped) and, for in-use rows, the reverse-reference index's reference
// of each (-1: the index does not cover it and its XPath answers).
struct rows_plan {
    bool indexed = false;
    std::vector<const char *> elements;
    std::vector<int> slot;
    std::vector<int> refs;
    // When the index covers every row: the kinds the rows name, each once.
    std::vector<int> kinds;
};

rows_plan make_plan(const ref_check_row *rows, int row_count, const char *outer, int mode) {
    rows_plan plan;
    plan.indexed = mode == REF_MUST_NOT_BE_USED && outer != nullptr;
    plan.slot.assign(static_cast<size_t>(row_count), -1);
    plan.refs.assign(static_cast<size_t>(row_count), -1);
    for (int i = 0; i < row_count; ++i) {
        if (rows[i].element == nullptr || rows[i].format == nullptr) continue;
        size_t e = 0;
        while (e < plan.elements.size() && std::strcmp(plan.elements[e], rows[i].element) != 0) ++e;
        if (e == plan.elements.size()) plan.elements.push_back(rows[i].element);
        plan.slot[static_cast<size_t>(i)] = static_cast<int>(e);
        if (plan.indexed) plan.refs[static_cast<size_t>(i)] = reference_index_row(outer, rows[i]);
    }
    bool covered = plan.indexed;
    for (int i = 0; i < row_count && covered; ++i) {
        if (plan.slot[static_cast<size_t>(i)] < 0) continue;
        const int kind = reference_index_kind(plan.refs[static_cast<size_t>(i)]);
        covered = kind >= 0;
        if (covered && std::find(plan.kinds.begin(), plan.kinds.end(), kind) == plan.kinds.end())
            plan.kinds.push_back(kind);
    }
    if (!covered) plan.kinds.clear();
    return plan;
}

// The plan of one of the tables, made when first asked: the tables do not
// change.
const rows_plan &table_plan(size_t table) {
    static std::vector<std::optional<rows_plan>> plans(static_cast<size_t>(ref_check_table_count));
    std::optional<rows_plan> &plan = plans[table];
    if (!plan) {
        const ref_check_table &t = ref_check_tables[table];
        plan = make_plan(t.rows, t.row_count, t.outer, t.mode);
    }
    return *plan;
}

// The plan of a must-exist check's rows of no table, kept by the rows'
// address: it depends only on the elements the rows read, which are kept
// with it (the plan points to the copies) and compared on each use, so
// rows at an address used again for others get a plan of their own.
struct exists_plan {
    const ref_check_row *rows = nullptr;
    std::vector<std::string> read;  // per row: its element, or "" for a skipped row
    std::vector<char> skipped;
    std::vector<std::string> elements;
    rows_plan plan;

    bool serves(const ref_check_row *given, int row_count) const {
        if (given != rows || static_cast<size_t>(row_count) != read.size()) return false;
        for (size_t i = 0; i < read.size(); ++i) {
            const bool skip = given[i].element == nullptr || given[i].format == nullptr;
            if (skip != (skipped[i] != 0) || (!skip && std::strcmp(given[i].element, read[i].c_str()) != 0))
                return false;
        }
        return true;
    }
};

const rows_plan *kept_exists_plan(const ref_check_row *rows, int row_count) {
    struct plans {
        std::vector<std::unique_ptr<exists_plan>> held;
    };
    std::vector<std::unique_ptr<exists_plan>> &kept = kit::kept<plans>().held;
    for (const std::unique_ptr<exists_plan> &k : kept)
        if (k->serves(rows, row_count)) return &k->plan;
    // A bounded number of row sets; plans once handed out stay where they are.
    if (kept.size() >= 64) return nullptr;
    auto k = std::make_unique<exists_plan>();
    k->rows = rows;
    for (int i = 0; i < row_count; ++i) {
        const bool skip = rows[i].element == nullptr || rows[i].format == nullptr;
        k->skipped.push_back(skip ? 1 : 0);
        k->read.emplace_back(skip ? "" : rows[i].element);
    }
    // The outer list only places in-use rows in the reference index.
    k->plan = make_plan(rows, row_count, nullptr, REF_MUST_EXIST);
    k->elements.reserve(k->plan.elements.size());
    for (const char *&element : k->plan.elements) element = k->elements.emplace_back(element).c_str();
    kept.push_back(std::move(k));
    return &kept.back()->plan;
}

// The plan of the rows a caller passes: the table's when they are a table's
// rows, a kept one for other must-exist rows, else made for the call in `own`.
const rows_plan &plan_of(const ref_check_row *rows, int row_count, const char *outer, int mode,
                         std::optional<rows_plan> &own) {
    for (int i = 0; i < ref_check_table_count; ++i) {
        const ref_check_table &table = ref_check_tables[i];
        if (table.rows == rows && table.row_count == row_count && table.mode == mode &&
            std::strcmp(table.outer, outer) == 0)
            return table_plan(static_cast<size_t>(i));
    }
    if (mode == REF_MUST_EXIST && row_count > 0)
        if (const rows_plan *kept = kept_exists_plan(rows, row_count)) return *kept;
    return own.emplace(make_plan(rows, row_count, outer, mode));
}

// The buffers of one occurrence's check, kept between checks so that a
// check allocates nothing once warm; a check that starts while another
// holds them has buffers of its own.
struct occurrence_scratch {
    std::vector<std::vector<std::string>> names;  // per slot; the first counts[e] are read
    std::vector<size_t> counts;
    std::vector<size_t> first;          // per slot, the place of its first name among all
    std::vector<signed char> answers;   // the index's answers, per place and row
    std::vector<char> asked;            // per place
};

class scratch_held {
public:
    scratch_held() : held_(kit::kept<shared_scratch>()), shared_(!held_.busy) {
        if (shared_) held_.busy = true;
    }
    ~scratch_held() {
        if (shared_) held_.busy = false;
    }
    scratch_held(const scratch_held &) = delete;
    scratch_held &operator=(const scratch_held &) = delete;
    occurrence_scratch &get() { return shared_ ? held_.scratch : own_.emplace(); }

private:
    struct shared_scratch {
        bool busy = false;
        occurrence_scratch scratch;
    };
    shared_scratch &held_;  // the state's, which outlives every check
    bool shared_;
    std::optional<occurrence_scratch> own_;
};

// The text of an element as svc::node_text reads it, into a kept string.
void text_into(xmlNodePtr node, std::string &out) {
    xmlNodePtr child = node->children;
    if (child == nullptr) {
        out.clear();
    } else if (child->next == nullptr && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
        out.assign(child->content ? reinterpret_cast<const char *>(child->content) : "");
    } else {
        out = svc::node_text(node);
    }
}

// Whether two element names are the same: names are short, and a loop over
// their bytes ends sooner than a call does.
bool same_element_name(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether an element's one child is a text.
bool text_only(xmlNodePtr element) {
    xmlNodePtr only = element->children;
    return only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE;
}

// The tested names of the plan's elements below `scope` (as tested_names
// reads them), gathered in one walk: those of slot e are the first
// counts[e] of names[e]. The elements named `nested` below `scope` go to
// `found` in document order, when asked.
void read_names(xmlNodePtr scope, const rows_plan &plan, occurrence_scratch &s, const char *nested,
                std::vector<xmlNodePtr> *found) {
    const size_t slots = plan.elements.size();
    if (s.names.size() < slots) s.names.resize(slots);
    if (s.counts.size() != slots) s.counts.resize(slots);
    std::fill(s.counts.begin(), s.counts.end(), 0);
    if (slots == 0 && found == nullptr) return;
    xmlNodePtr node = scope->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            const char *own = reinterpret_cast<const char *>(node->name);
            for (size_t e = 0; e < slots; ++e) {
                const char *element = plan.elements[e];
                if (!same_element_name(own, element)) continue;
                std::vector<std::string> &names = s.names[e];
                if (s.counts[e] == names.size()) names.emplace_back();
                std::string &name = names[s.counts[e]];
                text_into(node, name);
                if (!is_skipped(name)) ++s.counts[e];
                break;
            }
            if (found != nullptr && node->ns == nullptr &&
                (own == nullptr ? kit::plain_element(node, nested) : same_element_name(own, nested)))
                found->push_back(node);
        }
        // An element whose one child is its text holds no element: not entered.
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr && !text_only(node)) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == scope) node = nullptr;
        }
        if (node != nullptr) node = node->next;
    }
#ifndef NDEBUG
    for (size_t e = 0; e < slots; ++e) {
        const std::vector<std::string> walked = tested_names(scope, plan.elements[e]);
        if (walked.size() != s.counts[e] || !std::equal(walked.begin(), walked.end(), s.names[e].begin()))
            std::abort();  // one walk reads what a walk per element reads
    }
    if (found != nullptr && *found != descendants_named(scope, nested))
        std::abort();  // the walk finds the nested occurrences a walk of their own finds
#endif
}

// Whether the index holds no hint for any name read, of any kind the rows
// name (every row covered): then no row selects any of them.
bool names_unused(const rows_plan &plan, const occurrence_scratch &s) {
    for (size_t e = 0; e < s.counts.size(); ++e)
        for (size_t n = 0; n < s.counts[e]; ++n) {
            const std::string &name = s.names[e][n];
            if (std::strlen(name.c_str()) != name.size()) return false;  // a zero byte inside
            for (int kind : plan.kinds)
                if (reference_index_hinted(kind, name) != 0) return false;
        }
    return true;
}

// Every row in order for one occurrence of the outer element. An in-use
// row the index covers asks it, once per name for all the rows; the others
// evaluate their XPath. `nested`/`found`: as read_names.
int check_occurrence(int session, const ref_check_row *rows, int row_count, const rows_plan &plan,
                     xmlNodePtr occurrence, int mode, exists_lookups *lookups = nullptr, const char *nested = nullptr,
                     std::vector<xmlNodePtr> *found = nullptr) {
    scratch_held held;
    occurrence_scratch &s = held.get();
    read_names(occurrence, plan, s, nested, found);
    const size_t rows_count = static_cast<size_t>(row_count);
    if (!plan.kinds.empty() && names_unused(plan, s)) {
#ifndef NDEBUG
        for (size_t i = 0; i < rows_count; ++i)
            if (const int e = plan.slot[i]; e >= 0)
                for (size_t n = 0; n < s.counts[static_cast<size_t>(e)]; ++n)
                    passes_in_use(session, rows[i], s.names[static_cast<size_t>(e)][n], 0);
#endif
        return 0;
    }
    if (plan.indexed) {
        size_t places = 0;
        if (s.first.size() != s.counts.size()) s.first.resize(s.counts.size());
        for (size_t e = 0; e < s.counts.size(); ++e) {
            s.first[e] = places;
            places += s.counts[e];
        }
        if (s.asked.size() < places) s.asked.resize(places);
        std::fill(s.asked.begin(), s.asked.begin() + static_cast<std::ptrdiff_t>(places), 0);
        if (s.answers.size() < places * rows_count) s.answers.resize(places * rows_count);
    }
    for (size_t i = 0; i < rows_count; ++i) {
        const int e = plan.slot[i];
        if (e < 0) continue;
        const ref_check_row &row = rows[i];
        const std::vector<std::string> &names = s.names[static_cast<size_t>(e)];
        const size_t count = s.counts[static_cast<size_t>(e)];
        std::optional<std::string> failing;
        if (!plan.indexed) {
            if (count != 0)
                failing = first_failing(session, names.data(), count, row, mode,
                                        lookups ? &lookups->of(static_cast<int>(i)) : nullptr);
        } else {
            for (size_t n = 0; n < count && !failing; ++n) {
                const std::string &name = names[n];
                signed char answer = -1;
                if (plan.refs[i] >= 0) {
                    const size_t place = s.first[static_cast<size_t>(e)] + n;
                    signed char *answers = s.answers.data() + place * rows_count;
                    if (!s.asked[place]) {
                        // A name no XPath can hold is left to the XPath road, which refuses it.
                        if (name.find('\0') == std::string::npos)
                            reference_index_answers(plan.refs.data(), rows_count, name, answers);
                        else
                            std::fill(answers, answers + rows_count, static_cast<signed char>(-1));
                        s.asked[place] = 1;
                    }
                    answer = answers[i];
                }
                if (!passes_in_use(session, row, name, answer)) failing = name;
            }
        }
        if (failing) {
            report_failure(session, row.label, *failing, mode);
            return -1;
        }
    }
    return 0;
}

bool known_mode(int mode) { return mode == REF_MUST_EXIST || mode == REF_MUST_NOT_BE_USED; }

}  // namespace

int ref_check(int session, const ref_check_row *rows, int row_count, const char *outer, const char *fragment,
              int mode) {
    if (rows == nullptr || row_count < 0 || outer == nullptr || fragment == nullptr || !known_mode(mode)) {
        kit::error(session, kit::ERR_ARGUMENT, "The reference check was called without its rows, element or fragment");
        return -1;
    }
    exists_lookups lookups(rows, row_count);
    exists_lookups *reused = mode == REF_MUST_EXIST ? &lookups : nullptr;
    std::optional<rows_plan> own;
    const rows_plan &plan = plan_of(rows, row_count, outer, mode, own);
    // The running request's fragment is read as it parsed it: the text is
    // parsed here only when it is another.
    if (xmlNodePtr root = kit::request_fragment(fragment)) {
        if (kit::plain_element(root, outer) &&
            check_occurrence(session, rows, row_count, plan, root, mode, reused) != 0)
            return -1;
        for (xmlNodePtr occurrence : descendants_named(root, outer))
            if (check_occurrence(session, rows, row_count, plan, occurrence, mode, reused) != 0) return -1;
        return 0;
    }
    kit::owned_doc doc = parse_fragment(fragment);
    if (!doc) {
        kit::error(session, kit::ERR_VALUE, "The fragment whose references are checked is not well-formed");
        return -1;
    }
    for (xmlNodePtr occurrence : descendants_named(xmlDocGetRootElement(doc.get()), outer))
        if (check_occurrence(session, rows, row_count, plan, occurrence, mode, reused) != 0) return -1;
    return 0;
}

int ref_check_exists(int session, const ref_check_row *rows, int row_count, const char *outer,
                     const char *fragment) {
    return ref_check(session, rows, row_count, outer, fragment, REF_MUST_EXIST);
}

int ref_check_in_use(int session, const ref_check_row *rows, int row_count, const char *outer,
                     const char *fragment) {
    return ref_check(session, rows, row_count, outer, fragment, REF_MUST_NOT_BE_USED);
}

std::optional<std::string> ref_check_values(int session, const char *element, const char *outer_text,
                                            const char *format, int mode) {
    if (element == nullptr || outer_text == nullptr || format == nullptr || !known_mode(mode)) return std::nullopt;
    kit::owned_doc doc = parse_fragment(outer_text);
    if (!doc) return std::nullopt;
    const std::vector<std::string> names = tested_names(xmlDocGetRootElement(doc.get()), element);
    return first_failing(session, names.data(), names.size(), ref_check_row{element, format, nullptr}, mode);
}

std::optional<xmlNodePtr> ref_stored_list(const char *path) {
    if (path == nullptr || !plain_steps(path)) return std::nullopt;
    std::vector<xmlNodePtr> nodes;
    plain_path_nodes(path, nodes);
    if (nodes.size() > 1) return std::nullopt;
    xmlNodePtr found = nodes.empty() ? nullptr : nodes[0];
#ifndef NDEBUG
    kit::selection selected(kit::document(), path);
    if (selected.size() != static_cast<int>(nodes.size()) || (found != nullptr && selected[0] != found))
        std::abort();  // the children's index lost step with the document
#endif
    return found;
}

const ref_check_table *ref_check_table_find(const char *outer, int mode) {
    if (outer == nullptr) return nullptr;
    // The last table found serves a caller that asks again (its text is compared).
    static const ref_check_table *last = nullptr;
    if (last != nullptr && last->mode == mode && std::strcmp(last->outer, outer) == 0) return last;
    for (const ref_check_table &table : ref_check_tables)
        if (table.mode == mode && std::strcmp(table.outer, outer) == 0) return last = &table;
    return nullptr;
}

int ref_check_by_table(int session, const char *outer, int mode, const char *fragment) {
    const ref_check_table *table = ref_check_table_find(outer, mode);
    if (table == nullptr) {
        kit::error(session, kit::ERR_ARGUMENT, "No reference rows are known for this element and mode");
        return -1;
    }
    return ref_check(session, table->rows, table->row_count, outer, fragment, mode);
}

std::optional<int> ref_check_stored(int session, const char *outer, int mode, const char *xpath) {
    const ref_check_table *table = ref_check_table_find(outer, mode);
    xmlDocPtr doc = kit::document();
    if (table == nullptr || xpath == nullptr || doc == nullptr) return std::nullopt;
    // The delete's own selection serves while nothing changed since it.
    std::vector<xmlNodePtr> nodes;
    const std::vector<xmlNodePtr> *selected = kit::delete_selection(xpath);
    if (selected == nullptr) {
        kit::selection stored(doc, xpath);
        // What the text of the selection would hold: elements only (they
        // outlive the selection; other nodes may not).
        for (int i = 0; i < stored.size(); ++i) {
            if (stored[i]->type != XML_ELEMENT_NODE) return std::nullopt;
            nodes.push_back(stored[i]);
        }
        selected = &nodes;
    }
    if (selected->empty()) return std::nullopt;
    const rows_plan &plan = table_plan(static_cast<size_t>(table - ref_check_tables));
    // The nested occurrences come from the walk that reads the top's names.
    std::vector<xmlNodePtr> nested;
    for (xmlNodePtr top : *selected) {
        nested.clear();
        if (!kit::plain_element(top, outer))
            nested = descendants_named(top, outer);
        else if (check_occurrence(session, table->rows, table->row_count, plan, top, mode, nullptr, outer, &nested) != 0)
            return -1;
        for (xmlNodePtr occurrence : nested)
            if (check_occurrence(session, table->rows, table->row_count, plan, occurrence, mode) != 0) return -1;
    }
    return 0;
}

// ---- Whole-document check ---------------------------------------------------------

namespace {

// The texts of the elements that several XPaths select, gathered in one walk
// over the document: absolute paths of plain child steps share a tree of
// steps, and the walk enters only the elements some path goes through.
class path_walk {
public:
    explicit path_walk(size_t sinks) : texts_(sinks) {}

    // The texts of the XPath's elements go to `sink`, in document order.
    void add(const char *xpath, size_t sink) {
        std::vector<std::string> names;
        if (!child_steps(xpath, names)) {
            others_.emplace_back(xpath, sink);
            return;
        }
        size_t at = 0;
        for (const std::string &name : names) {
            size_t next = 0;
            for (size_t child : steps_[at].children)
                if (steps_[child].name == name) next = child;
            if (next == 0) {
                steps_.push_back(step{name, {}, {}});
                next = steps_.size() - 1;
                steps_[at].children.push_back(next);
            }
            at = next;
        }
        steps_[at].sinks.push_back(sink);
    }

    void run(xmlDocPtr doc) {
        if (xmlNodePtr root = xmlDocGetRootElement(doc)) visit_children_of_document(root);
        for (const auto &[xpath, sink] : others_) {
            kit::selection nodes(doc, xpath);
            for (int i = 0; i < nodes.size(); ++i) texts_[sink].push_back(svc::node_text(nodes[i]));
        }
    }

    const std::vector<std::string> &texts(size_t sink) const { return texts_[sink]; }

private:
    struct step {
        std::string name;
        std::vector<size_t> children;
        std::vector<size_t> sinks;
    };

    // "/a/b/c" with names only; anything else goes to the XPath evaluator.
    static bool child_steps(const char *xpath, std::vector<std::string> &names) {
        if (xpath == nullptr || xpath[0] != '/') return false;
        const char *p = xpath;
        while (*p == '/') {
            ++p;
            const char *begin = p;
            if (!(std::isalpha(static_cast<unsigned char>(*p)) || *p == '_')) return false;
            while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.') ++p;
            names.emplace_back(begin, p);
        }
        return *p == '\0' && !names.empty();
    }

    static bool matches(xmlNodePtr node, const std::string &name) {
        return node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
               std::strcmp(reinterpret_cast<const char *>(node->name), name.c_str()) == 0;
    }

    void visit_children_of_document(xmlNodePtr root) {
        for (size_t child : steps_[0].children)
            if (matches(root, steps_[child].name)) visit(root, child);
    }

    void visit(xmlNodePtr element, size_t at) {
        const step &here = steps_[at];
        for (size_t sink : here.sinks) texts_[sink].push_back(svc::node_text(element));
        if (here.children.empty()) return;
        for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            for (size_t next : here.children)
                if (matches(child, steps_[next].name)) {
                    visit(child, next);
                    break;
                }
        }
    }

    std::vector<step> steps_{step{}};  // the first stands for the document
    std::vector<std::pair<std::string, size_t>> others_;
    std::vector<std::vector<std::string>> texts_;
};

size_t ref_count(const ref_object_row &row) {
    size_t n = 0;
    while (n < REF_OBJECT_REFS_MAX && row.refs[n] != nullptr && row.refs[n][0] != '\0') ++n;
    return n;
}

// Sinks of one row: its base names, then each reference's texts.
size_t add_row(path_walk &walk, const ref_object_row &row, size_t first_sink) {
    walk.add(row.base, first_sink);
    size_t refs = ref_count(row);
    for (size_t i = 0; i < refs; ++i) walk.add(row.refs[i], first_sink + 1 + i);
    return 1 + refs;
}

int check_row(int session, const ref_object_row &row, const path_walk &walk, size_t first_sink) {
    size_t refs = ref_count(row);
    const std::vector<std::string> &base_texts = walk.texts(first_sink);
    std::unordered_set<std::string> base(base_texts.begin(), base_texts.end());
    for (size_t i = 0; i < refs; ++i)
        for (const std::string &name : walk.texts(first_sink + 1 + i)) {
            if (name.empty() || base.count(name) != 0 || built_in(row.base, name)) continue;
            const char *label = row.label ? row.label : "";
            kit::error(session, kit::ERR_VALUE, "%s '%s' doesn't exist.", label, name.c_str());
            kit::catalogue(session, 100, {label, name});
            return -1;
        }
    return 0;
}

bool document_given(int session, xmlDocPtr doc) {
    if (doc != nullptr) return true;
    kit::error(session, kit::ERR_GENERAL, "There is no configuration document to check references in");
    return false;
}

}  // namespace

int ref_objects_check(int session, const ref_object_row &row, xmlDocPtr doc) {
    if (!document_given(session, doc) || row.base == nullptr) return -1;
    path_walk walk(1 + ref_count(row));
    add_row(walk, row, 0);
    walk.run(doc);
    return check_row(session, row, walk, 0);
}

int ref_objects_check_all(int session, xmlDocPtr doc) {
    if (!document_given(session, doc)) return -1;
    size_t sinks = 0;
    for (const ref_object_row &row : ref_object_rows) sinks += 1 + ref_count(row);
    path_walk walk(sinks);
    std::vector<size_t> first(ref_object_row_count);
    size_t next = 0;
    for (int r = 0; r < ref_object_row_count; ++r) {
        first[r] = next;
        next += add_row(walk, ref_object_rows[r], next);
    }
    walk.run(doc);
    for (int r = 0; r < ref_object_row_count; ++r)
        if (check_row(session, ref_object_rows[r], walk, first[r]) != 0) return -1;
    return 0;
}

// ---- Name sets and reads ------------------------------------------------------------

bool ref_names::add(const std::string &text) {
    auto [at, added] = seen_.insert(text);
    if (added) order_.push_back(&*at);
    return added;
}

void ref_names::clear() {
    order_.clear();
    seen_.clear();
}

kit::owned_doc get_doc_by_xml(int, const char *text) {
    if (text == nullptr) return nullptr;
    return kit::parse(text);
}

std::optional<std::string> xpath_nodes_dump(int, const char *xpath, xmlDocPtr doc) {
    if (xpath == nullptr || doc == nullptr) return std::nullopt;
    kit::selection nodes(doc, xpath);
    if (nodes.empty()) return std::nullopt;
    std::string text;
    for (int i = 0; i < nodes.size(); ++i)
        if (!kit::node_dump(doc, nodes[i], 1, 1, text)) return std::nullopt;
    if (text.empty()) return std::nullopt;
    return text;
}

int get_xpath_tag_name(int, const char *xpath, char *buffer, size_t size) {
    if (xpath == nullptr || buffer == nullptr || size == 0) return -1;
    const char *slash = std::strrchr(xpath, '/');
    const char *tag = slash ? slash + 1 : xpath;
    size_t length = std::strlen(tag);
    if (length >= size) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, tag, length + 1);
    return 0;
}

int parse_the_objects_list(int, const char *dumped, const char *xpath, ref_names &names) {
    if (dumped == nullptr || xpath == nullptr) return static_cast<int>(names.size());
    const char *slash = std::strrchr(xpath, '/');
    std::string tag = slash ? slash + 1 : xpath;
    if (tag.empty()) return static_cast<int>(names.size());
    kit::owned_doc doc = kit::parse("<" + tag + "-list>" + dumped + "</" + tag + "-list>");
    if (doc)
        for (xmlNodePtr node = xmlDocGetRootElement(doc.get())->children; node != nullptr; node = node->next)
            if (kit::plain_element(node, tag.c_str())) names.add(svc::node_text(node));
    return static_cast<int>(names.size());
}

int get_all_ref_objects(int, ref_names &names, const ref_object_row &row, xmlDocPtr doc) {
    if (doc == nullptr) return 0;
    size_t refs = ref_count(row);
    path_walk walk(refs);
    for (size_t i = 0; i < refs; ++i) walk.add(row.refs[i], i);
    walk.run(doc);
    for (size_t i = 0; i < refs; ++i)
        for (const std::string &name : walk.texts(i))
            if (!name.empty()) names.add(name);
    return 0;
}

int get_all_base_objects(int, ref_names &names, const ref_object_row &row, xmlDocPtr doc) {
    if (doc == nullptr || row.base == nullptr) return 0;
    path_walk walk(1);
    walk.add(row.base, 0);
    walk.run(doc);
    for (const std::string &name : walk.texts(0)) names.add(name);
    return 0;
}

int append_objects(int, ref_names &names, const std::vector<std::string> &values) {
    for (const std::string &value : values) names.add(value);
    return static_cast<int>(names.size());
}

int check_duplicate_objects(int, const ref_names &names, const char *text) {
    return text != nullptr && names.contains(text) ? 1 : 0;
}

void free_objects(int, ref_names &names) { names.clear(); }
