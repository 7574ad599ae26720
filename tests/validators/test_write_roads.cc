// One change judged alike on every road that writes it: an add, an insert
// before a sibling, an update-or-add, an item update, the whole list or
// configuration given back with the change, and a validation of each of
// them; the unchanged write-back passes on the roads that take it. A whole
// write that leaves stored items out answers what their deletes answer.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "../core/wireguard_fixture.h"
#include "../hooks/network_fixture.h"
#include "closure_check.h"

namespace {

std::string schedule(const std::string &name, int from_hour, int to_hour) {
    return "<schedule>" + el("name", name) +
           "<type>0</type><schedule><member><day-of-week>1</day-of-week><period><member><on-flag>1</on-flag>" +
           el("from-hour", std::to_string(from_hour)) + "<from-min>0</from-min>" +
           el("to-hour", std::to_string(to_hour)) + "<to-min>0</to-min></member></period></member></schedule></schedule>";
}

std::string traffic(const std::string &name, long min, long max) {
    return "<traffic-mgmt>" + el("name", name) + "<bandwidth-conf><type>1</type>" +
           el("min-bandwidth", std::to_string(min)) + el("max-bandwidth", std::to_string(max)) +
           "</bandwidth-conf></traffic-mgmt>";
}

std::string auth_group(const std::string &name, const std::string &domain) {
    return "<auth-group>" + el("name", name) + "<auth-group-item><item><type>1</type>" + el("user-id", name) +
           el("auth-domain", domain) + "</item></auth-group-item></auth-group>";
}

// Every whole configuration of its release holds the global application
// action.
const std::string kGlobalAction =
    "<app-action-list><app-action><name>Global</name><property>0</property><fallthrough>Allow</fallthrough>"
    "</app-action></app-action-list>";
const std::string kExternalOnly = "<interface-list>" + net::physical("External", 0, 2) + "</interface-list>";

std::string auth_domain(const std::string &name, bool bad) {
    auto radius = [](const std::string &ip) {
        return "<radius><enabled>1</enabled>" + el("server-ip", ip) +
               "<server-port>1812</server-port><auth-method>1</auth-method><secret>s</secret><timeout>10</timeout>"
               "<retry>3</retry><group-attr-type>11</group-attr-type><deadtime>600</deadtime></radius>";
    };
    // The backup server repeats the primary one.
    return "<auth-domain>" + el("name", name) + "<type>1</type>" + radius("192.0.2.1") +
           radius(bad ? "192.0.2.1" : "192.0.2.2") + "</auth-domain>";
}

std::string proxy_action(const std::string &name, bool bad) {
    std::string domains = "<domain>a.example</domain>" + el("domain", bad ? "a.example" : "b.example");
    return proxy_test::action(name, 5,
                              "<https><google-apps-domains><enabled>true</enabled><domains>" + domains +
                                  "</domains></google-apps-domains><filter></filter><domain-name/></https>");
}

// The WireGuard interfaces are the branch-office and the mobile one; the
// refused one takes the trusted interface's address for its tunnel.
std::string wireguard_interface(const std::string &name, bool bad) {
    wg::interface_args a;
    a.name = name;
    if (name == "WireGuard Mobile VPN") {
        a.vpn_type = 2;
        a.device = "wg1";
        a.tunnel = "10.7.0.1";
        a.port = 51821;
    }
    if (bad) a.tunnel = "10.0.1.1";
    return wg::interface(a);
}

// The mobile interface refused takes the branch-office one's tunnel device.
std::string wireguard_device(const std::string &name, bool bad) {
    std::string interface = wireguard_interface(name, false);
    if (bad && name == "WireGuard Mobile VPN") interface.replace(interface.find("<tunnel-if-name>wg1<"), 20, "<tunnel-if-name>wg0<");
    return interface;
}

// Static routes r1, r2 and r3 to networks of their own; the refused one's
// destination is no network address.
std::string static_route(const std::string &name, bool bad) {
    const std::string dest = bad ? "10.0.0.7" : "10." + std::to_string(name.back() - '0') + ".0.0";
    return "<route-entry>" + el("name", name) + el("dest-address", dest) +
           el("mask", bad ? "255.255.255.0" : "255.255.0.0") +
           "<gateway-ip>10.0.1.254</gateway-ip><port-type>0</port-type><distance>1</distance><metric>1</metric>"
           "<card-id>0</card-id></route-entry>";
}

// Peers p1, p2 and p3, each with its own key and tunnel address; the
// refused one names an interface nobody configured.
std::string wireguard_peer(const std::string &name, bool bad) {
    wg::peer_args a;
    const int n = name.back() - '0';
    a.name = name;
    a.public_key = wg::key(n);
    a.tunnel = "10.8.0." + std::to_string(n + 1);
    if (bad) a.interface = "Nowhere";
    return wg::peer(a);
}

// Interfaces by name; the refused one takes an address of the trusted
// network.
std::string interface(const std::string &name, bool bad) {
    if (name == "External") return net::physical(name, 0, 2, 1, "198.51.100.1");
    if (name == "Trusted") return net::physical(name, 1, 1, 1, "10.0.1.1");
    const int number = name == "Optional" ? 2 : 3;
    return net::physical(name, number, 1, 1, bad ? "10.0.1.9" : "10.0." + std::to_string(number + 3) + ".1");
}

enum road { ADD, INSERT, UPDATE_ADD, ITEM_UPDATE, WHOLE, WHOLE_ADD, VALIDATE_ADD, VALIDATE_INSERT, VALIDATE_UPDATE,
            VALIDATE_WHOLE, VALIDATE_WHOLE_ADD };
const char *const kRoadNames[] = {"add", "insert", "update-or-add", "item update", "whole configuration",
                                  "whole configuration with the new item", "validate an add", "validate an insert",
                                  "validate an item update", "validate a whole configuration",
                                  "validate a whole configuration with the new item"};
const std::vector<road> kEveryRoad = {ADD,          INSERT,          UPDATE_ADD,      ITEM_UPDATE,
                                      WHOLE,        WHOLE_ADD,       VALIDATE_ADD,    VALIDATE_INSERT,
                                      VALIDATE_UPDATE, VALIDATE_WHOLE, VALIDATE_WHOLE_ADD};

// A list with stored items, and a change that its rows refuse: `bad` gives
// the item named as asked. The last stored item is the one changed in
// place, the new item is added before it.
struct row {
    const char *what;
    const char *list;  // the list's XPath below /profile
    const char *key;   // the items' key element
    std::vector<std::string> stored;
    std::string added;
    std::function<std::string(const std::string &name, bool bad)> item;
    int catalogue;     // the refusal's catalogue message
    std::string text;  // and its text
    std::string interfaces = kExternalOnly;  // the interface list, when it is not the row's list
    std::string sections = "";               // further sections the row's objects need
    std::string system = "";                 // further system settings
    bool whole_lists = false;                // whether its rows judge a list given whole
    std::string tag = "";                    // the items' element, when it is not the list's name less "-list"
    bool in_system = false;                  // a list of the system settings
    std::vector<road> roads = kEveryRoad;    // the roads a change of its kind takes
};

// What a WireGuard interface's add writes besides itself.
const std::string kWireguardSections = "<alias-list/><service-list/><abs-policy-list/><policy-list/>";
const std::string kStoredWireguardVpn =
    "<wireguard-interface-list>" + wg::interface({}) + "</wireguard-interface-list>";

const row kRows[] = {
    {"a schedule ending before it starts", "schedule-list", "name", {"one", "two"}, "new",
     [](const std::string &n, bool bad) { return bad ? schedule(n, 9, 8) : schedule(n, 8, 12); }, 23,
     "End time should be later than start time"},
    {"a traffic action whose maximum is below its guarantee", "traffic-mgmt-list", "name", {"one", "two"}, "new",
     [](const std::string &n, bool bad) { return bad ? traffic(n, 100, 50) : traffic(n, 50, 100); }, 438,
     "The Maximum bandwidth setting cannot be lower than the Guaranteed bandwidth setting"},
    {"an auth group of an unconfigured server", "auth-group-list", "name", {"one", "two"}, "new",
     [](const std::string &n, bool bad) { return auth_group(n, bad ? "Nowhere" : "Kelbryn-DB"); }, 92,
     "Authentication server Nowhere is not configured"},
    {"an auth server whose backup repeats the primary", "auth-domain-list", "name", {"one", "two"}, "new",
     auth_domain, 581, "The backup IP must be different than the primary IP.", kExternalOnly, "", "", true},
    {"a proxy action repeating an allowed domain", "proxy-action-list", "proxy-name", {"one", "two"}, "new",
     proxy_action, 522, "There are duplicated entries for a.example in Google Apps allowed domains list.",
     kExternalOnly,
     "<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms/>"
     "</alarm-action-sub-list></alarm-action-list><proxy-helper-list>" +
         proxy_test::ctspam_helper() + "</proxy-helper-list><abs-policy-list/><policy-list/>"},
    {"a WireGuard interface on an address in use", "wireguard-interface-list", "name", {"WireGuard VPN"},
     "WireGuard Mobile VPN", wireguard_interface, 609, "duplicate wgvpn tunnel-if-address exists",
     wg::appliance_interfaces(), kWireguardSections, net::kNetworkSystem},
    {"a WireGuard peer of an unknown interface", "wireguard-peer-list", "name", {"p1", "p2"}, "p3", wireguard_peer,
     100, "wgvpn interface 'Nowhere' not found", wg::appliance_interfaces(),
     kWireguardSections + kStoredWireguardVpn, net::kNetworkSystem, true},
    {"a second WireGuard interface on the tunnel device in use", "wireguard-interface-list", "name", {"WireGuard VPN"},
     "WireGuard Mobile VPN", wireguard_device, 0, "wgvpn wireguard tunnel interface 'wg0' already exists",
     wg::appliance_interfaces(), kWireguardSections,
     net::kNetworkSystem, false, "", false,
     {ADD, INSERT, UPDATE_ADD, WHOLE_ADD, VALIDATE_ADD, VALIDATE_INSERT, VALIDATE_WHOLE_ADD}},
    {"a static route to no network address", "route", "name", {"r1", "r2"}, "r3", static_route, 90,
     "IP address 10.0.0.7/24 is not a network address.", kExternalOnly, "", "", true, "route-entry", true},
    {"an interface on the trusted network's addresses", "interface-list", "name", {"External", "Trusted", "Optional"},
     "Lab", interface, 126, "The IP address 10.0.1.9 is on the network of interface Trusted.", "", net::kNetworkBody,
     net::kNetworkSystem},
};


}  // namespace

