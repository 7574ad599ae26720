// A clear secret written into any section that holds a secret field, by any
// road a write can take, is stored in enciphered form only: the document
// and the change log never hold the clear text. And no secret field of the
// schemas goes without a case here.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "cipher_fixture.h"
#include "markup_helpers.h"
#include "policy_fixture.h"

// Written by the binding generator from the schemas.
extern const char *const mgmt_secret_paths[];
// The array is declared without a bound, so this count is the only way to find its end; the table
// test builds its set of paths from the two.
extern const size_t mgmt_secret_path_count;

namespace {

// The roads a write can take to a secret.
enum road : unsigned {
    // Each road is a bit of its own, so a case can state the roads it allows as one mask and run
    // can test for several roads at once.
    ADD_ITEM = 1u << 0,       // mgmtapi_add of an item to its list
    UPDATE_ITEM = 1u << 1,    // mgmtapi_update of that item
    UPDATE_WHOLE = 1u << 2,   // mgmtapi_update of the whole list or section
    ADD_AT_PARENT = 1u << 3,  // mgmtapi_add of the section at its parent
    INSERT = 1u << 4,         // mgmtapi_insert before another item
    UPDATE_ADD = 1u << 5,     // mgmtapi_update_add of what is not there
    ADD_DIRECT = 1u << 6,     // mgmtapi_add_direct of the item, or of the section at its parent
    UPDATE_DIRECT = 1u << 7,  // mgmtapi_update_direct of the item or section
    PROFILE = 1u << 8,        // mgmtapi_update of "/profile" with a configuration holding it
};
// The main test walks this array, so a road missing here is not run even if a case's mask has its
// bit. A new road also needs a name in road_name and a branch in run's switch: without the branch,
// the call there stays empty and invoking it throws.
const road kRoads[] = {ADD_ITEM, UPDATE_ITEM, UPDATE_WHOLE, ADD_AT_PARENT, INSERT,
                       UPDATE_ADD, ADD_DIRECT, UPDATE_DIRECT, PROFILE};
// The names appear only in the trace of a failing check. They are for single roads: a combination
// of bits, such as one of the masks below, matches no case and gives "?".
const char *road_name(road r) {
    switch (r) {
    case ADD_ITEM: return "add of an item";
    case UPDATE_ITEM: return "update of an item";
    case UPDATE_WHOLE: return "update of the whole list or section";
    case ADD_AT_PARENT: return "add at the parent";
    case INSERT: return "insert";
    case UPDATE_ADD: return "update-or-add";
    case ADD_DIRECT: return "direct add";
    case UPDATE_DIRECT: return "direct update";
    case PROFILE: return "whole configuration";
    }
    return "?";
}
// These masks are the starting point of a case's roads; the narrower ones below take bits away
// with & ~. A road is removed either because the call is refused or because the state it needs
// cannot exist, and a removed road is skipped, not tested for refusal.
const unsigned kListRoads = ADD_ITEM | UPDATE_ITEM | UPDATE_WHOLE | ADD_AT_PARENT | INSERT | UPDATE_ADD | ADD_DIRECT |
                            UPDATE_DIRECT | PROFILE;
// A list whose handler takes one item at a time: the whole list is refused.
const unsigned kItemRoads = kListRoads & ~UPDATE_WHOLE;
// A section that is no list has no items, so the roads that add, update or insert an item are left
// out. The path of its "item" is the path of the section itself, which makes an update of the
// whole and an update of the item the same call.
const unsigned kSectionRoads = UPDATE_WHOLE | ADD_AT_PARENT | UPDATE_ADD | ADD_DIRECT | UPDATE_DIRECT | PROFILE;
// An abstract list: its handler stores what the items derive (no item for
// a direct update to replace). An insert (its handler places the items)
// and a whole configuration (which keeps it as stored) are refused.
const unsigned kAbstractRoads = kListRoads & ~UPDATE_DIRECT;
// One whose handler takes one item at a time: the whole list is refused.
const unsigned kAbstractItemRoads = kAbstractRoads & ~UPDATE_WHOLE;
// A section only its stored form creates: its public writes are updates.
const unsigned kStoredSectionRoads = kSectionRoads & ~(ADD_AT_PARENT | UPDATE_ADD);
// A list every loaded configuration holds: a second one is never added.
const unsigned kStartupListRoads = kListRoads & ~ADD_AT_PARENT;

// This serves as a parent path in the cases, and element_at splits it at each slash, so it must
// consist of plain element names without predicates.
const char *const kSystem = "/profile/system-parameters";
// This is a bare character pointer, so joining it to a literal needs a std::string on one side
// first, as the abs-dxcp-client case does.
const char *const kAuthSettings =
    "<auth-global-setting><auth-user-timeout>7200</auth-user-timeout>"
    "<auth-user-session-timeout>0</auth-user-session-timeout></auth-global-setting>";

// The secret every case writes, and the one the stored configuration holds
// (in stored form) before the write.
const char *const kSecret = "Cl34r-S3cret";
// It has to differ from the secret being written: the check after the call compares with the new
// secret in enciphered form, so a write that leaves the old value in place is noticed.
const char *const kOld = "0ld-S3cret";

// The cases fill this struct by position, so a field added or moved in the middle shifts the
// meaning of every row. Fields from body onwards have defaults, which lets a plain case stop after
// its roads; a case that needs a later field must spell out those before it.
struct secret_case {
    // configuration also uses this name to remove a section of the base configuration before it
    // puts the case's own in its place.
    const char *section;  // the section element: the first step of its secret paths
    // The path is used in two ways: as the target of the calls that add a section, and as the list
    // of steps element_at walks and creates. It must start with the root element.
    const char *parent;   // XPath of the section's parent
    // Whether this is null decides between the two kinds of case throughout run: how paths are
    // built, whether the fragment is wrapped in a list element, and which state counts as "not
    // there yet".
    const char *item;     // the list's item element, nullptr for a section that is no list
    // It is the child element used in the predicate that selects an item, for example
    // ap[name='n']. The proxy lists use proxy-name instead of name. It is read only when item is
    // set.
    const char *key;      // the item's key element
    // The item (or the section) with "{secret}" where each secret goes,
    // "{name}" where the item's key goes and "{num}" where two items differ.
    std::string fragment;
    // A place is both an XPath below the written item and, behind the section and item names, a
    // path looked up in the schemas' table. Plain child steps are therefore required, without
    // predicates. A fragment may hold more secrets than are listed: clientless-vpn names one of
    // its four, and the search of the whole document for the clear text covers the others.
    std::vector<const char *> places;  // each secret's place below the item (or section)
    // A bit set here is a promise that run can build the starting state for that road and that the
    // write is accepted. The exceptions are an insert and a whole configuration on an abstract
    // case, which run expects to be refused.
    unsigned roads;
    std::string body = "", system = "";  // what more the configuration holds
    // Abstract sections: where the public roads store each secret (the
    // place's concrete object), XPaths with "{name}"; the direct roads store
    // the fragment as it comes.
    std::vector<const char *> derived = {};
    // The same value goes into every "{secret}" of the fragment. The WireGuard case replaces it
    // because its fields hold keys, and run searches for this value, not for the default, when it
    // looks for clear text.
    const char *secret = kSecret;  // for a field whose value has a form of its own
    // It must not be "m" where inserts are run, since item_of and run use that name for the item
    // already stored. The abs-l2tp case sets it to "L2TP" and leaves inserts out.
    const char *name = "n";        // the written item's key; an insert places it before "m"
};

// The text is taken by value, so the caller's copy keeps its placeholders for the next use. The
// search string must not be empty, because an empty one is found at every position and the loop
// would not end.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    // The search goes on behind the text just put in, so a replacement that contains the search
    // string is not replaced again: replacing "X" by "XX" in "aXb" gives "aXXb" and stops.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- The configuration every case starts from

std::string interface(const std::string &name, int number, int role, const std::string &extra = "") {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if>" + el("if-num", std::to_string(number)) + el("if-dev-name", "eth" + std::to_string(number)) +
           el("if-property", std::to_string(role)) +
           "<enabled>1</enabled><ip>10.0." + std::to_string(number) + ".1</ip><netmask>255.255.255.0</netmask>"
           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>" +
           extra + "</physical-if></item></if-item-list></interface>";
}
const std::string kStaticExternal = "<external-if><external-type>1</external-type><ddns>0</ddns></external-if>";
// The numbers 1, 3, 4 and 0 are all different, which keeps devices and addresses apart. Only the
// interface with role 2 gets the external settings.
std::string interfaces() {
    return interface("Trusted", 1, 1) + interface("Optional", 3, 3) + interface("Other", 4, 1) +
           interface("External", 0, 2, kStaticExternal);
}

// The lists abstract policies name, the interfaces and the network settings
// the interface upkeep reads.
std::string base_body() {
    // The policy fixture writes the lists and the interfaces are appended after them. A case's own
    // body text follows this in configuration, so it should bring only what is not here already.
    policy_fixture::lists l;
    l.services = "<service><name>TCP-UDP</name><idle-timeout>0</idle-timeout></service>"
                 "<service><name>L2TP</name><idle-timeout>0</idle-timeout></service>";
    return policy_fixture::configuration(l) + "<interface-list>" + interfaces() + "</interface-list>";
}
// This goes into the system parameters of every case, followed by the case's own system text. The
// monitord and route elements are present but empty.
const std::string kBaseSystem =
    "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
    "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
    "<algorithm>0</algorithm></multi-wan><monitord/><route/>";

// The element at `path` below the document's root, created when missing.
xmlNodePtr element_at(xmlDocPtr doc, const std::string &path) {
    // The walk starts at the root and takes the first step of the path for granted: its name is
    // not compared with the root's.
    xmlNodePtr at = xmlDocGetRootElement(doc);
    // For "/profile/system-parameters" this finds position 8, the slash after the root's name. For
    // "/profile" alone there is no second slash, the loop is skipped and the root itself is
    // returned.
    size_t from = path.find('/', 1);  // past "/profile"
    while (from != std::string::npos) {
        size_t to = path.find('/', from + 1);
        // The last step has no slash behind it and runs to the end of the string. In
        // "/profile/system-parameters", from is 8 and to is npos, so the step is everything from
        // position 9.
        const std::string step = path.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
        xmlNodePtr child = at->children;
        // Text and comment nodes are passed over by the type test, and the first element of the
        // right name is taken. Only direct children are looked at, so an element of the same name
        // deeper down does not match.
        while (child != nullptr &&
               !(child->type == XML_ELEMENT_NODE && step == reinterpret_cast<const char *>(child->name)))
            child = child->next;
        // A new element is added behind the existing children and becomes the start of the next
        // step, so a path of several missing steps is built up one below the other.
        if (child == nullptr) child = xmlNewChild(at, nullptr, BAD_CAST step.c_str(), nullptr);
        at = child;
        from = to;
    }
    return at;
}

// The case's configuration with `section` (empty: none) at its place.
std::string configuration(const secret_case &c, const std::string &section) {
    // The text is assembled first and edited as a tree afterwards. That way a case's section can
    // replace one the base already has, such as the interface list, instead of standing beside it.
    const std::string text = config_with(base_body() + c.body, kBaseSystem + c.system);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    // A body that is not well-formed gives this placeholder element instead of a null document
    // being walked below.
    if (doc == nullptr) return "<unparsed/>";
    xmlNodePtr parent = element_at(doc, c.parent);
    // The following sibling is read before the node is freed, since the freed node can no longer
    // lead to it. All children of the section's name are removed, not just the first, so the
    // section inserted next is the only one; with an empty section text none remains.
    for (xmlNodePtr child = parent->children, next; child != nullptr; child = next) {
        next = child->next;
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST c.section)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
    }
    if (!section.empty()) {
        xmlNodePtr parsed = nullptr;
        // The fragment is parsed in the context of its parent, so the nodes already belong to this
        // document and can be linked in directly. It must have a single outer element, because
        // xmlAddChild links one node. If parsing fails, whatever was built is freed and the
        // configuration goes on without the section.
        if (xmlParseInNodeContext(parent, section.data(), static_cast<int>(section.size()), 0, &parsed) == XML_ERR_OK)
            xmlAddChild(parent, parsed);
        else
            xmlFreeNodeList(parsed);
    }
    xmlChar *out = nullptr;
    int size = 0;
    // libxml2 allocates the buffer and the caller owns it. The text is copied into a string by its
    // length before both the buffer and the document are released.
    xmlDocDumpMemory(doc, &out, &size);
    std::string dumped(reinterpret_cast<char *>(out), static_cast<size_t>(size));
    xmlFree(out);
    xmlFreeDoc(doc);
    return dumped;
}

