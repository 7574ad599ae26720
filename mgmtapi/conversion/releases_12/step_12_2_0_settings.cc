// The VPN, policy and system settings of release 12.2.0.
#include "mgmtapi/conversion/releases_12/step_12_2_0_settings.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/ddns_service_list.h"
#include "mgmtapi/bindings/ipsec_proposal_list.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/bindings/single_sign_on.h"
#include "mgmtapi/bindings/snmp_conf.h"
#include "mgmtapi/conversion/releases_12/step_12_0_0.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

const char kPortalAlias[] = "QV-VPN-Portal";
const char kSslvpnPolicy[] = "Quorvane SSLVPN";
const char kAliasItem[] = "/profile/alias-list/alias[name={}]";

// The stored form of a secret. A text that already is one (a leading "+"
// the cipher can decipher) is kept as it is, so nothing is enciphered twice.
std::optional<std::string> stored_secret(const char *secret) {
    if (secret[0] == '+' && kit::password_crypt(secret, kit::DECIPHER)) return std::string(secret);
    return kit::password_crypt(secret, kit::ENCIPHER);
}

// Moves a clear secret into its enciphered member; false when the cipher
// refuses it or memory runs out.
bool encipher_into(mgmt_text &clear, mgmt_text &enciphered, uint32_t &presence, uint32_t clear_bit,
                   uint32_t enciphered_bit) {
    if (!(presence & clear_bit) || !kit::has_text(clear)) return true;
    const std::optional<std::string> stored = stored_secret(clear.text);
    if (!stored || !kit::set_copy(enciphered, *stored)) return false;
    presence |= enciphered_bit;
    presence &= ~clear_bit;
    return true;
}

// A copy of an alias member on the binding heap, for another record's list.
Alias_Member_Type *alias_member_copy(const Alias_Member_Type &from) {
    auto *member = kit::item_new<Alias_Member_Type>(alias_member_init);
    if (member == nullptr) return nullptr;
    member->type = from.type;
    member->member.tag = from.member.tag;
    if (from.member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME) {
        if (!kit::set_copy(member->member.u.alias_name, text_of(from.member.u.alias_name))) return nullptr;
    } else if (from.member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) {
        const Alias_Member_Type_choice_group_1 &tuple = from.member.u.tuple;
        Alias_Member_Type_choice_group_1 &copy = member->member.u.tuple;
        copy.presence = tuple.presence;
        if (!kit::set_copy(copy.user, text_of(tuple.user)) || !kit::set_copy(copy.address, text_of(tuple.address)) ||
            !kit::set_copy(copy.interface, text_of(tuple.interface)))
            return nullptr;
        if ((tuple.presence & ALIAS_MEMBER_TYPE_CHOICE_GROUP_1_HAS_DEVICE) && !kit::set_copy(copy.device, text_of(tuple.device)))
            return nullptr;
    }
    return member;
}

// The key of an alias-name member: its type and the alias it names.
std::string alias_name_key(const Alias_Member_Type &member) {
    return std::to_string(member.type) + '\n' + text_of(member.member.u.alias_name);
}

}  // namespace

// ---- SSO agent --------------------------------------------------------------------

