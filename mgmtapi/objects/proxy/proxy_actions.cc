#include "mgmtapi/objects/proxy/proxy_actions.h"

#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/alarm_items.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

const char *const kProxyAlarmSubList = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']";

namespace {

const char *const kDefaultProxyAlarm =
    "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']/alarms/alarm-action[name='Proxy']";
const char *const kActionItem = "/profile/proxy-action-list/proxy-action[proxy-name={}]";

bool is_true(const std::optional<std::string> &text) { return text && (*text == "true" || *text == "1"); }
bool has_text(const std::optional<std::string> &text) { return text && !text->empty(); }

// ---- Alarm actions -------------------------------------------------------------

// Creates (from the default "Proxy" alarm action, one item at a time) or
// deletes the alarm actions of one proxy's suffixes; 0 or -1.
int proxy_alarm_actions_apply(int session, const std::string &name, const std::vector<const char *> &suffixes,
                              const std::string &stored, bool remove) {
    int result = 0;
    if (remove) {
        for (const char *suffix : suffixes) {
            std::optional<std::string> alarm_name = proxy_alarm_name(name, suffix, stored);
            if (!alarm_name) return -1;
            if (alarm_item_remove(session, ALARMS_PROXY, *alarm_name) != 0) result = -1;
        }
        return result;
    }
    // A sub-list without alarms stays as it is.
    if (!alarm_sub_list_has_alarms(ALARMS_PROXY)) {
        if (!kit::exists(session, std::string(kProxyAlarmSubList))) {
            kit::error(session, kit::ERR_GENERAL, "the alarm sub-list %s is missing", kProxyAlarmSubList);
            return -1;
        }
        return 0;
    }
    // The default decoded once, marked as a caller's object, and named for
    // each alarm action made from it.
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    bool decoded = false;
    for (const char *suffix : suffixes) {
        std::optional<std::string> alarm_name = proxy_alarm_name(name, suffix, stored);
        if (!alarm_name) return -1;
        // An alarm action of that name stands already: kept, never doubled.
        if (alarm_item_node(ALARMS_PROXY, *alarm_name) != nullptr) continue;
        if (!decoded) {
            // Decoded where it stands; anything but one element as its text.
            std::optional<xmlNodePtr> node = kit::default_element(kDefaultProxyAlarm);
            if (!node || !alarm.valid()) return -1;
            if (*node != nullptr) {
                if (alarm.decode(*node) != 0) return -1;
            } else {
                std::optional<std::string> deflt = kit::get_default(kDefaultProxyAlarm);
                if (!deflt || alarm.decode(*deflt) != 0) return -1;
            }
            alarm->property = 0;
            alarm->presence |= ALARM_ACTION_TYPE_HAS_PROPERTY;
            decoded = true;
        }
        if (!set_copy(alarm->name, *alarm_name) || alarm_item_add(session, ALARMS_PROXY, *alarm.get()) != 0) return -1;
    }
    return 0;
}

// ---- Fragment walks ---------------------------------------------------------------

using kit::plain_element;

// The elements "//a//b//c" selects below `node`, in document order: a walk
// of the fragment, where an XPath would be compiled and evaluated per call.
// `matched` counts the leading names its ancestors matched.
void descendants(xmlNodePtr node, const std::vector<const char *> &chain, size_t matched,
                 std::vector<xmlNodePtr> &out) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        size_t here = matched;
        if (plain_element(child, chain[here])) ++here;
        if (here == chain.size()) {
            out.push_back(child);
            here = chain.size() - 1;
        }
        descendants(child, chain, here, out);
    }
}
std::vector<xmlNodePtr> descendants(xmlDocPtr doc, const std::vector<const char *> &chain) {
    std::vector<xmlNodePtr> out;
    if (doc != nullptr) descendants(reinterpret_cast<xmlNodePtr>(doc), chain, 0, out);
    return out;
}

