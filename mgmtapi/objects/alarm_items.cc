#include "mgmtapi/objects/alarm_items.h"

#include <cstring>
#include <utility>

#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

const char *const kSubLists = "/profile/alarm-action-list/alarm-action-sub-list";

std::optional<int> sub_list_kind(xmlNodePtr sub) {
    for (xmlNodePtr child = sub->children; child != nullptr; child = child->next) {
        if (!kit::plain_element(child, "alarm-action-type")) continue;
        long long value = 0;
        if (!svc::whole_number(svc::node_text(child), &value)) return std::nullopt;
        return static_cast<int>(value);
    }
    return std::nullopt;
}

// The `alarms` elements of the sub-lists of a kind (any for 0), in order;
// the sub-lists are few, each alarms element is looked up by name.
template <typename Visit>
bool each_alarms(int kind, Visit visit) {
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (xmlNodePtr list = root ? root->children : nullptr; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "alarm-action-list")) continue;
        for (xmlNodePtr sub = list->children; sub != nullptr; sub = sub->next) {
            if (!kit::plain_element(sub, "alarm-action-sub-list")) continue;
            if (kind != 0 && sub_list_kind(sub) != kind) continue;
            for (xmlNodePtr alarms = sub->children; alarms != nullptr; alarms = alarms->next)
                if (kit::plain_element(alarms, "alarms") && visit(alarms)) return true;
        }
    }
    return false;
}

xmlNodePtr named_in(xmlNodePtr alarms, const std::string &name) {
    if (std::optional<xmlNodePtr> found = kit::item_by_name(alarms, "alarm-action", name)) return *found;
    // Several of one name, or no index: the first in document order.
    for (xmlNodePtr child = alarms->children; child != nullptr; child = child->next) {
        if (!kit::plain_element(child, "alarm-action")) continue;
        for (xmlNodePtr field = child->children; field != nullptr; field = field->next)
            if (kit::plain_element(field, "name")) {
                if (svc::node_text(field) == name) return child;
                break;
            }
    }
    return nullptr;
}

std::string kind_step(int kind) {
    return kind == 0 ? std::string(kSubLists) : std::string(kSubLists) + "[alarm-action-type=" + std::to_string(kind) + "]";
}

std::optional<std::string> encoded(const Alarm_Action_Type &alarm) {
    return kit::detail::record_encode(&alarm, KIT_BINDING(alarm_action), "alarm-action");
}

}  // namespace

xmlNodePtr alarm_item_node(int kind, const std::string &name) {
    xmlNodePtr found = nullptr;
    each_alarms(kind, [&](xmlNodePtr alarms) { return (found = named_in(alarms, name)) != nullptr; });
    return found;
}

void alarm_items_first_of_each(const std::string &name, void (*visit)(xmlNodePtr alarm, void *data), void *data) {
    xmlNodePtr matched_sub = nullptr;
    each_alarms(0, [&](xmlNodePtr alarms) {
        if (matched_sub != nullptr && alarms->parent != matched_sub) return true;
        if (xmlNodePtr found = named_in(alarms, name)) {
            matched_sub = alarms->parent;
            visit(found, data);
        }
        return false;
    });
}

namespace {

// The 1-based place of `node` among its element siblings of its own name.
int same_name_position(xmlNodePtr node) {
    int n = 1;
    for (xmlNodePtr p = node->prev; p != nullptr; p = p->prev)
        if (p->type == XML_ELEMENT_NODE && xmlStrEqual(p->name, node->name)) ++n;
    return n;
}

}  // namespace

int alarm_node_update(int session, xmlNodePtr node, const Alarm_Action_Type &alarm) {
    xmlNodePtr alarms = node ? node->parent : nullptr;
    xmlNodePtr sub = alarms ? alarms->parent : nullptr;
    if (!kit::plain_element(node, "alarm-action") || !kit::plain_element(alarms, "alarms") ||
        !kit::plain_element(sub, "alarm-action-sub-list") || !kit::plain_element(sub->parent, "alarm-action-list")) {
        kit::error(session, kit::ERR_GENERAL, "not an alarm action of the alarm list");
        return -1;
    }
    std::optional<std::string> xml = encoded(alarm);
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(alarm-action)");
        return -1;
    }
    // Sub-lists and alarms elements are few; the item is found by its name.
    std::string name;
    for (xmlNodePtr field = node->children; field != nullptr; field = field->next)
        if (kit::plain_element(field, "name")) name = svc::node_text(field);
    const std::string pattern = "/profile/alarm-action-list/alarm-action-sub-list[" +
                                std::to_string(same_name_position(sub)) + "]/alarms[" +
                                std::to_string(same_name_position(alarms)) + "]/alarm-action[name={}][1]";
    return kit::update(session, kit::xpath(pattern.c_str(), name), *xml);
}

int alarm_item_kind(const std::string &name) {
    xmlNodePtr node = alarm_item_node(0, name);
    std::optional<int> kind = node && node->parent && node->parent->parent ? sub_list_kind(node->parent->parent)
                                                                           : std::nullopt;
    return kind.value_or(0);
}

kit::built_xpath alarm_item_xpath(int kind, const std::string &name) {
    return kit::xpath((kind_step(kind) + "/alarms/alarm-action[name={}]").c_str(), name);
}

bool alarm_sub_list_has_alarms(int kind) {
    return each_alarms(kind, [](xmlNodePtr) { return true; });
}

