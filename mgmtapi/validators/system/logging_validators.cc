// Settings blocks and helpers whose entries must hold together: distinct log
// servers, spam thresholds in order, a quarantine nothing needs when it has
// no address, link-monitor probes on interfaces that can be monitored, and
// a short list of distinct time servers.
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/apt.h"
#include "mgmtapi/bindings/common_log.h"
#include "mgmtapi/bindings/dlp_sensor_list.h"
#include "mgmtapi/bindings/log_conf.h"
#include "mgmtapi/bindings/monitord.h"
#include "mgmtapi/bindings/ntp_conf.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/hooks/network/sdwan_hooks.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace validators {

namespace {

// The fragment as a record of type R: the running request's decoded one
// when `xml` is its text, else decoded here with the reasons recorded. 0 or
// the decoding status.
template <typename R>
int read_fragment(int session, const kit::binding_ops &ops, const char *root, const char *xml,
                  std::optional<kit::record<R>> &own, const R *&out) {
    // The request's own record is tried first, which saves a second decoding. After the fallback
    // out points into own, so the caller has to keep own alive as long as it reads out. xml must
    // not be null, since std::string cannot be built from a null pointer; the callers test it
    // before the call.
    out = kit::request_record<R>(ops, root, xml);
    if (out != nullptr) return 0;
    own.emplace(ops, root);
    if (!own->valid()) return -1;
    int status = own->decode(std::string(xml), session);
    if (status != 0) return status;
    out = own->get();
    return 0;
}

bool add_or_update(int session) {
    int kind = kit::operation(session);
    return kind == kit::OP_ADD || kind == kit::OP_UPDATE;
}

// ---- remote logging -------------------------------------------------------

int log_conf_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "log-conf check without an XPath");
    if (xml == nullptr) return 0;
    std::optional<kit::record<Log_Conf_Type>> own;
    const Log_Conf_Type *conf = nullptr;
    if (int status = read_fragment(session, KIT_BINDING(log_conf), "log-conf", xml, own, conf); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "log-conf check: the fragment is not a log-conf block");
        return status;
    }
    // The operation is asked after decoding, so a fragment that cannot be read is refused under
    // other operations too. The presence bits are tested from the outside in, as the list belongs
    // to a remote-logging block that may be absent itself.
    if (!add_or_update(session) || !(conf->presence & LOG_CONF_TYPE_HAS_REMOTE_LOGGING)) return 0;
    const Remote_Logging_Type &remote = conf->remote_logging;
    if (!(remote.presence & REMOTE_LOGGING_TYPE_HAS_REMOTE_LOGGING_LIST)) return 0;
    std::vector<Logging_Entry_Type *> entries = kit::items<Logging_Entry_Type>(remote.remote_logging_list._elemList);
    // Each entry is reported with the next later entry of the same server
    // and port: the positions of one server, in order, pair up one by one.
    std::unordered_map<std::string, size_t> next_of_key;
    // Holds for each entry the position, counted from 1, of the next entry with the same key; 0
    // means there is none.
    std::vector<size_t> next(entries.size(), 0);
    // Walking from the back, the map holds the nearest later position of a key when an entry asks
    // for it. For servers A, B, A, A on one port, entry 4 stores 4, entry 3 gets 4 and stores 3,
    // and entry 1 gets 3, so the pairs 1-3 and 3-4 are reported. The decrement in the condition
    // keeps the unsigned index in range inside the body and lets an empty list through.
    for (size_t i = entries.size(); i-- > 0;) {
        // The null character keeps address and port apart. Joined without it, an address ending in
        // .1 with port 1514 and the same one ending in .11 with port 514 would give one key.
        std::string key = std::string(kit::text_of(entries[i]->server_ip)) + '\0' +
                          std::to_string(entries[i]->server_port);
        auto found = next_of_key.find(key);
        if (found != next_of_key.end()) next[i] = found->second;
        next_of_key[key] = i + 1;
    }
    // Set instead of returning at once, so that one request reports all its clashing pairs.
    bool refused = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (next[i] == 0) continue;
        refused = true;
        kit::refuse(session, 580, "Syslog server %d and %d cannot both be configured for IP=%s and Port=%d ",
                    {static_cast<int>(i + 1), static_cast<int>(next[i]),
                     kit::message_text(kit::text_of(entries[i]->server_ip)), static_cast<int>(entries[i]->server_port)});
    }
    return refused ? -1 : 0;
}