// ---- The cases

const char *const kController = "/profile/gateway-wireless-controller";
// The same element is a parent here and a section in its own right: the app-group-list case writes
// below it, while the clientless-vpn case replaces it as a whole.
const char *const kPortal = "/profile/clientless-vpn";

// Pieces several cases share.
const std::string kIkeAction =
    "<ike-action><name>A1</name><mode>0</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled>"
    "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
    "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
    "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
    "<auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform></ike-action>";
// The element name is a parameter because the abstract mobile VPN item carries the same content as
// abs-ike-policy. The result still holds "{name}" and "{num}". A case that uses it as its item
// leaves them for item_of; one that embeds it must fill in the name at once, as abs-l2tp does with
// "L2TP-GW", or it would receive the outer item's key.
std::string ike_policy(const std::string &name, const std::string &action, const std::string &psk) {
    return "<" + name + "><name>{name}</name><peer-addr>Any</peer-addr><ike-action>" + action +
           "</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.{num}</ip-addr></peer-auth>"
           "<local-cert><psk>" + psk + "</psk><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
           "<local-if>Any-External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval>"
           "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
           "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>0</auto-start></" + name + ">";
}
const std::string kPppoe =
    "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
    "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval><unique>0</unique>"
    "<static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry><auth-timeout>20</auth-timeout>";