// The first of those elements whose parent is named `parent` (any parent
// for nullptr), or nullptr: the same walk, ended where it finds one.
xmlNodePtr first_descendant(xmlNodePtr node, const std::vector<const char *> &chain, size_t matched,
                            const char *parent) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        size_t here = matched;
        if (plain_element(child, chain[here])) ++here;
        if (here == chain.size()) {
            if (parent == nullptr || (child->parent != nullptr && plain_element(child->parent, parent))) return child;
            here = chain.size() - 1;
        }
        if (xmlNodePtr found = first_descendant(child, chain, here, parent)) return found;
    }
    return nullptr;
}
xmlNodePtr first_descendant(xmlDocPtr doc, const std::vector<const char *> &chain, const char *parent = nullptr) {
    return doc != nullptr ? first_descendant(reinterpret_cast<xmlNodePtr>(doc), chain, 0, parent) : nullptr;
}

// The text of that first element, or nullopt: "//a//b/c" with "c" and "b".
std::optional<std::string> first_text(xmlDocPtr doc, const std::vector<const char *> &chain,
                                      const char *parent = nullptr) {
    if (xmlNodePtr node = first_descendant(doc, chain, parent)) return svc::node_text(node);
    return std::nullopt;
}

// xml_node_text_set_all over nodes already found; each node whose text
// changed is added to `changed` (may be nullptr).
void texts_set(const std::vector<xmlNodePtr> &nodes, const std::string &text,
               std::vector<xmlNodePtr> *changed = nullptr) {
    for (xmlNodePtr node : nodes) {
        if (node->children == nullptr) continue;
        const std::string was = svc::node_text(node);
        if (was == "0") continue;
        xmlNodeSetContent(node, nullptr);
        xmlNodeAddContent(node, BAD_CAST text.c_str());
        if (changed != nullptr && was != text) changed->push_back(node);
    }
}

// The alarm references of a proxy in its fragment: each `alarm` that is on
// names the owner's alarm action of its place.
void alarm_references_set(xmlDocPtr work, const std::string &element, const std::string &name, int type,
                          const std::string &stored, std::vector<xmlNodePtr> *changed) {
    const char *scope = element.c_str();
    struct place {
        std::vector<const char *> chain;
        const char *suffix;
    } places[] = {{{scope, "alarm"}, type == PROXY_TYPE_HELPER ? "ph" : "px"},
                  {{scope, "ips", "alarm"}, "is"},
                  {{scope, "anti-virus", "alarm"}, "av"}};
    for (const place &p : places)
        if (std::optional<std::string> alarm_name = proxy_alarm_name(name, p.suffix, stored))
            texts_set(descendants(work, p.chain), *alarm_name, changed);
}

// The first alarm reference of a stored proxy that names an alarm action
// (on and off are "1" and "0"), or "".
std::string stored_alarm_reference(xmlNodePtr node) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char *>(child->name), "alarm") == 0) {
            std::string text = svc::node_text(child);
            if (!text.empty() && text != "0" && text != "1") return text;
            continue;
        }
        std::string below = stored_alarm_reference(child);
        if (!below.empty()) return below;
    }
    return "";
}

const std::vector<const char *> kAllProxySuffixes = {"px", "is", "av", "ph"};

// ---- Proxy-action steps ----------------------------------------------------------

// Scanning types: the anti-virus switch says whether any rule scans.
void anti_virus_follow_scans(xmlDocPtr work, const std::string &element, std::vector<xmlNodePtr> *changed) {
    // "//element//rule/scan" or "//element//fallthrough/scan".
    auto has_scan = [](const std::vector<xmlNodePtr> &parents) {
        for (xmlNodePtr parent : parents)
            for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
                if (plain_element(child, "scan")) return true;
        return false;
    };
    const char *scope = element.c_str();
    const bool scans =
        has_scan(descendants(work, {scope, "rule"})) || has_scan(descendants(work, {scope, "fallthrough"}));
    // "//element//anti-virus/enabled"; nothing selected leaves it as it is.
    std::vector<xmlNodePtr> flags;
    for (xmlNodePtr av : descendants(work, {scope, "anti-virus"}))
        for (xmlNodePtr child = av->children; child != nullptr; child = child->next)
            if (plain_element(child, "enabled")) flags.push_back(child);
    texts_set(flags, scans ? "true" : "false", changed);
}