// ---- common logging ---------------------------------------------------------

// A host met a second time on one side refuses; empty main hosts are unset.
bool hosts_distinct(int session, const Log_Server_Type *main, const mgmt_list *backups, const char *text) {
    // The main server joins the backups in one list, so a backup that repeats it is caught like a
    // repeat among the backups. Hosts are compared as text without parsing, and the first repeat
    // ends the search. Backups are not filtered: two with an empty host count as a repeat.
    std::unordered_set<std::string> seen;
    std::vector<const Log_Server_Type *> servers;
    if (main != nullptr && kit::has_text(main->host)) servers.push_back(main);
    if (backups != nullptr)
        for (const Log_Server_Type *server : kit::items<Log_Server_Type>(*backups)) servers.push_back(server);
    for (const Log_Server_Type *server : servers) {
        std::string host = kit::text_of(server->host);
        if (seen.insert(host).second) continue;
        kit::refuse(session, 71, text, {kit::message_text(host)});
        return false;
    }
    return true;
}

int common_logging_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    // A delete passes first, since the argument test below would refuse one that comes without a
    // fragment.
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xpath == nullptr || xml == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "no arguments in common logging feature validation.");
        kit::catalogue(session, 15);
        return -1;
    }
    std::optional<kit::record<Common_Logging_Type>> own;
    const Common_Logging_Type *conf = nullptr;
    if (int status = read_fragment(session, KIT_BINDING(common_logging), "common-logging", xml, own, conf);
        status != 0) {
        kit::error(session, kit::ERR_GENERAL, "common-logging check: the fragment is not a common-logging block");
        return status;
    }
    // Both sides are checked before the results are joined, so a request with a repeat on each
    // side gets both messages; calling them inside the && would drop the second. Each call has its
    // own set, so one host may be both a primary and a secondary server. The main primary server
    // is handed over without a presence test and left out when its host is empty, while an absent
    // secondary is passed as null.
    bool primary = hosts_distinct(
        session, &conf->log_server,
        (conf->presence & COMMON_LOGGING_TYPE_HAS_BACKUP_LOG_SERVER_LIST) ? &conf->backup_log_server_list._elemList
                                                                          : nullptr,
        "Duplicated primary log server address %s exists.");
    bool secondary = hosts_distinct(
        session, (conf->presence & COMMON_LOGGING_TYPE_HAS_SECONDARY_LOG_SERVER) ? &conf->secondary_log_server : nullptr,
        (conf->presence & COMMON_LOGGING_TYPE_HAS_SECONDARY_BACKUP_LOG_SERVER_LIST)
            ? &conf->secondary_backup_log_server_list._elemList
            : nullptr,
        "Duplicated secondary log server address %s exists.");
    return primary && secondary ? 0 : -1;
}

// ---- proxy helpers ------------------------------------------------------------

bool quarantines(const proxy_limits &limits) {
    // The outer tag is tested first because it says whether u.action is the union member in use;
    // the inner tag may be read after that.
    return limits.action.tag == PROXY_LIMITS_ACTION_TAG_ACTION &&
           limits.action.u.action.tag == PROXY_LIMITS_ACTION_CHOICE_TAG_QUARANTINE;
}

std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &name : names) out += (out.empty() ? "" : ", ") + kit::message_text(name);
    return out;
}