// The caller passes the external type and the client block with the secret; the ddns element is
// closed in behind them. With "{num}" as 5 for the written item the device is eth5.
std::string wan(const std::string &external) {
    return "<interface><name>{name}</name><property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if><if-num>{num}</if-num><if-dev-name>eth{num}</if-dev-name><if-property>2</if-property>"
           "<enabled>1</enabled><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu>"
           "<auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>"
           "<external-if>" + external + "<ddns>0</ddns></external-if></physical-if></item></if-item-list></interface>";
}
// Applications of the access portal: remote desktop, SSH by password, SSH
// by key.
const std::string kApps =
    "<app-list><app><name>{name}-desk</name><description>d</description><custom-icon>0</custom-icon><rdp-app>"
    "<hostname>rdp.example</hostname><port>3389</port><username>u</username><password>{secret}</password>"
    "<security>any</security><ignore-cert>0</ignore-cert><disable-auth>0</disable-auth><console>0</console>"
    "<server-layout>en-us-qwerty</server-layout></rdp-app></app>"
    "<app><name>{name}-shell</name><description>d</description><custom-icon>0</custom-icon><ssh-app>"
    "<hostname>ssh.example</hostname><port>22</port><password>{secret}</password></ssh-app></app>"
    "<app><name>{name}-keyed</name><description>d</description><custom-icon>0</custom-icon><ssh-app>"
    "<hostname>ssh.example</hostname><port>22</port><private-key>{secret}</private-key>"
    "<passphrase>{secret}</passphrase></ssh-app></app></app-list>";
// The action is written as an empty element named after the argument, not as text:
// limit("backlog", "5", "drop") gives a backlog element with the value 5 and an action that
// contains an empty drop element.
std::string limit(const char *tag, const char *value, const char *action = "deny") {
    return std::string("<") + tag + "><value>" + value + "</value><action><" + action + "/></action></" + tag + ">";
}
// An HTTP proxy action with an explicit proxy, its FTP password a secret.
std::string http_action() {
    // The explicit proxy is switched off in this action, and its FTP password must be enciphered
    // all the same: storing a secret properly does not depend on the feature being enabled.
    return "<proxy-action><proxy-name>{name}</proxy-name><proxy-description>d</proxy-description><property>0</property>"
           "<proxy-type>1</proxy-type><http><deny-message>Denied</deny-message><explicit><enabled>false</enabled>"
           "<httpRules><via/></httpRules><connect/><ftp><password>{secret}</password></ftp>"
           "<authentication><enabled>false</enabled></authentication></explicit><request>" +
           limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http></proxy-action>";
}
// Both proxy cases pass this as their body, so the alarm actions are in the configuration before
// the proxy action or helper is written.
const std::string kProxyAlarms =
    "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/></alarm-action-sub-list>"
    "<alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms/></alarm-action-sub-list></alarm-action-list>";
// A WireGuard key: 43 base-64 digits and "=".
const char *const kWireguardKey = "Cl34rS3cretAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// An abstract member of the addresses a server lists.
const std::string kCustomMember =
    "<abs-alias-member><user>Any</user><custom-dynamic-addrs><server-url>https://feed.example/list</server-url>"
    "<update-interval>60</update-interval><auth-type>2</auth-type><username>u</username>"
    "<password>{secret}</password><api-token>{secret}</api-token></custom-dynamic-addrs>"
    "<interface>Any</interface></abs-alias-member>";