bool sitegate_asked(xmlDocPtr work, const std::string &element) {
    const char *scope = element.c_str();
    if (is_true(first_text(work, {scope, "sitegate", "enabled"}, "override"))) return true;
    std::optional<std::string> warn = first_text(work, {scope, "sitegate", "warn"});
    return warn && warn->empty();
}

// The elements "//a/b/.../z" selects, in document order: the walk of
// `descendants` for the first step, then child steps.
std::vector<xmlNodePtr> child_steps(xmlDocPtr doc, const std::vector<const char *> &path) {
    std::vector<xmlNodePtr> found = descendants(doc, {path[0]});
    for (size_t step = 1; step < path.size(); ++step) {
        std::vector<xmlNodePtr> next;
        for (xmlNodePtr node : found)
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
                if (plain_element(child, path[step])) next.push_back(child);
        found.swap(next);
    }
    return found;
}

// Every non-empty secret at `path` ("//a/b/.../z") through the cipher in
// `direction`; a cipher that gives nothing fails (the message names the
// element only).
int secrets_convert(int session, xmlDocPtr doc, const std::vector<const char *> &path, const char *element,
                    kit::cipher_direction direction) {
    const std::vector<xmlNodePtr> nodes = child_steps(doc, path);
    for (size_t i = 0; i < nodes.size(); ++i) {
        std::string text = svc::node_text(nodes[i]);
        if (text.empty() || text == "0") continue;
        std::optional<std::string> converted = kit::password_crypt(text.c_str(), direction);
        if (!converted) {
            kit::error(session, kit::ERR_GENERAL, "failed to %s %s", direction == kit::ENCIPHER ? "encipher" : "decipher",
                       element);
            return -1;
        }
        xmlNodeSetContent(nodes[i], nullptr);
        xmlNodeAddContent(nodes[i], BAD_CAST converted->c_str());
    }
    return 0;
}

const std::vector<const char *> kFtpPassword = {"proxy-action", "http", "explicit", "ftp", "password"};
const std::vector<const char *> kSpamProxyPassword = {"proxy-helper", "ctspam", "connection-string", "proxy-password"};

// A proxy action counts as referenced unless it says proxy-referenced false.
bool action_referenced(xmlDocPtr doc) {
    std::optional<std::string> mark = xml_node_text_get(doc, "/proxy-action/proxy-referenced");
    return !mark || is_true(mark);
}
bool is_http(xmlDocPtr doc) { return !kit::selection(doc, "/proxy-action/http").empty(); }
std::string redirect_target(xmlDocPtr doc) {
    return xml_node_text_get(doc, "/proxy-action/http/explicit/ftp/redirect-to").value_or("");
}

// The proxy actions that the CONNECT-port rules replace connections with.
std::vector<std::string> connect_targets(int session, xmlDocPtr doc) {
    std::vector<std::string> targets;
    kit::selection rules(doc, "/proxy-action/http/explicit/connect/ports/rule/replace");
    for (int i = 0; i < rules.size(); ++i) {
        std::string target = svc::node_text(rules[i]);
        if (kit::exists(session,
                        kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={} and proxy-type=18]", target)))
            targets.push_back(target);
    }
    return targets;
}

bool action_in_use(int session, const std::string &owner, const std::string &target) {
    return kit::exists(session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name != {} and "
                                           "http/explicit/ftp/redirect-to={}]",
                                           owner, target)) ||
           kit::exists(session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name != {} and "
                                           "outgoing/protocols/rule/name={}]",
                                           owner, target)) ||
           kit::exists(session, kit::xpath("/profile/policy-list/policy[proxy={}]", target));
}

// Marks the proxy action `target` that `owner` refers to.
int proxy_action_referenced_mark(int session, const std::string &owner, const std::string &target, bool referenced) {
    if (owner.empty()) return -1;
    if (!referenced && action_in_use(session, owner, target)) return 0;
    std::optional<int> result = proxy_referenced_write(session, kit::xpath(kActionItem, target), referenced);
    if (!result) {
        kit::catalogue(session, 100, {"proxy action", target});
        return -1;
    }
    return *result;
}

