// Built-in policies and services that features need, and the
// proxy-referenced marks of proxy actions.
#include <cstring>
#include <functional>
#include <set>

#include "mgmtapi/bindings/alias_member_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "mgmtapi/objects/policy/proxy_users.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

// Creates the built-in services and policies when no object of the same name is stored, and keeps
// the proxy-referenced marks of proxy actions in step with their use. Built-in policies go through
// the public add and so through abs_policy_add_cb, which makes their entries and aliases; services
// are written straight to their list. A service is added before the policy that names it.
// Positions and the current operation are session state shared with the policy delete and update,
// so the order of calls matters when a policy is put back. Marks are written on the named action
// first, then on the actions it refers to.
const char *const kAbsList = "/profile/abs-policy-list";
const char *const kPacName = "QV-PAC-File-Download";

bool abs_policy_exists(int session, const char *name) {
    return kit::exists(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name));
}

// A service of the appliance's own (fixed texts), when it is missing.
int builtin_service_add(int session, const char *name, const char *description, int port) {
    // Only the name is compared: a stored service of this name is kept as it is, even with another
    // port or description. The texts below are joined into the XML without escaping, so callers
    // must pass names and descriptions free of markup characters.
    if (kit::exists(session, kit::xpath("/profile/service-list/service[name={}]", name))) return 0;
    const std::string xml = std::string("<service><name>") + name + "</name><description>" + description +
                            "</description><property>2</property><service-item><member><type>1</type>"
                            "<protocol>6</protocol><server-port>" +
                            std::to_string(port) + "</server-port></member></service-item>"
                            "<idle-timeout>0</idle-timeout></service>";
    return kit::add_direct(session, "/profile/service-list", xml, -1);
}

// A built-in abstract policy from the trusted and optional networks to the
// appliance, through the public add.
int builtin_policy_add(int session, const char *name, const char *service, bool one_to_one_nat) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    // The result -2 means that the record or one of its member lists could not be built, which
    // lets auth_policy_add report a memory failure apart from a failed encode or add.
    if (!policy.valid()) return -2;
    if (abs_policy_defaults_set(policy.get(), name, service) != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Trusted") != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Optional") != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, "Kelbryn") != 0)
        return -2;
    // The presence bits decide which optional parts are encoded, so member lists filled above
    // without their bits would be left out of the XML.
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    // Passing true does not switch the setting on; it leaves whatever abs_policy_defaults_set
    // chose.
    if (!one_to_one_nat) policy->settings.apply_one_to_one_nat_rules = TF_FALSE;
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    return kit::add(session, kAbsList, *xml, -1);
}

}  // namespace

int auth_policy_add(int session) {
    if (abs_policy_exists(session, kAuthPolicyName)) return 0;
    int rc = builtin_policy_add(session, kAuthPolicyName, "QV-Auth", false);
    // The private code -2 is turned into -1 here, in keeping with the declared results of 0 or -1.
    if (rc == -2) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory for abs-policy(qv-auth)");
        return -1;
    }
    if (rc != 0) kit::error(session, kit::ERR_GENERAL, "failed to add qv-auth abs-policy");
    return rc;
}

int cert_portal_service_add(int session) {
    return builtin_service_add(session, "QV-Cert-Portal", "Quorvane proxy authority certificate download", 4126);
}

int cert_portal_policy_add(int session) {
    if (abs_policy_exists(session, kCertPortalPolicy)) return 0;
    int rc = builtin_policy_add(session, kCertPortalPolicy, "QV-Cert-Portal", true);
    // The remembered place is used once.
    if (rc == 0 && kit::operation(session) != kit::OP_ADD) kit::set_policy_position(session, 2, -1);
    return rc == 0 ? 0 : -1;
}

int cert_portal_add(int session) {
    // The policy refers to the service by name, so a failed service add stops here and no policy
    // is tried.
    if (int rc = cert_portal_service_add(session); rc != 0) return rc;
    return cert_portal_policy_add(session);
}

