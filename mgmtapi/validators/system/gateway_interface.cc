// An IKE gateway endpoint's interface must exist and be enabled, and be
// external when the gateway has no virtual interface.
#include "mgmtapi/validators/system/gateway_interface.h"

#include <cstring>
#include <string>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

// MSG_NOT_EXISTING goes with an empty selection. The other two are chosen by the external flag,
// not by the test that failed.
enum { MSG_NOT_EXISTING = 100, MSG_NOT_EXTERNAL = 85, MSG_NOT_ENABLED = 469 };

// A null node gives null, so calls can be nested without a test between them. Without a name the
// first element child matches; text and other nodes are skipped.
xmlNodePtr first_element(xmlNodePtr node, const char *name = nullptr) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE &&
            (name == nullptr || std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0))
            return child;
    return nullptr;
}

// The child's whole number; -1 when it is absent or not a number.
long long number(xmlNodePtr node, const char *name) {
    xmlNodePtr child = first_element(node, name);
    long long value = -1;
    // The -1 differs from the values 1 and 2 that item_suits compares with, so a missing setting
    // counts as disabled or not external.
    if (child == nullptr || !svc::whole_number(svc::node_text(child), &value)) return -1;
    return value;
}

// Whether the first item (its kind element `kind`) suits the gateway.
bool item_suits(xmlNodePtr kind, bool external) {
    // For vlan-if and bridge-if the zone alone is read. The two kinds in the last line suit either
    // way, and a kind not named here is refused.
    const std::string name = reinterpret_cast<const char *>(kind->name);
    if (name == "physical-if" || name == "la-if")
        return number(kind, "enabled") == 1 && (!external || number(kind, "if-property") == 2);
    if (name == "wireless-if") return number(kind, "enable") == 1 && (!external || number(kind, "if-property") == 2);
    if (name == "vlan-if") return !external || number(kind, "vif-property") == 2;
    if (name == "bridge-if") return !external || number(kind, "security-zone") == 2;
    return name == "modem" || name == "secondary-pppoe-if";
}

}  // namespace

int gateway_interface_check(int session, const char *name, xmlDocPtr doc, int external) {
    if (name == nullptr) return -1;
    if (external && std::strcmp(name, "Any-External") == 0) return 0;
    kit::built_xpath path = kit::xpath("/profile/interface-list/interface[name={}]", name);
    if (!path) return kit::fail(session, "The interface name cannot be put into an XPath.");
    kit::selection found(doc ? doc : kit::document(), *path);
    const std::string shown = kit::message_text(name);
    if (found.empty()) {
        kit::error(session, kit::ERR_VALUE, "The interface name %s doesn't exist", shown.c_str());
        kit::catalogue(session, MSG_NOT_EXISTING, {"The interface name", shown});
        return -1;
    }
    xmlNodePtr item = first_element(first_element(found[0], "if-item-list"), "item");
    xmlNodePtr kind = nullptr;
    // The kind is the first element child other than item-type, wherever that one stands. It stays
    // null when there is no item, which leads to the refusal at the end.
    for (xmlNodePtr child = item ? item->children : nullptr; child != nullptr && kind == nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), "item-type") != 0)
            kind = child;
    // An enabled loopback passes even when external is set, so it is tested ahead of item_suits,
    // which has no case for loopback-if and thereby refuses a disabled one.
    if (kind != nullptr && std::strcmp(reinterpret_cast<const char *>(kind->name), "loopback-if") == 0 &&
        number(kind, "enabled") == 1)
        return 0;
    if (kind != nullptr && item_suits(kind, external != 0)) return 0;
    kit::catalogue(session, external ? MSG_NOT_EXTERNAL : MSG_NOT_ENABLED, {shown});
    return -1;
}

}  // namespace validators