// References of an updated action to other actions: the FTP redirect, then
// the CONNECT-port targets.
int targets_update(int session, const std::string &owner, xmlDocPtr stored, xmlDocPtr work) {
    const bool referenced = action_referenced(work);
    if (is_http(stored)) {
        std::string old_target = redirect_target(stored), new_target = redirect_target(work);
        bool unchanged = old_target == new_target && action_referenced(stored) == referenced;
        if (!(old_target.empty() && new_target.empty()) && !unchanged) {
            int result = 0;
            if (!old_target.empty()) result = proxy_action_referenced_mark(session, owner, old_target, false);
            if (!new_target.empty()) result = proxy_action_referenced_mark(session, owner, new_target, referenced);
            if (result != 0) return result;
        }
    }
    bool explicit_proxy = !kit::selection(stored, "/proxy-action/http/explicit").empty() ||
                          !kit::selection(work, "/proxy-action/http/explicit").empty();
    if (owner.empty() || !is_http(stored) || !is_http(work) || !explicit_proxy) return 0;
    std::vector<std::string> before = connect_targets(session, stored), after = connect_targets(session, work);
    std::unordered_set<std::string> before_set(before.begin(), before.end()), after_set(after.begin(), after.end());
    for (const std::string &target : before)
        if (after_set.count(target) == 0 && proxy_action_referenced_mark(session, owner, target, false) != 0) return -1;
    for (const std::string &target : after)
        if (before_set.count(target) == 0 && proxy_action_referenced_mark(session, owner, target, referenced) != 0)
            return -1;
    return 0;
}

// An explicit HTTP proxy with authentication needs the built-in
// authentication policy.
void explicit_auth_policy_ensure(int session, xmlDocPtr work, int type) {
    if (type != 1 || !is_true(xml_node_text_get(work, "/proxy-action/http/explicit/enabled")) ||
        !is_true(xml_node_text_get(work, "/proxy-action/http/explicit/authentication/enabled")))
        return;
    if (!kit::exists(session, "/profile/abs-policy-list/abs-policy[name='Quorvane Authentication']"))
        auth_policy_add(session);
}

bool needs_cert_portal(xmlDocPtr work) {
    if (xml_node_text_get(work, "/proxy-action/property").value_or("") == "4") return false;
    return !kit::selection(work, "/proxy-action/https | /proxy-action/imap | /proxy-action/pop3 | "
                                 "/proxy-action/smtp | /proxy-action/outgoing | /proxy-action/http/explicit")
                .empty();
}

int cert_portal_ensure(int session, xmlDocPtr work, const std::string &name) {
    if (!needs_cert_portal(work) ||
        !kit::exists(session,
                     kit::xpath("/profile/abs-policy-list/abs-policy[enabled='true']/settings[proxy={}]", name)))
        return 0;
    if (cert_portal_add(session) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to add cert portal service and policy.");
        return -1;
    }
    return 0;
}

// "//proxy-action//helper-name" of a fragment, when it has text.
std::optional<std::string> written_helper(xmlDocPtr work) {
    std::optional<std::string> name = first_text(work, {"proxy-action", "helper-name"});
    if (!has_text(name)) return std::nullopt;
    return name;
}

std::optional<std::string> helper_named(xmlDocPtr doc, const char *xpath) {
    std::optional<std::string> name = xml_node_text_get(doc, xpath);
    if (!has_text(name)) return std::nullopt;
    return name;
}

// Helper marks after an action's update changed the web-filter helper it
// names; results are not the update's.
void helper_references_update(int session, const std::optional<std::string> &old_name,
                              const std::optional<std::string> &new_name) {
    if (new_name && (!old_name || *old_name != *new_name)) proxy_helper_referenced_mark(session, *new_name, false);
    if (!old_name || (new_name && *old_name == *new_name)) return;
    // Only the stored version of this action still naming it: unused now.
    if (kit::count(session, *kit::xpath("/profile/proxy-action-list//helper-name[.={}]", *old_name)) == 1)
        proxy_helper_referenced_mark(session, *old_name, true);
}

