// Changes of a stored interface's state that other configuration depends
// on: disabling, renaming, enabling a loopback in drop-in mode, and type
// changes under hotspots, the mobile-security alias and the interface's own
// alias.
#include <vector>

#include "../hooks/interface_object_fixture.h"
#include "interface_checks_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace {

const std::string kDropIn =
    "<transparent-mode><system-ip>10.0.1.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
    "<system-gateway>10.0.1.254</system-gateway><drop-in-mode>1</drop-in-mode></transparent-mode>";

// A bridge over eth5.
std::string bridge_over_eth5() {
    return "<interface><name>Bridge</name><property>0</property><if-item-list><item><item-type>6</item-type>"
           "<bridge-if><if-num>30</if-num><if-dev-name>br0</if-dev-name><member-list><member><if-num>5</if-num>"
           "<if-dev-name>eth5</if-dev-name></member></member-list><ip>10.0.30.1</ip><netmask>255.255.255.0</netmask>"
           "<security-zone>1</security-zone></bridge-if></item></if-item-list></interface>";
}

// A wireless interface on ath0 of the given role.
std::string wireless_on_ath0(const std::string &name, int role, int enable) {
    return net::interface_of(name, 7,
                             "<wireless-if>" + el("enable", std::to_string(enable)) +
                                 "<if-dev-name>ath0</if-dev-name>" + el("if-property", std::to_string(role)) +
                                 "<ip>10.0.5.1</ip><netmask>255.255.255.128</netmask></wireless-if>");
}

// The stored interfaces every case starts from.
std::string stored_interfaces() {
    return net::physical("External", 0, 2, 1, "203.0.113.1") + net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
           net::physical("Port5", 5, 1, 1, "0.0.0.0") + bridge_over_eth5();
}

// The name goes into a single-quoted predicate unescaped, so a name holding a single quote would
// end the predicate early.
std::string path(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

}  // namespace

class InterfaceStateChecksTest : public InterfaceChecksTest {};