int move_sso_agent_ip_to_agent_list(int session, conversion_request *) {
    const std::string at = "/profile/system-parameters/single-sign-on";
    kit::record<Single_Sign_On_Type> sso(KIT_BINDING(single_sign_on), "single-sign-on");
    if (const int read = read_stored(session, at, sso, session); read <= 0) return read;
    if (!(sso->presence & SINGLE_SIGN_ON_TYPE_HAS_SSO_AGENT_IP) || !kit::has_text(sso->sso_agent_ip)) return 0;
    auto *agent = kit::item_new<Agent_Type>(Agent_Type_init);
    if (agent == nullptr) return kit::fail(session, "failed to allocate memory(agent)");
    agent->type = 1;
    agent->address.tag = AGENT_TYPE_CHOICE_TAG_IP_ADDR;
    if (!kit::set_copy(agent->address.u.ip_addr, text_of(sso->sso_agent_ip)) ||
        kit::item_append(agent_list_append, &sso->agent_list, agent) <= 0)
        return kit::fail(session, "failed to allocate memory(agent)");
    sso->presence |= SINGLE_SIGN_ON_TYPE_HAS_AGENT_LIST;
    sso->presence &= ~SINGLE_SIGN_ON_TYPE_HAS_SSO_AGENT_IP;
    const std::optional<std::string> xml = sso.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- AES-GCM proposals ------------------------------------------------------------

int add_gcm_ipsec_proposals(int session) {
    // Without a proposal list there is no list to add the proposals to.
    if (!kit::exists(session, std::string("/profile/ipsec-proposal-list"))) return 0;
    std::vector<std::string> texts;
    for (const auto &[name, key_length] :
         {std::pair<const char *, int>{"ESP-AES128-GCM", 16}, {"ESP-AES192-GCM", 24}, {"ESP-AES256-GCM", 32}}) {
        kit::tree_fragment proposal("ipsec-proposal");
        proposal.add(nullptr, "name", name);
        proposal.add(nullptr, "description", "");
        proposal.add(nullptr, "property", "2");
        proposal.add(nullptr, "anti-replay-window", "0");
        proposal.add(nullptr, "type", "1");
        xmlNodePtr member = proposal.add(proposal.add(nullptr, "esp-transform"), "member");
        proposal.add(member, "encryp-algm", "20");
        proposal.add(member, "auth-algm", "0");
        proposal.add(member, "time-unit", "1");
        proposal.add(member, "lifetime", "8");
        proposal.add(member, "life-length", "0");
        proposal.add(member, "auth-key-length", "0");
        proposal.add(member, "encryp-key-length", std::to_string(key_length));
        std::optional<std::string> text = kit::tree_text(proposal);
        if (!text) return -1;
        texts.push_back(std::move(*text));
    }
    const char *const list[] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
    return put_ipsec_proposal(session, list, 3);
}

// ---- VPN portal alias ---------------------------------------------------------------

int alias_member_in_list(const Alias_Member_List_Type *list, const Alias_Member_Type *member) {
    if (list == nullptr || member == nullptr || member->member.tag != ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME) return 0;
    const char *name = text_of(member->member.u.alias_name);
    for (const Alias_Member_Type *held : items<Alias_Member_Type>(list->_elemList))
        if (held->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME && held->type == member->type &&
            std::strcmp(text_of(held->member.u.alias_name), name) == 0)
            return 1;
    return 0;
}

int merge_alias_members(const char *portal_name, const Alias_Member_List_Type &portal, Alias_Member_List_Type &source) {
    if (portal_name == nullptr) return -1;
    int changed = 0;
    const std::vector<Alias_Member_Type *> held = items<Alias_Member_Type>(source._elemList);
    source._elemList.head = source._elemList.tail = nullptr;
    source._elemList.count = 0;
    // The alias-name members the source holds, by type and name: one look-up each.
    std::unordered_set<std::string> names;
    for (Alias_Member_Type *member : held) {
        if (member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME &&
            std::strcmp(text_of(member->member.u.alias_name), portal_name) == 0) {
            ++changed;
            continue;
        }
        if (member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME) names.insert(alias_name_key(*member));
        if (!kit::list_push(source._elemList, member)) return -1;
    }
    for (const Alias_Member_Type *member : items<Alias_Member_Type>(portal._elemList)) {
        if (member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME && !names.insert(alias_name_key(*member)).second)
            continue;
        Alias_Member_Type *copy = alias_member_copy(*member);
        if (copy == nullptr || !kit::list_push(source._elemList, copy)) return -1;
        ++changed;
    }
    return changed;
}

int merge_vpn_portal_alias(int session) {
    const kit::built_xpath portal_at = kit::xpath(kAliasItem, kPortalAlias);
    kit::record<Alias_Type> portal(KIT_BINDING(alias), "alias");
    if (const int read = read_stored(session, portal_at, portal, session); read <= 0) return read;
    // Without the SSL VPN policy there is no source alias to fold the portal into.
    const std::optional<std::string> source_name = kit::first_text(
        kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/from-alias-list/alias", kSslvpnPolicy));
    // A policy that takes the portal itself as its source has nothing to fold in.
    if (!source_name || *source_name == kPortalAlias) return 0;
    const kit::built_xpath source_at = kit::xpath(kAliasItem, *source_name);
    kit::record<Alias_Type> source(KIT_BINDING(alias), "alias");
    if (!source.valid()) return -1;
    const int read_source = read_stored(session, source_at, source, session);
    if (read_source == 0) return kit::fail(session, "The source alias of the SSL VPN policy is missing.");
    if (read_source < 0) return read_source;
    const int changed = merge_alias_members(kPortalAlias, portal->alias_member_list, source->alias_member_list);
    if (changed < 0) return kit::fail(session, "failed to allocate memory(alias-member)");
    if (changed == 0) return 0;
    const std::optional<std::string> xml = source.encode();
    if (!xml) return -1;
    if (const int written = kit::update_convert(session, *source_at, *xml); written != 0) return written;
    if (kit::exists(session, kit::xpath("/profile/alias-list/alias/alias-member-list/alias-member[alias-name={}]",
                                        kPortalAlias)))
        return 0;
    return kit::remove(session, kit::write_mode::INTERNAL, portal_at);
}

// ---- life length of built-in proposals ----------------------------------------------

int clear_builtin_proposal_life_length(int session) {
    auto proposals = kit::read_records<Ipsec_Proposal_Type>(
        kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[property = 2 and esp-transform/member/life-length != 0]"),
        KIT_BINDING(ipsec_proposal), "ipsec-proposal", session);
    if (!proposals) return 1;
    for (auto &proposal : *proposals) {
        const mgmt_list_node *first = (*proposal)->esp_transform._elemList.head;
        auto *member = first ? static_cast<Esp_Transform_Type_member *>(first->data) : nullptr;
        if (member == nullptr) continue;
        member->life_length = 0;
        member->presence |= ESP_TRANSFORM_TYPE_MEMBER_HAS_LIFE_LENGTH;
        const std::optional<std::string> xml = proposal->encode();
        if (!xml) return 1;
        const kit::built_xpath at =
            kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", text_of((*proposal)->name));
        if (const int written = kit::update_convert(session, *at, *xml); written != 0) return written;
    }
    return 0;
}

// ---- geolocation action ---------------------------------------------------------------

namespace {

// The reference road: the list decoded, changed, encoded and written back
// whole.
int abs_policy_geo_action_whole_list(int session) {
    const std::string at = "/profile/abs-policy-list";
    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid()) return -1;
    const int read = read_stored(session, at, list, session);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-policy-list)");
        return read;
    }
    for (Abs_Policy_Type *policy : items<Abs_Policy_Type>(list->_elemList)) {
        if (!kit::set_copy(policy->settings.geo_action, "Global")) return kit::fail(session, "failed to allocate memory(abs-policy)");
        policy->settings.presence |= SETTINGS_TYPE_HAS_GEO_ACTION;
    }
    const std::optional<std::string> xml = list.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure(abs-policy) to xml string");
        return -1;
    }
    if (const int written = kit::update_convert(session, at, *xml); written != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to update abs-policy");
        return written;
    }
    return 0;
}