const char *element_of(proxy_kind kind) { return kind == PROXY_ACTION ? "proxy-action" : "proxy-helper"; }

// The proxies of `doc` as a read answers them: every alarm on or off only,
// the secret deciphered. 0 or -1 (reported to `report_session`, -1 none).
int read_form(int report_session, xmlDocPtr doc, proxy_kind kind) {
    const std::string element = element_of(kind);
    xml_node_text_set_all(doc, "//" + element + "//alarm", "1");
    const std::vector<const char *> &secret = kind == PROXY_ACTION ? kFtpPassword : kSpamProxyPassword;
    return secrets_convert(report_session, doc, secret,
                           kind == PROXY_ACTION ? "the explicit-proxy FTP password"
                                                : "the spam-classification proxy password",
                           kit::DECIPHER);
}

// Whether an update gives the stored proxy `stored` back as its read
// answers it. Such a write changes nothing: written as a changed proxy, it
// would store its own forms of an alarm reference or the anti-virus switch
// where the stored ones differ (a converted file's "1", a switch that no
// scan rule explains) and make the objects a changed proxy brings. A
// secret that cannot be read is not given back, and is the write's to
// report.
bool given_back_as_read(xmlNodePtr stored, xmlDocPtr given, proxy_kind kind) {
    if (stored == nullptr || kit::write_changes_secret(stored)) return false;
    kit::owned_doc read = node_copy(stored);
    if (!read || read_form(-1, read.get(), kind) != 0) return false;
    return kit::same_read_tree(xmlDocGetRootElement(read.get()), xmlDocGetRootElement(given));
}

}  // namespace

// ---- Shared pieces ----------------------------------------------------------------


bool proxy_type_scans(int type) { return type == 1 || type == 2 || type == 3 || type == 10 || type == 19; }
bool proxy_type_has_ips_alarm(int type) { return proxy_type_scans(type) || type == 4 || type == 7; }

std::vector<const char *> proxy_alarm_suffixes(int type) {
    if (type == PROXY_TYPE_HELPER) return {"ph"};
    if (proxy_type_scans(type)) return {"px", "is", "av"};
    if (proxy_type_has_ips_alarm(type)) return {"px", "is"};
    return {"px"};
}

std::optional<std::string> proxy_alarm_name(const std::string &proxy, const char *suffix, const std::string &kept,
                                            bool fresh) {
    return derived_alarm_name(proxy, suffix, kAllProxySuffixes, kept, fresh);
}

std::optional<std::string> proxy_alarm_name(const std::string &proxy, const char *suffix, xmlNodePtr stored) {
    return proxy_alarm_name(proxy, suffix, stored ? stored_alarm_reference(stored) : std::string());
}

kit::built_xpath proxy_alarm_xpath(const std::string &alarm_name) {
    return kit::xpath("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']/alarms/"
                      "alarm-action[name={}]",
                      alarm_name);
}

std::optional<std::string> xml_node_text_get(xmlDocPtr doc, const std::string &xpath) {
    kit::selection nodes(doc, xpath);
    if (nodes.empty()) return std::nullopt;
    return svc::node_text(nodes[0]);
}

int xml_node_text_set_all(xmlDocPtr doc, const std::string &xpath, const std::string &text) {
    kit::selection nodes(doc, xpath);
    if (nodes.empty()) return -1;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node->children == nullptr || svc::node_text(node) == "0") continue;
        xmlNodeSetContent(node, nullptr);
        xmlNodeAddContent(node, BAD_CAST text.c_str());
    }
    return 0;
}

std::optional<std::string> child_element_text(xmlNodePtr node, const char *name) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0)
            return svc::node_text(child);
    return std::nullopt;
}

kit::owned_doc node_copy(xmlNodePtr node) {
    kit::owned_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    // The configuration's names: a copy written back is linked as it
    // stands, not copied once more into the configuration.
    xmlDocPtr configuration = kit::document();
    if (doc && configuration != nullptr && configuration->dict != nullptr) {
        doc->dict = configuration->dict;
        xmlDictReference(doc->dict);
    }
    xmlNodePtr copy = doc && node ? kit::node_copy(node, doc.get()) : nullptr;
    if (copy == nullptr) return nullptr;
    xmlDocSetRootElement(doc.get(), copy);
    return doc;
}