class WriteRoadsTest : public AbsObjectTest {
protected:
    void open_named();
    void open_in_use();
    void open_row(const row &r) {
        const std::string list = r.list;
        tag_ = r.tag.empty() ? list.substr(list.rfind('/') + 1, list.size() - list.rfind('/') - 6) : r.tag;
        list_ = std::string(r.in_system ? "/profile/system-parameters/" : "/profile/") + list;
        key_ = r.key;
        // The sections start-up adds are its own, so that the whole
        // configuration is one its schemas take.
        const std::string stored = stored_list(r, false);
        ASSERT_EQ(start("<profile><for-version>12.1.0</for-version><system-parameters>" + r.system +
                        (r.in_system ? stored : "") + "</system-parameters>" + r.interfaces + kGlobalAction +
                        r.sections + (r.in_system ? "" : stored) + "</profile>"),
                  0);
        mgmtapi_free_errs(0);
    }
    // The list as stored, or with its last item changed.
    std::string stored_list(const row &r, bool changed) {
        std::string items;
        for (const std::string &name : r.stored) items += r.item(name, changed && &name == &r.stored.back());
        return "<" + std::string(r.list) + ">" + items + "</" + r.list + ">";
    }
    std::string item_xpath(const std::string &name) { return list_ + "/" + tag_ + "[" + key_ + "='" + name + "']"; }