// 0 when the sandbox sends nothing to quarantine, 1 when it does, or a
// decoding status.
int sandbox_quarantines(int session) {
    std::optional<std::string> stored = kit::get_direct(session, "/profile/system-parameters/apt");
    if (!stored) return 0;
    kit::record<Apt_Type> apt(KIT_BINDING(apt), "apt");
    if (!apt.valid()) return -1;
    if (int status = apt.decode(*stored, session); status != 0) return status;
    // A level counts when it is present and its action is 3, and one such level is enough.
    // quarantine_unused takes a negative result as unreadable and 1 as in use.
    return ((apt->presence & APT_TYPE_HAS_HIGH) && apt->high.action == 3) ||
                   ((apt->presence & APT_TYPE_HAS_MEDIUM) && apt->medium.action == 3) ||
                   ((apt->presence & APT_TYPE_HAS_LOW) && apt->low.action == 3)
               ? 1
               : 0;
}

// The names of the DLP sensors that quarantine, or nullopt when they do
// not decode.
std::optional<std::vector<std::string>> dlp_quarantining(int session) {
    const unsigned kQuarantine = 5;
    auto sensors = kit::read_records<DLP_Sensor_Type>(kit::xpath("/profile/dlp-sensor-list/dlp-sensor"),
                                                      KIT_BINDING(DLP_Sensor_Type), "dlp-sensor", session);
    // nullopt means unreadable and an empty vector means that no sensor quarantines. The caller
    // keeps them apart, as the first refuses and the second lets the check go on.
    if (!sensors) return std::nullopt;
    std::vector<std::string> names;
    for (const auto &sensor : *sensors) {
        const DLP_Sensor_Type *s = sensor->get();
        // The three sensor-wide actions count as they stand, whereas a filter counts while it is
        // enabled. The sensor is listed once however many of them match.
        bool uses = s->error_action.smtp_action == kQuarantine || s->unscannable_action.smtp_action == kQuarantine ||
                    s->too_large_action.smtp_action == kQuarantine;
        for (const auto *filter : kit::items<DLP_Sensor_Type_filter_list_filter>(s->filter_list._elemList))
            if (filter->enabled && filter->dlp_action.smtp_action == kQuarantine) uses = true;
        if (uses) names.push_back(kit::text_of(s->name));
    }
    return names;
}

// The names of the SMTP proxy actions that quarantine, or nullopt when they
// do not decode.
std::optional<std::vector<std::string>> smtp_quarantining(int session) {
    auto actions = kit::read_records<proxy_action>(kit::xpath("/profile/proxy-action-list/proxy-action[smtp]"),
                                                   KIT_BINDING(proxy_action), "proxy-action", session);
    if (!actions) return std::nullopt;
    std::vector<std::string> names;
    for (const auto &action : *actions) {
        // The XPath already asks for an smtp child; the tag is tested as well because u.smtp may
        // be read for that member of the union alone.
        if ((*action)->config.tag != PROXY_ACTION_CONFIG_TAG_SMTP) continue;
        const smtpConfigType &smtp = (*action)->config.u.smtp;
        const smtpConfigType_message_spam &spam = smtp.message.spam;
        const smtpConfigType_anti_virus &av = smtp.anti_virus;
        // Each optional action is read after its presence bit. A bulk action set to quarantine is
        // enough to list the proxy action, even when confirmed and suspect are absent.
        bool uses = ((spam.presence & SMTPCONFIGTYPE_MESSAGE_SPAM_HAS_CONFIRMED) && quarantines(spam.confirmed)) ||
                    ((spam.presence & SMTPCONFIGTYPE_MESSAGE_SPAM_HAS_BULK) && quarantines(spam.bulk)) ||
                    ((spam.presence & SMTPCONFIGTYPE_MESSAGE_SPAM_HAS_SUSPECT) && quarantines(spam.suspect)) ||
                    ((av.presence & SMTPCONFIGTYPE_ANTI_VIRUS_HAS_VIRUS_FOUND) && quarantines(av.virus_found)) ||
                    ((av.presence & SMTPCONFIGTYPE_ANTI_VIRUS_HAS_ERROR) && quarantines(av.error)) ||
                    ((av.presence & SMTPCONFIGTYPE_ANTI_VIRUS_HAS_ENCRYPTED) && quarantines(av.encrypted));
        if (!uses && (spam.presence & SMTPCONFIGTYPE_MESSAGE_SPAM_HAS_EXCEPTIONS))
            for (const auto *rule : kit::items<proxy_exceptions_rule>(spam.exceptions._elemList))
                if (rule->action.tag == PROXY_EXCEPTIONS_ACTION_TAG_QUARANTINE) uses = true;
        if (uses) names.push_back(kit::text_of((*action)->proxy_name));
    }
    return names;
}

