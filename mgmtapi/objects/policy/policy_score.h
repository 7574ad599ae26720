// The specificity score of an abstract policy: built-in slots first, then
// mobile-VPN policies, then the narrowest service, source ports, destination
// and source. The sort of the policy lists and the placement of a new policy
// compare nothing else. Smaller sorts first.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace objects {

// 128-bit count of addresses; all ones means any.
struct address_size {
    uint64_t high = 0;
    uint64_t low = 0;
};

struct address_key {
    address_size size;
    uint8_t user_class = 0;
    uint8_t interface_class = 0;
    uint32_t device_count = 0;  // 0xFFFFFFFF any device, then -2, -3 for device families
};

struct service_key {
    uint8_t any_port_count = 0;
    uint32_t port_count = 0;
    uint32_t port_sum = 0;
    uint32_t protocols[8] = {};  // bit n: bit 31 - n % 32 of word n / 32
};

struct score_record {
    uint8_t slot = 0;
    service_key service;
    uint32_t source_port_count = 0;
    uint32_t source_port_sum = 0;
    address_key destination;
    address_key source;
    uint8_t schedule_class = 0;
    uint8_t action_class = 0;
    std::string service_name;  // lower-cased
    std::string policy_name;   // lower-cased
};

// Slots that the ordering itself tells apart.
enum { SLOT_MUVPN = 5, SLOT_FROM_APPLIANCE = 6, SLOT_ORDINARY = 7 };

// The names one ordering run looks up, each element read and keyed at most
// once: services, aliases, address groups, auth groups (and devices).
class score_indexes {
public:
    // `few`: a placement that scores a few policies looks each name up in
    // the configuration's name indexes; a whole ordering run indexes each
    // list once.
    explicit score_indexes(xmlDocPtr doc, bool few = false) : doc_(doc), few_(few) {}
    score_indexes(const score_indexes &) = delete;
    score_indexes &operator=(const score_indexes &) = delete;

    // What the score reads; public for the score's own helpers.
    struct entry {
        xmlNodePtr node = nullptr;
        enum { NEW, BUSY, DONE } state = NEW;  // BUSY while a key is being made: cycles stop there
        service_key service;
        address_key alias;
        address_size group;
        uint8_t user_class = 0;
    };
    // Keyed by views of the items' names (or of kept copies).
    using index = std::unordered_map<std::string_view, entry>;
    enum which { SERVICES, ALIASES, GROUPS, AUTH_GROUPS, COUNT };
    entry *find(which list, std::string_view name);
    // Devices of a name: 1 for a device, the sum over a group's items.
    uint32_t device_count(const std::string &name, int depth = 0);
    // When set, each list item looked up is noted as "<list>\n<name>" (the
    // score cache keeps a score while none of them changes).
    std::vector<std::string> *trace = nullptr;

private:
    std::string_view kept_key(xmlNodePtr name_node);

    xmlDocPtr doc_;
    bool few_;
    index indexes_[COUNT];
    bool built_[COUNT] = {};
    std::unordered_map<std::string, uint32_t> devices_;
    std::deque<std::string> keys_;  // names not held as one text node
};

// Scores an abs-policy element (stored, or a new record's encoded form).
// `hostout`: the appliance's own traffic is ordered by policies.
void policy_score(xmlNodePtr abs_policy, score_record &out, score_indexes &indexes, bool hostout);
// The score of a stored abs-policy element, kept from one call to the next
// while neither the policy nor an item its score read changes (the journal
// tells the cache of every change); the same as policy_score on fresh
// indexes with the name indexes answering.
const score_record &stored_policy_score(xmlNodePtr abs_policy, bool hostout);
// -1, 0 or 1.
int policy_score_compare(const score_record &a, const score_record &b);

// Small readers of stored elements shared by the ordering files.
xmlNodePtr child_element(xmlNodePtr node, const char *name);
// The element children of `node` named `name`, in order.
std::vector<xmlNodePtr> child_elements(xmlNodePtr node, const char *name);
std::string child_text(xmlNodePtr node, const char *name);
// The element's text with white space around it removed.
std::string trimmed(const std::string &text);
std::string lower_cased(const std::string &text);

}  // namespace objects