    // The road's answer for the refused change.
    int write(road how, const row &r) {
        const std::string added = r.item(r.added, true), changed = r.item(r.stored.back(), true);
        const std::string last = item_xpath(r.stored.back());
        switch (how) {
        case ADD: return mgmtapi_add(0, list_.c_str(), added.c_str(), -1);
        case INSERT: return mgmtapi_insert(0, last.c_str(), added.c_str());
        case UPDATE_ADD: return mgmtapi_update_add(0, item_xpath(r.added).c_str(), added.c_str());
        case ITEM_UPDATE: return mgmtapi_update(0, last.c_str(), changed.c_str());
        case WHOLE: return mgmtapi_update(0, "/profile", changed_whole(r).c_str());
        case WHOLE_ADD: return mgmtapi_update(0, "/profile", read_with("/profile", list_, added, false).c_str());
        case VALIDATE_WHOLE: return mgmtapi_validate(0, "/profile", changed_whole(r).c_str());
        case VALIDATE_WHOLE_ADD:
            return mgmtapi_validate(0, "/profile", read_with("/profile", list_, added, false).c_str());
        case VALIDATE_ADD: return mgmtapi_validate(0, list_.c_str(), added.c_str());
        case VALIDATE_INSERT: return mgmtapi_validate(0, item_xpath(r.added).c_str(), added.c_str());
        case VALIDATE_UPDATE: return mgmtapi_validate(0, last.c_str(), changed.c_str());
        }
        return 0;
    }