std::optional<std::string> xml_node_dump(xmlDocPtr doc, xmlNodePtr node) { return kit::node_text(doc, node); }

std::optional<int> whole_int(const std::optional<std::string> &text) {
    long long value = 0;
    if (!text || !svc::whole_number(*text, &value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> proxy_referenced_write(int session, const kit::built_xpath &xpath, bool referenced) {
    // A stored mark that says so already: nothing to write.
    if (xmlNodePtr node = xpath ? kit::first_node(xpath) : nullptr) {
        std::optional<std::string> mark = child_element_text(node, "proxy-referenced");
        if (referenced ? !mark : mark == "false") return 0;
    }
    std::optional<std::string> stored = first_stored_xml(xpath);
    if (!stored) return std::nullopt;
    kit::owned_doc doc = kit::parse(*stored);
    if (!doc) return -1;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr mark = nullptr, after = nullptr;
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const char *tag = reinterpret_cast<const char *>(child->name);
        if (std::strcmp(tag, "proxy-referenced") == 0) mark = child;
        // The elements that come before the mark.
        for (const char *earlier : {"proxy-name", "proxy-description", "property", "proxy-type", "proxy-type-attr"})
            if (std::strcmp(tag, earlier) == 0) after = child;
    }
    if (referenced) {
        if (mark == nullptr) return 0;
        xmlUnlinkNode(mark);
        xmlFreeNode(mark);
    } else if (mark != nullptr) {
        if (svc::node_text(mark) == "false") return 0;
        xmlNodeSetContent(mark, nullptr);
        xmlNodeAddContent(mark, BAD_CAST "false");
    } else {
        if (after == nullptr) return -1;
        xmlNodePtr added = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "proxy-referenced", BAD_CAST "false");
        if (added == nullptr || xmlAddNextSibling(after, added) == nullptr) {
            xmlFreeNode(added);
            return -1;
        }
    }
    std::optional<std::string> text = xml_node_dump(doc.get(), root);
    if (!text) return -1;
    return kit::update_direct(session, *xpath, *text);
}

// ---- Writes ----------------------------------------------------------------------

int proxy_object_write(int session, const char *xpath, const char *xml, proxy_kind kind, bool add) {
    if (!add && xpath == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "xpath is missing");
        return -1;
    }
    if (kit::document() == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "failed to get root doc of config XML");
        return -1;
    }
    const std::string element = element_of(kind);
    // The request's parsed fragment copied, or the text parsed.
    xmlNodePtr given = kit::request_fragment(xml);
    kit::owned_doc work = given != nullptr ? node_copy(given) : kit::parse(xml ? xml : "");
    if (!work) {
        kit::error(session, kit::ERR_GENERAL, "the %s is not well-formed", element.c_str());
        return -1;
    }
    const char *scope = element.c_str();
    std::optional<std::string> name = first_text(work.get(), {scope, "proxy-name"}, scope);
    std::optional<int> type = whole_int(first_text(work.get(), {scope, "proxy-type"}, scope));
    if (!name || !type) {
        kit::error(session, kit::ERR_GENERAL, "proxy-name or proxy-type not exist");
        return -1;
    }
    // The stored entry an update replaces.
    kit::owned_doc stored;
    if (!add) {
        xmlNodePtr stored_node = kit::first_node(kit::built_xpath(xpath));
        if (given_back_as_read(stored_node, work.get(), kind)) return 0;
        stored = node_copy(stored_node);
        if (!stored && kind == PROXY_ACTION) return -1;
    }
    xmlNodePtr stored_root = stored ? xmlDocGetRootElement(stored.get()) : nullptr;
    // The proxy's alarm names, fixed once for the whole write: the stored
    // references keep an update's own ones.
    std::string kept = stored_root ? stored_alarm_reference(stored_root) : std::string();
    if (kept.empty()) kept = proxy_alarm_name(*name, proxy_alarm_suffixes(*type)[0], kept, add).value_or("");
    if (add) {
        proxy_alarm_actions_apply(session, *name, proxy_alarm_suffixes(*type), kept, false);
    } else if (stored_root != nullptr) {
        // A changed type brings its own alarm set: what the old type alone
        // had goes, what the new one lacks is made.
        std::optional<int> old_type = whole_int(child_element_text(stored_root, "proxy-type"));
        if (old_type && *old_type != *type) {
            std::vector<const char *> before = proxy_alarm_suffixes(*old_type), after = proxy_alarm_suffixes(*type);
            std::vector<const char *> gone;
            for (const char *suffix : before) {
                bool kept = false;
                for (const char *other : after) kept = kept || std::strcmp(suffix, other) == 0;
                if (!kept) gone.push_back(suffix);
            }
            if (proxy_alarm_actions_apply(session, *name, gone, kept, true) != 0 ||
                proxy_alarm_actions_apply(session, *name, after, kept, false) != 0)
                return -1;
        }
    }
    // The texts rewritten here: alarm references (free texts) and the
    // anti-virus switch (a boolean made true or false).
    std::vector<xmlNodePtr> retexted;
    alarm_references_set(work.get(), element, *name, *type, kept, &retexted);
    if (kind == PROXY_ACTION && proxy_type_scans(*type)) anti_virus_follow_scans(work.get(), element, &retexted);
    const bool sitegate = sitegate_asked(work.get(), element);

    if (kind == PROXY_ACTION) {
        if (secrets_convert(session, work.get(), kFtpPassword, "the explicit-proxy FTP password", kit::ENCIPHER) != 0)
            return -1;
    } else if (secrets_convert(session, work.get(), kSpamProxyPassword, "the spam-classification proxy password",
                               kit::ENCIPHER) != 0 ||
               sitegate_password_write(session, work.get(), stored.get()) != 0) {
        return -1;
    }

    std::optional<std::string> old_helper, new_helper;
    if (kind == PROXY_ACTION) {
        if (!add) {
            new_helper = written_helper(work.get());
            old_helper = helper_named(stored.get(), "/proxy-action/http/request/uri/filter/helper-name");
            if (!old_helper) old_helper = helper_named(stored.get(), "/proxy-action/https/filter/helper-name");
            int result = targets_update(session, *name, stored.get(), work.get());
            if (result != 0) return result;
        }
        explicit_auth_policy_ensure(session, work.get(), *type);
        if (!add && cert_portal_ensure(session, work.get(), *name) != 0) return -1;
        if (add) {
            if (std::optional<std::string> helper = written_helper(work.get())) {
                int result = proxy_helper_referenced_mark(session, *helper, false);
                if (result != 0) {
                    kit::error(session, kit::ERR_GENERAL, "failed to update proxy-helper='%s'",
                               kit::message_text(*helper, 128).c_str());
                    return result;
                }
            }
        }
    }

    if (sitegate && !kit::exists(session, "/profile/abs-policy-list/abs-policy[name='QV-Auth-Sitegate']"))
        sitegate_auth_policy_add(session);
    if (kind == PROXY_ACTION && !add) helper_references_update(session, old_helper, new_helper);

    proxy_write_marks marks;
    if (kind == PROXY_ACTION) {
        if (xmlNodePtr written = first_descendant(work.get(), {"proxy-action"})) marks = proxy_marks_of(written);
    }
    int result;
    if (add) {
        // The built tree goes in as it stands: no text to parse again, and
        // the schema stage of the caller's fragment stands for it.
        const std::string list = "/profile/" + element + "-list";
        result = kit::add_node_direct(session, list, std::move(work), std::move(retexted), -1);
        if (result != 0) kit::error(session, kit::ERR_GENERAL, "add failed. xpath: %s", list.c_str());
    } else {
        std::optional<std::string> text = xml_node_dump(work.get(), xmlDocGetRootElement(work.get()));
        if (!text) return -1;
        result = kit::update_direct(session, xpath, *text);
        if (result != 0) kit::error(session, kit::ERR_GENERAL, "update failed. xpath: %s", xpath);
    }
    proxy_helpers_refresh(session, marks);
    return result;
}

