// Interface checks by kind and port: outgoing bandwidth against the link
// speed, and one external interface running IPv4 and IPv6 together.
#include "../hooks/network_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_item_checks.h"

namespace {

// An external physical interface whose addressing family is `family`.
std::string external(const std::string &name, int number, const std::string &family) {
    std::string text = net::physical(name, number, 2);
    const std::string enabled = "<enabled>1</enabled>";
    return text.replace(text.find(enabled), enabled.size(), enabled + el("ip-node-type", family));
}

// A physical port with a bandwidth limit (kbit/s).
std::string limited(bool auto_negotiation, long limit) {
    std::string text = net::physical("Trusted", 1, 1, 1, "0.0.0.0");
    const std::string negotiation = "<auto-negotiation>1</auto-negotiation>";
    text.replace(text.find(negotiation), negotiation.size(),
                 el("auto-negotiation", auto_negotiation ? "1" : "0"));
    const std::string duplex = "<full-duplex>1</full-duplex>";
    return text.replace(text.find(duplex), duplex.size(),
                        duplex + "<qos>" + el("max-link-bandwidth", std::to_string(limit)) +
                            "<qos-marking><marking-field>0</marking-field><marking-method><marking-type>0"
                            "</marking-type></marking-method><priority-method>0</priority-method></qos-marking></qos>");
}

}  // namespace

class InterfaceItemChecksTest : public NetworkHookTest {};

TEST_F(InterfaceItemChecksTest, BandwidthAgainstLinkSpeed) {
    open_network(net::physical("External", 0, 2));
    struct row {
        bool auto_negotiation;
        long limit;
        int result;
    } rows[] = {
        {true, 1000000, 0},   // a 1 Gbit/s port
        {true, 1000001, -1},
        {false, 1, -1},       // no platform speed for a fixed port off the appliance
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.limit) + (r.auto_negotiation ? " auto" : " fixed"));
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        ASSERT_EQ(interface.decode(limited(r.auto_negotiation, r.limit), 0), 0) << messages();
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::interface_list_feature_validation_max_link_bandwidth_with_linkspeed(0, interface.get()),
                  r.result);
        if (r.result != 0) {
            EXPECT_TRUE(has_code(0, 304));
            EXPECT_TRUE(has_error(0, "The maximum outgoing bandwidth cannot exceed the maximum link speed."));
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(validators::interface_list_feature_validation_max_link_bandwidth_with_linkspeed(0, nullptr), -1);
    EXPECT_TRUE(has_error(
        0, "interface_list_feature_validation_max_link_bandwidth_with_linkspeed:NULL pointer for pinterface"));
}

TEST_F(InterfaceItemChecksTest, OneExternalDualStackInterface) {
    struct row {
        const char *what;
        std::string interfaces;
        int result, answer;
    } rows[] = {
        {"interface 0 alone runs both", external("External", 0, "IP4_6") + net::physical("Trusted", 1), 0, 1},
        {"a second external runs only IPv6", external("External", 0, "IP4_6") + external("Ext-2", 2, "IP6_ONLY"), 0, 1},
        {"two externals run both", external("External", 0, "IP4_6") + external("Ext-2", 2, "IP4_6"), -1, -7},
        {"none runs both", external("External", 0, "IP4_ONLY"), 0, -7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(r.interfaces);
        int answer = -7;
        EXPECT_EQ(validators::is_external_interface_ipv6_enabled(0, &answer), r.result) << messages();
        EXPECT_EQ(answer, r.answer);
        if (r.result != 0) {
            EXPECT_TRUE(has_code(0, 208));
        }
        mgmtapi_close(0);
    }
}
