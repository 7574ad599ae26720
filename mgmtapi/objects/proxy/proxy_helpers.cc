// Proxy helpers: their row's callbacks, the web-filter override password,
// the helper marks, and what every proxy write keeps in step afterwards.
#include <libxml/tree.h>

#include <cstring>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/proxy/proxy_actions.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

const char *const kSitegatePolicy = "QV-Auth-Sitegate";
const char *const kSitegatePolicyXpath = "/profile/abs-policy-list/abs-policy[name='QV-Auth-Sitegate']";
const char *const kHelperItem = "/profile/proxy-helper-list/proxy-helper[proxy-name={}]";
const char *const kOverridePassword = "/proxy-helper/sitegate/override/password";

void sitegate_auth_policy_delete(int session) {
    if (!kit::exists(session, kSitegatePolicyXpath)) return;
    for (const char *xpath : {kSitegatePolicyXpath, "/profile/policy-list/policy[name='QV-Auth-Sitegate-00']",
                              "/profile/alias-list/alias[name='QV-Auth-Sitegate.1.from']",
                              "/profile/alias-list/alias[name='QV-Auth-Sitegate.1.to']"})
        kit::remove_direct(session, xpath);
}

template <typename Visit>
void each_child(xmlNodePtr node, const char *name, Visit visit) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (kit::plain_element(child, name)) visit(child);
}
bool is_on(const std::string &text) { return text == "true" || text == "1"; }

// The list of `list_tag` under /profile, or nullptr.
xmlNodePtr profile_list(const char *list_tag) {
    xmlNodePtr root = kit::document() ? xmlDocGetRootElement(kit::document()) : nullptr;
    for (xmlNodePtr child = root ? root->children : nullptr; child != nullptr; child = child->next)
        if (kit::plain_element(child, list_tag)) return child;
    return nullptr;
}

xmlNodePtr helper_by_name(const char *name) {
    xmlNodePtr list = profile_list("proxy-helper-list");
    // Helpers are a handful, and named by proxy-name, which the name index
    // does not key: the list is walked.
    for (xmlNodePtr child = list ? list->children : nullptr; child != nullptr; child = child->next)
        if (kit::plain_element(child, "proxy-helper") && child_element_text(child, "proxy-name").value_or("") == name)
            return child;
    return nullptr;
}

// True when some stored proxy action says what `marks` picks; the walk ends
// at the first that does.
bool some_action_marks(bool proxy_write_marks::*mark) {
    xmlNodePtr list = profile_list("proxy-action-list");
    for (xmlNodePtr child = list ? list->children : nullptr; child != nullptr; child = child->next)
        if (kit::plain_element(child, "proxy-action") && proxy_marks_of(child).*mark) return true;
    return false;
}

// sitegate_override_in_doc of the stored helpers, walked one by one: an
// XPath with "//" would be evaluated over the whole configuration.
bool override_below(xmlNodePtr node, bool in_sitegate) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (kit::plain_element(child, "override")) {
            bool on = false;
            each_child(child, "enabled", [&](xmlNodePtr e) { on = on || svc::node_text(e) == "true"; });
            if (on) return true;
        }
        if (in_sitegate && kit::plain_element(child, "warn") && svc::node_text(child).empty()) return true;
        if (override_below(child, in_sitegate || kit::plain_element(child, "sitegate"))) return true;
    }
    return false;
}
bool sitegate_override_stored() {
    xmlNodePtr list = profile_list("proxy-helper-list");
    for (xmlNodePtr helper = list ? list->children : nullptr; helper != nullptr; helper = helper->next)
        if (kit::plain_element(helper, "proxy-helper") && override_below(helper, false)) return true;
    return false;
}

// The signature engine scans for viruses while some proxy action does.
void sigeng_av_follow(int session, const proxy_write_marks &written) {
    xmlNodePtr sigeng = helper_by_name("sigeng");
    if (sigeng == nullptr) return;
    std::vector<xmlNodePtr> flags;
    each_child(sigeng, "sigeng", [&](xmlNodePtr block) { each_child(block, "av", [&](xmlNodePtr av) { flags.push_back(av); }); });
    bool says_on = false;
    for (xmlNodePtr flag : flags) says_on = says_on || svc::node_text(flag) == "true";
    // The flag follows the actions: only an action that stops scanning while
    // the flag is on asks the others.
    const bool on = written.anti_virus || (says_on && some_action_marks(&proxy_write_marks::anti_virus));
    const char *wanted = on ? "true" : "false";
    bool differs = false;
    for (xmlNodePtr flag : flags) {
        std::string text = svc::node_text(flag);
        if (flag->children != nullptr && text != "0" && text != wanted) differs = true;
    }
    if (!differs) return;
    kit::owned_doc doc = node_copy(sigeng);
    if (!doc) return;
    xml_node_text_set_all(doc.get(), "/proxy-helper/sigeng/av", wanted);
    const char *const helper = "/profile/proxy-helper-list/proxy-helper[proxy-name='sigeng']";
    if (std::optional<std::string> text = xml_node_dump(doc.get(), xmlDocGetRootElement(doc.get())))
        kit::update_direct(session, helper, *text);
}

}  // namespace