    // What `read_at` reads, with `fragment` put in place of the node
    // `place` selects there, or appended to it.
    std::string read_with(const char *read_at, const std::string &place, const std::string &fragment, bool replace) {
        const std::string whole = read(read_at);
        unique_doc doc(xmlReadMemory(whole.data(), int(whole.size()), nullptr, nullptr, 0));
        unique_doc changed(xmlReadMemory(fragment.data(), int(fragment.size()), nullptr, nullptr, 0));
        if (!doc || !changed) return whole;
        xpath_select stored(doc.get(), place.c_str());
        if (stored.empty()) return whole;
        xmlNodePtr node = xmlDocCopyNode(xmlDocGetRootElement(changed.get()), doc.get(), 1);
        if (replace)
            xmlFreeNode(xmlReplaceNode(stored[0], node));
        else
            xmlAddChild(stored[0], node);
        xmlChar *text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc.get(), &text, &size);
        std::string out(reinterpret_cast<const char *>(text), size_t(size));
        xmlFree(text);
        return out;
    }
    // The node at `at` as read, less the node `place` selects in it.
    std::string read_without(const char *at, const std::string &place, const std::string &also = "") {
        const std::string whole = read("/profile");
        unique_doc doc(xmlReadMemory(whole.data(), int(whole.size()), nullptr, nullptr, 0));
        if (!doc) return whole;
        for (const std::string *xpath : {&place, &also}) {
            if (xpath->empty()) continue;
            xpath_select left_out(doc.get(), xpath->c_str());
            if (left_out.empty()) return whole;
            xmlUnlinkNode(left_out[0]);
            xmlFreeNode(left_out[0]);
        }
        xpath_select written(doc.get(), at);
        if (written.empty()) return whole;
        std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> text(xmlBufferCreate(), &xmlBufferFree);
        xmlNodeDump(text.get(), doc.get(), written[0], 0, 0);
        return reinterpret_cast<const char *>(xmlBufferContent(text.get()));
    }
    std::string changed_whole(const row &r) {
        return read_with("/profile", item_xpath(r.stored.back()), r.item(r.stored.back(), true), true);
    }

    // The closure law after an accepted call: what was sound before it
    // (`before`, closure::of(0).sound then) is sound after it.
    void expect_closure(bool before) {
        if (!before) return;
        const closure::verdict after = closure::of(0);
        EXPECT_TRUE(after.sound) << after.why;
    }

    std::string tag_, list_, key_;
};

TEST_F(WriteRoadsTest, EveryRoadRefusesWhatAnAddRefuses) {
    for (const row &r : kRows) {
        for (road how : r.roads) {
            SCOPED_TRACE(std::string(r.what) + " by " + kRoadNames[how]);
            open_row(r);
            const std::string before = saved(), log = change_log();
            EXPECT_NE(write(how, r), 0);
            EXPECT_TRUE(r.catalogue == 0 || has_code(0, r.catalogue)) << messages();
            EXPECT_TRUE(r.text.empty() || has_error(0, r.text)) << messages();
            EXPECT_TRUE(saved() == before) << "something was stored";
            EXPECT_TRUE(change_log() == log) << "something was logged";
            mgmtapi_close(0);
        }
    }
}

// A whole list given back: as stored it passes and leaves every stored
// byte; changed, it is refused by the rows that judge a whole list, or,
// where they judge one item, saying what is written instead; its
// validation answers the same.
TEST_F(WriteRoadsTest, AWholeListIsTakenBackAsStoredAndAChangedOneSaysWhatToWrite) {
    for (const row &r : kRows) {
        // Rows whose change is no change of a stored item in place.
        if (std::find(r.roads.begin(), r.roads.end(), ITEM_UPDATE) == r.roads.end()) continue;
        SCOPED_TRACE(r.what);
        open_row(r);
        const bool sound = closure::of(0).sound;
        const std::string before = saved(), stored = read(list_.c_str()), changed = stored_list(r, true);
        EXPECT_EQ(mgmtapi_validate(0, list_.c_str(), stored.c_str()), 0) << messages();
        EXPECT_EQ(mgmtapi_update(0, list_.c_str(), stored.c_str()), 0) << messages();
        EXPECT_TRUE(saved() == before) << "the list given back changed what is stored";
        expect_closure(sound);
        const std::string log = change_log(), kept = saved();
        const std::string says = "A changed " + std::string(r.list) + " is judged item by item: write its " + tag_ +
                                 " items at their own XPaths, or its section or /profile whole";
        for (bool validate : {true, false}) {
            SCOPED_TRACE(validate ? "validated" : "written");
            EXPECT_NE(validate ? mgmtapi_validate(0, list_.c_str(), changed.c_str())
                               : mgmtapi_update(0, list_.c_str(), changed.c_str()),
                      0);
            if (r.whole_lists) {
                EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
                EXPECT_TRUE(r.text.empty() || has_error(0, r.text)) << messages();
            } else {
                EXPECT_TRUE(has_error(0, says)) << messages();
            }
        }
        EXPECT_TRUE(saved() == kept) << "something was stored";
        EXPECT_TRUE(change_log() == log) << "something was logged";
        mgmtapi_close(0);
    }
}