// The table is built on the first call, from within a test, when the shared pieces above are
// already constructed. A section may have several rows when its secrets sit in alternatives that
// exclude one another: auth-domain-list has one each for RADIUS, LDAP and OIDC, and interface-list
// one each for PPPoE and DHCP. Rows with a derived list are the abstract ones; their system and
// body texts supply the lists and sections that receive the derived objects.
const std::vector<secret_case> &cases() {
    static const std::vector<secret_case> all = {
        {"ike-policy-list", "/profile", "ike-policy", "name", ike_policy("ike-policy", "A1", "{secret}"),
         {"local-cert/psk"}, kListRoads, "<ike-action-list>" + kIkeAction + "</ike-action-list>"},
        {"auth-domain-list", "/profile", "auth-domain", "name",
         "<auth-domain><name>{name}</name><type>1</type><radius><server-ip>10.0.0.{num}</server-ip>"
         "<server-port>1812</server-port><auth-method>1</auth-method><secret>{secret}</secret><timeout>10</timeout>"
         "<retry>3</retry><group-attr-type>11</group-attr-type><deadtime>600</deadtime></radius></auth-domain>",
         {"radius/secret"}, kListRoads},
        {"auth-domain-list", "/profile", "auth-domain", "name",
         "<auth-domain><name>{name}</name><type>2</type><ldap><server-ip>10.0.0.{num}</server-ip>"
         "<server-port>389</server-port><search-base>dc=example,dc=com</search-base>"
         "<group-attr-name>memberOf</group-attr-name><search-user-dn>cn=reader</search-user-dn>"
         "<search-user-pwd>{secret}</search-user-pwd><login-id-attr>uid</login-id-attr><deadtime>180</deadtime></ldap>"
         "</auth-domain>",
         {"ldap/search-user-pwd"}, kListRoads},
        {"auth-domain-list", "/profile", "auth-domain", "name",
         "<auth-domain><name>{name}</name><type>6</type><oidc><enabled>1</enabled><hostname>idp.example.com</hostname>"
         "<issuer-url>https://idp.example.com/</issuer-url><client-id>qv</client-id>"
         "<client-secret>{secret}</client-secret></oidc></auth-domain>",
         {"oidc/client-secret"}, kListRoads},
        {"radius-sso", kSystem, nullptr, nullptr,
         "<radius-sso><enabled>0</enabled><accounting-client-ip>10.1.1.5</accounting-client-ip><secret>{secret}</secret>"
         "<group-attr-type>25</group-attr-type></radius-sso>",
         {"secret"}, kSectionRoads},
        {"cluster", kSystem, nullptr, nullptr,
         "<cluster><enabled>0</enabled><mode>0</mode><ha1-if-num>1</ha1-if-num><ha2-if-num>3</ha2-if-num>"
         "<ha2-enabled>1</ha2-enabled><cluster-id>1</cluster-id><ha1-dev-name>eth8</ha1-dev-name>"
         "<ha2-dev-name>eth9</ha2-dev-name><mgmt-dev-name>eth7</mgmt-dev-name><shared-secret>{secret}</shared-secret>"
         "<progressive-vmac>1</progressive-vmac><member-list/></cluster>",
         {"shared-secret"}, kSectionRoads},
        {"ddns-service-list", kSystem, "ddns-service", "name",
         "<ddns-service><name>{name}</name><type>1</type><hostname>host</hostname><interface>External</interface>"
         "<domain>example.com</domain><update-interval>1</update-interval><account><name>user</name>"
         "<password-enc>{secret}</password-enc></account><service-info><dyndns><system>dyndns</system>"
         "<options>wildcard</options></dyndns></service-info></ddns-service>",
         {"account/password-enc"}, kListRoads},
        {"interface-list", "/profile", "interface", "name",
         wan("<external-type>3</external-type><pppoe-client><user-name>user</user-name><password>{secret}</password>" +
             kPppoe + "</pppoe-client>"),
         {"if-item-list/item/physical-if/external-if/pppoe-client/password"}, kItemRoads},
        {"interface-list", "/profile", "interface", "name",
         wan("<external-type>2</external-type><dhcp-client><auth-token>{secret}</auth-token></dhcp-client>"),
         {"if-item-list/item/physical-if/external-if/dhcp-client/auth-token"}, kItemRoads},
        {"modem", kSystem, nullptr, nullptr,
         "<modem><debug>0</debug><enabled>0</enabled><modem3g4g>1</modem3g4g><baud-rate>115200</baud-rate>"
         "<retry-count>3</retry-count><speaker-volume>1</speaker-volume><dial-timeout>120</dial-timeout>"
         "<idle-timeout>0</idle-timeout><mtu>1500</mtu><primary-dial>*99#</primary-dial><password>{secret}</password>"
         "<manual-dns>0</manual-dns><primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>",
         {"password"}, kSectionRoads},
        {"address-group-list", "/profile", "address-group", "name",
         "<address-group><name>{name}</name><property>0</property><addr-group-member><member><type>11</type>"
         "<custom-dynamic-addrs><server-url>https://feed.example/list</server-url><update-interval>60</update-interval>"
         "<auth-type>2</auth-type><username>u</username><password>{secret}</password><api-token>{secret}</api-token>"
         "</custom-dynamic-addrs></member></addr-group-member></address-group>",
         {"addr-group-member/member/custom-dynamic-addrs/password",
          "addr-group-member/member/custom-dynamic-addrs/api-token"},
         kListRoads},
        {"app-group-list", kPortal, "app-group", "name", "<app-group><name>{name}</name>" + kApps + "</app-group>",
         {"app-list/app/rdp-app/password", "app-list/app/ssh-app/password", "app-list/app/ssh-app/private-key",
          "app-list/app/ssh-app/passphrase"},
         kListRoads},
        {"clientless-vpn", "/profile", nullptr, nullptr,
         "<clientless-vpn><settings><enabled>0</enabled><restrict-user-access>0</restrict-user-access></settings>"
         "<app-group-list><app-group><name>g</name>" + replaced(kApps, "{name}", "g") + "</app-group></app-group-list>"
         "<user-access-list/><url-mappings><enabled>0</enabled></url-mappings></clientless-vpn>",
         {"app-group-list/app-group/app-list/app/rdp-app/password"}, kSectionRoads},
        {"apt", kSystem, nullptr, nullptr,
         "<apt><enabled>true</enabled><server><enabled>false</enabled><hostname>sandbox.example</hostname>"
         "<credential>{secret}</credential></server><proxy-server><enabled>1</enabled>"
         "<server-address>10.0.0.9</server-address><port>8080</port><password>{secret}</password></proxy-server></apt>",
         {"server/credential", "proxy-server/password"}, kSectionRoads},
        {"threat-correlation", "/profile", nullptr, nullptr,
         "<threat-correlation><enabled>0</enabled><account-id>{secret}</account-id></threat-correlation>",
         {"account-id"}, kSectionRoads},
        {"autotask", "/profile", nullptr, nullptr,
         "<autotask><enabled>1</enabled><autotask-server><username>u</username><password>{secret}</password>"
         "<account>1</account><product>p</product><ticket-priority>1</ticket-priority></autotask-server></autotask>",
         {"autotask-server/password"}, kSectionRoads},
        {"connectwise", "/profile", nullptr, nullptr,
         "<connectwise><enabled>1</enabled><cw-server><host>https://cw.example</host><company>c</company>"
         "<public-api-key>{secret}</public-api-key><private-api-key>{secret}</private-api-key>"
         "<company-id>7</company-id></cw-server></connectwise>",
         {"cw-server/public-api-key", "cw-server/private-api-key"}, kSectionRoads},
        {"tigerpaw", "/profile", nullptr, nullptr,
         "<tigerpaw><enabled>1</enabled><tigerpaw-server><hostname>https://tp.example</hostname><username>u</username>"
         "<password>{secret}</password><external-account-id>1</external-account-id>"
         "<service-order-type>t</service-order-type><service-order-board>b</service-order-board>"
         "<ticket-priority>1</ticket-priority><asset-name>a</asset-name><asset-type>t</asset-type></tigerpaw-server>"
         "</tigerpaw>",
         {"tigerpaw-server/password"}, kSectionRoads},
        {"dvcp-client", kSystem, nullptr, nullptr,
         "<dvcp-client><enabled>0</enabled><client-id>fw1</client-id><server-port>4112</server-port>"
         "<primary-server><ip>203.0.113.1</ip><password>{secret}</password></primary-server><backup-server-list>"
         "<backup-server><ip>203.0.113.2</ip><password>{secret}</password></backup-server></backup-server-list>"
         "<lease-interval>60</lease-interval><debug>0</debug><ca-cert/></dvcp-client>",
         {"primary-server/password", "backup-server-list/backup-server/password"}, kSectionRoads},
        {"dxcp-client", kSystem, nullptr, nullptr,
         "<dxcp-client><enabled>0</enabled><server-port>443</server-port><client-id>id1</client-id>"
         "<password>{secret}</password><health-report-interval>15</health-report-interval>"
         "<server-list><server>192.0.2.9</server></server-list></dxcp-client>",
         // A client is switched only where the settings it follows are stored.
         {"password"}, kSectionRoads, "", kAuthSettings},
        {"common-logging", kSystem, nullptr, nullptr,
         "<common-logging><enabled>1</enabled><encryption>1</encryption><log-server><host>203.0.113.50</host>"
         "<port>4115</port><password>{secret}</password></log-server><backup-log-server-list><backup-log-server>"
         "<host>203.0.113.51</host><port>4115</port><password>{secret}</password></backup-log-server>"
         "</backup-log-server-list><secondary-log-server><host>203.0.113.60</host><port>4115</port>"
         "<password>{secret}</password></secondary-log-server><secondary-backup-log-server-list>"
         "<secondary-backup-log-server><host>203.0.113.61</host><port>4115</port><password>{secret}</password>"
         "</secondary-backup-log-server></secondary-backup-log-server-list></common-logging>",
         {"log-server/password", "backup-log-server-list/backup-log-server/password", "secondary-log-server/password",
          "secondary-backup-log-server-list/secondary-backup-log-server/password"},
         kSectionRoads},
        {"snmp-conf", kSystem, nullptr, nullptr,
         "<snmp-conf><snmp-protocol><snmp-version>3</snmp-version><snmp-v3><user-name>mon</user-name>"
         "<auth-algm>1</auth-algm><auth-pass>plain-a</auth-pass><auth-pass-enc>{secret}</auth-pass-enc>"
         "<priv-pass-enc>{secret}</priv-pass-enc><priv-algm>1</priv-algm></snmp-v3></snmp-protocol>"
         "<snmp-trap><snmp-trap-version>0</snmp-trap-version></snmp-trap></snmp-conf>",
         {"snmp-protocol/snmp-v3/auth-pass-enc", "snmp-protocol/snmp-v3/priv-pass-enc"}, kStoredSectionRoads},
        {"signature-update", "/profile", nullptr, nullptr,
         "<signature-update><server-url>https://u.example/</server-url><auto-interval>60</auto-interval>"
         "<services><IPS>true</IPS><GAV>true</GAV><Engine>true</Engine></services><proxy-access>true</proxy-access>"
         "<proxy-server-address>10.0.0.9</proxy-server-address><proxy-port>8080</proxy-port>"
         "<proxy-user-name>me</proxy-user-name><proxy-password>{secret}</proxy-password></signature-update>",
         {"proxy-password"}, kSectionRoads},
        {"proxy-action-list", "/profile", "proxy-action", "proxy-name", http_action(), {"http/explicit/ftp/password"},
         kItemRoads, kProxyAlarms},
        {"proxy-helper-list", "/profile", "proxy-helper", "proxy-name",
         "<proxy-helper><proxy-name>{name}</proxy-name><proxy-description>d</proxy-description><property>0</property>"
         "<proxy-type>9</proxy-type><ctspam><connection-string><proxy-password>{secret}</proxy-password>"
         "</connection-string></ctspam></proxy-helper>",
         {"ctspam/connection-string/proxy-password"}, kItemRoads, kProxyAlarms},
        {"global-settings", kController, nullptr, nullptr,
         "<global-settings><gwc-enabled>0</gwc-enabled><global-passphrase>{secret}</global-passphrase></global-settings>",
         {"global-passphrase"}, kSectionRoads},
        {"ap-list", kController, "ap", "name",
         "<ap><name>{name}</name><model>1</model><serial>SERIAL000000{num}</serial><intf-type>2</intf-type>"
         "<password>{secret}</password></ap>",
         {"password"}, kListRoads},
        {"ssid-list", kController, "ssid", "name",
         "<ssid><name>{name}</name><vlan-id>1</vlan-id><passphrase>{secret}</passphrase>"
         "<radius-secret>{secret}</radius-secret><radius-acct-secret>{secret}</radius-acct-secret></ssid>",
         {"passphrase", "radius-secret", "radius-acct-secret"}, kListRoads},
        {"hotspot-list", "/profile", "hotspot", "name",
         "<hotspot><name>{name}</name><wireless-external-hotspot><enabled>0</enabled><secret>{secret}</secret>"
         "<authentication-url>https://10.0.0.5/a</authentication-url><failure-url>https://10.0.0.5/f</failure-url>"
         "</wireless-external-hotspot></hotspot>",
         {"wireless-external-hotspot/secret"}, kStartupListRoads},
        {"wireguard-peer-list", "/profile", "wireguard-peer", "name",
         "<wireguard-peer><name>{name}</name><enabled>1</enabled><wireguard-interface>WireGuard VPN</wireguard-interface>"
         "<public-key>{secret}</public-key><psk>{secret}</psk><tunnel-if-addr><type>1</type><ip-addr>10.8.0.{num}</ip-addr>"
         "</tunnel-if-addr><keep-alive-interval>25</keep-alive-interval></wireguard-peer>",
         {"public-key", "psk"}, kListRoads,
         "<wireguard-interface-list><wireguard-interface><name>WireGuard VPN</name><property>0</property>"
         "<enabled>1</enabled><vpn-type>1</vpn-type><port>51820</port><addr-family>IP4_ONLY</addr-family>"
         "<tunnel-if-name>wg0</tunnel-if-name><tunnel-if-addr><type>1</type><ip-addr>10.8.0.1</ip-addr></tunnel-if-addr>"
         "</wireguard-interface></wireguard-interface-list>",
         "", {}, kWireguardKey},
        {"l2tp-list", "/profile", "l2tp", "name",
         "<l2tp><name>{name}</name><enabled>0</enabled><bind-to-list/><ppp><auth-domain-list>"
         "<auth-domain>Kelbryn-DB</auth-domain></auth-domain-list></ppp><profile-encr-key>{secret}</profile-encr-key>"
         "</l2tp>",
         {"profile-encr-key"}, kStartupListRoads},
        {"ssl-client-list", "/profile", "ssl-client", "name",
         "<ssl-client><type>2</type><name>{name}</name><server-name>{name}.example.net</server-name><port>443</port>"
         "<enabled>1</enabled><username>u{num}</username><password>{secret}</password>"
         "<ovpn-content>{secret}</ovpn-content></ssl-client>",
         {"password", "ovpn-content"}, kListRoads},
        {"mobile-vpn-enforcement", kSystem, nullptr, nullptr,
         "<mobile-vpn-enforcement><enabled>1</enabled><primary-psk>{secret}</primary-psk><hzr-account-list><account>"
         "<uuid>{secret}</uuid><psk>{secret}</psk></account></hzr-account-list></mobile-vpn-enforcement>",
         {"primary-psk", "hzr-account-list/account/uuid", "hzr-account-list/account/psk"}, kSectionRoads},
        {"transparent-mode", kSystem, nullptr, nullptr,
         "<transparent-mode><external-type>2</external-type><system-ip>10.0.1.2</system-ip>"
         "<system-netmask>255.255.255.0</system-netmask><dhcp-client><auth-token>{secret}</auth-token></dhcp-client>"
         "<drop-in-mode>1</drop-in-mode></transparent-mode>",
         {"dhcp-client/auth-token"}, kSectionRoads},
        // Abstract sections: what they hold goes to concrete objects.
        {"abs-ike-policy-group-list", "/profile", "abs-ike-policy-group", "name",
         "<abs-ike-policy-group><name>{name}</name><auth-method>1</auth-method><psk>{secret}</psk>"
         "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
         "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><auto-start>1</auto-start>"
         "<ike-policy-list><ike-policy><name>x</name><version>1</version><peer-addr>203.0.113.{num}</peer-addr>"
         "<ike-action>x</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.{num}</ip-addr>"
         "</peer-auth><local-cert><psk>{secret}</psk><local-id-type>1</local-id-type>"
         "<local-id-data>198.51.100.1</local-id-data><local-if>Any-External</local-if></local-cert>"
         "<keep-alive-interval>10</keep-alive-interval><keep-alive-max>2</keep-alive-max><dpd-enabled>1</dpd-enabled>"
         "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
         "<auto-start>1</auto-start></ike-policy></ike-policy-list>" +
             replaced(kIkeAction, "A1", "{name}-P1") + "</abs-ike-policy-group>",
         {"psk", "ike-policy-list/ike-policy/local-cert/psk"}, kAbstractRoads,
         "<ike-action-list/><ike-policy-group-list/><vpn-route/>", "",
         {"/profile/ike-policy-list/ike-policy[name='{name}']/local-cert/psk",
          "/profile/ike-policy-list/ike-policy[name='{name}']/local-cert/psk"}},
        {"abs-l2tp-list", "/profile", "abs-l2tp", "name",
         "<abs-l2tp><name>{name}</name><enabled>1</enabled><bind-to-list/><ppp><auth-domain-list>"
         "<auth-domain>Kelbryn-DB</auth-domain></auth-domain-list></ppp><virtual-addr-list><virtual-addr>"
         "<start-ip-addr>10.2.0.1</start-ip-addr><end-ip-addr>10.2.0.9</end-ip-addr></virtual-addr></virtual-addr-list>"
         "<profile-encr-key>{secret}</profile-encr-key>"
         "<ipsec-action><name>L2TP-IPSec</name><ike-policy>L2TP-GW</ike-policy></ipsec-action>" +
             replaced(kIkeAction, "A1", "L2TP-P1") +
             replaced(ike_policy("ike-policy", "L2TP-P1", "{secret}"), "{name}", "L2TP-GW") + "</abs-l2tp>",
         // One object, named as the service.
         {"profile-encr-key", "ike-policy/local-cert/psk"}, kAbstractItemRoads & ~INSERT,
         "<user-group-list/><ipsec-action-list/><ike-action-list/><ike-policy-list/>", "",
         {"/profile/l2tp-list/l2tp[name='{name}']/profile-encr-key",
          "/profile/ike-policy-list/ike-policy[name='L2TP-GW']/local-cert/psk"},
         kSecret, "L2TP"},
        {"abs-muvpn-list", "/profile", "abs-muvpn", "name",
         "<abs-muvpn><name>{name}</name><description>d</description><passphrase>{secret}</passphrase>"
         "<kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip>203.0.113.2</backup-kelbryn-ip>"
         "<tunnel-auth><auth-method>pre-shared-key</auth-method></tunnel-auth>"
         "<all-traffic-thru-tunnel>false</all-traffic-thru-tunnel><resource-addr-list><resource-addr>"
         "<host-ip-addr>10.0.1.7</host-ip-addr></resource-addr></resource-addr-list>"
         "<abs-ras-user-group><auth-domain>Kelbryn-DB</auth-domain><virtual-address-list><virtual-address>"
         "<host-ip-addr>10.9.{num}.5</host-ip-addr></virtual-address></virtual-address-list><expiry>480</expiry>"
         "<global-idle-timeout>1800</global-idle-timeout></abs-ras-user-group>"
         "<abs-ipsec-action><name>x</name><ike-policy>x</ike-policy></abs-ipsec-action>"
         "<abs-ipsec-proposal><name>x</name><type>1</type><esp-transform><member><encryp-algm>1</encryp-algm>"
         "<auth-algm>1</auth-algm></member></esp-transform></abs-ipsec-proposal>"
         "<abs-ike-action><name>x</name><mode>2</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled>"
         "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
         "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>1</pfs><xauth>1</xauth>"
         "<ras-user-group-name>x</ras-user-group-name><ike-transform><member><auth-method>1</auth-method>"
         "<dh-group>14</dh-group><encryp-algm>7</encryp-algm><auth-algm>2</auth-algm><lifetime>8</lifetime>"
         "<life-length>0</life-length></member></ike-transform></abs-ike-action>" +
             replaced(replaced(ike_policy("abs-ike-policy", "x", "{secret}"), "{name}", "x"), "{num}", "7") +
             "</abs-muvpn>",
         {"passphrase", "abs-ike-policy/local-cert/psk"}, kAbstractItemRoads,
         "<user-group-list/><ipsec-action-list/><ike-action-list/><ike-policy-list/><ipsec-proposal-list/>"
         "<ras-user-group-list/>",
         "",
         {"/profile/abs-muvpn-list/abs-muvpn[name='{name}']/passphrase",
          "/profile/ike-policy-list/ike-policy[name='{name}_mu']/local-cert/psk"}},
        {"abs-dxcp-client", kSystem, nullptr, nullptr,
         "<abs-dxcp-client><enabled>1</enabled><client-id>id9</client-id><password>{secret}</password>"
         "<health-report-interval>30</health-report-interval><server-list><server>192.0.2.7</server></server-list>"
         "<logging-enabled>1</logging-enabled><log-password>{secret}</log-password><server-ip-list>"
         "<server>198.51.100.1</server></server-ip-list></abs-dxcp-client>",
         // Nothing is stored under its name for a direct update to replace.
         {"password", "log-password"}, kSectionRoads & ~UPDATE_DIRECT, "",
         std::string(kAuthSettings) +
             "<dxcp-client><enabled>0</enabled><server-port>443</server-port><client-id>id1</client-id>"
             "<password>+enc[p]</password><health-report-interval>15</health-report-interval>"
             "<server-list><server>192.0.2.9</server></server-list></dxcp-client>"
             "<common-logging><enabled>0</enabled><encryption>1</encryption><log-server><host>203.0.113.50</host>"
             "<port>4115</port><password>+enc[x]</password></log-server></common-logging>",
         {"/profile/system-parameters/dxcp-client/password",
          "/profile/system-parameters/common-logging/log-server/password"}},
        {"abs-alias-list", "/profile", "abs-alias", "name",
         "<abs-alias><name>{name}</name><description>d</description><property>0</property><abs-alias-member-list>" +
             kCustomMember + "</abs-alias-member-list></abs-alias>",
         {"abs-alias-member-list/abs-alias-member/custom-dynamic-addrs/password",
          "abs-alias-member-list/abs-alias-member/custom-dynamic-addrs/api-token"},
         kAbstractItemRoads, "", "",
         {"/profile/address-group-list/address-group[name='{name}.1.alm']/addr-group-member/member/"
          "custom-dynamic-addrs/password",
          "/profile/address-group-list/address-group[name='{name}.1.alm']/addr-group-member/member/"
          "custom-dynamic-addrs/api-token"}},
        {"abs-policy-list", "/profile", "abs-policy", "name",
         policy_fixture::policy("{name}", kCustomMember, policy_fixture::alias_ref("Any"), {}, "", "Allow", "true"),
         {"abs-from-alias-member-list/abs-alias-member/custom-dynamic-addrs/password",
          "abs-from-alias-member-list/abs-alias-member/custom-dynamic-addrs/api-token"},
         kAbstractItemRoads, "", "",
         {"/profile/address-group-list/address-group[name='{name}.1.from.1.pcy']/addr-group-member/member/"
          "custom-dynamic-addrs/password",
          "/profile/address-group-list/address-group[name='{name}.1.from.1.pcy']/addr-group-member/member/"
          "custom-dynamic-addrs/api-token"}},
    };
    // The table lives until the program ends, so references to its rows stay valid, including
    // those the calls in run capture.
    return all;
}