bool sitegate_override_in_doc(xmlDocPtr doc, const char *scope) {
    const std::string base = scope;
    if (!kit::selection(doc, base + "//override[enabled='true']").empty()) return true;
    kit::selection warns(doc, base + "//proxy-helper//sitegate//warn");
    for (int i = 0; i < warns.size(); ++i)
        if (svc::node_text(warns[i]).empty()) return true;
    return false;
}

proxy_write_marks proxy_marks_of(xmlNodePtr action) {
    proxy_write_marks marks;
    for (xmlNodePtr settings = action ? action->children : nullptr; settings != nullptr; settings = settings->next) {
        if (settings->type != XML_ELEMENT_NODE) continue;
        each_child(settings, "anti-virus", [&](xmlNodePtr av) {
            each_child(av, "enabled", [&](xmlNodePtr enabled) { marks.anti_virus = marks.anti_virus || is_on(svc::node_text(enabled)); });
        });
        each_child(settings, "message", [&](xmlNodePtr message) {
            each_child(message, "spam", [&](xmlNodePtr spam) {
                bool enabled = false;
                each_child(spam, "enabled", [&](xmlNodePtr e) { enabled = enabled || svc::node_text(e) == "true"; });
                if (!enabled) return;
                each_child(spam, "helper", [&](xmlNodePtr h) { marks.spam = marks.spam || svc::node_text(h) == "ctspam"; });
            });
        });
    }
    return marks;
}

void proxy_helpers_refresh(int session, const proxy_write_marks &written) {
    if (kit::document() == nullptr) return;
    sigeng_av_follow(session, written);
    if (!sitegate_override_stored()) sitegate_auth_policy_delete(session);
    // The spam helper's mark: asked of the other actions only when the
    // written one does not name the helper and the mark says it is in use.
    bool spam = written.spam;
    if (!spam) {
        xmlNodePtr ctspam = helper_by_name("ctspam");
        std::optional<std::string> mark = ctspam ? child_element_text(ctspam, "proxy-referenced") : std::nullopt;
        const bool marked_unused = mark && !is_on(*mark);
        if (!marked_unused) spam = some_action_marks(&proxy_write_marks::spam);
    }
    proxy_helper_referenced_mark(session, "ctspam", !spam);
}

int proxy_helper_referenced_mark(int session, const std::string &name, bool unused) {
    std::optional<int> result = proxy_referenced_write(session, kit::xpath(kHelperItem, name), !unused);
    if (!result) {
        kit::catalogue(session, 100, {"proxy helper", name});
        return -1;
    }
    if (*result != 0)
        kit::error(session, kit::ERR_GENERAL, unused ? "update[] proxy helper %s failed" : "update proxy helper %s failed",
                   name.c_str());
    return *result;
}

int sitegate_password_write(int session, xmlDocPtr work, xmlDocPtr stored) {
    kit::selection passwords(work, kOverridePassword);
    for (int i = 0; i < passwords.size(); ++i) {
        std::string text = svc::node_text(passwords[i]);
        std::optional<std::string> kept;
        if (!text.empty()) {
            kept = kit::password_encode(session, text.c_str());
            // An encoder that gives nothing never lets the password be
            // stored as it came.
            if (!kept) {
                kit::error(session, kit::ERR_GENERAL, "handle proxy help password failed");
                return -1;
            }
        } else if (stored != nullptr) {
            kept = xml_node_text_get(stored, kOverridePassword);
        }
        if (!kept || kept->empty()) continue;
        xmlNodeSetContent(passwords[i], nullptr);
        xmlNodeAddContent(passwords[i], BAD_CAST kept->c_str());
    }
    return 0;
}

int sitegate_auth_policy_add(int session) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kSitegatePolicy, "QV-Auth") != 0) return -1;
    Abs_Policy_Type &p = *policy.get();
    if (!set_copy(p.description, "") || !set_copy(p.policy_nat, "") ||
        policy_member_list_add(&p.abs_from_alias_member_list, "Any-Trusted") != 0 ||
        policy_member_list_add(&p.abs_from_alias_member_list, "Any-Optional") != 0 ||
        policy_member_list_add(&p.abs_to_alias_member_list, "Kelbryn") != 0)
        return -1;
    p.presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_DESCRIPTION |
        ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST | ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST |
            ABS_POLICY_TYPE_HAS_POLICY_NAT;
    p.settings.apply_one_to_one_nat_rules = 1;  // "false"
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    return kit::add(session, "/profile/abs-policy-list", *xml, -1);
}

// ---- Callbacks of the proxy-helper row ---------------------------------------------

int proxy_helper_add_cb(int session, const char *xml) { return proxy_object_write(session, nullptr, xml, PROXY_HELPER, true); }
int proxy_helper_update_cb(int session, const char *xpath, const char *xml) {
    return proxy_object_write(session, xpath, xml, PROXY_HELPER, false);
}
int proxy_helper_delete_cb(int session, const char *xpath) { return proxy_object_delete(session, xpath, PROXY_HELPER); }
char *proxy_helper_get_cb(int session, const char *xpath) { return proxy_object_get(session, xpath, PROXY_HELPER); }

}  // namespace objects

KIT_REGISTER(proxy_helper_row,
             kit::register_object({"/profile/proxy-helper-list", objects::proxy_helper_add_cb,
                                   objects::proxy_helper_get_cb, objects::proxy_helper_delete_cb,
                                   objects::proxy_helper_update_cb, nullptr}))