// A validation tries its write and takes it back: what passes is stored by
// the write alone, an item given back as stored passes, schema errors keep
// their own answer.
TEST_F(WriteRoadsTest, AValidationLeavesNothingAndAnswersAsItsWrite) {
    const row &r = kRows[0];
    open_row(r);
    const bool sound = closure::of(0).sound;
    const std::string before = saved(), log = change_log();
    const struct {
        const char *what;
        std::string xpath, fragment;
        int answer;
    } cases[] = {
        {"a new item at its list", list_, r.item("new", false), 0},
        {"a new item at its own place", item_xpath("new"), r.item("new", false), 0},
        {"an item given back as stored", item_xpath("two"), r.item("two", false), 0},
        {"a second item of a stored key", list_, r.item("two", false), 1},
        {"an item its schema refuses", list_, "<schedule><name>x</name><type>nine</type></schedule>", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mgmtapi_validate(0, c.xpath.c_str(), c.fragment.c_str()), c.answer) << messages();
        EXPECT_TRUE(saved() == before) << "something was stored";
        EXPECT_TRUE(change_log() == log) << "something was logged";
        if (c.answer == 0) expect_closure(sound);
    }
}

// A whole configuration read and given back passes on both roads and
// leaves every stored byte; it changes nothing, so nothing is logged.
TEST_F(WriteRoadsTest, AWholeConfigurationGivenBackAsReadPasses) {
    for (const row &r : kRows) {
        SCOPED_TRACE(r.what);
        open_row(r);
        const bool sound = closure::of(0).sound;
        const std::string before = saved(), log = change_log(), whole = read("/profile");
        EXPECT_EQ(mgmtapi_validate(0, "/profile", whole.c_str()), 0) << messages();
        EXPECT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
        EXPECT_TRUE(saved() == before) << "something was stored";
        EXPECT_EQ(change_log(), log);
        expect_closure(sound);
        mgmtapi_close(0);
    }
}

// A section written at its parent or inside a whole configuration is
// judged by its own rows.
TEST_F(WriteRoadsTest, ASectionWrittenAtAnAncestorIsJudgedByItsRows) {
    const std::string ntp = "<ntp-conf><ntp-enabled>1</ntp-enabled><ntp-server-list/></ntp-conf>";
    const char *kText = "At least one NTP server is required";
    open_row(kRows[0]);
    const std::string before = saved();
    const struct {
        const char *what;
        std::function<int()> call;
    } roads[] = {
        {"an add at its parent", [&] { return mgmtapi_add(0, "/profile/system-parameters", ntp.c_str(), -1); }},
        {"the whole configuration",
         [&] {
             const std::string whole = read_with("/profile", "/profile/system-parameters", ntp, false);
             return mgmtapi_update(0, "/profile", whole.c_str());
         }},
        {"a validation of the add",
         [&] { return mgmtapi_validate(0, "/profile/system-parameters", ntp.c_str()); }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.what);
        EXPECT_NE(road.call(), 0);
        EXPECT_TRUE(has_error(0, kText)) << messages();
        EXPECT_TRUE(saved() == before) << "something was stored";
        mgmtapi_free_errs(0);
    }
}