// A quarantine without an address may only go while nothing sends to it.
int quarantine_unused(int session) {
    // The three sources are asked in turn and the first that quarantines ends the check, so one
    // kind of reason is given at a time: 573 for the sandbox, 574 with all the sensor names, 572
    // with all the proxy action names. A source that cannot be read refuses as well, because
    // whether it needs the quarantine is then unknown.
    int sandbox = sandbox_quarantines(session);
    if (sandbox < 0) return kit::fail(session, "quarantine check: the sandbox settings cannot be read");
    if (sandbox == 1) {
        kit::catalogue(session, 573);
        return -1;
    }
    std::optional<std::vector<std::string>> sensors = dlp_quarantining(session);
    if (!sensors) return kit::fail(session, "quarantine check: the DLP sensors cannot be read");
    if (!sensors->empty()) {
        kit::catalogue(session, 574, {joined(*sensors)});
        return -1;
    }
    std::optional<std::vector<std::string>> actions = smtp_quarantining(session);
    if (!actions) return kit::fail(session, "quarantine check: the SMTP proxy actions cannot be read");
    if (!actions->empty()) {
        kit::catalogue(session, 572, {joined(*actions)});
        return -1;
    }
    return 0;
}

int proxy_helper_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "proxy helper check without a fragment");
    std::optional<kit::record<proxy_helper>> own;
    const proxy_helper *helper = nullptr;
    if (int status = read_fragment(session, KIT_BINDING(proxy_helper), "proxy-helper", xml, own, helper); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "proxy-helper-list: the fragment is not one proxy helper");
        return status;
    }
    if (helper->config.tag == PROXY_HELPER_CONFIG_TAG_CTSPAM) {
        const ctspamConfigType &spam = helper->config.u.ctspam;
        // The comparison is strict: 90 over 80 passes, while 80 and 80 is refused with message 63.
        if (spam.confirmed_spam_threshold > spam.suspected_spam_threshold) return 0;
        return kit::refuse(session, 63, "The confirmed spam threshold must be higher than suspected spam threshold.");
    }
    // A quarantine with an address passes without a look at what sends to it. Helpers of kinds
    // other than these two pass once they decode.
    if (helper->config.tag == PROXY_HELPER_CONFIG_TAG_QUARANTINE && !kit::has_text(helper->config.u.quarantine.address))
        return quarantine_unused(session);
    return 0;
}

// ---- link monitor -----------------------------------------------------------------