int pac_service_policy_add(int session, const char *proxy_name) {
    if (proxy_name == nullptr || proxy_action_explicit_flag(session, proxy_name) != 1) return 0;
    int rc = builtin_service_add(session, kPacName, "Quorvane proxy automatic configuration file download", 4125);
    // When the policy already exists rc is 0 at this point, so one return serves both the failed
    // service and the nothing-to-do case.
    if (rc != 0 || abs_policy_exists(session, kPacName)) return rc;
    return builtin_policy_add(session, kPacName, kPacName, true) == 0 ? 0 : -1;
}

// Takes Any-External out of the sources of the authentication policy by editing the aliases its
// stored record names, not the record itself. It stops at the first successful removal, and a
// missing policy counts as success.
int auth_policy_remove_any_external(int session) {
    std::optional<std::string> text =
        kit::get_direct(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kAuthPolicyName));
    if (!text) return 0;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    int rc = policy.decode(*text);
    if (rc != 0) return rc;
    // A member whose delete failed stays: the walk goes on, and ends with
    // that failure unless a later alias loses its member.
    int failed = 0;
    for (mgmt_list_node *n = policy->from_alias_list._elemList.head; n != nullptr; n = n->next) {
        const char *alias = text_of(*static_cast<const mgmt_text *>(n->data));
        kit::built_xpath members = kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", alias);
        std::optional<std::string> list = kit::get_direct(session, members);
        if (!list) {
            kit::error(session, kit::ERR_GENERAL, "failed to get xml string: %s", members ? members->c_str() : "");
            return failed;
        }
        kit::record<Alias_Member_List_Type> decoded(KIT_BINDING(alias_member_list), "alias-member-list");
        if (decoded.decode(*list) != 0) {
            // The text is stored configuration: its length, not its bytes.
            kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml to C: %zu bytes", list->size());
            return failed;
        }
        // An alias is never emptied: with Any-Trusted and Any-External the count is 2 and one
        // member remains after the removal, while a list of one is left whole and ends the walk.
        if (decoded->_elemList.count <= 1) return failed;
        kit::built_xpath external = kit::xpath(
            "/profile/alias-list/alias[name={}]/alias-member-list/alias-member[alias-name = {}]", alias, "Any-External");
        if (!kit::exists(session, external)) continue;
        int removed = kit::remove_direct(session, external);
        if (removed == 0) {
            // This is recorded as information, although it goes through the error call; the
            // function still returns 0.
            kit::error(session, kit::ERR_INFO, "INFO: removed %s in from alias list of %s policy", "Any-External",
                       kAuthPolicyName);
            return 0;
        }
        failed = removed;
    }
    return failed;
}

int any_from_policy_rebuild(int session) {
    const int saved = kit::operation(session);
    // Under this operation the delete is not a plain one, so it remembers the positions of the
    // record and its entry, and the add that follows reads them. Under OP_DELETE nothing would be
    // remembered.
    kit::set_operation(session, kit::OP_DELETE_IN_UPDATE);
    int rc = -1;
    kit::built_xpath at = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", "Any From Kelbryn");
    // The text must be read before the delete, being the only copy the add can work from. A policy
    // that is not stored leaves rc at -1.
    std::optional<std::string> text = kit::get(session, at);
    if (text) {
        rc = kit::remove(session, at);
        // The public add would run as an add and so forget the remembered
        // places; the handler itself puts the policy back there.
        if (rc == 0) rc = abs_policy_add_cb(session, text->c_str());
    }
    // Restored on success and failure alike, so that the caller's later steps run under their own
    // operation.
    kit::set_operation(session, saved);
    return rc;
}

// ---- Proxy-referenced marks ----------------------------------------------------------