int proxy_object_delete(int session, const char *xpath, proxy_kind kind) {
    if (xpath == nullptr) return -1;
    // The stored proxies themselves, read before anything goes.
    kit::selection proxies(kit::document(), xpath);
    if (proxies.empty()) {
        kit::error(session, kit::ERR_GENERAL, "can't get content of xpath: %s", xpath);
        return -1;
    }
    // Every selected proxy takes its own alarm actions with it.
    const char *element = element_of(kind);
    struct owner {
        std::string name;
        int type;
        std::string kept;
    };
    std::vector<owner> owners;
    for (int i = 0; i < proxies.size(); ++i) {
        xmlNodePtr node = proxies[i];
        if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(node->name), element) != 0)
            continue;
        std::optional<std::string> name = child_element_text(node, "proxy-name");
        std::optional<int> type = whole_int(child_element_text(node, "proxy-type"));
        if (!name || !type) {
            owners.clear();
            break;
        }
        owners.push_back({*name, *type, stored_alarm_reference(node)});
    }
    if (owners.empty()) {
        kit::error(session, kit::ERR_GENERAL, "proxy-name or proxy-type not exist");
        return -1;
    }
    for (const owner &o : owners)
        proxy_alarm_actions_apply(session, o.name, proxy_alarm_suffixes(o.type), o.kept, true);
    int result = kit::remove_direct(session, xpath);
    proxy_helpers_refresh(session);
    return result;
}