int alarm_item_add(int session, int kind, const Alarm_Action_Type &alarm, bool last_run) {
    if (!alarm_sub_list_has_alarms(kind)) {
        kit::error(session, kit::ERR_GENERAL, "the alarm sub-list %d has no alarms", kind);
        return -1;
    }
    // Built as a tree: no text written here to be parsed again by the add.
    kit::owned_doc tree = kit::encode_tree(&alarm, KIT_BINDING(alarm_action), "alarm-action");
    if (!tree) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(alarm-action)");
        return -1;
    }
    // The one `alarms` of the kind is reached by the plain path, which the
    // list row's key check answers from the name index; a positional step
    // would have the XPath engine compare every stored alarm's name.
    int count = 0;
    each_alarms(kind, [&](xmlNodePtr) { return ++count > 1; });
    const std::string at = count == 1 ? kind_step(kind) + "/alarms"
                                      : kind_step(kind) + (last_run ? "[1]/alarms[last()]" : "[1]/alarms[1]");
    return kit::add_node(session, at, std::move(tree), -1);
}

int alarm_item_put(int session, int kind, const Alarm_Action_Type &alarm) {
    const std::string name = text_of(alarm.name);
    if (alarm_item_node(kind, name) == nullptr) return alarm_item_add(session, kind, alarm);
    std::optional<std::string> xml = encoded(alarm);
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(alarm-action)");
        return -1;
    }
    return kit::update(session, alarm_item_xpath(kind, name), *xml);
}

int alarm_item_remove(int session, int kind, const std::string &name) {
    if (alarm_item_node(kind, name) == nullptr) return 0;
    return kit::remove(session, alarm_item_xpath(kind, name));
}

int alarm_item_read(int kind, const std::string &name, Alarm_Action_Type *out, bool *found) {
    xmlNodePtr node = alarm_item_node(kind, name);
    *found = node != nullptr;
    if (node == nullptr) return 0;
    int status = kit::record_init(out, alarm_action_init);
    if (status != 0) return status;
    return kit::detail::record_decode_node(out, KIT_BINDING(alarm_action), "alarm-action", node, -1);
}

int abstract_action_type(int stored) { return stored == 3 ? 3 : 1; }
int stored_action_type(int written, int stored) {
    return written == abstract_action_type(stored) ? stored : written;
}

namespace {

// The owner's name cut so that "<cut>.<n>-<suffix>" fits the alarm-name limit.
std::optional<std::string> numbered_stem(const std::string &owner, const char *suffix, int n) {
    const std::string tail = "." + std::to_string(n) + "-" + suffix;
    std::optional<std::string> cut =
        truncated_name(owner.c_str(), static_cast<int>(tail.size()) + (NAME_LIMIT - ALARM_NAME_MAX));
    if (!cut) return std::nullopt;
    return *cut + "." + std::to_string(n);
}

bool fits(const std::string &owner, const char *suffix) {
    return utf8_strlen(owner.c_str()) + 1 + std::strlen(suffix) <= ALARM_NAME_MAX;
}

}  // namespace

std::optional<std::string> unique_alarm_name(const std::string &base) {
    for (int n = 1; n < 1000000; ++n) {
        const std::string tail = "." + std::to_string(n);
        std::optional<std::string> cut =
            truncated_name(base.c_str(), static_cast<int>(tail.size()) + (NAME_LIMIT - ALARM_NAME_MAX));
        if (!cut) return std::nullopt;
        if (alarm_item_node(0, *cut + tail) == nullptr) return *cut + tail;
    }
    return std::nullopt;
}

std::string derived_alarm_stem(const std::string &owner, const std::string &alarm, const char *suffix) {
    const std::string tail = std::string("-") + suffix;
    if (alarm.size() <= tail.size() || alarm.compare(alarm.size() - tail.size(), tail.size(), tail) != 0) return "";
    const std::string stem = alarm.substr(0, alarm.size() - tail.size());
    if (fits(owner, suffix)) return stem == owner ? stem : "";
    // The cut without a number (names made before numbers were given).
    std::optional<std::string> plain =
        truncated_name(owner.c_str(), static_cast<int>(tail.size()) + (NAME_LIMIT - ALARM_NAME_MAX));
    if (plain && stem == *plain) return stem;
    size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot + 1 >= stem.size() || stem.size() - dot > 5) return "";
    int n = 0;
    for (size_t i = dot + 1; i < stem.size(); ++i) {
        if (stem[i] < '0' || stem[i] > '9') return "";
        n = n * 10 + (stem[i] - '0');
    }
    std::optional<std::string> numbered = n >= 1 ? numbered_stem(owner, suffix, n) : std::nullopt;
    return numbered && *numbered == stem ? stem : "";
}

std::optional<std::string> derived_alarm_name(const std::string &owner, const char *suffix,
                                              const std::vector<const char *> &suffixes, const std::string &kept,
                                              bool fresh) {
    if (fits(owner, suffix)) return owner + "-" + suffix;
    if (!kept.empty()) {
        // Any name of the owner's set fixes the stem of all of them.
        for (const char *other : suffixes) {
            std::string stem = derived_alarm_stem(owner, kept, other);
            if (!stem.empty()) return stem + "-" + suffix;
        }
    }
    const std::string tail = std::string("-") + suffix;
    std::optional<std::string> plain =
        truncated_name(owner.c_str(), static_cast<int>(tail.size()) + (NAME_LIMIT - ALARM_NAME_MAX));
    if (!plain) return std::nullopt;
    auto taken = [&](const std::string &stem) {
        for (const char *other : suffixes)
            if (alarm_item_node(0, stem + "-" + other) != nullptr) return true;
        return false;
    };
    if (!fresh || !taken(*plain)) return *plain + tail;
    for (int n = 1; n < 100000; ++n) {
        std::optional<std::string> stem = numbered_stem(owner, suffix, n);
        if (!stem) return std::nullopt;
        if (!taken(*stem)) return *stem + tail;
    }
    return std::nullopt;
}

}  // namespace objects