// ---- The test

// The case's item named `name` holding `secret`; "{num}" gives the item
// written and the one an insert places it before numbers of their own.
std::string item_of(const secret_case &c, const std::string &name, const std::string &secret) {
    // The fragment is filled in on a copy. The caller decides whether the secret is clear or
    // enciphered, so the same function makes both the item written and the item stored before it.
    const std::string text = replaced(replaced(c.fragment, "{secret}", secret), "{name}", name);
    return replaced(text, "{num}", name == "m" ? "6" : "5");
}

// The case is an argument of run, not part of the fixture, so one fixture serves all cases and
// roads of the test. What run starts it therefore has to close itself.
class SecretRoads : public AbsObjectTest {
protected:
    // Asking for the text node gives the bare value without the element around it, which can be
    // compared directly with the enciphered secret.
    std::string stored_text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }

    void run(const secret_case &c, road r);

    // As a member it is constructed with the fixture, before SetUp, and destroyed after TearDown,
    // so it covers every configuration that is started and every write made in between.
    cipher_scope cipher_;
};

// The function picks the starting state and the call for the road, starts that configuration,
// makes the call, and then looks at the stored values, the whole document and the change log. It
// expects a road the case allows, since the table alone says which combinations have a valid
// starting state.
void SecretRoads::run(const secret_case &c, road r) {
    // A case counts as abstract as soon as it names derived places. Nothing in the section's own
    // name is consulted.
    const bool list = c.item != nullptr, abstract = !c.derived.empty();
    // The direct roads bypass the deriving of concrete objects, so for an abstract case this
    // decides where the secret is looked for afterwards.
    const bool direct = (r & (ADD_DIRECT | UPDATE_DIRECT)) != 0;
    const std::string section = std::string(c.parent) + "/" + c.section;
    // For the ap-list case and "n" this gives
    // /profile/gateway-wireless-controller/ap-list/ap[name='n']. For a section the name is ignored
    // and the section's own path is returned. The name stands between single quotes, so it must
    // not contain one.
    auto item_path = [&](const char *name) {
        return list ? section + "/" + c.item + "[" + c.key + "='" + name + "']" : section;
    };
    // A list's items need the list element around them, while a section's fragment is already the
    // complete element. With an empty argument a list gives an empty list element, but a section
    // gives an empty string, which means no section at all.
    auto whole = [&](const std::string &items) {
        return list ? std::string("<") + c.section + ">" + items + "</" + c.section + ">" : items;
    };
    // The secret is in the clear here; this is the text each road hands to the interface.
    const std::string written = item_of(c, c.name, c.secret), target = item_path(c.name);
    // The section stored before the call: none, empty, or holding an item
    // (the written one, or another before which the write inserts) with a
    // secret in stored form.
    enum { NONE, EMPTY, HOLDING, HOLDING_OTHER } before = HOLDING;
    // The call is only prepared here and made after the configuration has been started. Its
    // captures refer to locals of this function, which are still alive then. The order of the
    // states above matters too: a later test relies on the two that hold an item being the
    // greatest.
    std::function<int()> call;
    switch (r) {
    case ADD_ITEM:
        before = EMPTY;
        call = [&] { return mgmtapi_add(0, section.c_str(), written.c_str(), -1); };
        break;
    // The starting state stays at HOLDING: the item to be updated exists already and carries the
    // old secret, so the write has to replace a value and not just add one.
    case UPDATE_ITEM:
        call = [&] { return mgmtapi_update(0, target.c_str(), written.c_str()); };
        break;
    case UPDATE_WHOLE:
        // The list given has only the written item, which is also the only one stored, so the
        // update replaces the list without dropping another item.
        call = [&] { return mgmtapi_update(0, section.c_str(), whole(written).c_str()); };
        break;
    case ADD_AT_PARENT:
        // The section must be absent, because the call creates it together with its first item.
        before = NONE;
        call = [&] { return mgmtapi_add(0, c.parent, whole(written).c_str(), -1); };
        break;
    case INSERT:
        // The insert needs an item to stand in front of, so "m" is stored and the written item
        // goes before it. The two differ in name and number.
        before = HOLDING_OTHER;
        call = [&] { return mgmtapi_insert(0, item_path("m").c_str(), written.c_str()); };
        break;
    case UPDATE_ADD:
        // What is addressed must be missing, so that the call takes its adding half: for a list
        // the list exists without the item, for a section the section itself is missing. The
        // updating half has roads of its own.
        before = list ? EMPTY : NONE;
        call = [&] { return mgmtapi_update_add(0, target.c_str(), written.c_str()); };
        break;
    case ADD_DIRECT:
        before = list ? EMPTY : NONE;
        // The item is handed over without a list element around it, so the target is the list. A
        // section's fragment is the section itself, so its target is the parent.
        call = [&] { return mgmtapi_add_direct(0, list ? section.c_str() : c.parent, written.c_str(), -1); };
        break;
    case UPDATE_DIRECT:
        // Target and text are those of the public item update; only the entry point differs, so
        // both must end with the same stored value.
        call = [&] { return mgmtapi_update_direct(0, target.c_str(), written.c_str()); };
        break;
    case PROFILE: {
        // The new configuration differs from the one started in the case's section alone, which
        // carries the clear secret here and the old enciphered one there.
        const std::string given = configuration(c, whole(written));
        // The text is captured by value because it belongs to this block, which is left before the
        // call is made.
        call = [given] { return mgmtapi_update(0, "/profile", given.c_str()); };
        break;
    }
    }
    // What was stored earlier is in enciphered form, so neither the document nor the change log
    // can contain clear text from the preparation. Only an insert stores the item under the other
    // name.
    const std::string stored_item = item_of(c, before == HOLDING_OTHER ? "m" : c.name, enciphered(kOld));
    // An abstract list holds nothing but what its handler keeps there (its
    // items come from its public add); the mobile VPN handler needs the list
    // present, even for the whole section added at its parent.
    std::string stored_section;
    // For an abstract section that is no list, whole("") is the empty string, so the configuration
    // starts without that section whichever road is taken.
    if (before == EMPTY || abstract)
        stored_section = whole("");
    else if (before != NONE)
        stored_section = whole(stored_item);
    // A failed start returns from this function only; the loop of the test goes on with the next
    // road.
    ASSERT_EQ(start(configuration(c, stored_section)), 0);
    // The comparison relies on the order of the enumerators: both states that hold an item come
    // after EMPTY. The old item of an abstract list is added through the public call, so that its
    // concrete objects exist before the road is tried. In this way an update has something to
    // replace that was derived and not merely written into the configuration.
    if (abstract && list && before >= HOLDING && !direct) {
        ASSERT_EQ(mgmtapi_add(0, section.c_str(), stored_item.c_str(), -1), 0) << messages();
    }
    // The preparation is committed and its messages dropped, so that what messages() returns later
    // comes from the call under test.
    mgmtapi_commit(0);
    mgmtapi_free_errs(0);

    // A whole configuration is validated as one: every section by its own
    // schema, then the document-wide rules, which this small configuration
    // (stored forms of built-in policies, bare start-up sections) does not
    // pass.
    if (r == PROFILE) setenv("SKIP_VALIDATION", "1", 1);
    // These two roads are in the masks of abstract cases on purpose: the write must be refused and
    // leave nothing behind. Checking the text of the reason makes sure that the call failed
    // because of the abstract section and not because of some fault in the fragment.
    if (abstract && (r == PROFILE || r == INSERT)) {
        EXPECT_REFUSED_WITHOUT_TRACE(call());
        // The variable belongs to the whole process, so it is cleared on this early way out as
        // well; otherwise the roads that follow would run with it set. After an insert it was not
        // set, and clearing it changes nothing.
        unsetenv("SKIP_VALIDATION");
        EXPECT_NE(messages().find(r == PROFILE ? "keeps its abstract sections as stored" : "placed by its handler"),
                  std::string::npos)
            << messages();
        mgmtapi_close(0);
        return;
    }
    // The result is kept and examined only after the variable has been cleared, so a failing check
    // cannot leave it set for the next road.
    const int result = call();
    unsetenv("SKIP_VALIDATION");
    EXPECT_EQ(result, 0) << messages();
    // The index runs over the places and is also used for the derived paths, so the two lists must
    // be equally long and in the same order; the table test checks the length.
    for (size_t i = 0; i < c.places.size(); ++i) {
        // A public write of an abstract item is looked up at the concrete object: for abs-muvpn
        // and "n" the second place becomes
        // /profile/ike-policy-list/ike-policy[name='n_mu']/local-cert/psk. A direct write keeps
        // the fragment as it came, so the secret is looked up below the abstract item itself, as
        // it is in the other cases.
        const std::string at =
            abstract && !direct ? replaced(c.derived[i], "{name}", c.name) : target + "/" + c.places[i];
        // This shows more than that the clear text is gone: a secret that was dropped, left at its
        // old value or enciphered twice also fails. The comparison depends on the same secret
        // giving the same enciphered text each time.
        EXPECT_EQ(stored_text(at), enciphered(c.secret)) << at;
    }
    // The search covers the whole document, so it also finds a clear copy in a place no case
    // lists, such as a second derived object.
    EXPECT_EQ(get("/profile").find(c.secret), std::string::npos) << "the document holds the secret in clear";
    // The log is read apart from the document, because a write could store the enciphered form and
    // still record the text as it was given.
    EXPECT_EQ(change_log().find(c.secret), std::string::npos) << "the change log holds the secret in clear";
    // The configuration is closed so that the next road starts from its own and sees nothing of
    // this one.
    mgmtapi_close(0);
}