char *proxy_object_get(int session, const char *xpath, proxy_kind kind) {
    if (xpath == nullptr || kit::document() == nullptr) return nullptr;
    // The stored nodes copied under a wrapper of their own: the answer
    // turns alarms and secrets, the configuration keeps them.
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return nullptr;
    kit::owned_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr wrapper = doc ? xmlNewDocNode(doc.get(), nullptr, BAD_CAST "temp-tag", nullptr) : nullptr;
    if (wrapper != nullptr) xmlDocSetRootElement(doc.get(), wrapper);
    // libxml2 2.9 makes the element without its name when the name's copy fails.
    if (wrapper == nullptr || wrapper->name == nullptr) return nullptr;
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->type != XML_ELEMENT_NODE) {
            kit::error(session, kit::ERR_GENERAL, "wrong xml read from config");
            return nullptr;
        }
        xmlNodePtr copy = kit::node_copy(nodes[i], doc.get());
        if (copy == nullptr || xmlAddChild(wrapper, copy) == nullptr) {
            xmlFreeNode(copy);
            return nullptr;
        }
    }
    // Callers see an alarm as on or off only, the secret in clear.
    if (read_form(session, doc.get(), kind) != 0) return nullptr;
    // Laid out as the plain read lays out stored nodes.
    std::string out;
    for (xmlNodePtr child = wrapper->children; child != nullptr; child = child->next)
        if (!kit::node_dump(doc.get(), child, 1, 1, out)) return nullptr;
    return text_dup(out);
}

// ---- Callbacks of the proxy-action row ---------------------------------------------

int proxy_action_add_cb(int session, const char *xml) { return proxy_object_write(session, nullptr, xml, PROXY_ACTION, true); }
int proxy_action_update_cb(int session, const char *xpath, const char *xml) {
    return proxy_object_write(session, xpath, xml, PROXY_ACTION, false);
}
int proxy_action_delete_cb(int session, const char *xpath) { return proxy_object_delete(session, xpath, PROXY_ACTION); }
char *proxy_action_get_cb(int session, const char *xpath) { return proxy_object_get(session, xpath, PROXY_ACTION); }

}  // namespace objects

KIT_REGISTER(proxy_action_row,
             kit::register_object({"/profile/proxy-action-list", objects::proxy_action_add_cb,
                                   objects::proxy_action_get_cb, objects::proxy_action_delete_cb,
                                   objects::proxy_action_update_cb, nullptr}))