// A list whose items have no key, inside the system settings, is judged
// whole by its rows however it is written: added at its parent, in place,
// inside a whole configuration, or validated as any of them.
TEST_F(WriteRoadsTest, AListInsideASectionIsJudgedOnEveryRoad) {
    const std::string site = "<exception-ip><ip-type>1</ip-type><domain>a.example</domain><description>x</description>"
                             "<reason>0</reason></exception-ip>";
    const std::string sites = "<blocked-ip-exception-list>" + site + site + "</blocked-ip-exception-list>";
    const std::string servers = "<dns-server-list><dns-entry>10.0.0.1</dns-entry><dns-entry>10.0.0.1</dns-entry>"
                                "</dns-server-list>";
    const char *const kSystem = "/profile/system-parameters";
    const char *const kServers = "/profile/system-parameters/dns-server-list";
    const struct {
        const char *what;
        std::function<int()> call;
        const char *text;
    } roads[] = {
        {"sites added at their parent", [&] { return mgmtapi_add(0, kSystem, sites.c_str(), -1); },
         "Duplicate blocked site exception a.example exists."},
        {"sites validated at their parent", [&] { return mgmtapi_validate(0, kSystem, sites.c_str()); },
         "Duplicate blocked site exception a.example exists."},
        {"sites in a whole configuration",
         [&] { return mgmtapi_update(0, "/profile", read_with("/profile", kSystem, sites, false).c_str()); },
         "Duplicate blocked site exception a.example exists."},
        {"sites in a whole configuration validated",
         [&] { return mgmtapi_validate(0, "/profile", read_with("/profile", kSystem, sites, false).c_str()); },
         "Duplicate blocked site exception a.example exists."},
        {"servers validated at their parent", [&] { return mgmtapi_validate(0, kSystem, servers.c_str()); },
         "'10.0.0.1' already exists."},
        {"servers updated", [&] { return mgmtapi_update(0, kServers, servers.c_str()); }, "'10.0.0.1' already exists."},
        {"servers in a whole configuration",
         [&] { return mgmtapi_update(0, "/profile", read_with("/profile", kServers, servers, true).c_str()); },
         "'10.0.0.1' already exists."},
        {"servers in a whole configuration validated",
         [&] { return mgmtapi_validate(0, "/profile", read_with("/profile", kServers, servers, true).c_str()); },
         "'10.0.0.1' already exists."},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.what);
        ASSERT_EQ(start("<profile><for-version>12.1.0</for-version><system-parameters>"
                        "<dns-server-list><dns-entry>10.0.0.9</dns-entry></dns-server-list></system-parameters>" +
                        kExternalOnly + kGlobalAction + "</profile>"),
                  0);
        mgmtapi_free_errs(0);
        const std::string before = saved(), log = change_log();
        EXPECT_NE(road.call(), 0);
        EXPECT_TRUE(has_error(0, road.text)) << messages();
        EXPECT_TRUE(has_code(0, 71)) << messages();
        EXPECT_TRUE(saved() == before) << "something was stored";
        EXPECT_TRUE(change_log() == log) << "something was logged";
        mgmtapi_close(0);
    }
}

// ---- items a whole write leaves out -------------------------------------------

