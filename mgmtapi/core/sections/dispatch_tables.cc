#include "mgmtapi/core/sections/dispatch_tables.h"

#include <cstring>
#include <utility>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"

namespace {

// The handlers of each section register their callbacks against these rows;
// a missing callback leaves that operation to the generic code.
const abs_object_ops builtin_objects[] = {
    // key, add, get, delete, update, exist
    /*  0 */ {"/profile/abs-dnat-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /*  1 */ {"/profile/abs-alias-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /*  2 */ {"/profile/abs-one-to-one-nat-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /*  3 */ {"/profile/abs-auth-group-list", nullptr, nullptr, nullptr, nullptr, nullptr},
    /*  4 */ {"/profile/abs-ike-policy-group-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /*  5 */ {"/profile/proxy-action-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /*  6 */ {"/profile/proxy-helper-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /*  7 */ {"/profile/abs-proxy-alarm", nullptr, nullptr, nullptr, nullptr, nullptr},
    /*  8 */ {"/profile/system-parameters/abs-pptp", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /*  9 */ {"/profile/system-parameters/abs-blocked-ports", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /* 10 */ {"/profile/system-parameters/abs-blocked-ip-list", nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 11 */ {"/profile/system-parameters/abs-dos-prevention", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /* 12 */ {"/profile/system-parameters/abs-dxcp-client", nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 13 */ {"/profile/abs-ipsec-action-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /* 14 */ {"/profile/abs-policy-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /* 15 */ {"/profile/abs-muvpn-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /* 16 */ {"/profile/interface-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /* 17 */ {"/profile/abs-snat-list", nullptr, nullptr, nullptr, nullptr, abs_snat_exist_cb},
    /* 18 */ {"/profile/abs-account-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /* 19 */ {"/profile/abs-user-group-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /* 20 */ {"/profile/abs-l2tp-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /* 21 */ {"/profile/vpn-route", nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 22 */ {"/profile/logon-banner", nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 23 */ {"/profile/abs-bovpntls-client-list", nullptr, nullptr, nullptr, nullptr, abs_exist_cb},
    /* 24 */ {"/profile/wireguard-interface-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    /* 25 */ {"/profile/wireguard-peer-list", nullptr, nullptr, nullptr, nullptr, xpath_exists},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const section_hook_ops builtin_hooks[] = {
    // key, add, get, delete, update
    /*  0 */ {"/profile/sslvpn-list", nullptr, nullptr, nullptr, nullptr},
    /*  1 */ {"/profile/system-parameters/transparent-mode", nullptr, nullptr, nullptr, nullptr},
    /*  2 */ {"/profile/system-parameters/dvcp-client", nullptr, nullptr, nullptr, nullptr},
    /*  3 */ {"/profile/system-parameters/dxcp-client", nullptr, nullptr, nullptr, nullptr},
    /*  4 */ {"/profile/system-parameters/daas-client", nullptr, nullptr, nullptr, nullptr},
    /*  5 */ {"/profile/system-parameters/single-sign-on", nullptr, nullptr, nullptr, nullptr},
    /*  6 */ {"/profile/system-parameters/radius-sso", nullptr, nullptr, nullptr, nullptr},
    /*  7 */ {"/profile/system-parameters/terminal-service", nullptr, nullptr, nullptr, nullptr},
    /*  8 */ {"/profile/system-parameters/modem", nullptr, nullptr, nullptr, nullptr},
    /*  9 */ {"/profile/system-parameters/cluster", nullptr, nullptr, nullptr, nullptr},
    /* 10 */ {"/profile/system-parameters/common-logging", nullptr, nullptr, nullptr, nullptr},
    /* 11 */ {"/profile/system-parameters/vpn-global-setting", nullptr, nullptr, nullptr, nullptr},
    /* 12 */ {"/profile/auth-domain-list", nullptr, nullptr, nullptr, nullptr},
    /* 13 */ {"/profile/signature-update", nullptr, nullptr, nullptr, nullptr},
    /* 14 */ {"/profile/system-parameters/ips", nullptr, nullptr, nullptr, nullptr},
    /* 15 */ {"/profile/system-parameters/dynamic-routing", nullptr, nullptr, nullptr, nullptr},
    /* 16 */ {"/profile/policy-tag-list", nullptr, nullptr, nullptr, nullptr},
    /* 17 */ {"/profile/system-parameters/misc-global-setting", nullptr, nullptr, nullptr, nullptr},
    /* 18 */ {"/profile/system-parameters/antivirus", nullptr, nullptr, nullptr, nullptr},
    /* 19 */ {"/profile/system-parameters/dlp", nullptr, nullptr, nullptr, nullptr},
    /* 20 */ {"/profile/gateway-wireless-controller/global-settings", nullptr, nullptr, nullptr, nullptr},
    /* 21 */ {"/profile/gateway-wireless-controller/ssid-list", nullptr, nullptr, nullptr, nullptr},
    /* 22 */ {"/profile/gateway-wireless-controller/ap-list", nullptr, nullptr, nullptr, nullptr},
    /* 23 */ {"/profile/gateway-wireless-controller/policy-domain-list", nullptr, nullptr, nullptr, nullptr},
    /* 24 */ {"/profile/hotspot-list", nullptr, nullptr, nullptr, nullptr},
    /* 25 */ {"/profile/ssl-client-list", nullptr, nullptr, nullptr, nullptr},
    /* 26 */ {"/profile/auth-portal-list", nullptr, nullptr, nullptr, nullptr},
    /* 27 */ {"/profile/dlp-custom-rule-list", nullptr, nullptr, nullptr, nullptr},
    /* 28 */ {"/profile/system-parameters/ddns-service-list", nullptr, nullptr, nullptr, nullptr},
    /* 29 */ {"/profile/system-parameters/apt", nullptr, nullptr, nullptr, nullptr},
    /* 30 */ {"/profile/ipsec-proposal-list", nullptr, nullptr, nullptr, nullptr},
    /* 31 */ {"/profile/system-parameters/certificate", nullptr, nullptr, nullptr, nullptr},
    /* 32 */ {"/profile/quota-rule-list", nullptr, nullptr, nullptr, nullptr},
    /* 33 */ {"/profile/quota-action-list", nullptr, nullptr, nullptr, nullptr},
    /* 34 */ {"/profile/system-parameters/quota-conf", nullptr, nullptr, nullptr, nullptr},
    /* 35 */ {"/profile/device-group-list", nullptr, nullptr, nullptr, nullptr},
    /* 36 */ {"/profile/device-list", nullptr, nullptr, nullptr, nullptr},
    /* 37 */ {"/profile/endpoint-security", nullptr, nullptr, nullptr, nullptr},
    /* 38 */ {"/profile/system-parameters/ntp-conf", nullptr, nullptr, nullptr, nullptr},
    /* 39 */ {"/profile/system-parameters/ip6-prefix-list", nullptr, nullptr, nullptr, nullptr},
    /* 40 */ {"/profile/system-parameters/network-discovery", nullptr, nullptr, nullptr, nullptr},
    /* 41 */ {"/profile/system-parameters/botnet-detection", nullptr, nullptr, nullptr, nullptr},
    /* 42 */ {"/profile/system-parameters/sitegate-proxy-server", nullptr, nullptr, nullptr, nullptr},
    /* 43 */ {"/profile/threat-correlation", nullptr, nullptr, nullptr, nullptr},
    /* 44 */ {"/profile/geolocation-blocking", nullptr, nullptr, nullptr, nullptr},
    /* 45 */ {"/profile/connectwise", nullptr, nullptr, nullptr, nullptr},
    /* 46 */ {"/profile/autotask", nullptr, nullptr, nullptr, nullptr},
    /* 47 */ {"/profile/system-parameters/multicast", nullptr, nullptr, nullptr, nullptr},
    /* 48 */ {"/profile/tls-profile-list", nullptr, nullptr, nullptr, nullptr},
    /* 49 */ {"/profile/https-exception-override-list", nullptr, nullptr, nullptr, nullptr},
    /* 50 */ {"/profile/clientless-vpn/app-group-list", nullptr, nullptr, nullptr, nullptr},
    /* 51 */ {"/profile/clientless-vpn/url-mappings", nullptr, nullptr, nullptr, nullptr},
    /* 52 */ {"/profile/clientless-vpn/settings", nullptr, nullptr, nullptr, nullptr},
    /* 53 */ {"/profile/clientless-vpn/user-access-list", nullptr, nullptr, nullptr, nullptr},
    /* 54 */ {"/profile/vpn-portal", nullptr, nullptr, nullptr, nullptr},
    /* 55 */ {"/profile/system-parameters/sitegate-global-setting", nullptr, nullptr, nullptr, nullptr},
    /* 56 */ {"/profile/system-parameters/snmp-conf", nullptr, nullptr, nullptr, nullptr},
    /* 57 */ {"/profile/tigerpaw", nullptr, nullptr, nullptr, nullptr},
    /* 58 */ {"/profile/sdwan-action-list", nullptr, nullptr, nullptr, nullptr},
    /* 59 */ {"/profile/system-parameters/multi-wan", nullptr, nullptr, nullptr, nullptr},
    /* 60 */ {"/profile/load-balance-list", nullptr, nullptr, nullptr, nullptr},
    /* 61 */ {"/profile/sitegate-global-exception-list", nullptr, nullptr, nullptr, nullptr},
    /* 62 */ {"/profile/system-parameters/mobile-vpn-enforcement", nullptr, nullptr, nullptr, nullptr},
    /* 63 */ {"/profile/system-parameters/tor-blocking", nullptr, nullptr, nullptr, nullptr},
    /* 64 */ {"/profile/system-parameters/dns-forwarding", nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The rows with what has registered, built on first use so that handlers may
// register from static initialisers of any file. A process-wide registry,
// fixed once the library is loaded.
template <typename Row>
std::vector<Row> &registered(const Row *rows) {
    static std::vector<Row> table = [rows] {
        std::vector<Row> copy;
        for (const Row *row = rows;; ++row) {
            copy.push_back(*row);
            if (row->xpath_key == nullptr) break;
        }
        return copy;
    }();
    return table;
}

std::vector<abs_object_ops> &object_rows() { return registered(builtin_objects); }
std::vector<section_hook_ops> &hook_rows() { return registered(builtin_hooks); }

const abs_object_ops *object_table() {
    const abs_object_ops *given = library().object_rows;
    return given ? given : object_rows().data();
}

const section_hook_ops *hook_table() {
    const section_hook_ops *given = library().hook_rows;
    return given ? given : hook_rows().data();
}

template <typename F>
bool take(F &slot, F given) {
    if (given == nullptr) return true;
    if (slot != nullptr) return false;
    slot = given;
    return true;
}

template <typename Row>
Row *row_keyed(std::vector<Row> &rows, const char *key) {
    if (key == nullptr) return nullptr;
    for (Row &row : rows)
        if (row.xpath_key != nullptr && std::strcmp(row.xpath_key, key) == 0) return &row;
    return nullptr;
}

enum operation { OP_ADD, OP_GET, OP_DELETE, OP_UPDATE, OP_EXIST, OP_UNKNOWN };

operation operation_named(const char *name) {
    static const char *const names[] = {"ADD", "GET", "DELETE", "UPDATE", "EXIST"};
    for (int i = 0; i < OP_UNKNOWN; ++i)
        if (std::strcmp(name, names[i]) == 0) return static_cast<operation>(i);
    return OP_UNKNOWN;
}

bool has_operation(const abs_object_ops &row, operation op) {
    switch (op) {
    case OP_ADD: return row.add != nullptr;
    case OP_GET: return row.get != nullptr;
    case OP_DELETE: return row.del != nullptr;
    case OP_UPDATE: return row.update != nullptr;
    // A get callback answers whether the object exists too.
    case OP_EXIST: return row.exist != nullptr || row.get != nullptr;
    default: return false;
    }
}

bool has_operation(const section_hook_ops &row, operation op) {
    switch (op) {
    case OP_ADD: return row.add != nullptr;
    case OP_GET: return row.get != nullptr;
    case OP_DELETE: return row.del != nullptr;
    case OP_UPDATE: return row.update != nullptr;
    default: return false;
    }
}

constexpr size_t kRowAnswersMax = 4096;

// The keys of a table and their proper ancestors (those as -2), built once
// per table: the keys never change, and a path is looked up step by step.
template <typename Row>
const std::unordered_map<std::string, int> &key_index(const Row *table, library_state::row_memo &memo) {
    if (memo.table != table || memo.rows.empty()) {
        memo.rows.clear();
        memo.answers.clear();
        for (auto &recent : memo.recent) recent.held = false;
        memo.table = table;
        for (int i = 0; table[i].xpath_key != nullptr; ++i) {
            std::string key = table[i].xpath_key;
            memo.rows.emplace(key, i);  // the first row of a key decides
            for (size_t cut = key.rfind('/'); cut != std::string::npos && cut > 0; cut = key.rfind('/', cut - 1))
                memo.rows.emplace(key.substr(0, cut), -2);
        }
    }
    return memo.rows;
}

// The first row in table order whose key is `path` or one of its ancestors.
// Answers are kept per path (the keys never change); the memo is emptied
// when it grows past a bound, as paths come from callers.
template <typename Row>
int row_at(const Row *table, library_state::row_memo &memo, const std::string &path) {
    const std::unordered_map<std::string, int> &keys = key_index(table, memo);
    for (const auto &recent : memo.recent)
        if (recent.held && recent.path == path) return recent.answer;
    auto remember = [&](int answer) {
        std::swap(memo.recent[0], memo.recent[1]);  // the older one's room is reused
        memo.recent[0].path.assign(path);
        memo.recent[0].answer = answer;
        memo.recent[0].held = true;
        return answer;
    };
    if (auto known = memo.answers.find(path); known != memo.answers.end()) return remember(known->second);
    int best = -1;
    std::string prefix = path;
    for (size_t end = path.size(); end > 0; end = path.rfind('/', end - 1)) {
        prefix.resize(end);
        auto found = keys.find(prefix);
        if (found != keys.end() && found->second >= 0 && (best < 0 || found->second < best)) best = found->second;
        if (end == 0) break;
    }
    if (memo.answers.size() >= kRowAnswersMax) memo.answers.clear();
    memo.answers.emplace(path, best);
    return remember(best);
}

template <typename Row>
int lookup(const Row *table, library_state::row_memo &memo, const char *xpath, const char *name) {
    if (xpath == nullptr || name == nullptr) return -1;
    std::optional<std::string> path = plain_xpath_path(xpath);
    if (!path) return -1;
    int row = row_at(table, memo, *path);
    return row >= 0 && has_operation(table[row], operation_named(name)) ? row : -1;
}

struct name_chars {
    bool in[256] = {};
    constexpr name_chars() {
        for (int c = 0; c < 256; ++c)
            in[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c >= 0x80;
    }
};
constexpr name_chars kNameChars;

// Asked for every character of every XPath a call names: a table.
bool name_char(char c) { return kNameChars.in[static_cast<unsigned char>(c)]; }

// Skips one predicate starting at `p` ('['); nullptr when it does not end.
const char *predicate_end(const char *p) {
    int depth = 0;
    char quote = 0;
    for (; *p != '\0'; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '[') {
            ++depth;
        } else if (*p == ']' && --depth == 0) {
            return p + 1;
        }
    }
    return nullptr;
}

std::vector<registration_failure> &failures() {
    static std::vector<registration_failure> list;
    return list;
}

}  // namespace

namespace {

// Whether the XPath is plain, its path of element names into `path` when
// one is given.
bool plain_walk(const char *xpath, std::string *path) {
    if (xpath == nullptr || *xpath != '/') return false;
    if (path != nullptr) path->reserve(std::strlen(xpath));
    bool steps = false;
    const char *p = xpath;
    while (*p == '/') {
        ++p;
        const char *name = p;
        bool last_only = false;  // text() or an attribute ends the path
        if (*p == '@') {
            ++p;
            last_only = true;
        }
        while (name_char(*p)) ++p;
        if (p == name || (p == name + 1 && *name == '@')) return false;
        const std::string_view step(name, static_cast<size_t>(p - name));
        if (step[0] == '.' || step[0] == '-') return false;
        if (step == "text" && std::strncmp(p, "()", 2) == 0) {
            p += 2;
            last_only = true;
        }
        if (!last_only) {
            while (*p == '[') {
                p = predicate_end(p);
                if (p == nullptr) return false;
            }
        }
        if (last_only) {
            if (*p != '\0') return false;
            break;
        }
        steps = true;
        if (path != nullptr) {
            *path += '/';
            *path += step;
        }
    }
    return *p == '\0' && steps;
}

}  // namespace

std::optional<std::string> plain_xpath_path(const char *xpath) {
    std::string path;
    if (!plain_walk(xpath, &path)) return std::nullopt;
    return path;
}

bool plain_xpath(const char *xpath) { return plain_walk(xpath, nullptr); }

std::string element_path(xmlNodePtr node) {
    if (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->parent;
    std::vector<const char *> names;
    for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent)
        names.push_back(reinterpret_cast<const char *>(node->name));
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += '/';
        path += *name;
    }
    return path;
}

int object_row_at(const std::string &path) { return row_at(object_table(), library().object_row_memo, path); }

int hook_row_at(const std::string &path) { return row_at(hook_table(), library().hook_row_memo, path); }

bool path_holds_rows(const std::string &path) {
    for (const std::unordered_map<std::string, int> *keys :
         {&key_index(object_table(), library().object_row_memo), &key_index(hook_table(), library().hook_row_memo)}) {
        auto found = keys->find(path);
        if (found == keys->end()) continue;
        if (found->second == -2) return true;
        // A key may be an ancestor of a later key too.
        for (const auto &entry : *keys)
            if (entry.first.size() > path.size() && entry.first.compare(0, path.size(), path) == 0 &&
                entry.first[path.size()] == '/')
                return true;
    }
    return false;
}

bool object_row_abstract(int index) {
    const abs_object_ops *row = object_table_row(index);
    if (row == nullptr || row->xpath_key == nullptr) return false;
    const char *last = std::strrchr(row->xpath_key, '/');
    return last != nullptr && std::strncmp(last + 1, "abs-", 4) == 0;
}

bool object_row_has(int index, const char *operation) {
    const abs_object_ops *row = object_table_row(index);
    return row != nullptr && operation != nullptr && has_operation(*row, operation_named(operation));
}

bool hook_row_has(int index, const char *operation) {
    const section_hook_ops *row = hook_table_row(index);
    return row != nullptr && operation != nullptr && has_operation(*row, operation_named(operation));
}

const std::vector<registration_failure> &registration_failures() { return failures(); }

void registration_failure_record(const char *row, const char *reason) {
    failures().push_back({row ? row : "(no key)", reason ? reason : ""});
}

int object_table_lookup(const char *xpath, const char *operation) {
    return lookup(object_table(), library().object_row_memo, xpath, operation);
}

int hook_table_lookup(const char *xpath, const char *operation) {
    return lookup(hook_table(), library().hook_row_memo, xpath, operation);
}

const abs_object_ops *object_table_row(int index) { return index < 0 ? nullptr : &object_table()[index]; }

const section_hook_ops *hook_table_row(int index) { return index < 0 ? nullptr : &hook_table()[index]; }

bool object_table_register(const abs_object_ops &callbacks) {
    abs_object_ops *row = row_keyed(object_rows(), callbacks.xpath_key);
    if (row == nullptr) {
        registration_failure_record(callbacks.xpath_key, "no abstract-object row has this key");
        return false;
    }
    abs_object_ops merged = *row;
    bool ok = take(merged.add, callbacks.add) && take(merged.get, callbacks.get) && take(merged.del, callbacks.del) &&
              take(merged.update, callbacks.update) && take(merged.exist, callbacks.exist);
    if (ok)
        *row = merged;
    else
        registration_failure_record(callbacks.xpath_key, "a callback of this abstract-object row is taken already");
    return ok;
}

bool hook_table_register(const section_hook_ops &callbacks) {
    section_hook_ops *row = row_keyed(hook_rows(), callbacks.xpath_key);
    if (row == nullptr) {
        registration_failure_record(callbacks.xpath_key, "no section-hook row has this key");
        return false;
    }
    section_hook_ops merged = *row;
    bool ok = take(merged.add, callbacks.add) && take(merged.get, callbacks.get) && take(merged.del, callbacks.del) &&
              take(merged.update, callbacks.update);
    if (ok)
        *row = merged;
    else
        registration_failure_record(callbacks.xpath_key, "a callback of this section-hook row is taken already");
    return ok;
}

void dispatch_tables_override(const abs_object_ops *object_rows_given, const section_hook_ops *hook_rows_given) {
    library().object_rows = object_rows_given;
    library().hook_rows = hook_rows_given;
    library().object_row_memo = {};
    library().hook_row_memo = {};
}