int policy_geo_action_whole_list(int session) {
    const std::string at = "/profile/policy-list";
    kit::record<Policy_List_Type> list(KIT_BINDING(policy_list), "policy-list");
    if (!list.valid()) return -1;
    const int read = read_stored(session, at, list, session);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(policy-list)");
        return read;
    }
    for (Policy_List_Type_policy *policy : items<Policy_List_Type_policy>(list->_elemList)) {
        if (!kit::set_copy(policy->geo_action, "Global")) return kit::fail(session, "failed to allocate memory(policy)");
        policy->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_GEO_ACTION;
    }
    const std::optional<std::string> xml = list.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure(policy) to xml string");
        return -1;
    }
    if (const int written = kit::update_convert(session, at, *xml); written != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to update policy");
        return written;
    }
    return 0;
}

// "Global" in the geo-action of every item of the stored list (in the
// item's `holder` child, or the item itself for nullptr), each written
// alone. The list is decoded from its node first, so that one the
// whole-list road refuses is refused here too, with the same reasons. 1,
// before any write, when a name is held twice or not at all (the caller
// then writes the list whole).
template <typename List>
int geo_action_in_place(int session, const char *list_xpath, const char *item_tag, const char *holder,
                        const kit::binding_ops &ops, const char *list_tag, const char *decode_failure,
                        const char *update_failure) {
    xmlNodePtr list = kit::first_node(kit::built_xpath(list_xpath));
    if (list == nullptr) return 0;
    {
        kit::record<List> decoded(ops, list_tag);
        if (!decoded.valid()) return -1;
        if (const int status = decoded.decode(list, session); status != 0) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "%s", decode_failure);
            return status;
        }
    }
    const int written = set_item_child_in_place(session, list_xpath, item_tag, holder, "geo-action",
                                                [](const std::string &) { return std::optional<std::string>("Global"); });
    if (written < 0) kit::error(session, kit::ERR_HANDLER_RECORD, "%s", update_failure);
    return written;
}

}  // namespace