// Four numbers of 0 to 255 read as "%d.%d.%d.%d", from a leading digit.
bool ipv4_address_text(const char *text) {
    // sscanf would skip leading blanks and take a sign, so the first character is tested by hand.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    int a = -1, b = -1, c = -1, d = -1;
    // The count tells addresses from host names that start with a digit: 1a.example stops after
    // one number and gives 1. A later part such as -1 or 256 is read here but fails the range test
    // below.
    if (std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return false;
    for (int part : {a, b, c, d})
        if (part < 0 || part > 255) return false;
    return true;
}

bool monitored_interface_valid(int session, const std::string &name) {
    // The item type decides what is asked next. An interface that is not stored has no type and is
    // refused.
    std::optional<std::string> type =
        kit::first_text(kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/item-type", name));
    if (!type) return false;
    if (*type == "8" || *type == "12") return true;
    if (*type == "11") {
        // Type 11 is judged by the IKE policy of the same name: its virtual interface must have a
        // remote address for which the netmask test gives 0.
        std::optional<std::string> peer =
            kit::first_text(kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/remote-ip", name));
        return peer && kit::ipv4_netmask_contiguous(session, peer->c_str()) == 0;
    }
    // The element that holds the zone differs by type: for type 2 the path below ends in
    // vif-property. A type with no case here leaves null and is refused.
    const char *zone = *type == "1" || *type == "9" ? "if-property"
                       : *type == "2"               ? "vif-property"
                       : *type == "6"               ? "security-zone"
                                                    : nullptr;
    if (zone == nullptr) return false;
    std::string zone_path = std::string("/profile/interface-list/interface[name={}]/if-item-list/item/*/") + zone;
    std::optional<std::string> role = kit::first_text(kit::xpath(zone_path.c_str(), name));
    if (!role || (*role != "1" && *role != "2" && *role != "3" && *role != "8")) return false;
    std::optional<std::string> enabled =
        kit::first_text(kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/*/enabled", name));
    // A missing enabled element counts as enabled; the text 0 refuses.
    return !enabled || *enabled != "0";
}

int probe_delete_check(int session, const char *xpath) {
    // A delete is judged by what is stored at its XPath, not by a fragment. The root name of that
    // element then tells a delete of the whole section from a delete of one probe, and each has
    // its own binding.
    std::optional<std::string> stored = kit::get(session, xpath);
    if (!stored) return kit::fail(session, "monitord: nothing to delete at the XPath");
    // The whole section goes as each probe it holds would.
    if (kit::root_name(stored->c_str()) == "monitord") {
        kit::record<Monitord_Type> monitord(KIT_BINDING(monitord), "monitord");
        if (!monitord.valid() || monitord.decode(*stored, session) != 0)
            return kit::fail(session, "failed to convert monitord to C structure");
        if (!(monitord->presence & MONITORD_TYPE_HAS_PROBE_LIST)) return 0;
        for (const Probe_Type *probe : kit::items<Probe_Type>(monitord->probe_list._elemList)) {
            if (!(probe->presence & PROBE_TYPE_HAS_IF_NAME)) return kit::fail(session, "Null pointer of if_name");
            // The first probe that may not go ends the loop with its status, so the section is
            // kept as long as one of its probes is.
            if (int status = hooks::monitord_probe_delete_check(session, kit::text_of(probe->if_name)); status != 0)
                return status;
        }
        return 0;
    }
    kit::record<Probe_Type> probe(KIT_BINDING(monitord_probe), "probe");
    if (!probe.valid()) return -1;
    // A stored element that is neither the section nor a probe ends here, because it does not
    // decode as a probe.
    if (int status = probe.decode(*stored, session); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "monitord: a delete must name one probe of the probe-list");
        return status;
    }
    if (!(probe->presence & PROBE_TYPE_HAS_IF_NAME)) return kit::fail(session, "Null pointer of if_name");
    return hooks::monitord_probe_delete_check(session, kit::text_of(probe->if_name));
}

int monitord_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    int kind = kit::operation(session);
    if (kind == kit::OP_DELETE) {
        if (xpath == nullptr) return kit::fail(session, "monitord delete check without an XPath");
        return probe_delete_check(session, xpath);
    }
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    std::optional<kit::record<Monitord_Type>> own;
    const Monitord_Type *monitord = nullptr;
    if (xml == nullptr || read_fragment(session, KIT_BINDING(monitord), "monitord", xml, own, monitord) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert monitord to C structure");
        return -1;
    }
    if (!(monitord->presence & MONITORD_TYPE_HAS_PROBE_LIST)) return 0;
    std::optional<bool> resolver;  // asked once, when a target needs it
    for (const Probe_Type *probe : kit::items<Probe_Type>(monitord->probe_list._elemList)) {
        if (!(probe->presence & PROBE_TYPE_HAS_IF_NAME)) {
            kit::error(session, kit::ERR_VALUE, "Null pointer of if_name");
            return -1;
        }
        std::string name = kit::text_of(probe->if_name);
        if (!monitored_interface_valid(session, name)) {
            std::string shown = kit::message_text(name);
            kit::error(session, kit::ERR_VALUE, "Valid monitor interface %s doesn't exist", shown.c_str());
            kit::catalogue(session, 100, {"Valid monitor interface", shown});
            return -1;
        }
        if (!(probe->presence & PROBE_TYPE_HAS_TARGET_LIST)) continue;
        for (const Target_Type *target : kit::items<Target_Type>(probe->target_list._elemList)) {
            if (!(target->presence & TARGET_TYPE_HAS_ADDRESS) || ipv4_address_text(kit::text_of(target->address)))
                continue;
            // The lookup runs at the first target that is not a numeric address, and its answer is
            // kept for later targets and probes. A result other than 1 counts as no DNS server.
            // Targets without an address were skipped above and need none.
            if (!resolver) resolver = dns_server_or_dynamic_external(session) == 1;
            if (!*resolver)
                return kit::refuse(session, 19, "Multi-WAN link monitor requires at least one DNS server");
        }
    }
    return 0;
}

// ---- time servers -------------------------------------------------------------------

int ntp_conf_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    std::optional<kit::record<Ntp_Conf_Type>> own;
    const Ntp_Conf_Type *ntp = nullptr;
    if (xml == nullptr || read_fragment(session, KIT_BINDING(ntp_conf), "ntp-conf", xml, own, ntp) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert ntp to C structure");
        return -1;
    }
    // The optional flag is read after its presence bit. Answering NTP queries while NTP itself is
    // off is refused with message 480.
    bool serving = (ntp->presence & NTP_CONF_TYPE_HAS_NTP_QUERY_ENABLED) && ntp->ntp_query_enabled != 0;
    if (serving && ntp->ntp_enabled == 0)
        return kit::refuse(session, 480,
                           "Before you can enable the device as an NTP server, you must enable the NTP feature first.");
    std::vector<mgmt_text *> servers = kit::items<mgmt_text>(ntp->ntp_server_list._elemList);
    std::unordered_set<std::string> seen;
    // The order of the tests decides the message: four servers with one repeated give 71, four
    // distinct ones give 18.
    for (const mgmt_text *server : servers)
        if (!seen.insert(kit::text_of(*server)).second)
            return kit::refuse(session, 71, "Duplicate NTP server found (%s)", {kit::message_text(kit::text_of(*server))});
    // An empty list is accepted while NTP is off; the limit of three below holds either way.
    if (ntp->ntp_enabled != 0 && servers.empty())
        return kit::refuse(session, 17, "At least one NTP server is required");
    if (servers.size() > 3) return kit::refuse(session, 18, "The maximum number of NTP servers is 3");
    return 0;
}

}  // namespace

}  // namespace validators

// Each check is entered under the name of its block, and the unnamed namespace leaves no other way
// to it from outside. The proxy helper check goes under the name of the list, although the
// fragment it decodes is a single proxy-helper.
KIT_REGISTER(log_conf_validator, kit::register_validator("log-conf", validators::log_conf_validate))
KIT_REGISTER(common_logging_validator, kit::register_validator("common-logging", validators::common_logging_validate))
KIT_REGISTER(proxy_helper_list_validator,
             kit::register_validator("proxy-helper-list", validators::proxy_helper_list_validate))
KIT_REGISTER(monitord_validator, kit::register_validator("monitord", validators::monitord_validate))
KIT_REGISTER(ntp_conf_validator, kit::register_validator("ntp-conf", validators::ntp_conf_validate))
