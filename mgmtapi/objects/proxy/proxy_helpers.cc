// Proxy helpers: their row's callbacks, the web-filter override password,
// the helper marks, and what every proxy write keeps in step afterwards.
#include <libxml/tree.h>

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

// The signature engine scans for viruses while some proxy action does.
void sigeng_av_follow(int session) {
    const bool on = kit::exists(session, "/profile/proxy-action-list/proxy-action/*/anti-virus[enabled='true' or "
                                         "enabled='1']");
    const char *wanted = on ? "true" : "false";
    const char *const helper = "/profile/proxy-helper-list/proxy-helper[proxy-name='sigeng']";
    kit::selection flags(kit::document(), std::string(helper) + "/sigeng/av");
    bool differs = false;
    for (int i = 0; i < flags.size(); ++i) {
        std::string text = svc::node_text(flags[i]);
        if (flags[i]->children != nullptr && text != "0" && text != wanted) differs = true;
    }
    if (!differs) return;
    std::optional<std::string> stored = first_stored_xml(kit::built_xpath(helper));
    kit::owned_doc doc = stored ? kit::parse(*stored) : nullptr;
    if (!doc) return;
    xml_node_text_set_all(doc.get(), "/proxy-helper/sigeng/av", wanted);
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

void proxy_helpers_refresh(int session) {
    if (kit::document() == nullptr) return;
    sigeng_av_follow(session);
    if (!sitegate_override_in_doc(kit::document(), "/profile/proxy-helper-list")) sitegate_auth_policy_delete(session);
    const bool spam = kit::exists(session, "/profile/proxy-action-list/proxy-action/*/message/spam[enabled='true']/"
                                           "helper[.='ctspam']");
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
            kept = kit::password_encode(text.c_str());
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