namespace {

// Objects of several kinds, some in use: an application action falls
// through to "ByApp", a service group holds "Grouped", an auth group's
// server is "RAD", "Any" is built in.
const std::string kNamedObjects =
    "<app-action-list><app-action><name>Global</name><property>0</property><fallthrough>Allow</fallthrough>"
    "</app-action><app-action><name>apps</name><property>0</property><fallthrough>Allow</fallthrough>"
    "<fallthrough-traffic-mgmt>ByApp</fallthrough-traffic-mgmt></app-action></app-action-list>"
    "<traffic-mgmt-list>" + traffic("ByApp", 50, 100) + traffic("Idle", 50, 100) + "</traffic-mgmt-list>"
    "<service-list><service><name>Grouped</name><idle-timeout>0</idle-timeout></service><service><name>Group</name>"
    "<service-item><member><type>2</type><service-group-name>Grouped</service-group-name></member></service-item>"
    "<idle-timeout>0</idle-timeout></service><service><name>Free</name><idle-timeout>0</idle-timeout></service>"
    "</service-list>"
    "<alias-list>" + policy_fixture::alias_any("Any", "Any") + "</alias-list>"
    "<auth-domain-list>" + auth_domain("RAD", false) + auth_domain("Spare", false) + "</auth-domain-list>"
    "<auth-group-list>" + auth_group("staff", "RAD") + "</auth-group-list>";

// Objects in use that the whole configuration's own check also sees named:
// the alias "Inner" is a member of "Outer", the service "Web" and the
// built-in alias "Any" are named by a policy and its entry, the proposal
// "ESP" by a tunnel.
const std::string kNamedInUse =
    "<alias-list>" + policy_fixture::alias_any("Any", "Any") +
    "<alias><name>Inner</name><property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
    "<address>Any</address><interface>Any</interface></alias-member></alias-member-list></alias>"
    "<alias><name>Outer</name><property>0</property><alias-member-list><alias-member><type>2</type>"
    "<alias-name>Inner</alias-name></alias-member></alias-member-list></alias></alias-list>"
    "<service-list><service><name>Web</name><idle-timeout>0</idle-timeout></service></service-list>"
    "<abs-policy-list><abs-policy><name>Web</name><property>0</property><service>Web</service><type>Firewall</type>"
    "<enabled>true</enabled><firewall>Allow</firewall><from-alias-list><alias>Any</alias></from-alias-list>"
    "<to-alias-list><alias>Any</alias></to-alias-list>" + policy_fixture::settings_xml({}) +
    "<policy-list><policy>Web-00</policy></policy-list></abs-policy></abs-policy-list><policy-list><policy>"
    "<name>Web-00</name><property>0</property><from-alias-list><alias>Any</alias></from-alias-list><to-alias-list>"
    "<alias>Any</alias></to-alias-list><service>Web</service><firewall>1</firewall><user-firewall>0</user-firewall>"
    "<qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type><dscp-value>0"
    "</dscp-value></marking-method><priority-method>0</priority-method></qos-marking>"
    "<using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>1</log></policy>"
    "</policy-list>"
    "<ipsec-proposal-list><ipsec-proposal><name>ESP</name><type>1</type><esp-transform><member><encryp-algm>12"
    "</encryp-algm><auth-algm>5</auth-algm><encryp-key-length>32</encryp-key-length></member></esp-transform>"
    "</ipsec-proposal></ipsec-proposal-list><ipsec-action-list><ipsec-action><name>T</name>"
    "<ipsec-proposal><member>ESP</member></ipsec-proposal></ipsec-action></ipsec-action-list>";

// Device settings and DNS servers, which no delete removes.
const std::string kKeptSettings =
    "<device-conf><for-model>T20</for-model><system-contact>ops</system-contact><system-name>fw1</system-name>"
    "<location>lab</location><email>ops@example.com</email><time-zone>3</time-zone><domain-name>example.com"
    "</domain-name></device-conf><dns-server-list><dns-entry>10.0.0.53</dns-entry></dns-server-list>";

enum drop_road { LIST, PROFILE, PROFILE_VALIDATED };

struct drop_case {
    const char *what;
    std::string left_out;  // the stored node the write leaves out
    std::string judged;    // the delete whose answer the write gives
    std::vector<drop_road> roads;
    bool in_use = false;  // on the configuration whose objects its check also sees named
};

}  // namespace

void WriteRoadsTest::open_named() {
    ASSERT_EQ(start("<profile><for-version>12.1.0</for-version><system-parameters>" + kKeptSettings +
                    "</system-parameters>" + kExternalOnly + kNamedObjects + "</profile>"),
              0);
    mgmtapi_free_errs(0);
}

void WriteRoadsTest::open_in_use() {
    ASSERT_EQ(start("<profile><for-version>12.1.0</for-version><system-parameters>" + kKeptSettings +
                    "</system-parameters>" + kExternalOnly + kGlobalAction + kNamedInUse + "</profile>"),
              0);
    mgmtapi_free_errs(0);
}