// All combinations run in one test. The checks after the call do not stop it, so one run reports
// every section and road that fails, and the trace tells which is which.
TEST_F(SecretRoads, EveryRoadStoresTheSecretOfEverySectionEnciphered) {
    for (const secret_case &c : cases())
        for (road r : kRoads) {
            // A case's mask is the only thing that decides which roads are run; a road left out is
            // passed over silently.
            if ((c.roads & r) == 0) continue;
            SCOPED_TRACE(std::string(c.section) + ", " + road_name(r));
            run(c, r);
        }
}

// Sections whose secrets the cases reach inside another: the same type,
// written as an item or a part of the section given.
const std::pair<const char *, const char *> kCoveredThrough[] = {
    {"ap", "ap-list"},
    {"ssid", "ssid-list"},
    {"hotspot", "hotspot-list"},
    {"wireguard-peer", "wireguard-peer-list"},
    {"app-list", "app-group-list"},
};

// No configuration is opened here: the test compares the table of cases with the generated list of
// secret paths, in both directions. Places that are no secret and sections without a case both
// fail.
TEST(SecretRoadsTable, EverySecretFieldOfTheSchemasHasACase) {
    const std::set<std::string> paths(mgmt_secret_paths, mgmt_secret_paths + mgmt_secret_path_count);
    // This collects section names, the first steps of the paths, and not the full paths.
    std::set<std::string> covered;
    for (const secret_case &c : cases()) {
        covered.insert(c.section);
        if (!c.derived.empty()) {
            // run reads the derived path with the index of the place, so a shorter list would be
            // read past its end. An empty list is allowed and marks a case that is not abstract.
            EXPECT_EQ(c.derived.size(), c.places.size()) << c.section;
        }
        for (const char *place : c.places) {
            // The schemas' paths start at the section, so the parent is left out. The ap-list case
            // gives ap-list/ap/password, and apt, having no item, gives apt/server/credential.
            const std::string path = std::string(c.section) + "/" + (c.item ? std::string(c.item) + "/" : "") + place;
            EXPECT_EQ(paths.count(path), 1u) << "a case's place holds no secret: " << path;
        }
    }
    // This must come after the loop over the cases, since it asks whether the section that stands
    // in has a case of its own. Only then does counting the inner name as covered mean something.
    for (const auto &[section, through] : kCoveredThrough) {
        EXPECT_EQ(covered.count(through), 1u) << section << " is covered through " << through << ", which has no case";
        covered.insert(section);
    }
    // The part before the first slash is compared: apt/server/credential asks for "apt" among the
    // covered names. A path in a section that has a case is thus covered by that case, and the
    // places listed there say which of its secrets are checked one by one.
    for (const std::string &path : paths)
        EXPECT_EQ(covered.count(path.substr(0, path.find('/'))), 1u) << "no case writes the secret at " << path;
}

}  // namespace
