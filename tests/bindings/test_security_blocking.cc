// Blocking and limiting settings: the abstract proxy alarm, blocked sites and
// their exceptions, blocked ports, DoS prevention (each with its abstract
// object) and quota rules and settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_blocked_ip_list.h"
#include "mgmtapi/bindings/abs_blocked_ports.h"
#include "mgmtapi/bindings/abs_dos_prevention.h"
#include "mgmtapi/bindings/abs_proxy_alarm.h"
#include "mgmtapi/bindings/block_ip_exception_list.h"
#include "mgmtapi/bindings/block_ip_list.h"
#include "mgmtapi/bindings/blocked_ports.h"
#include "mgmtapi/bindings/dos_prevention.h"
#include "mgmtapi/bindings/quota_conf.h"
#include "mgmtapi/bindings/quota_rule_list.h"
#include "mgmtapi/core/write/schema_validation.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Builds the message the encoder is expected to give when an entry of a record's order array names
// no member. The argument is the bad index as text, so a row that stores 3 in the array passes
// "3".
std::string out_of_order(const std::string &entry) {
    return "Element index " + entry + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- row builders -------------------------------------------------------------

// Unlike rows::reads, checks no re-encoding; it hides that one here.
binding_row reads(const binding_type &t, const std::string &input, xsd verdict = xsd::agrees) {
    // The values stand for the binding, the input, the expected result 0, no expected encoding, no
    // expected errors and the schema's verdict. The row keeps the address of the binding, so pass
    // one of the constants at namespace scope; a temporary would be gone before the row is run.
    return {&t, input, 0, kNotEncoded, {}, verdict};
}
// Takes a finished row and gives it back with a callback that looks at the decoded record. The
// callback replaces a check the row already carries, so a second with_check around the same row
// drops the first one.
binding_row with_check(binding_row row, std::function<void(const void *)> check) {
    row.check = std::move(check);
    return row;
}
// The append function must belong to the element type of the list. The item travels as a void
// pointer, so the compiler accepts an alarm given to a list of DoS items.
void append(mgmt_append_fn fn, mgmt_list &list, void *item) {
    // The count is taken before the call because the call returns the new count, so the
    // expectation holds for a list of any length: 0 entries must give 1, and 4 must give 5.
    int before = static_cast<int>(list.count);
    EXPECT_EQ(_mgmtapi_append_cobj(fn, &list, item), before + 1);
}

// An alarm block with its five required members; `extra` follows them.
std::string alarm(const std::string &tag, const std::vector<std::string> &extra = {}, long long interval = 60) {
    // The vector type is written out because a bare braced list cannot be the left operand of +.
    // The interval is a parameter so that a row can go just below the limit: 60 is accepted and 59
    // is refused. The other four values are fixed.
    return tree(tag, std::vector<std::string>{el("trap-enable", 0), el("remote-enable", 1), el("action-type", 3),
                                              el("launch-interval", interval), el("repeat-count", 256)} +
                         extra);
}
// A filled alarm record that encodes as alarm(tag).
void fill_alarm(Abs_Alarm_Type &a) {
    // These five numbers must stay equal to the defaults in alarm(), since the rows that write a
    // record compare its text with alarm(tag). A new launch interval there, for example, has to be
    // made here as well. Optional members such as log-rate are not touched.
    a.trap_enable = 0;
    a.remote_enable = 1;
    a.action_type = 3;
    a.launch_interval = 60;
    a.repeat_count = 256;
}

class SecurityBlocking : public BindingTest {};

// ==== abstract proxy alarm ======================================================

const binding_type kProxyAlarm = BINDING_RECORD(abs_proxy_alarm, abs_proxy_alarm, "abs-proxy-alarm");

// Each run names one schema file and the rows checked against it. A row made with ok expects its
// own input back, so the first one, with ips before name, shows that the order read is the order
// written. The name must hold 1 to 47 characters: the empty text and 48 are refused, 47 passes.
// Either way the alarm px-av is required and ips is optional.
TEST_F(SecurityBlocking, ProxyAlarmKeepsItsOrderAndWritesIpsOnlyWhenPresent) {
    const std::string name = el("name", "HTTP-Client.Standard");
    run("security/abs-proxy-alarm.xsd",
        {
            // Read in any order and written back in that order.
            with_check(ok(kProxyAlarm, tree("abs-proxy-alarm", {alarm("ips"), name, alarm("px-av", {el("log-rate", 1)})})),
                       look<abs_proxy_alarm>([](const abs_proxy_alarm &r) {
                           // Only optional members of the record itself have a presence bit. Here
                           // that is ips as bit 0; name and px-av are required and have none, and
                           // the log-rate inside px-av does not count at this level.
                           EXPECT_EQ(r.presence, 1u);
                           EXPECT_EQ(r.ips.action_type, 3);
                       })),
            ok(kProxyAlarm, tree("abs-proxy-alarm", {name, alarm("px-av")})),
            fails(kProxyAlarm, tree("abs-proxy-alarm", {name}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kProxyAlarm, tree("abs-proxy-alarm", {el("name", ""), alarm("px-av")}), MGMT_BIND_CONSTRAINT,
                  {constraint("Name_Type", "")}),
            fails(kProxyAlarm, tree("abs-proxy-alarm", {el("name", repeat("n", 48)), alarm("px-av")}),
                  MGMT_BIND_CONSTRAINT, {constraint("Name_Type", repeat("n", 48))}),
            ok(kProxyAlarm, tree("abs-proxy-alarm", {el("name", repeat("n", 47)), alarm("px-av")})),
            // A repeat while a member is unseen is a duplicate; after all three, an unexpected element.
            fails(kProxyAlarm, tree("abs-proxy-alarm", {name, name, alarm("px-av")}), MGMT_BIND_DUPLICATE,
                  {kDuplicate}),
            fails(kProxyAlarm, tree("abs-proxy-alarm", {name, alarm("px-av"), alarm("ips"), name}),
                  MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("name")}),
            fails(kProxyAlarm, tree("abs-proxy-alarm", {name, alarm("px-av", {}, 59)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Abs_Alarm_Type.launch_interval", "59")}),
            writes(kProxyAlarm, set<abs_proxy_alarm>([](abs_proxy_alarm &r) {
                       // The order array is left as init made it, and the expected text shows what
                       // that gives: name first, then px-av. The ips alarm is filled with valid
                       // values to show that the bit, not the content, decides whether it is
                       // written.
                       r.name.text = heap_text("SMTP-Incoming");
                       fill_alarm(r.px_av);
                       fill_alarm(r.ips);  // bit 0 stays clear
                   }),
                   tree("abs-proxy-alarm", {el("name", "SMTP-Incoming"), alarm("px-av")})),
            refuses_to_write(kProxyAlarm, set<abs_proxy_alarm>([](abs_proxy_alarm &r) {
                                 r.name.text = heap_text("SMTP-Incoming");
                                 fill_alarm(r.px_av);
                                 // The record has three members, with indexes 0 to 2, so 3 is the
                                 // first index out of range. The name and px-av are filled
                                 // beforehand to leave the index as the only fault.
                                 r.order[1] = 3;
                             }),
                             MGMT_BIND_ORDER_INDEX, out_of_order("3")),
        });
}

// ==== blocked sites ==============================================================

const binding_type kBlockedIpList = BINDING_RECORD(blocked_ip_list, blocked_ip_list, "blocked-ip-list");
// One entry gets a binding of its own so that a row can decode it as the root element. The rows
// about single limits use it and need no list around the entry.
const binding_type kBlockedIp = BINDING_RECORD(blocked_ip, Blocked_Ip_Type, "blocked-ip");
const binding_type kExceptionList =
    BINDING_RECORD(blocked_ip_exception_list, blocked_ip_exception_list, "blocked-ip-exception-list");
const binding_type kAbsBlockedIp = BINDING_RECORD(abs_blocked_ip_list, abs_blocked_ip_list, "abs-blocked-ip-list");

// The kind goes first because the schema fixes that place: an entry that starts with its address
// fails with the address as an unexpected element. The address argument may hold more than the
// address, for instance a description after it.
std::string site(long long type, const std::vector<std::string> &address) {
    return tree("blocked-ip", std::vector<std::string>{el("ip-type", type)} + address);
}

TEST_F(SecurityBlocking, BlockedSitesTakeEveryAddressForm) {
    // Nine entries cover eight address forms, listed in the order of their choice tags; the alias
    // form comes twice, the second time empty. Keep this order when adding a form, as the check
    // below derives each expected tag from the position.
    const std::string every_form = tree(
        "blocked-ip-list",
        {site(1, {el("ip-network-addr", "10.0.0.0"), el("ip-mask", "255.255.0.0"), el("description", "lab")}),
         // The kind number is not compared with the address form.
         site(7, {el("host-ip-addr", "203.0.113.9")}),
         site(3, {el("start-ip-addr", "203.0.113.10"), el("end-ip-addr", "203.0.113.20")}),
         site(4, {el("ip6-network-addr", "2001:db8::/32")}), site(5, {el("host-ip6-addr", "eth0|fe80::1")}),
         site(6, {el("start-ip6-addr", "2001:db8::1"), el("end-ip6-addr", "2001:db8::ff")}),
         site(7, {el("domain", "*.example.com")}), site(8, {el("alias", "Blocked-Hosts")}),
         site(8, {empty("alias")})});
    // The expected text is spelled out, not taken from the input, because of the last entry: its
    // empty alias is expected back as an opening and a closing tag. The other eight entries come
    // back as they went in.
    run("security/block-ip-list.xsd",
        {
            with_check({&kBlockedIpList, every_form, 0,
                        encodes(tree("blocked-ip-list",
                                     {site(1, {el("ip-network-addr", "10.0.0.0"), el("ip-mask", "255.255.0.0"),
                                               el("description", "lab")}),
                                      site(7, {el("host-ip-addr", "203.0.113.9")}),
                                      site(3, {el("start-ip-addr", "203.0.113.10"), el("end-ip-addr", "203.0.113.20")}),
                                      site(4, {el("ip6-network-addr", "2001:db8::/32")}),
                                      site(5, {el("host-ip6-addr", "eth0|fe80::1")}),
                                      site(6, {el("start-ip6-addr", "2001:db8::1"), el("end-ip6-addr", "2001:db8::ff")}),
                                      site(7, {el("domain", "*.example.com")}), site(8, {el("alias", "Blocked-Hosts")}),
                                      site(8, {"<alias></alias>"})}))},
                       look<blocked_ip_list>([](const blocked_ip_list &r) {
                           auto sites = items<Blocked_Ip_Type>(r._elemList);
                           // The size is asserted, not just expected, because the lines below
                           // index the vector and must not run past a list that came out short.
                           ASSERT_EQ(sites.size(), 9u);
                           // The tag follows the address element, not the kind number: entry 1 has
                           // kind 7 but holds a host address, so its tag is 2. The loop stops at 8
                           // because the ninth entry is a second alias, whose tag is 8 again and
                           // not 9.
                           for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sites[i]->address.tag, i + 1);
                           EXPECT_EQ(sites[0]->address.u.network.ip_mask, 16);
                           // Bit 0 marks the description, which this entry has.
                           EXPECT_EQ(sites[0]->presence, 1u);
                           EXPECT_EQ(text_of(sites[6]->address.u.domain.domain), "*.example.com");
                       })),
            ok(kBlockedIpList, "<blocked-ip-list/>"),
            ok(kBlockedIp, site(8, {el("host-ip-addr", "1.2.3.4"), el("description", repeat("d", 127))})),
            fails(kBlockedIp, site(0, {el("host-ip-addr", "1.2.3.4")}), MGMT_BIND_CONSTRAINT,
                  {constraint("Blocked_Ip_Type.ip_type", "0")}),
            fails(kBlockedIp, site(9, {el("host-ip-addr", "1.2.3.4")}), MGMT_BIND_CONSTRAINT,
                  {constraint("Blocked_Ip_Type.ip_type", "9")}),
            fails(kBlockedIp, site(3, {el("start-ip-addr", "1.2.3.4")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kBlockedIp, site(1, {el("ip-network-addr", "1.2.3.0")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kBlockedIp, site(1, {}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kBlockedIp, tree("blocked-ip", {el("host-ip-addr", "1.2.3.4")}), MGMT_BIND_MISSING_REQUIRED,
                  {unexpected("host-ip-addr"), kMissing}),
            fails(kBlockedIp, site(1, {el("ip-network-addr", "1.2.3.0"), el("ip-mask", "255.0.255.0")}),
                  MGMT_BIND_NOT_IN_SET, {not_in_set("255.0.255.0")}),
            fails(kBlockedIp, site(2, {el("host-ip-addr", "256.1.1.1")}), MGMT_BIND_PATTERN,
                  {pattern("Ip_Type", "256.1.1.1")}),
            fails(kBlockedIp, site(6, {el("host-ip6-addr", "fe80::1::2")}), MGMT_BIND_PATTERN,
                  {pattern("Ip6_Type", "fe80::1::2")}),
            fails(kBlockedIp, site(4, {el("ip6-network-addr", "2001:db8::/129")}), MGMT_BIND_PATTERN,
                  {pattern("Ip6_Net_Cidr_Type", "2001:db8::/129")}),
            fails(kBlockedIp, site(7, {el("domain", "example.1")}), MGMT_BIND_PATTERN,
                  {pattern("Domain_Type", "example.1")}),
            fails(kBlockedIp, site(8, {el("alias", repeat("a", 64))}), MGMT_BIND_CONSTRAINT,
                  {constraint("Common_Name_Ref_Type", repeat("a", 64))}),
            fails(kBlockedIp, site(2, {el("host-ip-addr", "1.2.3.4"), el("description", repeat("d", 128))}),
                  MGMT_BIND_CONSTRAINT, {constraint("Description_Type", repeat("d", 128))}),
            refuses_to_write(kBlockedIp, set<Blocked_Ip_Type>([](Blocked_Ip_Type &r) {
                                 // The kind is a valid one, so the refusal comes from the tag
                                 // alone. Tags run from 1 to 8, and 9 matches no address form.
                                 r.ip_type = 2;
                                 r.address.tag = 9;
                             }),
                             MGMT_BIND_INVALID_CHOICE, invalid_choice("9")),
            refuses_to_write(kBlockedIp, set<Blocked_Ip_Type>([](Blocked_Ip_Type &r) {
                                 // Here it is the other way round: the address is complete and its
                                 // tag valid, and only the kind is over its limit of 8. The
                                 // encoder checks the same range as the decoder and gives the same
                                 // text.
                                 r.ip_type = 9;
                                 r.address.tag = 2;
                                 r.address.u.host_ip_addr.text = heap_text("1.2.3.4");
                             }),
                             MGMT_BIND_CONSTRAINT, constraint("Blocked_Ip_Type.ip_type", "9")),
        });
}

// Unlike site(), this leaves the ip-type to the caller, who must put it first among the children.
std::string exception_ip(const std::vector<std::string> &children) { return tree("exception-ip", children); }

// The reason is optional; 2 is accepted and 3 is refused. An empty reason element reads as 0 and
// is written back as an explicit 0, so that row has to name its expected text and cannot use ok.
TEST_F(SecurityBlocking, ExceptionsCarryTheirReason) {
    run("security/block-ip-exception-list.xsd",
        {
            ok(kExceptionList,
               tree("blocked-ip-exception-list",
                    {exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1")}),
                     exception_ip({el("ip-type", 7), el("domain", "updates.example.net"), el("description", "geo"),
                                   el("reason", 2)})})),
            ok(kExceptionList, "<blocked-ip-exception-list/>"),
            {&kExceptionList,
             tree("blocked-ip-exception-list", {exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1"),
                                                              empty("reason")})}),
             0,
             encodes(tree("blocked-ip-exception-list",
                          {exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1"), el("reason", 0)})}))},
            fails(kExceptionList,
                  tree("blocked-ip-exception-list",
                       {exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1"), el("reason", 3)})}),
                  MGMT_BIND_CONSTRAINT, {constraint("Exception_Ip_Type.reason", "3")}),
        });
}

// Only the list of blocked sites is required; the alarm, the duration and the exceptions may be
// left out, and the members may come in any order. A repeated list is refused before its content
// counts: in one row the second list holds the invalid kind 0, yet the duplicate is the only error
// expected.
TEST_F(SecurityBlocking, AbstractBlockedSitesKeepTheirOrder) {
    const std::string list = tree("blocked-ip-list", {site(2, {el("host-ip-addr", "198.51.100.7")})});
    const std::string exceptions =
        tree("blocked-ip-exception-list", {exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1")})});
    auto abs = [](const std::vector<std::string> &children) { return tree("abs-blocked-ip-list", children); };
    run("security/abs-blocked-ip-list.xsd",
        {
            with_check(ok(kAbsBlockedIp, abs({alarm("abs-alarm"), el("auto-blocked-duration", 6000000), exceptions, list})),
                       look<abs_blocked_ip_list>([](const abs_blocked_ip_list &r) {
                           // The three optional members are all there, so bits 0, 1 and 2 add up
                           // to 1 + 2 + 4 = 7. The required list of sites has no bit.
                           EXPECT_EQ(r.presence, 7u);
                           // This is the upper limit of the duration, which runs from 60 to
                           // 6000000. The rows below step over each end with 59 and 6000001.
                           EXPECT_EQ(r.auto_blocked_duration, 6000000u);
                           EXPECT_EQ(r.blocked_ip_exception_list._elemList.count, 1u);
                       })),
            ok(kAbsBlockedIp, abs({list, el("auto-blocked-duration", 60)})),
            // Without the required list the decode fails.
            fails(kAbsBlockedIp, abs({alarm("abs-alarm")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kAbsBlockedIp, abs({list, el("auto-blocked-duration", 59)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Auto_Blocked_Duration_Type", "59")}),
            fails(kAbsBlockedIp, abs({list, el("auto-blocked-duration", 6000001)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Auto_Blocked_Duration_Type", "6000001")}),
            fails(kAbsBlockedIp, abs({list, list}), MGMT_BIND_DUPLICATE, {kDuplicate}),
            fails(kAbsBlockedIp, abs({list, tree("blocked-ip-list", {site(0, {el("host-ip-addr", "1.2.3.4")})})}),
                  MGMT_BIND_DUPLICATE, {kDuplicate}),
            writes(kAbsBlockedIp, set<abs_blocked_ip_list>([](abs_blocked_ip_list &r) {
                       // The value 600 is valid, but without its bit it is not written. The list
                       // of sites is written even though nothing was appended to it, because it is
                       // required and may be empty.
                       r.auto_blocked_duration = 600;  // bit 1 stays clear
                   }),
                   abs({"<blocked-ip-list/>"})),
            refuses_to_write(kAbsBlockedIp, set<abs_blocked_ip_list>([](abs_blocked_ip_list &r) {
                                 // Bit 1 belongs to the duration. It has to be set for this row to
                                 // mean anything: with the bit clear the duration would be left
                                 // out, as in the row above, and 59 would not reach the text.
                                 r.presence = 2;
                                 r.auto_blocked_duration = 59;
                             }),
                             MGMT_BIND_CONSTRAINT, constraint("Auto_Blocked_Duration_Type", "59")),
        });
}

// ==== blocked ports ==============================================================

const binding_type kBlockedPorts = BINDING_RECORD(blocked_ports, blocked_ports, "blocked-ports");
const binding_type kAbsBlockedPorts = BINDING_RECORD(abs_blocked_ports, abs_blocked_ports, "abs-blocked-ports");

// The values are long long so that a row can ask for a port beyond 16 bits, such as 65536. No
// values give an empty list element, which this schema accepts.
std::string ports(const std::vector<long long> &values) {
    std::vector<std::string> children;
    for (long long v : values) children.push_back(el("blocked-port", v));
    return tree("blocked-port-list", children);
}

// The port list and the alarm name are required, and the two switches are optional. A port over
// 65535 fails as too big for its type, not as a broken constraint, while a switch value of 2 is
// reported as outside its set.
TEST_F(SecurityBlocking, BlockedPortsKeepOrderAndRepeats) {
    const std::string alarm_name = el("alarm", "Blocked Ports");
    auto block = [](const std::vector<std::string> &children) { return tree("blocked-ports", children); };
    run("security/blocked-ports.xsd",
        {
            with_check(ok(kBlockedPorts, block({el("auto-blocked-enabled", 1), ports({445, 0, 65535, 445}),
                                                alarm_name, el("log", 0)})),
                       look<blocked_ports>([](const blocked_ports &r) {
                           // The list hands out pointers to its numbers, so they are copied into a
                           // vector to be compared by value. The ports include both ends of the
                           // 16-bit range and 445 twice, which shows that nothing is sorted or
                           // merged.
                           std::vector<uint16_t> values;
                           for (const uint16_t *p : items<uint16_t>(r.blocked_port_list._elemList)) values.push_back(*p);
                           EXPECT_EQ(values, (std::vector<uint16_t>{445, 0, 65535, 445}));
                           // Both switches appear, so both bits are set: 1 + 2 = 3. The log
                           // element holds 0 and still counts, as a bit records that the element
                           // was there and not what it says.
                           EXPECT_EQ(r.presence, 3u);
                       })),
            ok(kBlockedPorts, block({ports({}), alarm_name})),
            fails(kBlockedPorts, block({ports({139})}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kBlockedPorts, block({ports({65536}), alarm_name}), MGMT_BIND_TOO_BIG, {kTooBig}),
            fails(kBlockedPorts, block({ports({}), alarm_name, el("log", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
            fails(kBlockedPorts, block({ports({}), el("alarm", repeat("a", 48))}), MGMT_BIND_CONSTRAINT,
                  {constraint("Name_Ref_Type", repeat("a", 48))}),
            // Init sets neither switch's bit.
            writes(kBlockedPorts, set<blocked_ports>([](blocked_ports &r) {
                       r.log = 1;
                       r.auto_blocked_enabled = 1;
                       r.alarm.text = heap_text("Blocked Ports");
                   }),
                   block({"<blocked-port-list/>", alarm_name})),
            refuses_to_write(kBlockedPorts, set<blocked_ports>([](blocked_ports &r) {
                                 // Bit 1 is the one for auto_blocked_enabled. It makes the encoder
                                 // take up the switch, whose value 2 is then refused.
                                 r.presence = 2;
                                 r.auto_blocked_enabled = 2;
                             }),
                             MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        });
    // The same block serves as a member of the abstract object, which needs an alarm next to it:
    // on its own it fails as missing a required member. The alarm's block-ip-enable is optional
    // and follows the five required alarm members.
    const std::string inner = block({ports({23}), alarm_name});
    run("security/abs-blocked-ports.xsd",
        {
            ok(kAbsBlockedPorts, tree("abs-blocked-ports", {alarm("abs-alarm", {el("block-ip-enable", 1)}), inner})),
            fails(kAbsBlockedPorts, tree("abs-blocked-ports", {inner}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kAbsBlockedPorts, tree("abs-blocked-ports", {inner, alarm("abs-alarm", {el("block-ip-enable", 2)})}),
                  MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
            refuses_to_write(kAbsBlockedPorts, set<abs_blocked_ports>([](abs_blocked_ports &r) {
                                 // The alarm is made valid first so that the order entry is the
                                 // only thing wrong. This object has two members, with indexes 0
                                 // and 1, so 2 is the first index out of range.
                                 fill_alarm(r.abs_alarm);
                                 r.order[0] = 2;
                             }),
                             MGMT_BIND_ORDER_INDEX, out_of_order("2")),
        });
}

// ==== DoS prevention =============================================================

const binding_type kDosPrevention = BINDING_RECORD(dos_prevention, Dos_Prevention_Type, "dos-prevention");
const binding_type kDosItem = BINDING_RECORD(dos_item, Dos_Item_Type, "dos-item");
const binding_type kAbsDos = BINDING_RECORD(abs_dos_prevention, Abs_Dos_Prevention_Type, "abs-dos-prevention");

// Writes the kind before the switch, but the item itself takes its members in any order, as the
// row with the threshold first shows.
std::string dos_item(long long type, long long enable) {
    return tree("dos-item", {el("dos-type", type), el("dos-enable", enable)});
}

// A list of DoS items must hold at least one, unlike the lists of blocked sites and ports, which
// may be empty. The rule is checked in both directions: an empty element does not decode, and a
// freshly initialised record does not encode, with the same message. The kind runs from 1 to 14,
// and a threshold of 65536 no longer fits its type.
TEST_F(SecurityBlocking, DosPreventionNeedsAnEntry) {
    run("security/dos-prevention.xsd",
        {
            // Order and repeated kinds are kept.
            ok(kDosPrevention,
               tree("dos-prevention", {dos_item(12, 1), dos_item(12, 0),
                                       tree("dos-item", {el("dos-threshold", 65535), el("dos-enable", 1),
                                                         el("dos-type", 14)})})),
            fails(kDosPrevention, "<dos-prevention/>", MGMT_BIND_CONSTRAINT,
                  {constraint("Dos_Prevention_Type._elemList.count", "0")}),
            fails(kDosItem, dos_item(15, 1), MGMT_BIND_CONSTRAINT, {constraint("Dos_Item_Type.dos_type", "15")}),
            fails(kDosItem, dos_item(0, 1), MGMT_BIND_CONSTRAINT, {constraint("Dos_Item_Type.dos_type", "0")}),
            fails(kDosItem, dos_item(1, 2), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
            fails(kDosItem, tree("dos-item", {el("dos-type", 1), el("dos-enable", 1), el("dos-threshold", 65536)}),
                  MGMT_BIND_TOO_BIG, {kTooBig}),
            fails(kDosItem, tree("dos-item", {el("dos-type", 3)}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            refuses_to_write(kDosPrevention, set<Dos_Prevention_Type>([](Dos_Prevention_Type &) {}),
                             MGMT_BIND_CONSTRAINT, constraint("Dos_Prevention_Type._elemList.count", "0")),
            refuses_to_write(kDosItem, set<Dos_Item_Type>([](Dos_Item_Type &r) {
                                 // The first kind above the range, with a valid switch beside it.
                                 // The encoder is expected to refuse it with the text the decoder
                                 // gives for dos_item(15, 1).
                                 r.dos_type = 15;
                                 r.dos_enable = 1;
                             }),
                             MGMT_BIND_CONSTRAINT, constraint("Dos_Item_Type.dos_type", "15")),
        });
}

TEST_F(SecurityBlocking, AbstractDosPrevention) {
    const std::string items_block = tree("dos-prevention", {dos_item(13, 1)});
    // Two alarms show that the list takes more than one. The second adds the optional name after
    // the five required members.
    const std::string alarms = tree("abs-alarm-list", {alarm("abs-alarm"), alarm("abs-alarm", {el("name", "DoS")})});
    // Holds the required members except the alarm list, which each row passes in the extra part.
    // So a call with no extra members gives an object that fails as incomplete. The broadcast
    // value is a parameter because 3 is accepted and 4 is refused.
    auto abs = [&](const std::vector<std::string> &extra, long long broadcast = 3) {
        return tree("abs-dos-prevention",
                    std::vector<std::string>{el("log-in-out-broadcast", broadcast), items_block,
                                             el("block-spoof-enabled", 1), el("auto-block-enabled", 0),
                                             el("send-error-to-client", 1)} +
                        extra);
    };
    run("security/abs-dos-prevention.xsd",
        {
            ok(kAbsDos, abs({alarms, el("arp-spoof-enabled", 0)})),
            with_check({&kAbsDos, abs({empty("arp-spoof-enabled"), alarms}), 0,
                        encodes(abs({el("arp-spoof-enabled", 1), alarms}))},
                       look<Abs_Dos_Prevention_Type>([](const Abs_Dos_Prevention_Type &r) {
                           // The arp-spoof switch is the only optional member here and takes bit
                           // 0. The alarm list is passed the same way but is required, so it adds
                           // no bit.
                           EXPECT_EQ(r.presence, 1u);
                           // An empty element takes the switch's default, which is 1, so it is
                           // written back as an explicit 1. The empty reason of an exception gives
                           // 0 instead; the result depends on the member.
                           EXPECT_EQ(r.arp_spoof_enabled, 1);
                       })),
            fails(kAbsDos, abs({alarms}, 4), MGMT_BIND_CONSTRAINT,
                  {constraint("Abs_Dos_Prevention_Type.log_in_out_broadcast", "4")}),
            fails(kAbsDos, abs({"<abs-alarm-list/>"}), MGMT_BIND_CONSTRAINT,
                  {constraint("Abs_Alarm_List_Type._elemList.count", "0")}),
            fails(kAbsDos, abs({}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // Init holds 1 but writes no arp-spoof-enabled until its bit is set.
            writes(kAbsDos, set<Abs_Dos_Prevention_Type>([](Abs_Dos_Prevention_Type &r) {
                       // This stands first so that it sees the value left by init, before the
                       // callback changes the record.
                       EXPECT_EQ(r.arp_spoof_enabled, 1);
                       auto *item = new_record<Dos_Item_Type>(dos_item_init);
                       auto *alarm_item = new_record<Abs_Alarm_Type>(Abs_Alarm_Type_init);
                       // A fatal assertion may stand here because the callback returns void. It
                       // leaves only the callback, not the test, but that is enough to keep the
                       // lines below from writing through a null pointer.
                       ASSERT_TRUE(item != nullptr && alarm_item != nullptr);
                       item->dos_type = 13;
                       item->dos_enable = 1;
                       fill_alarm(*alarm_item);
                       append(dos_prevention_append, r.dos_prevention._elemList, item);
                       append(Abs_Alarm_List_Type_append, r.abs_alarm_list._elemList, alarm_item);
                       // The auto-block switch is not set here, and the expected text shows the 0
                       // that init gave it. That text is also laid out by hand, not with abs(),
                       // because init's order puts the broadcast value after the three switches.
                       r.block_spoof_enabled = 1;
                       r.send_error_to_client = 1;
                       r.log_in_out_broadcast = 3;
                   }),
                   tree("abs-dos-prevention",
                        {items_block, el("block-spoof-enabled", 1), el("auto-block-enabled", 0),
                         el("send-error-to-client", 1), el("log-in-out-broadcast", 3),
                         tree("abs-alarm-list", {alarm("abs-alarm")})})),
        });
}

// ==== quotas =====================================================================

const binding_type kQuotaRuleList = BINDING_RECORD(quota_rule_list, quota_rule_list, "quota-rule-list");
const binding_type kQuotaRule = BINDING_RECORD(quota_rule, Quota_Rule_Type, "quota-rule");
// Quota settings are bound for reading only, so the rows that use this binding decode and never
// name an expected encoding.
const binding_type kQuotaConf = BINDING_READ_ONLY(quota_conf, quota_conf, "quota-conf");

// Names are taken as given, so repeats and overlong ones go through to the decoder. An empty
// vector gives a list with no user, which a quota rule does not accept.
std::string users(const std::vector<std::string> &names) {
    std::vector<std::string> children;
    for (const std::string &n : names) children.push_back(el("user", n));
    return tree("user-list", children);
}
std::string rule(const std::vector<std::string> &children) { return tree("quota-rule", children); }

// A rule needs at least one user, and a user name may have 128 characters but not 129. The action
// must be there but may be empty, up to 47 characters. Empty elements take their defaults: enable
// reads as 1 and property as 0. In that row the presence is 2, as property is bit 1 and the
// required enable has no bit.
TEST_F(SecurityBlocking, QuotaRules) {
    const std::string name = el("name", "Daily");
    const std::string action = el("quota-action", "Daily-Limit");
    run("security/quota-rule-list.xsd",
        {
            // Read in any order and written back in that order; users may repeat.
            ok(kQuotaRule, rule({users({"bob", "alice", "bob"}), name, el("enable", 0), action})),
            ok(kQuotaRuleList,
               tree("quota-rule-list",
                    {rule({name, el("description", "d"), el("property", 128), el("enable", 1), users({"x"}), action}),
                     rule({el("name", "Other"), el("enable", 1), users({repeat("u", 128)}), "<quota-action></quota-action>"})})),
            with_check({&kQuotaRule, rule({name, empty("enable"), empty("property"), users({"x"}), action}), 0,
                        encodes(rule({name, el("enable", 1), el("property", 0), users({"x"}), action}))},
                       look<Quota_Rule_Type>([](const Quota_Rule_Type &r) { EXPECT_EQ(r.presence, 2u); })),
            fails(kQuotaRule, rule({name, el("enable", 1), users({"x"})}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kQuotaRule, rule({name, el("enable", 1), "<user-list/>", action}), MGMT_BIND_CONSTRAINT,
                  {constraint("Quota_Rule_Type_user_list._elemList.count", "0")}),
            fails(kQuotaRule, rule({name, el("enable", 1), users({repeat("u", 129)}), action}), MGMT_BIND_CONSTRAINT,
                  {constraint("AuthGroup_Name_Ref_Type", repeat("u", 129))}),
            fails(kQuotaRule, rule({name, el("enable", 1), users({"x"}), el("quota-action", repeat("q", 48))}),
                  MGMT_BIND_CONSTRAINT, {constraint("Name_Ref_Type", repeat("q", 48))}),
            fails(kQuotaRule, rule({name, el("property", 3), el("enable", 1), users({"x"}), action}),
                  MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
            fails(kQuotaRule, rule({name, el("enable", 2), users({"x"}), action}), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("2")}),
            refuses_to_write(kQuotaRule, set<Quota_Rule_Type>([](Quota_Rule_Type &r) {
                                 // Only the name is filled in, so the user list is still empty,
                                 // and the encoder refuses it with the same text as the decoder.
                                 r.name.text = heap_text("Daily");
                             }),
                             MGMT_BIND_CONSTRAINT, constraint("Quota_Rule_Type_user_list._elemList.count", "0")),
        });
}

// Built like site(), except that the kind element is called type here and not ip-type.
std::string quota_exception(long long type, const std::vector<std::string> &address) {
    return tree("quota-exception", std::vector<std::string>{el("type", type)} + address);
}

// The switch is required and the exception list is optional, in either order. An exception does
// not know the alias form, so an alias is reported twice: as an unexpected element, and as a
// missing address.
TEST_F(SecurityBlocking, QuotaSettingsAreRead) {
    auto conf = [](const std::vector<std::string> &children) { return tree("quota-conf", children); };
    // Seven entries hold the seven address forms in the order of their tags. The last has kind 1
    // with a domain, so here too the kind is not compared with the form.
    const std::string every_form = tree(
        "quota-exception-list",
        {quota_exception(1, {el("host-ip-addr", "10.0.0.1")}),
         quota_exception(2, {el("ip-network-addr", "10.1.0.0"), el("ip-mask", "255.255.255.0")}),
         quota_exception(3, {el("start-ip-addr", "10.2.0.1"), el("end-ip-addr", "10.2.0.9"), el("description", "r")}),
         quota_exception(4, {el("host-ip6-addr", "2001:db8::1")}),
         quota_exception(5, {el("ip6-network-addr", "2001:db8:1::/48")}),
         quota_exception(6, {el("start-ip6-addr", "2001:db8::1"), el("end-ip6-addr", "2001:db8::9")}),
         quota_exception(1, {el("domain", "cdn.example.org")})});
    run("security/quota-conf.xsd",
        {
            with_check(reads(kQuotaConf, conf({every_form, el("quota-enabled", 1)})),
                       look<quota_conf>([](const quota_conf &r) {
                           // Bit 0 stands for the exception list. The required switch has no bit.
                           EXPECT_EQ(r.presence, 1u);
                           EXPECT_EQ(r.quota_enabled, 1);
                           auto list = items<Quota_Exception_Type>(r.quota_exception_list._elemList);
                           ASSERT_EQ(list.size(), 7u);
                           // The tags are numbered differently from those of a blocked site: here
                           // a host is 1 and a network is 2, while there a network is 1 and a host
                           // is 2. Code that handles both must not share the numbers.
                           for (size_t i = 0; i < 7; ++i) EXPECT_EQ(list[i]->address.tag, i + 1);
                           EXPECT_EQ(list[1]->address.u.network.ip_mask, 24);
                           EXPECT_EQ(text_of(list[2]->address.u.range.end_ip_addr), "10.2.0.9");
                           // The domain is a direct member of the union, where a blocked site has
                           // one more level, u.domain.domain.
                           EXPECT_EQ(text_of(list[6]->address.u.domain), "cdn.example.org");
                       })),
            with_check(reads(kQuotaConf, conf({el("quota-enabled", 0)})), look<quota_conf>([](const quota_conf &r) {
                           // Without the list element its bit stays clear, and the list can still
                           // be read as one with no entries.
                           EXPECT_EQ(r.presence, 0u);
                           EXPECT_EQ(r.quota_exception_list._elemList.count, 0u);
                       })),
            {&kQuotaConf, conf({"<quota-exception-list/>"}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kQuotaConf,
                  conf({el("quota-enabled", 1),
                        tree("quota-exception-list", {quota_exception(8, {el("host-ip-addr", "10.0.0.1")})})}),
                  MGMT_BIND_CONSTRAINT, {constraint("Quota_Exception_Type.type", "8")}),
            fails(kQuotaConf,
                  conf({el("quota-enabled", 1),
                        tree("quota-exception-list", {quota_exception(6, {el("start-ip6-addr", "2001:db8::1")})})}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // The alias form of a blocked site is not a quota exception.
            fails(kQuotaConf,
                  conf({el("quota-enabled", 1),
                        tree("quota-exception-list", {quota_exception(7, {el("alias", "Any")})})}),
                  MGMT_BIND_MISSING_REQUIRED, {unexpected("alias"), kMissing}),
            fails(kQuotaConf, conf({el("quota-enabled", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        });
}

// ==== validated writes through the public edit operations ========================

class SecurityBlockingWrites : public SchemaWritesTest {
protected:
    // Copies the text into a string before freeing it, so the result outlives the call. When
    // nothing is found it returns a fixed marker, which lets a test compare against an absent
    // entry without handling a null pointer.
    static std::string get(const std::string &xpath) {
        char *text = _mgmtapi_get(0, xpath.c_str());
        std::string out = text != nullptr ? text : "<none>";
        mgmtapi_free(text);
        return out;
    }
};

// Adds a valid rule and reads it back, then adds one that breaks a single limit. The second must
// leave both an error in the session and an unchanged configuration.
TEST_F(SecurityBlockingWrites, QuotaRuleAddedAndAFacetBreakingOneRefused) {
    ASSERT_EQ(mgmtapi_init(0, "<profile><quota-rule-list/></profile>", MGMTAPI_SOURCE_DIR "/data"), 0);
    const std::string list = "/profile/quota-rule-list";
    const std::string added = rule({el("name", "Daily"), el("enable", 1), users({"alice"}), el("quota-action", "Q")});
    EXPECT_EQ(mgmtapi_add(0, list.c_str(), added.c_str(), -1), 0) << testing::PrintToString(session_error_texts(0));
    EXPECT_NE(get(list + "/quota-rule[name='Daily']/user-list").find("alice"), std::string::npos);

    // The action has 48 characters where 47 are allowed. Everything else in the rule is valid, so
    // this is the one error to expect.
    const std::string bad =
        rule({el("name", "Weekly"), el("enable", 1), users({"bob"}), el("quota-action", repeat("q", 48))});
    EXPECT_EQ(mgmtapi_add(0, list.c_str(), bad.c_str(), -1), -1);
    // The whole list of errors is compared, so an extra message fails the test too. The wording
    // differs from the binding rows above for the same limit: this message names the element and
    // its length, and those name the type and the value.
    EXPECT_EQ(session_error_texts(0),
              std::vector<std::string>{"The element \"quota-action\" has a length of 48, which exceeds the maximum length of 47."});
    EXPECT_EQ(get(list + "/quota-rule[name='Weekly']"), "<none>") << "a refused add stores nothing";
}

// The blocked sites and their exceptions are validated against their files
// as the fragments come, never wrapped: a list, or one entry of it.
TEST_F(SecurityBlockingWrites, BlockedSitesAndExceptionsAreValidatedUnwrapped) {
    // Both lists exist but are empty, so the paths used below have a node to add to.
    const char *config =
        "<profile><system-parameters><blocked-ip-list/><blocked-ip-exception-list/></system-parameters></profile>";
    const std::string sites = "/profile/system-parameters/blocked-ip-list";
    const std::string exceptions = "/profile/system-parameters/blocked-ip-exception-list";
    // A case holds the path of the list, the path of one entry found by its address, that entry,
    // the same entry with a description, a word from that description, an invalid entry and the
    // error expected for it. The two invalid entries cover both ends of the kind's range: 9 is
    // above 8, and 0 is below 1.
    const std::vector<write_case> cases = {
        {sites.c_str(), "/profile/system-parameters/blocked-ip-list/blocked-ip[host-ip-addr='198.51.100.7']",
         site(2, {el("host-ip-addr", "198.51.100.7")}),
         site(2, {el("host-ip-addr", "198.51.100.7"), el("description", "scanner")}), "scanner",
         site(9, {el("host-ip-addr", "198.51.100.7")}),
         {"The element 'ip-type' has a value of '9' which is greater than the maximum value allowed of '8'"}},
        {exceptions.c_str(),
         "/profile/system-parameters/blocked-ip-exception-list/exception-ip[host-ip-addr='192.0.2.1']",
         exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1")}),
         exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.1"), el("description", "updates")}), "updates",
         exception_ip({el("ip-type", 0), el("host-ip-addr", "192.0.2.1")}),
         {"The element 'ip-type' has a value of '0' which is less than the minimum value allowed of '1'"}},
    };
    run_write_cases(config, cases);

    // Whole lists, and the line of a fault is the fragment's own.
    ASSERT_EQ(mgmtapi_init(0, config, MGMTAPI_SOURCE_DIR "/data"), 0);
    // The path of a list and the path of an entry inside it both lead to the list's schema file.
    // The configuration was just loaded with empty lists, so exception-ip[1] does not exist yet:
    // the file is found from the path alone.
    EXPECT_NE(schema_file_for_xpath(sites.c_str()).find("/security/block-ip-list.xsd"), std::string::npos);
    EXPECT_NE(schema_file_for_xpath((exceptions + "/exception-ip[1]").c_str()).find(
                  "/security/block-ip-exception-list.xsd"),
              std::string::npos);
    // The fragment is the complete list element, where the cases above pass single entries. Both
    // shapes must pass the same schema file.
    const std::string list = tree("blocked-ip-list", {site(7, {el("domain", "*.example.com")})});
    EXPECT_EQ(mgmtapi_update(0, sites.c_str(), list.c_str()), 0) << testing::PrintToString(session_error_texts(0));
    EXPECT_NE(get(sites).find("*.example.com"), std::string::npos);
    const std::string exception_list =
        tree("blocked-ip-exception-list", {exception_ip({el("ip-type", 1), el("host-ip-addr", "192.0.2.9")})});
    EXPECT_EQ(mgmtapi_update(0, exceptions.c_str(), exception_list.c_str()), 0)
        << testing::PrintToString(session_error_texts(0));
    // The fragment has two lines: the invalid kind 0 on the first and a valid address on the
    // second. The line break is there to give the reported line number a meaning.
    EXPECT_EQ(mgmtapi_add(0, sites.c_str(), ("<blocked-ip><ip-type>0</ip-type>\n" + el("host-ip-addr", "1.2.3.4") +
                                             "</blocked-ip>").c_str(),
                          -1),
              -1);
    // Asserted to be non-null because the next step reads through it.
    const mgmt_err *first = mgmtapi_get_errs(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->line, 1);
}

}  // namespace
