#include "mgmtapi/objects/policy/policy_score.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

using u128 = unsigned __int128;
const u128 kAll = ~static_cast<u128>(0);
const uint32_t kAnyDevice = 0xFFFFFFFFu;
// Beyond this depth a chain of references is taken for a cycle.
const int kMaxDepth = 32;

u128 to_u128(const address_size &s) { return (static_cast<u128>(s.high) << 64) | s.low; }
address_size from_u128(u128 v) { return {static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)}; }

bool is_element(xmlNodePtr node, const char *name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name);
}

// Iterates the element children of `node` named `name`.
template <typename F>
void for_each_child(xmlNodePtr node, const char *name, F f) {
    if (node == nullptr) return;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (is_element(c, name)) f(c);
}

bool parse_unsigned(const std::string &text, unsigned long long &out) {
    std::string t = trimmed(text);
    if (t.empty() || t[0] == '-' || t[0] == '+') return false;
    char *end = nullptr;
    errno = 0;
    out = std::strtoull(t.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

uint32_t number_or(const std::string &text, uint32_t fallback) {
    unsigned long long v = 0;
    if (!parse_unsigned(text, v) || v > 0xFFFFFFFFull) return fallback;
    return static_cast<uint32_t>(v);
}

// Counts saturate: a wider set never reads as a narrower one.
uint32_t add_saturated(uint32_t a, unsigned long long b) {
    unsigned long long sum = static_cast<unsigned long long>(a) + b;
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// The address part of a value that may carry a "label|" in front.
std::string address_part(const std::string &text) {
    std::string t = trimmed(text);
    size_t bar = t.rfind('|');
    return bar == std::string::npos ? t : t.substr(bar + 1);
}

bool ipv4(const std::string &text, uint32_t &out) {
    in_addr a{};
    if (inet_pton(AF_INET, address_part(text).c_str(), &a) != 1) return false;
    out = ntohl(a.s_addr);
    return true;
}

bool ipv6(const std::string &text, u128 &out) {
    in6_addr a{};
    if (inet_pton(AF_INET6, address_part(text).c_str(), &a) != 1) return false;
    out = 0;
    for (unsigned char byte : a.s6_addr) out = (out << 8) | byte;
    return true;
}

int one_bits(uint32_t v) { return __builtin_popcount(v); }

// 2^(bits - ones) within a width of `bits`, any for no one bits.
u128 block_size(int bits, int ones) {
    if (ones <= 0) return kAll;
    if (ones >= bits) return 1;
    return static_cast<u128>(1) << (bits - ones);
}

u128 domain_size(const std::string &domain) {
    u128 high = ~static_cast<u128>(0) << 32;
    return high | (domain.find('*') != std::string::npos ? 0xFFFFFFFEu : 0xFFFFFFFDu);
}

bool equals_ignoring_case(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

void set_protocol_bit(service_key &key, unsigned long long n) {
    if (n > 255) return;
    key.protocols[n / 32] |= 1u << (31 - n % 32);
}

bool protocol_known(unsigned long long p) {
    switch (p) {
    case 0: case 1: case 2: case 6: case 17: case 47: case 50: case 51: case 89: case 103: return true;
    default: return false;
    }
}

void merge(address_key &into, const address_key &key, bool member_has_device) {
    if (member_has_device && into.device_count == kAnyDevice) into.device_count = 0;
    if (to_u128(key.size) > to_u128(into.size)) into.size = key.size;
    into.user_class = std::max(into.user_class, key.user_class);
    into.interface_class = std::max(into.interface_class, key.interface_class);
    into.device_count = std::max(into.device_count, key.device_count);
}

address_key uniform_key(u128 size, uint8_t user, uint8_t interface, uint32_t device) {
    address_key k;
    k.size = from_u128(size);
    k.user_class = user;
    k.interface_class = interface;
    k.device_count = device;
    return k;
}

// The scoring of one run: the indexes and the policy's TLS filter.
class scorer {
public:
    explicit scorer(score_indexes &indexes) : ix_(indexes) {}

    u128 group_size(const std::string &name, int depth) {
        if (equals_ignoring_case(name, "Any")) return kAll;
        score_indexes::entry *e = ix_.find(score_indexes::GROUPS, name);
        if (e == nullptr || e->state == score_indexes::entry::BUSY || depth > kMaxDepth) return 0;
        if (e->state == score_indexes::entry::DONE) return to_u128(e->group);
        e->state = score_indexes::entry::BUSY;
        u128 size = 0;
        xmlNodePtr members = child_element(e->node, "addr-group-member");
        for (xmlNodePtr m = members ? members->children : nullptr; m != nullptr && size != kAll; m = m->next)
            if (is_element(m, "member")) size = std::max(size, address_size_of(m, depth + 1));
        e->group = from_u128(size);
        e->state = score_indexes::entry::DONE;
        return size;
    }

    // The size of the address form of an abstract member or a group member.
    u128 address_size_of(xmlNodePtr m, int depth) {
        if (child_element(m, "host-ip-addr") || child_element(m, "host-ip6-addr")) return 1;
        if (xmlNodePtr start = child_element(m, "start-ip-addr")) {
            uint32_t a = 0, b = 0;
            if (!ipv4(svc::node_text(start), a) || !ipv4(child_text(m, "end-ip-addr"), b) || b < a) return 0;
            return static_cast<u128>(b - a) + 1;
        }
        if (xmlNodePtr network = child_element(m, "ip-network-addr")) {
            (void)network;
            uint32_t mask = 0;
            if (!ipv4(child_text(m, "ip-mask"), mask)) return 0;
            return block_size(32, one_bits(mask));
        }
        if (xmlNodePtr named = child_element(m, "address")) return group_size(svc::node_text(named), depth);
        if (xmlNodePtr named = child_element(m, "addr-group-name")) return group_size(svc::node_text(named), depth);
        if (xmlNodePtr start = child_element(m, "start-ip6-addr")) {
            u128 a = 0, b = 0;
            if (!ipv6(svc::node_text(start), a) || !ipv6(child_text(m, "end-ip6-addr"), b) || b < a) return 0;
            return b - a;
        }
        if (xmlNodePtr network = child_element(m, "ip6-network-addr")) {
            std::string text = trimmed(svc::node_text(network));
            size_t slash = text.rfind('/');
            unsigned long long length = 0;
            if (slash == std::string::npos || !parse_unsigned(text.substr(slash + 1), length) || length > 128)
                return 0;
            return block_size(128, static_cast<int>(length));
        }
        if (xmlNodePtr domain = child_element(m, "domain")) return domain_size(svc::node_text(domain));
        if (child_element(m, "wildcard-ip-addr")) {
            uint32_t mask = 0;
            if (!ipv4(child_text(m, "wildcard-ip-mask"), mask)) return 0;
            return block_size(32, one_bits(mask));
        }
        return 0;  // dynamic address forms
    }

    uint8_t user_class(const std::string &user) {
        if (user == "Any") return 255;
        score_indexes::entry *e = ix_.find(score_indexes::AUTH_GROUPS, user);
        if (e == nullptr) return 0;
        if (e->state != score_indexes::entry::DONE) {
            xmlNodePtr last = nullptr;
            for_each_child(child_element(e->node, "auth-group-item"), "item", [&](xmlNodePtr item) { last = item; });
            e->user_class = last != nullptr && number_or(child_text(last, "type"), 0) == 2 ? 2 : 1;
            e->state = score_indexes::entry::DONE;
        }
        return e->user_class;
    }

    address_key member_key(u128 size, const std::string &user, const std::string &interface, xmlNodePtr device) {
        address_key k = uniform_key(size, 0, 0, kAnyDevice);
        if (size == kAll) {
            k.user_class = user_class(user);
            if (user == "Any") k.interface_class = interface == "Any" ? 255 : 1;
        }
        if (device != nullptr) {
            std::string name = svc::node_text(device);
            if (name == "Any")
                k.device_count = kAnyDevice;
            else if (name == "Any-Mobile")
                k.device_count = kAnyDevice - 1;
            else if (name == "Any-iOS" || name == "Any-Android")
                k.device_count = kAnyDevice - 2;
            else
                k.device_count = ix_.device_count(name);
        }
        return k;
    }

    address_key alias_key(const std::string &name, int depth) {
        if (name == "Any") return uniform_key(kAll, 255, 255, kAnyDevice);
        static const char *const kInterfaceAnys[] = {"Any-External", "Any-Trusted", "Any-Optional",
                                                     "Any-MUVPN",    "Any-Multicast", "Any-BOVPN"};
        for (const char *any : kInterfaceAnys)
            if (name == any) return uniform_key(kAll, 255, 254, kAnyDevice);
        if (name == "Kelbryn") return uniform_key(kAll, 255, 1, kAnyDevice);
        score_indexes::entry *e = ix_.find(score_indexes::ALIASES, name);
        if (e == nullptr || e->state == score_indexes::entry::BUSY || depth > kMaxDepth) return address_key{};
        if (e->state == score_indexes::entry::DONE) return e->alias;
        e->state = score_indexes::entry::BUSY;
        address_key merged;
        for_each_child(child_element(e->node, "alias-member-list"), "alias-member", [&](xmlNodePtr m) {
            if (xmlNodePtr ref = child_element(m, "alias-name")) {
                merge(merged, alias_key(svc::node_text(ref), depth + 1), false);
                return;
            }
            xmlNodePtr device = child_element(m, "device");
            u128 size = group_size(child_text(m, "address"), depth + 1);
            merge(merged, member_key(size, child_text(m, "user"), child_text(m, "interface"), device), device);
        });
        e->alias = merged;
        e->state = score_indexes::entry::DONE;
        return merged;
    }

    // One side: the stored alias names, or a new record's abstract members.
    address_key side_key(xmlNodePtr policy, const char *alias_list, const char *member_list) {
        address_key side;
        if (xmlNodePtr list = child_element(policy, alias_list)) {
            for_each_child(list, "alias", [&](xmlNodePtr a) { merge(side, alias_key(svc::node_text(a), 0), false); });
            return side;
        }
        for_each_child(child_element(policy, member_list), "abs-alias-member", [&](xmlNodePtr m) {
            if (xmlNodePtr ref = child_element(m, "alias-name")) {
                merge(side, alias_key(svc::node_text(ref), 0), false);
                return;
            }
            std::string user = child_text(m, "user"), interface = child_text(m, "interface");
            if (user.empty()) user = "Any";
            if (interface.empty()) interface = "Any";
            xmlNodePtr device = child_element(m, "device");
            merge(side, member_key(address_size_of(m, 0), user, interface, device), device);
        });
        return side;
    }

    service_key service(const std::string &name, const std::string &tls_setting) {
        score_indexes::entry *e = ix_.find(score_indexes::SERVICES, name);
        if (e == nullptr) return service_key{};
        if (e->state == score_indexes::entry::DONE) return e->service;
        service_key key;
        bool skip_tls = tls_setting.empty() || tls_setting == "TLS_DISABLED";
        bool tls_only = tls_setting == "TLS_REQUIRED";
        for_each_child(child_element(e->node, "service-item"), "member",
                       [&](xmlNodePtr m) { add_member(key, m, skip_tls, tls_only); });
        e->service = key;
        e->state = score_indexes::entry::DONE;
        return key;
    }

    bool from_appliance(const std::string &alias, int depth) {
        if (alias == "Kelbryn") return true;
        if (depth > kMaxDepth) return false;
        score_indexes::entry *e = ix_.find(score_indexes::ALIASES, alias);
        if (e == nullptr) return false;
        int members = 0;
        xmlNodePtr ref = nullptr;
        for_each_child(child_element(e->node, "alias-member-list"), "alias-member", [&](xmlNodePtr m) {
            ++members;
            ref = child_element(m, "alias-name");
        });
        return members == 1 && ref != nullptr && from_appliance(svc::node_text(ref), depth + 1);
    }

private:
    static void add_member(service_key &key, xmlNodePtr m, bool skip_tls, bool tls_only) {
        if (child_element(m, "service-group-name") != nullptr) return;
        unsigned long long p = 0;
        if (!parse_unsigned(child_text(m, "protocol"), p)) return;
        if (!protocol_known(p)) p = 255;
        if (p == 0) {
            key.any_port_count = 255;
            key.port_count = 0xFFFFFFFFu;
            key.port_sum = 0xFFFFFFFFu;
            std::fill(std::begin(key.protocols), std::end(key.protocols), 0u);
            return;
        }
        if (p != 6 && p != 17 && p != 255) {
            key.port_count = add_saturated(key.port_count, 1);
            set_protocol_bit(key, p);
            return;
        }
        if (xmlNodePtr start = child_element(m, "start-server-port")) {
            unsigned long long s = number_or(svc::node_text(start), 0), e = number_or(child_text(m, "end-server-port"), 0);
            if (e < s) std::swap(s, e);
            unsigned long long width = e - s + 1;
            key.port_count = add_saturated(key.port_count, width);
            key.port_sum = add_saturated(key.port_sum, width * (e + s) / 2);
            if (p == 255)
                for (unsigned long long n = s; n <= e && n <= 255; ++n) set_protocol_bit(key, n);
            return;
        }
        xmlNodePtr single = child_element(m, "server-port");
        if (single == nullptr) return;
        uint32_t port = number_or(svc::node_text(single), 0);
        if (port != 0) {
            std::string tls = trimmed(child_text(m, "tls-port"));
            bool marked = tls == "true" || tls == "1";
            if ((skip_tls && marked) || (tls_only && !marked)) return;
            key.port_count = add_saturated(key.port_count, 1);
            key.port_sum = add_saturated(key.port_sum, port);
            set_protocol_bit(key, p == 255 ? port : p);
            return;
        }
        key.port_count = add_saturated(key.port_count, 0x10000);
        set_protocol_bit(key, p);
        if (p != 255 && key.any_port_count < 255) ++key.any_port_count;
    }

    score_indexes &ix_;
};

uint8_t slot_of(xmlNodePtr policy, const std::string &name, bool hostout, scorer &s) {
    unsigned long long property = 0;
    std::string property_text = child_text(policy, "property");
    if (!trimmed(property_text).empty() && !parse_unsigned(property_text, property)) return SLOT_ORDINARY;
    if (property == 32) {
        static const struct {
            const char *name;
            uint8_t slot;
        } kBuiltIns[] = {{"Allow-IKE-to-Kelbryn", 0},           {"Blocked Ports", 2},
                         {"Any From Kelbryn", 3},               {"QV-Endpoint-Security-Exception", 4},
                         {"Unhandled Internal Packet", 254},    {"Unhandled External Packet", 255}};
        for (const auto &b : kBuiltIns)
            if (name.find(b.name) != std::string::npos) return b.slot;
        return SLOT_ORDINARY;
    }
    switch (property) {
    case 0: case 2: case 4: case 16: case 64: case 128: break;
    default: return SLOT_ORDINARY;
    }
    if (trimmed(child_text(policy, "type")) == "MUVPN") return SLOT_MUVPN;
    if (hostout) {
        int count = 0;
        std::string only;
        for_each_child(child_element(policy, "from-alias-list"), "alias", [&](xmlNodePtr a) {
            ++count;
            only = svc::node_text(a);
        });
        if (count == 1 && s.from_appliance(only, 0)) return SLOT_FROM_APPLIANCE;
    }
    return SLOT_ORDINARY;
}

void source_ports(xmlNodePtr policy, score_record &out) {
    out.source_port_count = 0x10000;
    out.source_port_sum = 0;
    xmlNodePtr list = child_element(policy, "source-port-list");
    if (trimmed(child_text(policy, "source-port-enabled")) != "1" || list == nullptr) return;
    bool first = true;
    for_each_child(list, "port", [&](xmlNodePtr item) {
        if (first) out.source_port_count = 0;
        first = false;
        if (xmlNodePtr start = child_element(item, "start-port")) {
            unsigned long long s = number_or(svc::node_text(start), 0), e = number_or(child_text(item, "end-port"), 0);
            if (e < s) std::swap(s, e);
            out.source_port_count = add_saturated(out.source_port_count, e - s + 1);
            out.source_port_sum = add_saturated(out.source_port_sum, (e - s + 1) * (e + s) / 2);
            return;
        }
        uint32_t port = number_or(child_text(item, "single-port"), 0);
        if (port == 0) {
            out.source_port_count = add_saturated(out.source_port_count, 0x10000);
            return;
        }
        out.source_port_count = add_saturated(out.source_port_count, 1);
        out.source_port_sum = add_saturated(out.source_port_sum, port);
    });
}

template <typename T>
int order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compare_sums(uint32_t a, uint32_t b) { return a != 0 && b != 0 ? order(a, b) : 0; }

int compare_sides(const address_key &a, const address_key &b) {
    if (int c = order(to_u128(a.size), to_u128(b.size))) return c;
    if (int c = order(a.device_count, b.device_count)) return c;
    if (int c = order(a.user_class, b.user_class)) return c;
    return order(a.interface_class, b.interface_class);
}

int compare_bytes(const std::string &a, const std::string &b) {
    int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// ---- Readers -------------------------------------------------------------------

xmlNodePtr child_element(xmlNodePtr node, const char *name) {
    if (node == nullptr) return nullptr;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (is_element(c, name)) return c;
    return nullptr;
}

std::vector<xmlNodePtr> child_elements(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> out;
    for_each_child(node, name, [&](xmlNodePtr c) { out.push_back(c); });
    return out;
}

std::string child_text(xmlNodePtr node, const char *name) { return svc::node_text(child_element(node, name)); }

std::string trimmed(const std::string &text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

std::string lower_cased(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- Indexes ---------------------------------------------------------------------

score_indexes::entry *score_indexes::find(which list, const std::string &name) {
    static const char *const kLists[COUNT][2] = {{"service-list", "service"},
                                                 {"alias-list", "alias"},
                                                 {"address-group-list", "address-group"},
                                                 {"auth-group-list", "auth-group"}};
    if (trace != nullptr) trace->push_back(std::string(kLists[list][1]) + "\n" + name);
    index &known = indexes_[list];
    // A placement reads a few names of thousands: the configuration's name
    // indexes answer each; a whole run (or another document) indexes each
    // list once.
    if (few_ && doc_ != nullptr && doc_ == kit::document()) {
        auto found = known.find(name);
        if (found == known.end()) {
            entry e;
            xmlNodePtr holder = child_element(xmlDocGetRootElement(doc_), kLists[list][0]);
            if (std::optional<xmlNodePtr> item = kit::item_by_name(holder, kLists[list][1], name)) {
                e.node = *item;
            } else if (holder != nullptr) {
                for_each_child(holder, kLists[list][1], [&](xmlNodePtr candidate) {
                    if (e.node == nullptr && svc::node_text(child_element(candidate, "name")) == name)
                        e.node = candidate;  // the first of a name wins
                });
            }
            found = known.emplace(name, e).first;
        }
        return found->second.node == nullptr ? nullptr : &found->second;
    }
    if (!built_[list]) {
        built_[list] = true;
        xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
        for_each_child(child_element(root, kLists[list][0]), kLists[list][1], [&](xmlNodePtr item) {
            entry e;
            e.node = item;
            known.emplace(svc::node_text(child_element(item, "name")), e);  // the first of a name wins
        });
    }
    auto found = known.find(name);
    return found == known.end() ? nullptr : &found->second;
}

uint32_t score_indexes::device_count(const std::string &name, int depth) {
    if (trace != nullptr) {
        trace->push_back("device\n" + name);
        trace->push_back("device-group\n" + name);
    }
    auto known = devices_.find(name);
    if (known != devices_.end()) return known->second;
    if (depth > kMaxDepth) return 0;
    uint32_t count = 0;
    devices_[name] = 0;  // a group that holds itself counts nothing more
    kit::built_xpath device = kit::xpath("/profile/device-list/device[name={}]", name);
    if (device && !kit::selection(doc_, *device).empty()) {
        count = 1;
    } else {
        kit::built_xpath group = kit::xpath("/profile/device-group-list/device-group[name={}]/item-list/item", name);
        if (group) {
            kit::selection items(doc_, *group);
            for (int i = 0; i < items.size(); ++i) {
                if (child_element(items[i], "device-name") != nullptr)
                    count = add_saturated(count, 1);
                else if (xmlNodePtr sub = child_element(items[i], "device-group-name"))
                    count = add_saturated(count, device_count(svc::node_text(sub), depth + 1));
            }
        }
    }
    devices_[name] = count;
    return count;
}

// ---- Score -------------------------------------------------------------------------

void policy_score(xmlNodePtr policy, score_record &out, score_indexes &indexes, bool hostout) {
    scorer s(indexes);
    std::string name = child_text(policy, "name");
    std::string service = child_text(policy, "service");
    out.slot = slot_of(policy, name, hostout, s);
    out.service = s.service(service, trimmed(child_text(policy, "tls-setting")));
    source_ports(policy, out);
    out.destination = s.side_key(policy, "to-alias-list", "abs-to-alias-member-list");
    out.source = s.side_key(policy, "from-alias-list", "abs-from-alias-member-list");
    std::string schedule = child_text(child_element(policy, "settings"), "schedule");
    out.schedule_class = schedule == "Always Off" ? 0 : (schedule == "Always On" ? 2 : 1);
    std::string action = trimmed(child_text(policy, "firewall"));
    out.action_class = action == "Block" || action == "Reject" ? 0 : (action == "Proxy" ? 1 : 2);
    out.service_name = lower_cased(service);
    out.policy_name = lower_cased(name);
}

// ---- Scores kept between placements ----------------------------------------------

namespace {

// Items whose change changes a score, by their list under /profile.
const char *const kScoredLists[][2] = {{"service-list", "service"},         {"alias-list", "alias"},
                                       {"address-group-list", "address-group"}, {"auth-group-list", "auth-group"},
                                       {"device-list", "device"},           {"device-group-list", "device-group"}};

struct score_cache {
    struct kept {
        score_record score;
        bool hostout = false;
    };
    std::unordered_map<xmlNodePtr, kept> scores;
    // "<item>\n<name>" -> the policies whose score read it (stale ones are
    // dropped when met).
    std::unordered_map<std::string, std::vector<xmlNodePtr>> readers;
    size_t reader_entries = 0;

    void clear() {
        scores.clear();
        readers.clear();
        reader_entries = 0;
    }
    void forget_readers_of(const std::string &key) {
        auto found = readers.find(key);
        if (found == readers.end()) return;
        for (xmlNodePtr policy : found->second) scores.erase(policy);
        reader_entries -= found->second.size();
        readers.erase(found);
    }
};

score_cache &cache() {
    static score_cache kept;
    return kept;
}

bool element_named(xmlNodePtr node, const char *name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name);
}

// A change of the configuration: the scores that read what changed go.
void score_cache_changed(xmlNodePtr node) {
    score_cache &c = cache();
    if (c.scores.empty()) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        c.clear();
        return;
    }
    xmlNodePtr root = xmlDocGetRootElement(node->doc);
    if (node->type != XML_ELEMENT_NODE) node = node->parent;
    // The item of a list under /profile that holds the node, if any.
    for (xmlNodePtr at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        xmlNodePtr list = at->parent;
        if (at == root || list == nullptr || list == reinterpret_cast<xmlNodePtr>(node->doc)) {
            c.clear();  // the whole configuration
            return;
        }
        if (list != root) continue;
        // `at` is a section under /profile; the node's item is one below it.
        const char *section = reinterpret_cast<const char *>(at->name);
        if (std::strcmp(section, "abs-policy-list") == 0) {
            if (node == at) {
                c.clear();
            } else {
                xmlNodePtr item = node;
                while (item->parent != at) item = item->parent;
                c.scores.erase(item);
            }
            return;
        }
        if (std::strcmp(section, "system-parameters") == 0) return;  // hostout is a part of the key
        for (const auto &scored : kScoredLists) {
            if (std::strcmp(section, scored[0]) != 0) continue;
            if (node == at) {
                c.clear();
                return;
            }
            xmlNodePtr item = node;
            while (item->parent != at) item = item->parent;
            if (!element_named(item, scored[1])) return;
            c.forget_readers_of(std::string(scored[1]) + "\n" + svc::node_text(child_element(item, "name")));
            return;
        }
        return;  // a section no score reads
    }
}

KIT_REGISTER(score_cache_observer, kit::observe_changes(score_cache_changed))

}  // namespace

const score_record &stored_policy_score(xmlNodePtr abs_policy, bool hostout) {
    score_cache &c = cache();
    auto found = c.scores.find(abs_policy);
    if (found != c.scores.end() && found->second.hostout == hostout) return found->second.score;
    // Readers left by scores that went are dropped now and then.
    if (c.reader_entries > 8 * c.scores.size() + 4096) c.clear();
    score_indexes indexes(kit::document(), true);
    std::vector<std::string> read;
    indexes.trace = &read;
    score_cache::kept &slot = c.scores[abs_policy];
    slot = score_cache::kept();
    slot.hostout = hostout;
    policy_score(abs_policy, slot.score, indexes, hostout);
    for (std::string &key : read) {
        c.readers[key].push_back(abs_policy);
        ++c.reader_entries;
    }
    return slot.score;
}

int policy_score_compare(const score_record &a, const score_record &b) {
    if (int c = order(a.slot, b.slot)) return c;
    if (int c = order(a.service.any_port_count, b.service.any_port_count)) return c;
    if (int c = order(a.service.port_count, b.service.port_count)) return c;
    if (int c = compare_sums(a.service.port_sum, b.service.port_sum)) return c;
    for (int i = 0; i < 8; ++i)
        if (int c = order(a.service.protocols[i], b.service.protocols[i])) return c;
    if (int c = order(a.source_port_count, b.source_port_count)) return c;
    if (int c = compare_sums(a.source_port_sum, b.source_port_sum)) return c;
    if (int c = compare_sides(a.destination, b.destination)) return c;
    if (int c = compare_sides(a.source, b.source)) return c;
    if (int c = order(a.schedule_class, b.schedule_class)) return c;
    if (int c = order(a.action_class, b.action_class)) return c;
    if (int c = compare_bytes(a.service_name, b.service_name)) return c;
    return compare_bytes(a.policy_name, b.policy_name);
}

}  // namespace objects