TEST_F(InterfaceStateChecksTest, UpdatesOfStoredInterfaces) {
    // The target picks the stored interface by its current name, while the fragment carries the
    // new state with its own name. The two differ only in the rename row: target Trusted, fragment
    // named External. A nonzero result selects the refusal branch; empty codes or text mean that
    // nothing specific is compared.
    struct row {
        const char *what;
        std::string interfaces, body, system;
        std::string target, fragment;
        int result;
        std::vector<int> codes;
        std::string text;
    } rows[] = {
        {"disabling a bridge member names the bridge", stored_interfaces(), "", "", "Port5",
         net::physical("Port5", 5, 1, 0), -1, {152}, "Interface 'Port5' is specified in the Bridge settings."},
        {"disabling a port nothing uses", stored_interfaces(), "", "", "Trusted",
         net::physical("Trusted", 1, 1, 0, "10.0.1.1"), 0, {}, ""},
        {"drop-in mode keeps one enabled interface",
         net::physical("External", 0, 2, 0, "203.0.113.1") + net::physical("Trusted", 1, 1, 1, "10.0.1.1"), "", kDropIn,
         "Trusted",
         net::physical("Trusted", 1, 1, 0, "10.0.1.1"), -1, {346},
         "In drop-in/bridge mode, at least one interface must be enabled."},
        {"drop-in mode with another enabled interface", stored_interfaces(), "", kDropIn, "Trusted",
         net::physical("Trusted", 1, 1, 0, "10.0.1.1"), 0, {}, ""},
        {"disabling an interface the mobile-security alias names", stored_interfaces(),
         absv::stored_alias("QV-Mobile-Security", {{"Any", "Any", "Trusted", ""}}), "", "Trusted",
         net::physical("Trusted", 1, 1, 0, "10.0.1.1"), -1, {152},
         "Interface 'Trusted' is specified in the Mobile Security settings."},
        {"renaming to a taken name", stored_interfaces(), "", "", "Trusted",
         net::physical("External", 1, 1, 1, "10.0.1.1"), -1, {429},
         "The name, External, is already assigned to an interface. You must use a different name."},
        {"keeping the name", stored_interfaces(), "", "", "Trusted", net::physical("Trusted", 1, 1, 1, "10.0.1.1"), 0,
         {}, ""},
        {"a type the mobile-security alias cannot use", stored_interfaces(),
         absv::stored_alias("QV-Mobile-Security", {{"Any", "Any", "Trusted", ""}}), "", "Trusted",
         net::physical("Trusted", 1, 4, 1, "10.0.1.1"), -1, {521},
         "Interface Trusted is specified in the Mobile Security settings. You can only set the interface type to "
         "Trusted, Optional, or Custom."},
        {"custom is a type the mobile-security alias can use", stored_interfaces(),
         absv::stored_alias("QV-Mobile-Security", {{"Any", "Any", "Trusted", ""}}), "", "Trusted",
         net::physical("Trusted", 1, 8, 1, "10.0.1.1"), 0, {}, ""},
        {"the interface's own alias is still named", stored_interfaces(),
         absv::stored_alias("Trusted", {{"Any", "Any", "Trusted", ""}}) +
             absv::stored_alias("Other", {{"", "", "", "Trusted"}}),
         "", "Trusted", net::physical("Trusted", 1, 4, 1, "10.0.1.1"), -1, {}, ""},
        {"the interface's own alias is free", stored_interfaces(),
         absv::stored_alias("Trusted", {{"Any", "Any", "Trusted", ""}}), "", "Trusted",
         net::physical("Trusted", 1, 4, 1, "10.0.1.1"), 0, {}, ""},
    };
    // A row opens its own session and closes it at the end, so an update accepted in one row
    // cannot change the stored interfaces the next one starts from.
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The aliases are wrapped here, so a row without any still gets an alias-list, just an
        // empty one.
        open_network(r.interfaces, "<alias-list>" + r.body + "</alias-list>", r.system);
        if (r.result != 0) {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, path(r.target).c_str(), r.fragment.c_str()));
        } else {
            EXPECT_EQ(mgmtapi_update(0, path(r.target).c_str(), r.fragment.c_str()), 0) << messages();
        }
        // Read before the session is closed, since the codes belong to session 0.
        std::vector<int> codes = error_codes(0);
        for (int code : r.codes) EXPECT_TRUE(has_code(0, code)) << code << "\n" << messages();
        if (!r.text.empty()) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        // Covers the row where another alias still names the interface's own alias: it expects a
        // refusal but pins neither code nor text, so at least some code has to be there.
        if (r.result != 0 && r.codes.empty()) {
            EXPECT_FALSE(codes.empty()) << "a refusal without a reason";
        }
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceStateChecksTest, AddedInterfaces) {
    // A code of 0 means no particular code is expected, not that the add succeeds: the last row is
    // refused with -1 and still has code 0.
    struct row {
        const char *what;
        std::string system, fragment;
        int result;
        int code;
        std::string text;
    } rows[] = {
        {"an enabled loopback in drop-in mode", kDropIn, net::loopback("Loop"), -1, 538,
         "You cannot enable a loopback interface when the network mode is set to Drop-in or Bridge."},
        {"an enabled loopback in routed mode", "", net::loopback("Loop"), 0, 0, ""},
        {"an add never runs the rename check", "", net::physical("External", 3, 1, 1, "10.0.3.1"), -1, 0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The same loopback fragment is refused or accepted depending on the system argument
        // alone: with the drop-in settings it gives -1 and 538, with an empty string it gives 0.
        open_network(stored_interfaces(), "", r.system);
        EXPECT_EQ(mgmtapi_add(0, "/profile/interface-list", r.fragment.c_str(), -1), r.result) << messages();
        if (r.code != 0) {
            EXPECT_TRUE(has_code(0, r.code)) << messages();
        }
        if (!r.text.empty()) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        // 429 is what an update reports on renaming to a taken name. Adding a second External on
        // port 3 is refused too, but it has to be for some other reason, so this must hold in all
        // rows.
        EXPECT_FALSE(has_code(0, 429));
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceStateChecksTest, WirelessTypeUnderAHotspot) {
    // The hotspot refers to the device ath0 and not to the name Air, so the check has to get from
    // the interface's device to the hotspot. The message then names the interface.
    const std::string hotspot =
        "<hotspot><name>Guests</name><wireless-hotspot><enabled>1</enabled><if-name-list><if-dev-name>ath0"
        "</if-dev-name></if-name-list></wireless-hotspot></hotspot>";
    // The stored interface has role 1. Changing it to 2 is refused under the hotspot, changing it
    // to 3 is allowed.
    struct row {
        int role, result;
    } rows[] = {{2, -1}, {3, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.role);
        open_network(stored_interfaces() + wireless_on_ath0("Air", 1, 1));
        // The hotspot has to be in place before the update, because the refusal depends on finding
        // it in the configuration.
        store_under("/profile/hotspot-list", hotspot);
        EXPECT_EQ(mgmtapi_update(0, path("Air").c_str(), wireless_on_ath0("Air", r.role, 1).c_str()), r.result)
            << messages();
        // Compared in both directions: the refused role must report 521, and the accepted one must
        // not.
        EXPECT_EQ(has_code(0, 521), r.result != 0);
        if (r.result != 0) {
            EXPECT_TRUE(has_error(0, "Interface Air is specified in the Hotspot settings. You can only set the interface "
                                     "type to Trusted, Optional, or Custom."));
        }
        mgmtapi_close(0);
    }
}

// The port check runs only on an appliance that asks for it: called here
// on its own.
TEST_F(InterfaceStateChecksTest, PortWithoutHardware) {
    // One session serves all rows, because they call the check directly with a decoded record and
    // never send an update.
    open_network(stored_interfaces());
    struct row {
        const char *what;
        std::string fragment;
        // The result and the named flag are separate because a refusal may come without a stored
        // interface to name: port 9 is refused while enabled, but nothing stored uses it.
        int result;
        bool named;
    } rows[] = {
        {"a stored interface uses the port", net::physical("Trusted", 1, 1, 1, "10.0.1.1"), -1, true},
        {"no stored interface uses the port", net::physical("New", 9, 1, 1, "10.0.9.1"), -1, false},
        {"a disabled port", net::physical("New", 9, 1, 0, "10.0.9.1"), 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The check takes the decoded structure rather than XML, so the fragment is decoded into a
        // record first; the assertion stops the test if that fails.
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        ASSERT_EQ(interface.decode(r.fragment, 0), 0);
        // Drops what earlier rows and the decoding left behind. Otherwise the 534 from the first
        // row would still be found in the second, which expects it to be absent.
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::interface_list_feature_validation_hardware_port(0, interface.get()), r.result);
        // The code 534 and the text naming Trusted appear together or not at all. The refused row
        // for port 9 has neither, so the test after them asks only for some code.
        EXPECT_EQ(has_code(0, 534), r.named);
        EXPECT_EQ(has_error(0, "The interface Trusted doesn't have hardware port, you must disable it first"), r.named);
        if (r.result != 0) {
            EXPECT_FALSE(error_codes(0).empty());
        }
    }
}