int set_abs_policy_geo_action_global(int session) {
    if (current_step_road() == step_road::CHEAPER) {
        const int result = geo_action_in_place<Abs_Policy_List_Type>(
            session, "/profile/abs-policy-list", "abs-policy", "settings", KIT_BINDING(abs_policy_list),
            "abs-policy-list", "failed to convert xml string to C structure(abs-policy-list)",
            "failed to update abs-policy");
        if (result <= 0) return result;
    }
    return abs_policy_geo_action_whole_list(session);
}

int set_policy_geo_action_global(int session) {
    if (current_step_road() == step_road::CHEAPER) {
        const int result = geo_action_in_place<Policy_List_Type>(
            session, "/profile/policy-list", "policy", nullptr, KIT_BINDING(policy_list), "policy-list",
            "failed to convert xml string to C structure(policy-list)", "failed to update policy");
        if (result <= 0) return result;
    }
    return policy_geo_action_whole_list(session);
}

// ---- SNMPv3 and dynamic-DNS passwords ---------------------------------------------------

int encrypt_snmp_v3_passwords(int session) {
    const std::string at = "/profile/system-parameters/snmp-conf";
    // Without SNMP settings there is no secret to encipher.
    kit::record<Snmp_Conf_Type> conf(KIT_BINDING(snmp_conf), "snmp-conf");
    if (!conf.valid()) return -1;
    const int read = read_stored(session, at, conf, session);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to C structure(Snmp_Conf_Type)");
        return read;
    }
    Snmp_Protocol_Type &protocol = conf->snmp_protocol;
    if ((protocol.presence & SNMP_PROTOCOL_TYPE_HAS_CHOICE) && protocol.choice.tag == SNMP_PROTOCOL_CHOICE_TYPE_TAG_SNMP_V3) {
        Snmp_Protocol_Type_2_snmp_v3 &v3 = protocol.choice.u.snmp_v3;
        if (!encipher_into(v3.auth_pass, v3.auth_pass_enc, v3.presence, SNMP_PROTOCOL_TYPE_2_SNMP_V3_HAS_AUTH_PASS,
                           SNMP_PROTOCOL_TYPE_2_SNMP_V3_HAS_AUTH_PASS_ENC) ||
            !encipher_into(v3.priv_pass, v3.priv_pass_enc, v3.presence, SNMP_PROTOCOL_TYPE_2_SNMP_V3_HAS_PRIV_PASS,
                           SNMP_PROTOCOL_TYPE_2_SNMP_V3_HAS_PRIV_PASS_ENC))
            return kit::fail(session, "failed to encrypt snmp v3 password");
    }
    const std::optional<std::string> xml = conf.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure(Snmp_Conf_Type) to xml string");
        return -1;
    }
    if (const int written = kit::update_convert(session, at, *xml); written != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to update snmp config");
        return written;
    }
    return 0;
}

int encrypt_ddns_passwords(int session) {
    const std::string at = "/profile/system-parameters/ddns-service-list";
    kit::record<Ddns_Service_List_Type> list(KIT_BINDING(ddns_service_list), "ddns-service-list");
    if (!list.valid()) return -1;
    const int read = read_stored(session, at, list, session);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert xml string to C structure(Ddns_Service_List_Type)");
        return read;
    }
    bool changed = false;
    for (Ddns_Service_List_Type_ddns_service *service : items<Ddns_Service_List_Type_ddns_service>(list->_elemList)) {
        Ddns_Service_List_Type_ddns_service_account &account = service->account;
        if (!(account.presence & DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD) || !kit::has_text(account.password))
            continue;
        if (!encipher_into(account.password, account.password_enc, account.presence,
                           DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD,
                           DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD_ENC))
            return kit::fail(session, "failed to encrypt ddns password");
        changed = true;
    }
    if (!changed) return 0;
    const std::optional<std::string> xml = list.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD,
                   "failed to convert C structure(Ddns_Service_List_Type_ddns_service) to xml string");
        return -1;
    }
    return kit::update_convert(session, at, *xml);
}

}  // namespace conversion