namespace {

// Names that a stored proxy action's settings give under `path`.
std::vector<std::string> action_names(const char *name, const char *path) {
    std::vector<std::string> out;
    kit::built_xpath at = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/", name);
    if (!at) return out;
    // The path is relative to the action, hence the slash that ends the XPath above. Names are
    // copied out and the selection ends on return, before callers write to the document whose
    // nodes it holds.
    kit::selection found(kit::document(), *at + path);
    for (int i = 0; i < found.size(); ++i) out.push_back(svc::node_text(found[i]));
    return out;
}

int proxy_action_mark_write(int session, kit::record<proxy_action> &action, int mark, const kit::built_xpath &at) {
    if (mark == 0) {
        action->presence &= ~PROXY_ACTION_HAS_PROXY_REFERENCED;
    } else {
        // An action still in use keeps its present state and counts as success. The policy delete
        // removes its stored record before asking for mark 1, so the policy being deleted is no
        // longer stored at this test.
        if (proxy_action_in_use(text_of(action->proxy_name))) return 0;
        action->proxy_referenced = 0;
        action->presence |= PROXY_ACTION_HAS_PROXY_REFERENCED;
    }
    std::optional<std::string> xml = action.encode();
    if (!xml || !at) return -1;
    return kit::update_direct(session, *at, *xml);
}

int proxy_action_mark_one(int session, const std::string &name, int mark) {
    kit::built_xpath at = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name);
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    // The one stored action decoded where it stands; anything else as the
    // text its read gives.
    xmlNodePtr stored = nullptr;
    // The selection is confined to this block so that it ends before the update writes. The node
    // it found belongs to the document and stays valid for the decode below.
    if (at && kit::document() != nullptr) {
        kit::selection found(kit::document(), *at);
        if (found.size() == 1 && found[0]->type == XML_ELEMENT_NODE) stored = found[0];
    }
    if (stored != nullptr) {
        if (action.decode(stored) != 0) return -1;
    } else {
        std::optional<std::string> text = kit::get_direct(session, at);
        if (!text) return -1;
        if (action.decode(*text) != 0) return -1;
    }
    return proxy_action_mark_write(session, action, mark, at);
}

// The actions one action refers to get its mark, and theirs in turn; each
// action once, so that actions referring to each other end the walk.
int references_mark(int session, const std::string &name, int mark, std::set<std::string> &seen) {
    // The set limits the walk, not the marking. If A and B name each other under outgoing
    // protocols, A marks B and walks it, B marks A again, and the second walk of A returns 0 here.
    if (!seen.insert(name).second) return 0;
    int rc = 0;
    // A failed mark under one of these paths ends the whole walk with -1, whereas in the rules
    // helper below it ends only the names of that path. Empty names are skipped in both.
    auto single = [&](const char *path) {
        for (const std::string &n : action_names(name.c_str(), path)) {
            if (n.empty()) continue;
            if ((rc = proxy_action_mark_one(session, n, mark)) != 0) return false;
        }
        return true;
    };
    auto rules = [&](const char *path) {
        for (const std::string &n : action_names(name.c_str(), path))
            if (!n.empty() && (rc = proxy_action_mark_one(session, n, mark)) != 0) break;
    };
    if (!single("https/redirect-to")) return -1;
    rules("https/domain-name/rules/rule/inspect");
    if (!single("https/domain-name/rules/fallthrough/inspect")) return -1;
    if (!single("http/explicit/connect/ports/fallthrough/replace")) return -1;
    rules("http/explicit/connect/ports/rule/replace");
    rules("http/content-rules/rule/replace");
    if (!single("http/content-rules/fallthrough/replace")) return -1;
    // Only these names are followed further, with the same set passed down; actions found under
    // the paths above are marked but their own references are not walked.
    for (const std::string &n : action_names(name.c_str(), "outgoing/protocols/rule/name")) {
        if (n.empty()) continue;
        rc = proxy_action_mark_one(session, n, mark);
        if (rc != 0) break;
        rc = references_mark(session, n, mark, seen);
        if (rc != 0) break;
    }
    return rc;
}

}  // namespace

int proxy_reference_mark(int session, const char *proxy_name, int mark) {
    // The action itself must be marked before its references are touched, and a null name is a
    // failure here, unlike in pac_service_policy_add, where it means nothing to do.
    if (proxy_name == nullptr || proxy_action_mark_one(session, proxy_name, mark) != 0) return -1;
    std::set<std::string> seen;
    return references_mark(session, proxy_name, mark, seen);
}

}  // namespace objects