// A whole list or configuration that leaves stored items out answers what
// the deletes of those items answer, nothing stored when they refuse.
TEST_F(WriteRoadsTest, AnItemLeftOutIsJudgedAsItsDelete) {
    const std::string action = "/profile/traffic-mgmt-list/traffic-mgmt[name='ByApp']";
    const std::string grouped = "/profile/service-list/service[name='Grouped']";
    const std::string rad = "/profile/auth-domain-list/auth-domain[name='RAD']";
    const std::string spare = "/profile/auth-domain-list/auth-domain[name='Spare']";
    const std::string kDeviceConf = "/profile/system-parameters/device-conf";
    const std::string kDnsServers = "/profile/system-parameters/dns-server-list";
    const std::string inner = "/profile/alias-list/alias[name='Inner']", any = "/profile/alias-list/alias[name='Any']";
    const std::string web = "/profile/service-list/service[name='Web']";
    const std::string esp = "/profile/ipsec-proposal-list/ipsec-proposal[name='ESP']";
    const drop_case cases[] = {
        {"an action an application action falls through to", action, action, {LIST, PROFILE, PROFILE_VALIDATED}},
        {"a list left out whole with an action in use", "/profile/traffic-mgmt-list", action,
         {PROFILE, PROFILE_VALIDATED}},
        {"a service of a group", grouped, grouped, {LIST, PROFILE, PROFILE_VALIDATED}},
        {"a built-in alias", "/profile/alias-list/alias[name='Any']", "/profile/alias-list/alias[name='Any']",
         {PROFILE, PROFILE_VALIDATED}},
        {"an auth server a group names", rad, rad, {LIST, PROFILE, PROFILE_VALIDATED}},
        {"a free auth server", spare, spare, {LIST, PROFILE, PROFILE_VALIDATED}},
        {"a free action", "/profile/traffic-mgmt-list/traffic-mgmt[name='Idle']",
         "/profile/traffic-mgmt-list/traffic-mgmt[name='Idle']", {LIST, PROFILE, PROFILE_VALIDATED}},
        {"the device settings", kDeviceConf, kDeviceConf, {PROFILE, PROFILE_VALIDATED}},
        {"the DNS servers", kDnsServers, kDnsServers, {PROFILE, PROFILE_VALIDATED}},
        {"an alias another alias holds", inner, inner, {LIST, PROFILE, PROFILE_VALIDATED}, true},
        {"the built-in alias a policy names", any, any, {LIST, PROFILE, PROFILE_VALIDATED}, true},
        {"a service a policy names", web, web, {LIST, PROFILE, PROFILE_VALIDATED}, true},
        {"a proposal a tunnel names", esp, esp, {LIST, PROFILE, PROFILE_VALIDATED}, true},
    };
    for (const drop_case &c : cases) {
        auto open_case = [&] { c.in_use ? open_in_use() : open_named(); };
        // What the delete answers, entry by entry.
        open_case();
        const int deleted = mgmtapi_delete(0, c.judged.c_str());
        std::vector<std::pair<int, std::string>> answer;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) answer.emplace_back(e->code, e->text);
        mgmtapi_close(0);
        for (drop_road road : c.roads) {
            SCOPED_TRACE(std::string(c.what) + (road == LIST ? " by its list" : road == PROFILE ? " by /profile" : " validated"));
            open_case();
            const bool sound = closure::of(0).sound;
            const std::string before = saved(), log = change_log();
            const std::string at = road == LIST ? c.left_out.substr(0, c.left_out.rfind('/')) : "/profile";
            const std::string whole = read_without(at.c_str(), c.left_out);
            const int rc = road == PROFILE_VALIDATED ? mgmtapi_validate(0, at.c_str(), whole.c_str())
                                                     : mgmtapi_update(0, at.c_str(), whole.c_str());
            if (deleted == 0) {
                EXPECT_EQ(rc, 0) << messages();
                EXPECT_EQ(count(c.judged), road == PROFILE_VALIDATED ? 1 : 0);
                expect_closure(sound);
            } else {
                EXPECT_NE(rc, 0);
                for (const auto &[code, text] : answer) {
                    bool found = false;
                    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr && !found; e = e->next)
                        found = e->code == code && text == e->text;
                    EXPECT_TRUE(found) << code << " " << text << "\n" << messages();
                }
                // Nothing another rule would say first takes the delete's place.
                for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) {
                    bool said = false;
                    for (const auto &[code, text] : answer) said = said || (e->code == code && text == e->text);
                    EXPECT_TRUE(said) << e->code << " " << e->text;
                }
                EXPECT_TRUE(saved() == before) << "something was stored";
                EXPECT_TRUE(change_log() == log) << "something was logged";
            }
            mgmtapi_close(0);
        }
    }
}

// An item left out is judged on what the call leaves: its only user changed
// by the same write names it no more.
TEST_F(WriteRoadsTest, AnItemLeftOutIsJudgedOnWhatTheCallLeaves) {
    open_named();
    const std::string whole = read_without("/profile", "/profile/traffic-mgmt-list/traffic-mgmt[name='ByApp']",
                                           "/profile/app-action-list/app-action[name='apps']/fallthrough-traffic-mgmt");
    EXPECT_EQ(mgmtapi_validate(0, "/profile", whole.c_str()), 0) << messages();
    const bool sound = closure::of(0).sound;
    EXPECT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/traffic-mgmt-list/traffic-mgmt"), 1);
    expect_closure(sound);
}
