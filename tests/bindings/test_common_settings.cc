// The shared option blocks: QoS marking, alarms and policy options; exception
// addresses; authentication and access settings; networks, routes, VPN
// values and radio settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/common_types.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Tests XML bindings through tables of rows: a row decodes text or builds a record by hand, then
// states the status, messages and encoded text to expect, with the schema's verdict beside them.
// The constants pair a binding with a root element, and small builders make the XML and the
// callbacks that fill or inspect a record. The records share one scheme: a presence mask says
// which optional members count, a tag says which union member is live, and an initialiser gives
// the starting values. The tables go to run with one schema path, while the last two tests call
// the choice, text and value-set functions directly.
const char *const kSchema = "types/common-types.xsd";

// QoS marking, alarms, policy options.
const binding_type kQos = BINDING_RECORD(Qos_Marking_Type, Qos_Marking_Type, "qos-marking");
// Tested as a root here and again as a child of qos-marking, so a change to its element order
// affects the rows of both.
const binding_type kProxyMarking = BINDING_RECORD(proxy_marking, proxy_marking, "proxy-marking");
const binding_type kAlarm = BINDING_RECORD(Abs_Alarm_Type, Abs_Alarm_Type, "abs-alarm");
// A simple binding has a bare value as its record, here a uint16_t. Callbacks for it must use that
// exact type, because they cast from void pointers without a check.
const binding_type kTrueFalse = BINDING_SIMPLE(true_false, "enabled");
const binding_type kTls = BINDING_SIMPLE(tls_setting, "tls-setting");
const binding_type kSourcePorts = BINDING_RECORD(source_port_list, source_port_list, "source-port-list");
// The entry type of source-port-list under the element name it has there, so that choice errors
// can be tested without a list around them.
const binding_type kSourcePort = BINDING_RECORD(source_port_item, source_port_item, "port");

// Exception addresses.
const binding_type kException = BINDING_RECORD(exception_ip, Exception_Ip_Type, "exception-ip");
// The entries use the same record as exception-ip but stand in elements named exception.
const binding_type kExceptionList = BINDING_RECORD(exception_list, exception_list, "exception-list");

// Authentication and access settings.
const binding_type kLogin = BINDING_RECORD(Login_Setting_Type, Login_Setting_Type, "login-setting");
const binding_type kLockout = BINDING_RECORD(Lockout_Type, Lockout_Type, "lockout");
// The two names differ: callbacks for these rows must use the record type, Brute_Force_Type, and
// not the first name. Exception_Ip_Type and Proxy_Server_Type follow the same pattern.
const binding_type kBruteForce = BINDING_RECORD(brute_force_protection, Brute_Force_Type, "brute-force-protection");
// The record is an int32_t, wide enough to hold a negative number, so "-1" is refused as outside
// the set and not as a malformed number.
const binding_type kEnforcement = BINDING_SIMPLE(enforcement_check_options, "enforcement-check-options");
const binding_type kAuthDomains = BINDING_RECORD(auth_domain_ref_list, auth_domain_ref_list, "auth-domain-list");
const binding_type kProxyServer = BINDING_RECORD(sitegate_proxy_server, Proxy_Server_Type, "sitegate-proxy-server");
// The record is one mgmt_text, which is why the rows that write a URL or a colour assign its text
// member directly.
const binding_type kUrl = BINDING_SIMPLE(Url_Type, "server-url");
const binding_type kColour = BINDING_SIMPLE(Css_Color, "text-color");

// Networks, routes, VPN values, radios.
const binding_type kNetwork = BINDING_RECORD(ip_netmask, ip_netmask, "network");
const binding_type kNetworkList = BINDING_RECORD(mgmt_network_list, mgmt_network_list, "mgmt-network-list");
// Its route entries carry just an address and a netmask, unlike the entries of local-routes below,
// which also need a metric.
const binding_type kIpRouteList = BINDING_RECORD(ip_route_list, ip_route_list, "ip-route-list");
const binding_type kRoute = BINDING_RECORD(Route_Local_Metric_Type, Route_Local_Metric_Type, "route");
// The root element is local-routes, while the append function used later is named after the type,
// route_list_append.
const binding_type kRouteList = BINDING_RECORD(route_list, route_list, "local-routes");
const binding_type kTimeUnit = BINDING_SIMPLE(time_unit, "time-unit");
// Hash and cipher records are a uint8_t. That is why cipher 9 fails the range test while 256,
// which does not fit eight bits, fails as too big.
const binding_type kHash = BINDING_SIMPLE(Sslvpn_Hash_Type, "hash");
const binding_type kCipher = BINDING_SIMPLE(Sslvpn_Cipher_Type, "cipher");
const binding_type kRadio = BINDING_RECORD(Radio_Type, Radio_Type, "radio1");

// ---- row builders -----------------------------------------------------------

// `content` goes inside the type's root element, so this one hides the common `ok`.
binding_row ok(const binding_type &t, const std::string &content, xsd verdict = xsd::agrees) {
    // Expects status 0 and the very text that was read as the encoder's output, with no messages.
    // The content is passed on as it stands, so it must already be valid inside an element.
    return {&t, element(t.root, content), 0, kSame, {}, verdict};
}
// Wraps the content in the type's root element and expects exactly one message. Rows that expect
// several messages, or that need a malformed root, call fails directly.
binding_row refused(const binding_type &t, const std::string &content, int status, const std::string &text) {
    return fails(t, element(t.root, content), status, {text});
}

// Makes the callback that stores a simple value before encoding. The value is captured by copy, so
// the callback can outlive the call that made it. T must be the record's own type: with a wider T
// the cast would write past the record, and a narrower one would leave some of its bytes unset.
template <typename T>
std::function<void(void *)> value(T v) {
    return [v](void *r) { *static_cast<T *>(r) = v; };
}
// The reading counterpart of value, run on the record after a decode. The same rule holds for T,
// since a wrong width would compare the wrong bytes.
template <typename T>
std::function<void(const void *)> holds(T v) {
    return [v](const void *r) { EXPECT_EQ(*static_cast<const T *>(r), v); };
}
// Leaves the record as its initialiser made it.
const std::function<void(void *)> kUntouched = [](void *) {};

// Where the XSD and the binding disagree (xsd::binding_only): a required member
// of an all group that the input lacks is only noted by the binding, and a
// value outside an enumeration is written as "_UNKNOWN_"; the XSD refuses both.
class CommonSettings : public BindingTest {};

// ---- QoS marking, alarms, policy options ------------------------------------

std::string qos(const std::vector<std::string> &children) { return tree("qos-marking", children); }
// Gives the nested element that most qos-marking rows need, so that a row can vary the method
// without repeating the outer members.
std::string method(const std::vector<std::string> &children) { return tree("marking-method", children); }
// The smallest method that decodes: the type alone, with no DSCP or precedence value. It is also
// what the initialiser's record encodes to, so the writing rows reuse it as expected output.
const std::string kMethod0 = method({el("marking-type", 0)});

// The five required alarm members, with the values given.
std::vector<std::string> alarm_required(long long launch = 60, long long repeat = 1, long long action = 1) {
    // The default arguments sit on lower limits: 60 is the least launch interval and 1 the least
    // repeat count, as the rows with 59 and 0 show. A row changes one argument and leaves the rest
    // valid, so a refusal can come only from the value under test.
    return {el("trap-enable", 1), el("remote-enable", 0), el("action-type", action), el("launch-interval", launch),
            el("repeat-count", repeat)};
}
std::string alarm(std::vector<std::string> children) { return layout("abs-alarm", children); }
std::string alarm_with(const std::string &extra) {
    // Puts the extra element after the five valid members. The decode therefore has nothing else
    // to object to, and the message that a row expects belongs to the extra element.
    std::vector<std::string> c = alarm_required();
    c.push_back(extra);
    return alarm(c);
}

TEST_F(CommonSettings, QosMarkingAlarmsAndPolicyOptions) {
    // Mixes both alternatives on purpose: audio and data take a DSCP value and video a precedence
    // value, giving tags 1, 2 and 1. The same text serves as a child of qos-marking and as a
    // document of its own.
    const std::string full_proxy = tree("proxy-marking", {tree("audio", {el("dscp-value", 46)}),
                                                          tree("video", {el("precedence-value", 5)}),
                                                          tree("data", {el("dscp-value", 0)})});
    // The fields of a braced row are positional: binding, input, status, expected output,
    // messages, schema verdict, a callback that fills the record, and one that inspects it. An
    // empty {} before look means that the record comes from the input. Values are tested as their
    // element is read and missing members afterwards, so a row with just marking-field 3 reports
    // the constraint and not the absent members.
    run(kSchema, {
        // qos-marking: every member, the method with a DSCP value.
        {&kQos,
         qos({el("marking-field", 2), method({el("marking-type", 1), el("dscp-value", 46)}), el("priority-method", 2),
              el("priority", 7), full_proxy}),
         0, kSame, {}, xsd::agrees, {}, look<Qos_Marking_Type>([](const Qos_Marking_Type &q) {
             // Bit 1 stands for priority and bit 2 for the proxy marking, so both together give 3.
             // The later rows that set presence to 1 or 2 by hand rely on the same bits. Required
             // members have no bit.
             EXPECT_EQ(q.presence, 3u);
             EXPECT_EQ(q.marking_field, 2);
             // The nested method keeps a mask of its own, whose bit 1 covers the optional value.
             // It is independent of the outer mask, so hand-built records must set it separately.
             EXPECT_EQ(q.marking_method.presence, 1u);
             EXPECT_EQ(q.marking_method.marking_type, 1);
             // Tag 1 makes dscp_value the live union member and tag 2 makes precedence_value live.
             // The tag must be tested before the union is read, since both values may share
             // storage.
             EXPECT_EQ(q.marking_method.value.tag, 1);
             EXPECT_EQ(q.marking_method.value.u.dscp_value, 46);
             EXPECT_EQ(q.priority, 7);
             // The three media choices use the same tag numbers as the method value. Element
             // dscp-value in audio gives 1 and precedence-value in video gives 2.
             EXPECT_EQ(q.proxy_marking.audio.tag, 1);
             EXPECT_EQ(q.proxy_marking.video.tag, 2);
             EXPECT_EQ(q.proxy_marking.video.u.precedence_value, 5);
             EXPECT_EQ(q.proxy_marking.data.tag, 1);
         })},
        // Empty elements take their defaults; an empty optional one is present.
        {&kQos,
         "<qos-marking><marking-field/><marking-method><marking-type/><precedence-value/></marking-method>"
         "<priority-method/><priority/></qos-marking>",
         0,
         encodes(qos({el("marking-field", 1), method({el("marking-type", 0), el("precedence-value", 0)}),
                      el("priority-method", 0), el("priority", 0)})),
         {}, xsd::agrees, {}, look<Qos_Marking_Type>([](const Qos_Marking_Type &q) {
             // The input has an empty priority element and no proxy marking. Bit 1 alone is set,
             // which separates "given without content" from "not given"; the output then carries
             // priority 0.
             EXPECT_EQ(q.presence, 1u);
             // The element's name selects the alternative even when it has no content, so the
             // empty precedence-value gives tag 2 with the value 0.
             EXPECT_EQ(q.marking_method.value.tag, 2);
         })},
        {&kQos, "<qos-marking><marking-field/><marking-method><marking-type/><dscp-value/></marking-method>"
                "<priority-method/></qos-marking>",
         0, encodes(qos({el("marking-field", 1), method({el("marking-type", 0), el("dscp-value", 0)}),
                         el("priority-method", 0)}))},
        // A method without a value: the choice stays absent.
        {&kQos, qos({el("marking-field", 0), method({el("marking-type", 1)}), el("priority-method", 0)}), 0, kSame, {},
         xsd::agrees, {}, look<Qos_Marking_Type>([](const Qos_Marking_Type &q) {
             // Absence shows in two places, the cleared bit and tag 0. The encoder then writes the
             // marking type alone, which is what the unchanged round trip proves.
             EXPECT_EQ(q.marking_method.presence, 0u);
             EXPECT_EQ(q.marking_method.value.tag, 0);
         })},
        // The order read is the order written.
        {&kQos, qos({el("priority-method", 1), kMethod0, el("marking-field", 0)}), 0, kSame},
        // A missing required member fails the decode.
        {&kQos, qos({kMethod0, el("priority-method", 1)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kQos, qos({el("marking-field", 1), el("marking-field", 2)}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Facet boundaries.
        fails(kQos, qos({el("marking-field", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint("Qos_Marking_Type.marking_field", "3")}),
        fails(kQos, qos({el("priority-method", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint("Qos_Marking_Type.priority_method", "3")}),
        fails(kQos, qos({el("priority", 8)}), MGMT_BIND_CONSTRAINT, {constraint("Qos_Marking_Type.priority", "8")}),
        fails(kQos, qos({method({el("marking-type", 2)})}), MGMT_BIND_CONSTRAINT,
              {constraint("Qos_Marking_Type_marking_method.marking_type", "2")}),
        fails(kQos, qos({method({el("marking-type", 1), el("precedence-value", 8)})}), MGMT_BIND_CONSTRAINT,
              {constraint("Precedence_Value_Type", "8")}),
        fails(kQos, qos({method({el("marking-type", 1), el("dscp-value", 45)})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("45")}),
        fails(kQos, qos({method({el("dscp-value", 8)})}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("dscp-value"), kMissing}),
        // Namespace declarations travel with the record.
        {&kQos, qos({el("marking-field", 0), kMethod0, el("priority-method", 0)}).insert(12, " xmlns:q=\"urn:q\""),
         0, kSame},
        // The initialiser's values; present members are tested on the way out,
        // absent ones are not written at all.
        writes(kQos, kUntouched, qos({el("marking-field", 1), kMethod0, el("priority-method", 0)})),
        writes(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) { q.priority = 8; }),
               qos({el("marking-field", 1), kMethod0, el("priority-method", 0)})),
        refuses_to_write(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) {
                             // The same value 8 is written without complaint in the row above,
                             // where the presence bit is clear and the member is skipped. Setting
                             // the bit is what brings the value under the limit of 7.
                             q.priority = 8;
                             q.presence = 1;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Qos_Marking_Type.priority", "8")),
        refuses_to_write(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) { q.marking_field = 3; }),
                         MGMT_BIND_CONSTRAINT, constraint("Qos_Marking_Type.marking_field", "3")),
        // A present method value left at tag 0 writes nothing; a tag past the
        // alternatives is refused.
        writes(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) { q.marking_method.presence = 1; }),
               qos({el("marking-field", 1), kMethod0, el("priority-method", 0)})),
        refuses_to_write(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) {
                             // With the bit set and tag 0 the row above writes nothing, whereas
                             // tag 3 is an error. This leniency belongs to the optional method
                             // value: the media choices of a proxy marking refuse tag 0.
                             q.marking_method.presence = 1;
                             q.marking_method.value.tag = 3;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        refuses_to_write(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) {
                             // Bit, tag and value are all needed to reach the range test: the bit
                             // opens the optional member, tag 2 selects the precedence value, and
                             // 8 is one past its highest value, 7.
                             q.marking_method.presence = 1;
                             q.marking_method.value.tag = 2;
                             q.marking_method.value.u.precedence_value = 8;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Precedence_Value_Type", "8")),
        // A present proxy marking needs a value for each kind of media.
        refuses_to_write(kQos, set<Qos_Marking_Type>([](Qos_Marking_Type &q) { q.presence = 2; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),

        // proxy-marking: three required members, in this order.
        {&kProxyMarking, full_proxy, 0, kSame},
        fails(kProxyMarking,
              "<proxy-marking><audio><dscp-value>8</dscp-value></audio><data><dscp-value>8</dscp-value></data>"
              "</proxy-marking>",
              MGMT_BIND_MISSING_REQUIRED, {unexpected("data"), kMissing}),
        fails(kProxyMarking, "<proxy-marking><audio/><video/><data/></proxy-marking>", MGMT_BIND_INVALID_CHOICE,
              {invalid_choice("?")}),
        {&kProxyMarking,
         "<proxy-marking><audio><dscp-value/></audio><video><precedence-value/></video>"
         "<data><precedence-value>7</precedence-value></data></proxy-marking>",
         0,
         encodes(tree("proxy-marking", {tree("audio", {el("dscp-value", 0)}),
                                        tree("video", {el("precedence-value", 0)}),
                                        tree("data", {el("precedence-value", 7)})}))},
        refuses_to_write(kProxyMarking, set<proxy_marking>([](proxy_marking &p) {
                             // Audio and video get valid tags because the expected message names
                             // 3. Were audio left at the initialiser's 0, the message would name 0
                             // instead.
                             p.audio.tag = 1;
                             p.video.tag = 2;
                             p.data.tag = 3;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),

        // abs-alarm: the required members only, then every member out of order.
        {&kAlarm, alarm(alarm_required(3932100, 256, 3)), 0, kSame, {}, xsd::agrees, {},
         look<Abs_Alarm_Type>([](const Abs_Alarm_Type &a) {
             // No optional member was read, so the mask is 0 and the name keeps the null pointer
             // of the initialiser. Code that reads a name must allow for null when the bit is
             // clear.
             EXPECT_EQ(a.presence, 0u);
             EXPECT_EQ(a.name.text, nullptr);
             EXPECT_EQ(a.trap_enable, 1);
             EXPECT_EQ(a.action_type, 3);
             // The highest interval allowed: 3932101 is refused by the next rows. It does not fit
             // 16 bits, so the field must stay wider than the repeat count.
             EXPECT_EQ(a.launch_interval, 3932100u);
             // 256 is the highest count. One more, 257, still fits the field and fails its limit,
             // while 65536 no longer fits 16 bits and fails earlier with the too-big status.
             EXPECT_EQ(a.repeat_count, 256);
         })},
        {&kAlarm,
         alarm({el("block-ip-enable", 1), el("log-rate", 1), el("repeat-count", 1), element("name", "web alarm"),
                el("launch-interval", 60), el("action-type", 1), el("remote-enable", 1), el("trap-enable", 0)}),
         0, kSame, {}, xsd::agrees, {}, look<Abs_Alarm_Type>([](const Abs_Alarm_Type &a) {
             // Three optional members fill three bits, 1 + 2 + 4. Their elements are mixed among
             // the required ones and read in reverse, so the mask cannot depend on position in the
             // document.
             EXPECT_EQ(a.presence, 7u);
             EXPECT_EQ(text_of(a.name), "web alarm");
             EXPECT_EQ(a.log_rate, 1u);
             EXPECT_EQ(a.block_ip_enable, 1);
         })},
        // An empty name is an empty reference; a number has no empty-element value.
        {&kAlarm, alarm_with("<name/>"), 0, encodes(alarm_with("<name></name>"))},
        fails(kAlarm, "<abs-alarm><launch-interval/></abs-alarm>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kAlarm, alarm_with(element("name", std::string(48, 'n'))), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Ref_Type", std::string(48, 'n'))}),
        fails(kAlarm, alarm(alarm_required(59)), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_Alarm_Type.launch_interval", "59")}),
        fails(kAlarm, alarm(alarm_required(3932101)), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_Alarm_Type.launch_interval", "3932101")}),
        fails(kAlarm, alarm(alarm_required(60, 0)), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_Alarm_Type.repeat_count", "0")}),
        fails(kAlarm, alarm(alarm_required(60, 257)), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_Alarm_Type.repeat_count", "257")}),
        fails(kAlarm, alarm(alarm_required(60, 65536)), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kAlarm, alarm_with(el("log-rate", 0)), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_Alarm_Type.log_rate", "0")}),
        fails(kAlarm, alarm(alarm_required(60, 1, 0)), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kAlarm, alarm(alarm_required(60, 1, 2)), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kAlarm, alarm(alarm_required(60, 1, 4)), MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        fails(kAlarm, alarm_with(el("block-ip-enable", 2)), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        // A missing required member is only noted (the XSD refuses it); it keeps
        // the zero of the initialiser, which the encoder then refuses to write.
        {&kAlarm,
         alarm({el("trap-enable", 1), el("remote-enable", 0), el("action-type", 1), el("launch-interval", 60)}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        refuses_to_write(kAlarm, kUntouched, MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refuses_to_write(kAlarm, set<Abs_Alarm_Type>([](Abs_Alarm_Type &a) {
                             // The required members need valid values first. An untouched record
                             // is refused for the 0 in its action type, which would hide the
                             // message about the log rate that this row expects.
                             a.action_type = 3;
                             a.launch_interval = 60;
                             a.repeat_count = 1;
                             // Zero is below the lowest rate, 1. It is also the value an unset
                             // member would have, so setting bit 2 without giving a rate ends in
                             // this same refusal.
                             a.log_rate = 0;
                             a.presence = 2;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Abs_Alarm_Type.log_rate", "0")),
        writes(kAlarm, set<Abs_Alarm_Type>([](Abs_Alarm_Type &a) {
                   // The remote-enable member is left at the initialiser's 0, which matches the 0
                   // that alarm_required writes. The other four are set because the expected text
                   // has 1, 1, 60 and 1 for them.
                   a.trap_enable = 1;
                   a.action_type = 1;
                   a.launch_interval = 60;
                   a.repeat_count = 1;
               }),
               alarm(alarm_required())),

        // true_false: value 0 is "true"; tokens are matched as they stand.
        {&kTrueFalse, element("enabled", "true"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(0)},
        {&kTrueFalse, element("enabled", "false"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(1)},
        refused(kTrueFalse, "TRUE", MGMT_BIND_NOT_IN_SET, not_in_set("TRUE")),
        refused(kTrueFalse, "0", MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refused(kTrueFalse, "1", MGMT_BIND_NOT_IN_SET, not_in_set("1")),
        refused(kTrueFalse, " true", MGMT_BIND_NOT_IN_SET, not_in_set(" true")),
        // Values outside the tables are written as "_UNKNOWN_", which the XSD refuses.
        writes(kTrueFalse, value<uint16_t>(5), element("enabled", "_UNKNOWN_"), xsd::binding_only),
        {&kTls, element("tls-setting", "TLS_DISABLED"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(0)},
        {&kTls, element("tls-setting", "TLS_ENABLED"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(1)},
        {&kTls, element("tls-setting", "TLS_REQUIRED"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(2)},
        refused(kTls, "tls_required", MGMT_BIND_NOT_IN_SET, not_in_set("tls_required")),
        writes(kTls, value<uint16_t>(3), element("tls-setting", "_UNKNOWN_"), xsd::binding_only),

        // source-port-list: single ports and ranges, whose ends are not compared.
        {&kSourcePorts, "<source-port-list/>", 0, kSame},
        {&kSourcePorts, "<source-port-list></source-port-list>", 0, encodes("<source-port-list/>"), {}, xsd::agrees, {},
         look<source_port_list>([](const source_port_list &l) { EXPECT_EQ(l._elemList.count, 0u); })},
        {&kSourcePorts,
         tree("source-port-list", {tree("port", {el("single-port", 80)}),
                                   tree("port", {el("start-port", 100), el("end-port", 10)}),
                                   tree("port", {el("single-port", 65535)})}),
         0, kSame, {}, xsd::agrees, {}, look<source_port_list>([](const source_port_list &l) {
             // Collects pointers to the list's entries in order. The size is asserted before
             // indexing, and a failed assertion leaves just this callback.
             std::vector<const source_port_item *> ports = items<source_port_item>(l._elemList);
             ASSERT_EQ(ports.size(), 3u);
             // A single-port element gives tag 1. A start-port element gives tag 2 and then
             // demands an end-port, which is why a port with start-port alone fails as a missing
             // member and not as a bad choice.
             EXPECT_EQ(ports[0]->tag, 1);
             EXPECT_EQ(ports[0]->u.single_port, 80);
             EXPECT_EQ(ports[1]->tag, 2);
             // The range runs from 100 down to 10 and is kept that way. Code that uses these
             // records cannot assume that the start is the lower end.
             EXPECT_EQ(ports[1]->u.range.start_port, 100);
             EXPECT_EQ(ports[1]->u.range.end_port, 10);
             // The highest number that fits the 16-bit field. The following row uses 65536, which
             // is reported as too big and not as a broken limit.
             EXPECT_EQ(ports[2]->u.single_port, 65535);
         })},
        fails(kSourcePorts, "<source-port-list><port><single-port>65536</single-port></port></source-port-list>",
              MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kSourcePort, "<port><start-port>1</start-port></port>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // A lone end-port starts no alternative.
        fails(kSourcePort, "<port><end-port>1</end-port></port>", MGMT_BIND_INVALID_CHOICE,
              {unexpected("end-port"), invalid_choice("?")}),
        fails(kSourcePort, "<port/>", MGMT_BIND_INVALID_CHOICE, {invalid_choice("?")}),
        refuses_to_write(kSourcePort, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kSourcePort, set<source_port_item>([](source_port_item &p) { p.tag = 3; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        writes(kSourcePort, set<source_port_item>([](source_port_item &p) {
                   // The tag comes from the writer here, since no element name is there to choose
                   // it. The ends 0 and 65535 show that the full 16-bit range is accepted for a
                   // range as well.
                   p.tag = 2;
                   p.u.range.start_port = 0;
                   p.u.range.end_port = 65535;
               }),
               tree("port", {el("start-port", 0), el("end-port", 65535)})),
    });
}

// ---- exception addresses ----------------------------------------------------

std::string exception_ip(const std::vector<std::string> &children, const std::string &tag = "exception-ip") {
    return layout(tag, children);
}
// The cast is unchecked, so this may be used just in rows of the exception-ip binding. Rows of
// exception-list have a different record and go through items instead.
const Exception_Ip_Type &as_exception(const void *r) { return *static_cast<const Exception_Ip_Type *>(r); }
std::function<void(const void *)> tagged(uint16_t tag) {
    // Checks the selected form alone. The unchanged round trip in the same row covers the address
    // text, so the callback need not repeat it. The tag is captured by copy because the callback
    // runs after tagged has returned.
    return [tag](const void *r) { EXPECT_EQ(as_exception(r).address.tag, tag); };
}

TEST_F(CommonSettings, ExceptionAddresses) {
    // The domain pattern accepts a leading asterisk label, while a name without a dot, such as
    // "localhost", is refused further down.
    const std::string wildcard = "*.update.example.com";
    const std::string host = element("host-ip-addr", "10.0.0.1");
    // Makes one complete, valid list entry with the address of host. The last list row puts it
    // before an entry with ip-type 0, to show that one bad entry fails the whole list even after a
    // good one.
    const auto entry = [&](const std::string &exception_tag) {
        return tree(exception_tag, {el("ip-type", 2), host});
    };
    run(kSchema, {
        // A domain entry with description and reason: tag 7, both bits set.
        {&kException,
         exception_ip({el("ip-type", 7), element("domain", wildcard), element("description", "Default exception"),
                       el("reason", 0)}),
         0, kSame, {}, xsd::agrees, {}, [&](const void *r) {
             // The callback captures the test's locals by reference because it compares with
             // wildcard. It must therefore be called before the test body ends.
             const Exception_Ip_Type &e = as_exception(r);
             // Description is bit 1 and reason is bit 2; the later row that has a reason alone
             // expects 2. The reason given here is 0, so its presence is known from the bit and
             // not from the value.
             EXPECT_EQ(e.presence, 3u);
             EXPECT_EQ(e.ip_type, 7);
             // The 7 comes from the domain element and not from ip-type, although the numbers
             // agree here. A later row pairs ip-type 7 with a host address and expects tag 2.
             EXPECT_EQ(e.address.tag, 7);
             EXPECT_EQ(text_of(e.address.u.domain.domain), wildcard);
             EXPECT_EQ(text_of(e.description), "Default exception");
         }},
        // Each address form, first element selecting its tag.
        {&kException, exception_ip({el("ip-type", 1), element("ip-network-addr", "192.168.1.0"),
                                    element("ip-mask", "255.255.255.0")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Two elements form this one alternative. Once ip-network-addr has selected tag 1,
             // ip-mask must follow: the row that goes straight to reason fails with an unexpected
             // element and a missing member.
             const Exception_Ip_Type &e = as_exception(r);
             EXPECT_EQ(e.address.tag, 1);
             EXPECT_EQ(text_of(e.address.u.network.ip_network_addr), "192.168.1.0");
             EXPECT_EQ(e.address.u.network.ip_mask, 24);
         }},
        {&kException, exception_ip({el("ip-type", 1), host}), 0, kSame, {}, xsd::agrees, {}, tagged(2)},
        {&kException, exception_ip({el("ip-type", 3), element("start-ip-addr", "10.0.0.9"),
                                    element("end-ip-addr", "10.0.0.1")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The start address is higher than the end address on purpose. The pair is stored and
             // written back as given, so ordering is left to the user of the record.
             const Exception_Ip_Type &e = as_exception(r);
             EXPECT_EQ(e.address.tag, 3);
             EXPECT_EQ(text_of(e.address.u.range.start_ip_addr), "10.0.0.9");
             EXPECT_EQ(text_of(e.address.u.range.end_ip_addr), "10.0.0.1");
         }},
        {&kException, exception_ip({el("ip-type", 4), element("ip6-network-addr", "2001:db8::/32")}), 0, kSame, {},
         xsd::agrees, {}, tagged(4)},
        {&kException, exception_ip({el("ip-type", 5), element("host-ip6-addr", "fe80::1")}), 0, kSame, {}, xsd::agrees,
         {}, tagged(5)},
        {&kException, exception_ip({el("ip-type", 6), element("start-ip6-addr", "2001:db8::1"),
                                    element("end-ip6-addr", "2001:db8::ff")}),
         0, kSame, {}, xsd::agrees, {}, tagged(6)},
        {&kException, exception_ip({el("ip-type", 8), element("alias", "Any-External")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) {
             // Tag 8 is the last of the address forms, which makes 9 the first tag that the
             // encoder refuses.
             EXPECT_EQ(as_exception(r).address.tag, 8);
             EXPECT_EQ(text_of(as_exception(r).address.u.alias.alias), "Any-External");
         }},
        // ip-type and the address form are not compared.
        {&kException, exception_ip({el("ip-type", 7), host}), 0, kSame, {}, xsd::agrees, {}, tagged(2)},
        // An empty reason is 0 and present.
        {&kException, exception_ip({el("ip-type", 1), host, "<reason/>"}), 0,
         encodes(exception_ip({el("ip-type", 1), host, el("reason", 0)})), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(as_exception(r).presence, 2u); }},
        fails(kException, exception_ip({el("ip-type", 0), host}), MGMT_BIND_CONSTRAINT,
              {constraint("Exception_Ip_Type.ip_type", "0")}),
        fails(kException, exception_ip({el("ip-type", 9), host}), MGMT_BIND_CONSTRAINT,
              {constraint("Exception_Ip_Type.ip_type", "9")}),
        fails(kException, exception_ip({el("ip-type", 1), host, el("reason", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint("Exception_Ip_Type.reason", "3")}),
        // A missing member of a pair, or no address at all, fails the decode.
        fails(kException, exception_ip({el("ip-type", 3), element("start-ip-addr", "10.0.0.1")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kException, exception_ip({el("ip-type", 1), element("ip-network-addr", "10.0.0.0"), el("reason", 0)}),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("reason"), kMissing}),
        fails(kException, exception_ip({el("ip-type", 1)}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kException, exception_ip({host}), MGMT_BIND_MISSING_REQUIRED, {unexpected("host-ip-addr"), kMissing}),
        // The address types' own facets.
        fails(kException, exception_ip({el("ip-type", 1), element("host-ip-addr", "10.0.0.256")}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "10.0.0.256")}),
        fails(kException, exception_ip({el("ip-type", 1), element("ip-network-addr", "10.0.0.0"),
                                        element("ip-mask", "255.0.255.0")}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("255.0.255.0")}),
        fails(kException, exception_ip({el("ip-type", 7), element("domain", "localhost")}), MGMT_BIND_PATTERN,
              {pattern("Domain_Type", "localhost")}),
        fails(kException, exception_ip({el("ip-type", 4), element("ip6-network-addr", "2001:db8::")}),
              MGMT_BIND_PATTERN, {pattern("Ip6_Net_Cidr_Type", "2001:db8::")}),
        fails(kException, exception_ip({el("ip-type", 8), element("alias", std::string(64, 'a'))}),
              MGMT_BIND_CONSTRAINT, {constraint("Common_Name_Ref_Type", std::string(64, 'a'))}),
        fails(kException, exception_ip({el("ip-type", 1), host, element("description", std::string(128, 'd'))}),
              MGMT_BIND_CONSTRAINT, {constraint("Description_Type", std::string(128, 'd'))}),
        // Entries built by hand, as the configuration conversion builds them.
        writes(kException, set<Exception_Ip_Type>([&](Exception_Ip_Type &e) {
                   // The steps mirror what a decode would leave behind: type, tag, union text,
                   // optional members and finally the mask. The encoder derives none of these from
                   // another.
                   e.ip_type = 7;
                   e.address.tag = 7;
                   // The text is a copy from heap_text and not a pointer into the local string.
                   // The union member written must be the one that the tag names.
                   e.address.u.domain.domain.text = heap_text(wildcard);
                   e.description.text = heap_text("Default exception");
                   e.reason = 0;
                   // Without both bits the description and the reason would be left out of the
                   // output. For the reason this is easy to overlook, since its value 0 looks the
                   // same as an unset member.
                   e.presence = 3;
               }),
               exception_ip({el("ip-type", 7), element("domain", wildcard), element("description", "Default exception"),
                             el("reason", 0)})),
        writes(kException, set<Exception_Ip_Type>([](Exception_Ip_Type &e) {
                   // The mask stays 0, so the output ends after the address. As in the decoding
                   // rows, ip-type 1 goes with tag 2 here, and the two numbers need not match.
                   e.ip_type = 1;
                   e.address.tag = 2;
                   e.address.u.host_ip_addr.text = heap_text("10.0.0.1");
               }),
               exception_ip({el("ip-type", 1), host})),
        // The initialiser chooses no address, which cannot be written.
        refuses_to_write(kException, kUntouched, MGMT_BIND_CONSTRAINT, constraint("Exception_Ip_Type.ip_type", "0")),
        refuses_to_write(kException, set<Exception_Ip_Type>([](Exception_Ip_Type &e) { e.ip_type = 1; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kException, set<Exception_Ip_Type>([](Exception_Ip_Type &e) {
                             // The type must be made valid first, because an untouched record is
                             // refused for its ip_type 0 before the address is looked at. Only
                             // then does the tag decide the outcome.
                             e.ip_type = 1;
                             e.address.tag = 9;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("9")),
        refuses_to_write(kException, set<Exception_Ip_Type>([](Exception_Ip_Type &e) {
                             // The host address is left without a text, yet the expected message
                             // is about the reason. An unset address thus passes, in line with the
                             // network rows, where an empty ip element is accepted.
                             e.ip_type = 1;
                             e.address.tag = 2;
                             e.reason = 3;
                             // Bit 2 makes the encoder look at the reason, whose value 3 is one
                             // above the highest allowed. With the bit clear the value would be
                             // skipped, as the QoS priority is.
                             e.presence = 2;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Exception_Ip_Type.reason", "3")),
        // exception-list keeps its entries in order.
        {&kExceptionList, "<exception-list/>", 0, kSame},
        {&kExceptionList, "<exception-list></exception-list>", 0, encodes("<exception-list/>")},
        {&kExceptionList,
         tree("exception-list", {tree("exception", {el("ip-type", 1), element("host-ip-addr", "10.0.0.3")}),
                                 tree("exception", {el("ip-type", 7), element("domain", "b.example.com")}),
                                 tree("exception", {el("ip-type", 5), element("host-ip6-addr", "::1")})}),
         0, kSame, {}, xsd::agrees, {}, look<exception_list>([](const exception_list &l) {
             std::vector<const Exception_Ip_Type *> e = items<Exception_Ip_Type>(l._elemList);
             ASSERT_EQ(e.size(), 3u);
             // Tags 2, 7 and 5 follow from host-ip-addr, domain and host-ip6-addr. They are not in
             // ascending order, so an implementation that sorted or grouped its entries would fail
             // here.
             EXPECT_EQ(e[0]->address.tag, 2);
             EXPECT_EQ(e[1]->address.tag, 7);
             EXPECT_EQ(e[2]->address.tag, 5);
         })},
        fails(kExceptionList, tree("exception-list", {entry("exception"), tree("exception", {el("ip-type", 0), host})}),
              MGMT_BIND_CONSTRAINT, {constraint("Exception_Ip_Type.ip_type", "0")}),
    });
}

// ---- authentication and access settings --------------------------------------

TEST_F(CommonSettings, AuthenticationAndAccessSettings) {
    const std::string url_2048 = "https://" + std::string(2040, 'u');
    // The row that uses this text expects it back unchanged, so the binding must carry a password
    // as it finds it.
    const std::string secret = "Zq9-enciphered";
    // The rows for refused values often give a single child. This works because a bad value stops
    // the decode when it is read: lockout with failures 1 reports that limit, not its three absent
    // members. To test a missing member, the members that are given must therefore have valid
    // values, as failures 2 and duration 1 do.
    run(kSchema, {
        // login-setting.
        {&kLogin, "<login-setting><login-limit>0</login-limit><login-option/></login-setting>", 0,
         encodes(layout("login-setting", {el("login-limit", 0), el("login-option", 1)})), {}, xsd::agrees, {},
         look<Login_Setting_Type>([](const Login_Setting_Type &l) { EXPECT_EQ(l.presence, 1u); })},
        {&kLogin, layout("login-setting", {el("login-limit", 1000000)}), 0, kSame, {}, xsd::agrees, {},
         look<Login_Setting_Type>([](const Login_Setting_Type &l) {
             // The login option was not in the input, so its bit is clear and the encoder leaves
             // it out again, although the record does hold a value for it.
             EXPECT_EQ(l.presence, 0u);
             // The highest limit accepted; 1000001 is refused. The other end is 0, which is also
             // what an empty login-limit element and the initialiser give.
             EXPECT_EQ(l.login_limit, 1000000u);
             // This 1 comes from the initialiser. A reader that ignores the mask gets the default,
             // the same value that an empty login-option element decodes to; the mask is needed to
             // tell the cases apart.
             EXPECT_EQ(l.login_option, 1);
         })},
        {&kLogin, layout("login-setting", {el("login-option", 0), el("login-limit", 5)}), 0, kSame},
        {&kLogin, "<login-setting><login-limit/></login-setting>", 0,
         encodes(layout("login-setting", {el("login-limit", 0)}))},
        {&kLogin, layout("login-setting", {el("login-option", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kLogin, layout("login-setting", {el("login-limit", 1000001)}), MGMT_BIND_CONSTRAINT,
              {constraint("Login_Setting_Type.login_limit", "1000001")}),
        fails(kLogin, layout("login-setting", {el("login-limit", 1), el("login-option", 2)}), MGMT_BIND_CONSTRAINT,
              {constraint("Login_Setting_Type.login_option", "2")}),
        writes(kLogin, kUntouched, layout("login-setting", {el("login-limit", 0)})),
        refuses_to_write(kLogin, set<Login_Setting_Type>([](Login_Setting_Type &l) {
                             // The initialiser's option 1 is valid, so the row has to set both a
                             // bad value and the bit. Without the bit the record would encode with
                             // the limit alone.
                             l.login_option = 2;
                             l.presence = 1;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Login_Setting_Type.login_option", "2")),

        // lockout: every member takes its default when empty.
        {&kLockout, "<lockout><enabled/><failures/><lockouts/><duration/></lockout>", 0,
         encodes(layout("lockout", {el("enabled", 0), el("failures", 5), el("lockouts", 5), el("duration", 5)}))},
        {&kLockout,
         layout("lockout", {el("duration", 60), el("lockouts", 0), el("failures", 100), el("enabled", 1)}), 0,
         kSame},
        {&kLockout, layout("lockout", {el("failures", 2), el("duration", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kLockout, layout("lockout", {el("failures", 1)}), MGMT_BIND_CONSTRAINT,
              {constraint("Lockout_Type.failures", "1")}),
        fails(kLockout, layout("lockout", {el("failures", 101)}), MGMT_BIND_CONSTRAINT,
              {constraint("Lockout_Type.failures", "101")}),
        fails(kLockout, layout("lockout", {el("lockouts", 101)}), MGMT_BIND_CONSTRAINT,
              {constraint("Lockout_Type.lockouts", "101")}),
        fails(kLockout, layout("lockout", {el("duration", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint("Lockout_Type.duration", "0")}),
        fails(kLockout, layout("lockout", {el("duration", 61)}), MGMT_BIND_CONSTRAINT,
              {constraint("Lockout_Type.duration", "61")}),
        fails(kLockout, layout("lockout", {el("enabled", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        writes(kLockout, kUntouched,
               layout("lockout", {el("enabled", 0), el("failures", 5), el("lockouts", 5), el("duration", 5)})),

        // brute-force-protection: the initialiser gives the block that the
        // configuration conversion adds.
        writes(kBruteForce, kUntouched,
               layout("brute-force-protection",
                      {el("enabled", 1), el("failures", 10), el("period", 60), el("duration", 24)})),
        {&kBruteForce, "<brute-force-protection><enabled/><failures/><period/><duration/></brute-force-protection>", 0,
         encodes(layout("brute-force-protection",
                        {el("enabled", 1), el("failures", 10), el("period", 60), el("duration", 24)}))},
        {&kBruteForce,
         layout("brute-force-protection",
               {el("enabled", 0), el("failures", 100), el("period", 300), el("duration", 120)}),
         0, kSame},
        {&kBruteForce, layout("brute-force-protection", {el("enabled", 0), el("failures", 2), el("duration", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kBruteForce, layout("brute-force-protection", {el("failures", 101)}), MGMT_BIND_CONSTRAINT,
              {constraint("Brute_Force_Type.failures", "101")}),
        fails(kBruteForce, layout("brute-force-protection", {el("period", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint("Brute_Force_Type.period", "0")}),
        fails(kBruteForce, layout("brute-force-protection", {el("period", 301)}), MGMT_BIND_CONSTRAINT,
              {constraint("Brute_Force_Type.period", "301")}),
        fails(kBruteForce, layout("brute-force-protection", {el("duration", 121)}), MGMT_BIND_CONSTRAINT,
              {constraint("Brute_Force_Type.duration", "121")}),
        refuses_to_write(kBruteForce, set<Brute_Force_Type>([](Brute_Force_Type &b) { b.period = 301; }),
                         MGMT_BIND_CONSTRAINT, constraint("Brute_Force_Type.period", "301")),

        // enforcement-check-options: a value set.
        {&kEnforcement, element("enforcement-check-options", "1"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(1)},
        ok(kEnforcement, "0"),
        refused(kEnforcement, "2", MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        refused(kEnforcement, "-1", MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        refuses_to_write(kEnforcement, value<int32_t>(2), MGMT_BIND_NOT_IN_SET, not_in_set("2")),

        // auth-domain-list.
        {&kAuthDomains, "<auth-domain-list/>", 0, kSame},
        {&kAuthDomains,
         layout("auth-domain-list", {element("auth-domain", "corp.example"), element("auth-domain", ""),
                                     element("auth-domain", std::string(64, 'd'))}),
         0, kSame, {}, xsd::agrees, {}, look<auth_domain_ref_list>([](const auth_domain_ref_list &l) {
             // The entries are plain texts and not records with members, hence mgmt_text as the
             // item type.
             std::vector<const mgmt_text *> t = items<mgmt_text>(l._elemList);
             // The empty auth-domain in the middle counts as an entry and is written back. The
             // third has 64 characters, the longest accepted, since the next row is refused with
             // 65.
             ASSERT_EQ(t.size(), 3u);
             EXPECT_EQ(text_of(*t[0]), "corp.example");
         })},
        fails(kAuthDomains, layout("auth-domain-list", {element("auth-domain", std::string(65, 'd'))}),
              MGMT_BIND_CONSTRAINT, {constraint("AuthDomain_Name_Ref_Type", std::string(65, 'd'))}),

        // sitegate-proxy-server.
        {&kProxyServer, layout("sitegate-proxy-server", {element("enabled", "true")}), 0, kSame, {}, xsd::agrees, {},
         look<Proxy_Server_Type>([](const Proxy_Server_Type &p) {
             // Enabled is required and has no bit, so an input with nothing else leaves the mask
             // at 0.
             EXPECT_EQ(p.presence, 0u);
             // Here "true" is stored as 1, the reverse of the true_false binding, where "true" is
             // 0. This member also accepts "1" and "0", which are written back as "true" and
             // "false".
             EXPECT_EQ(p.enabled, 1);
             // An absent auth still reads as "noauth" because the initialiser sets it. It is not
             // written unless its bit is set, as the unchanged round trip shows, and an empty auth
             // element gives the same text with the bit set.
             EXPECT_EQ(text_of(p.auth), "noauth");
             EXPECT_EQ(text_of(p.server_address), "");
             EXPECT_EQ(text_of(p.password), "");
         })},
        {&kProxyServer,
         "<sitegate-proxy-server><enabled>1</enabled><auth/><server-address/><port/>"
         "</sitegate-proxy-server>",
         0,
         encodes(layout("sitegate-proxy-server", {element("enabled", "true"), element("auth", "noauth"),
                                                  element("server-address", ""), el("port", 0)})),
         {}, xsd::agrees, {}, look<Proxy_Server_Type>([](const Proxy_Server_Type &p) { EXPECT_EQ(p.presence, 7u); })},
        {&kProxyServer,
         layout("sitegate-proxy-server",
                {element("password", secret), element("user-domain", "corp"), element("user-name", "proxy"),
                 element("auth", "basic"), el("port", 4000000000), element("server-address", "proxy.example.com"),
                 element("enabled", "false")}),
         0, kSame, {}, xsd::agrees, {}, look<Proxy_Server_Type>([](const Proxy_Server_Type &p) {
             // Six optional members give six bits: 1 + 2 + 4 + 8 + 16 + 32 = 63, or 0x3f. The row
             // above sets the bits for auth, server address and port, which make 7.
             EXPECT_EQ(p.presence, 0x3fu);
             // The port is a 32-bit unsigned number here and is not held to 65535. This value is
             // above the signed 32-bit range, so a change to a signed type would break the row;
             // 4294967296 is one past the field and is refused as too big.
             EXPECT_EQ(p.port, 4000000000u);
         })},
        {&kProxyServer, layout("sitegate-proxy-server", {element("enabled", "0")}), 0,
         encodes(layout("sitegate-proxy-server", {element("enabled", "false")}))},
        fails(kProxyServer, "<sitegate-proxy-server><enabled/></sitegate-proxy-server>", MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        fails(kProxyServer, layout("sitegate-proxy-server", {element("enabled", "yes")}), MGMT_BIND_INVALID_VALUE,
              {"Invalid value specification"}),
        fails(kProxyServer, layout("sitegate-proxy-server", {element("enabled", "true"), el("port", 4294967296)}),
              MGMT_BIND_TOO_BIG, {kTooBig}),
        // A missing enabled fails the decode.
        {&kProxyServer, layout("sitegate-proxy-server", {el("port", 8080)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        writes(kProxyServer, kUntouched, layout("sitegate-proxy-server", {element("enabled", "false")})),

        // Url_Type and Css_Color.
        ok(kUrl, url_2048),
        ok(kUrl, ""),
        refused(kUrl, url_2048 + "x", MGMT_BIND_CONSTRAINT, constraint("Url_Type", url_2048 + "x")),
        refuses_to_write(kUrl, [&](void *r) { static_cast<mgmt_text *>(r)->text = heap_text(url_2048 + "x"); },
                         MGMT_BIND_CONSTRAINT, constraint("Url_Type", url_2048 + "x")),
        ok(kColour, "#a1B2c3"),
        ok(kColour, "#FFFFFF"),
        refused(kColour, "#a1B2c", MGMT_BIND_PATTERN, pattern("Css_Color", "#a1B2c")),
        refused(kColour, "#a1B2c3d", MGMT_BIND_PATTERN, pattern("Css_Color", "#a1B2c3d")),
        refused(kColour, "a1B2c3", MGMT_BIND_PATTERN, pattern("Css_Color", "a1B2c3")),
        refused(kColour, "#a1B2g3", MGMT_BIND_PATTERN, pattern("Css_Color", "#a1B2g3")),
        refused(kColour, "", MGMT_BIND_PATTERN, pattern("Css_Color", "")),
        refuses_to_write(kColour, [](void *r) { static_cast<mgmt_text *>(r)->text = heap_text("red"); },
                         MGMT_BIND_PATTERN, pattern("Css_Color", "red")),
    });
}

// ---- networks, routes, VPN values, radios -------------------------------------

std::string radio(const std::vector<std::string> &children) { return layout("radio1", children); }
// A plain wrapper, so the children must already be in the order that a row wants to test. The
// binding accepts them in other orders and writes them back in the order read.
std::string route(const std::vector<std::string> &children) { return layout("route", children); }
// The two members shared by networks and routes, which lets one constant serve four tables. Adding
// children to it makes a new vector and leaves this one as it is. A route made from it alone lacks
// the required metric, and one row uses it in that way.
const std::vector<std::string> kRoute24 = {element("ip", "192.168.10.0"), element("netmask", "255.255.255.0")};

// The netmask behaves differently in the two directions. A text outside the masks fails the
// decode, but a number outside them, such as 33, is encoded as "_UNKNOWN_" with status 0. A caller
// that builds records must therefore keep the prefix length in range itself, since the encoder
// will not report it.
TEST_F(CommonSettings, NetworksRoutesVpnValuesAndRadios) {
    run(kSchema, {
        // An IPv4 network: the netmask is held as its prefix length.
        {&kNetwork, layout("network", kRoute24), 0, kSame, {}, xsd::agrees, {},
         look<ip_netmask>([](const ip_netmask &n) {
             // The address is kept as text while the mask becomes a number, so comparing two
             // networks takes a string comparison for one part and an integer comparison for the
             // other.
             EXPECT_EQ(text_of(n.ip), "192.168.10.0");
             EXPECT_EQ(n.netmask, 24);
         })},
        {&kNetwork, layout("network", {element("netmask", "0.0.0.0"), element("ip", "")}), 0, kSame},
        fails(kNetwork, layout("network", {element("ip", "10.0.0.0"), element("netmask", "255.255.0.255")}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("255.255.0.255")}),
        fails(kNetwork, layout("network", {element("ip", "10.0.0"), element("netmask", "255.0.0.0")}),
              MGMT_BIND_PATTERN, {pattern("Ip_Type", "10.0.0")}),
        {&kNetwork, layout("network", {element("ip", "10.0.0.0")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        refuses_to_write(kNetwork, set<ip_netmask>([](ip_netmask &n) { n.ip.text = heap_text("10.1"); }),
                         MGMT_BIND_PATTERN, pattern("Ip_Type", "10.1")),
        // A value outside the masks is written as "_UNKNOWN_", which the XSD refuses.
        writes(kNetwork, set<ip_netmask>([](ip_netmask &n) { n.netmask = 33; }),
               layout("network", {element("ip", ""), element("netmask", "_UNKNOWN_")}), xsd::binding_only),
        // Lists of networks.
        {&kNetworkList, "<mgmt-network-list/>", 0, kSame},
        {&kNetworkList,
         tree("mgmt-network-list", {layout("network", kRoute24),
                                    layout("network", {element("ip", "10.0.0.0"), element("netmask", "255.0.0.0")})}),
         0, kSame, {}, xsd::agrees, {}, look<mgmt_network_list>([](const mgmt_network_list &l) {
             std::vector<const ip_netmask *> n = items<ip_netmask>(l._elemList);
             ASSERT_EQ(n.size(), 2u);
             EXPECT_EQ(n[1]->netmask, 8);
         })},
        {&kIpRouteList, tree("ip-route-list", {layout("route", kRoute24)}), 0, kSame},

        // A route: distance optional and at least 1, metric unbounded.
        {&kRoute, route(kRoute24 + children{el("metric", 0)}), 0, kSame, {}, xsd::agrees, {},
         look<Route_Local_Metric_Type>([](const Route_Local_Metric_Type &r) {
             // The distance is the optional member, with bit 1. It has no valid default: the
             // initialiser leaves it 0, and a row below that sets just the bit is refused for that
             // 0.
             EXPECT_EQ(r.presence, 0u);
             EXPECT_EQ(r.netmask, 24);
             // The metric is required, so 0 counts as a real value and is written. Leaving the
             // element out is what fails the decode.
             EXPECT_EQ(r.metric, 0u);
         })},
        {&kRoute, route(kRoute24 + children{el("distance", 255), el("metric", 4294967295)}), 0, kSame, {},
         xsd::agrees, {},
         look<Route_Local_Metric_Type>([](const Route_Local_Metric_Type &r) {
             EXPECT_EQ(r.presence, 1u);
             // 255 is the most an eight-bit field holds, so 256 fails as too big. At the other
             // end, 0 fits the field and is refused by the lower limit of 1.
             EXPECT_EQ(r.distance, 255);
             // The largest 32-bit unsigned value. The metric has no narrower limit, and 4294967296
             // is refused just because it does not fit.
             EXPECT_EQ(r.metric, 4294967295u);
         })},
        {&kRoute, route({element("netmask", "255.255.255.255"), el("metric", 7), element("ip", "10.0.0.1"),
                         el("distance", 1)}),
         0, kSame},
        fails(kRoute, route(kRoute24 + children{el("distance", 0), el("metric", 1)}), MGMT_BIND_CONSTRAINT,
              {constraint("Route_Local_Metric_Type.distance", "0")}),
        fails(kRoute, route(kRoute24 + children{el("distance", 256)}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kRoute, route(kRoute24 + children{el("metric", 4294967296)}), MGMT_BIND_TOO_BIG, {kTooBig}),
        {&kRoute, route(kRoute24), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        refuses_to_write(kRoute, set<Route_Local_Metric_Type>([](Route_Local_Metric_Type &r) { r.presence = 1; }),
                         MGMT_BIND_CONSTRAINT, constraint("Route_Local_Metric_Type.distance", "0")),
        writes(kRoute, set<Route_Local_Metric_Type>([](Route_Local_Metric_Type &r) {
                   // The metric is left alone and still appears as 0 in the expected text, because
                   // required members are written whatever their value.
                   r.ip.text = heap_text("172.16.0.0");
                   r.netmask = 12;
                   r.distance = 5;
                   // Needed for the distance of 5 to be written. Without it the output would hold
                   // the address, mask and metric alone.
                   r.presence = 1;
               }),
               route({element("ip", "172.16.0.0"), element("netmask", "255.240.0.0"), el("distance", 5),
                      el("metric", 0)})),
        // Route lists: empty, or routes in document order.
        {&kRouteList, "<local-routes/>", 0, kSame},
        {&kRouteList, "<local-routes></local-routes>", 0, encodes("<local-routes/>")},
        {&kRouteList,
         tree("local-routes", {route(kRoute24 + children{el("metric", 2)}),
                               route({element("ip", "10.0.0.0"), element("netmask", "255.0.0.0"), el("metric", 1)})}),
         0, kSame, {}, xsd::agrees, {}, look<route_list>([](const route_list &l) {
             // The first route has metric 2 and the second has metric 1, so the checks below would
             // fail if the list were ordered by metric and not by position in the document.
             std::vector<const Route_Local_Metric_Type *> r = items<Route_Local_Metric_Type>(l._elemList);
             ASSERT_EQ(r.size(), 2u);
             EXPECT_EQ(r[0]->metric, 2u);
             EXPECT_EQ(r[1]->netmask, 8);
         })},
        {&kRouteList, "", 0,
         encodes(tree("local-routes", {route(kRoute24 + children{el("distance", 9), el("metric", 3)})})),
         {}, xsd::agrees, set<route_list>([](route_list &l) {
             // This row has no input. Its callback builds the list entry by entry: allocate
             // through the library, initialise, fill in, append. The library's own allocator is
             // used because the entry becomes part of a library list.
             auto *r = static_cast<Route_Local_Metric_Type *>(_mgmtapi_mem_alloc(sizeof(Route_Local_Metric_Type)));
             // A failed assertion returns from the callback at once, so the null pointer never
             // reaches the initialiser. The list then stays empty and the comparison with the
             // expected text fails as well.
             ASSERT_NE(r, nullptr);
             // This must come before the assignments below, since it puts the starting values in
             // place; fresh memory cannot be relied on to hold a clear mask or null texts.
             ASSERT_EQ(_mgmtapi_new_cobj(Route_Local_Metric_Type_init, r), 0);
             r->ip.text = heap_text("192.168.10.0");
             r->netmask = 24;
             r->distance = 9;
             // Marks the distance of 9 as given. The metric on the next line is required and has
             // no bit.
             r->presence = 1;
             r->metric = 3;
             // Success is 1 here, not the 0 that the initialiser returns, so the two calls must
             // not be tested alike. The entry is appended once it is complete, and the callback
             // does not release it afterwards.
             EXPECT_EQ(_mgmtapi_append_cobj(route_list_append, &l._elemList, r), 1);
         })},

        // time-unit: a value set.
        {&kTimeUnit, element("time-unit", "1"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(1)},
        {&kTimeUnit, element("time-unit", "2"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(2)},
        refused(kTimeUnit, "0", MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refused(kTimeUnit, "3", MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kTimeUnit, value<int32_t>(3), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        // SSL VPN hash and cipher numbers.
        {&kHash, element("hash", "4"), 0, kSame, {}, xsd::agrees, {}, holds<uint8_t>(4)},
        refused(kHash, "5", MGMT_BIND_CONSTRAINT, constraint("Sslvpn_Hash_Type", "5")),
        refuses_to_write(kHash, value<uint8_t>(5), MGMT_BIND_CONSTRAINT, constraint("Sslvpn_Hash_Type", "5")),
        {&kCipher, element("cipher", "8"), 0, kSame, {}, xsd::agrees, {}, holds<uint8_t>(8)},
        refused(kCipher, "9", MGMT_BIND_CONSTRAINT, constraint("Sslvpn_Cipher_Type", "9")),
        refused(kCipher, "256", MGMT_BIND_TOO_BIG, kTooBig),
        refuses_to_write(kCipher, value<uint8_t>(9), MGMT_BIND_CONSTRAINT, constraint("Sslvpn_Cipher_Type", "9")),

        // A radio: empty members take their defaults.
        {&kRadio,
         "<radio1><band-class/><mode/><channel-ht-mode/><extension-channel/><channel/><tx-power/></radio1>", 0,
         encodes(radio({el("band-class", 2), el("mode", 0), el("channel-ht-mode", 2), el("extension-channel", 1),
                        el("channel", 0), el("tx-power", 0)})),
         {}, xsd::agrees, {}, look<Radio_Type>([](const Radio_Type &r) { EXPECT_EQ(r.presence, 1u); })},
        {&kRadio,
         radio({el("client-limit", -1), el("rate", 38), el("tx-power", 30), el("channel", -5),
                el("extension-channel", 0), el("channel-ht-mode", 4), el("mode", 8), el("band-class", 0)}),
         0, kSame, {}, xsd::agrees, {}, look<Radio_Type>([](const Radio_Type &r) {
             // The bits are 1 for tx-power, 2 for rate and 4 for client-limit. The row above,
             // where just tx-power is given among the optional members, expects 1.
             EXPECT_EQ(r.presence, 7u);
             // The channel is signed and has no lower limit at zero. Its upper end is that of a
             // signed 32-bit number, so 2147483648 is refused as too big.
             EXPECT_EQ(r.channel, -5);
             EXPECT_EQ(r.client_limit, -1);
         })},
        fails(kRadio, radio({el("band-class", 3)}), MGMT_BIND_CONSTRAINT, {constraint("Radio_Type.band_class", "3")}),
        fails(kRadio, radio({el("mode", 9)}), MGMT_BIND_CONSTRAINT, {constraint("Radio_Type.mode", "9")}),
        fails(kRadio, radio({el("channel-ht-mode", 5)}), MGMT_BIND_CONSTRAINT,
              {constraint("Radio_Type.channel_ht_mode", "5")}),
        fails(kRadio, radio({el("extension-channel", 2)}), MGMT_BIND_CONSTRAINT,
              {constraint("Radio_Type.extension_channel", "2")}),
        fails(kRadio, radio({el("tx-power", 31)}), MGMT_BIND_CONSTRAINT, {constraint("Radio_Type.tx_power", "31")}),
        fails(kRadio, radio({el("rate", 39)}), MGMT_BIND_CONSTRAINT, {constraint("Radio_Type.rate", "39")}),
        fails(kRadio, radio({el("channel", 2147483648)}), MGMT_BIND_TOO_BIG, {kTooBig}),
        // A missing required member fails the decode.
        {&kRadio, radio({el("band-class", 1), el("mode", 3), el("extension-channel", 0), el("channel", 36)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        writes(kRadio, kUntouched,
               radio({el("band-class", 2), el("mode", 0), el("channel-ht-mode", 2), el("extension-channel", 1),
                      el("channel", 0)})),
        refuses_to_write(kRadio, set<Radio_Type>([](Radio_Type &r) {
                             // The required members keep the initialiser's values, which encode
                             // without error in the row above, so the rate of 39 is the one thing
                             // left to refuse. 38 is the highest rate.
                             r.rate = 39;
                             // Bit 2 belongs to the rate. Bits 1 and 4 stay clear, so tx-power and
                             // client-limit are not written or tested.
                             r.presence = 2;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Radio_Type.rate", "39")),
    });
}

// The address choice of an exception has functions of its own: it reads and
// writes the address elements alone, without an element around them.
TEST_F(CommonSettings, AddressChoiceHasFunctionsOfItsOwn) {
    // The choice is allocated and initialised on its own here, in place of being embedded in an
    // exception record. That puts its tag and union within direct reach of the test.
    auto *address = static_cast<exception_ip_address *>(_mgmtapi_mem_alloc(sizeof(exception_ip_address)));
    ASSERT_NE(address, nullptr);
    // The initialiser must run before the tag is read or the record is encoded, since it is what
    // sets the "nothing chosen" state that the next checks depend on.
    ASSERT_EQ(_mgmtapi_new_cobj(exception_ip_address_init, address), 0);
    EXPECT_EQ(address->tag, 0);
    char *xml = nullptr;
    int length = 0;
    // With tag 0 the encoder has no alternative to write and reports a bad choice. This is the
    // same refusal that an exception record gives when its type is valid but its address is not
    // set.
    EXPECT_EQ(_mgmtapi_c2xml(exception_ip_address_encode, "exception-ip", address, &xml, &length),
              MGMT_BIND_INVALID_CHOICE);
    // Both outputs are set before the call, so this check shows that a failed encode hands out no
    // buffer and leaves nothing to free.
    EXPECT_EQ(xml, nullptr);

    // Tag 3 is the pair of IPv4 addresses. Both ends are filled in, as the output is searched for
    // both elements.
    address->tag = 3;
    address->u.range.start_ip_addr.text = heap_text("10.0.0.1");
    address->u.range.end_ip_addr.text = heap_text("10.0.0.9");
    // The same variables are used again, which is possible because the failed call left the
    // pointer null. On success the buffer belongs to the caller.
    ASSERT_EQ(_mgmtapi_c2xml(exception_ip_address_encode, "exception-ip", address, &xml, &length), 0);
    ASSERT_NE(xml, nullptr);
    // Copies by the returned length, so the test does not depend on a terminating zero. The copy
    // is made before the buffer is released on the next line, and the searches and failure
    // messages use the copy.
    std::string written(xml, static_cast<size_t>(length));
    // Released with the library's own function and not with free or delete, since the library
    // allocated it.
    mgmtapi_free(xml);
    EXPECT_NE(written.find("<start-ip-addr>10.0.0.1</start-ip-addr>"), std::string::npos) << written;
    EXPECT_NE(written.find("<end-ip-addr>10.0.0.9</end-ip-addr>"), std::string::npos) << written;
    // The encoder was given this name, yet it must not appear in the output: the name serves the
    // call and is not written as an element by the choice.
    EXPECT_EQ(written.find("exception-ip"), std::string::npos) << written;

    // Decoding differs from encoding: the input does have an exception-ip element around the
    // address, and it matches the name passed to the decoder below.
    const std::string input = "<exception-ip><domain>a.example.com</domain></exception-ip>";
    // The record still holds the range from before. The initialiser is passed along with the
    // decoder, and the checks that follow expect the new choice in place of the old one.
    EXPECT_EQ(_mgmtapi_xml2c(exception_ip_address_decode, exception_ip_address_init, "exception-ip", input.c_str(),
                             static_cast<int>(input.size()), address),
              0);
    // The tag changes from 3 to 7 because the first child is domain. The union must now be read as
    // a domain; its range member no longer applies.
    EXPECT_EQ(address->tag, 7);
    EXPECT_EQ(text_of(address->u.domain.domain), "a.example.com");
}

// The enumeration texts and value sets, through their own functions.
TEST_F(CommonSettings, EnumerationTextsAndValueSets) {
    // Starts at a number that the tables do not contain, so the first comparison below can succeed
    // only if the function stored a result.
    uint16_t got = 99;
    // The numbering runs against the usual C meaning: 0 is "true" and 1 is "false". Testing such a
    // value as a plain condition would turn its sense round.
    EXPECT_STREQ(true_false_to_text(0), "true");
    EXPECT_STREQ(true_false_to_text(1), "false");
    // An unknown number gives a fixed text and not a null pointer, so the result can be compared
    // or printed without a null test. That text is also what the encoder puts into the XML.
    EXPECT_STREQ(true_false_to_text(2), "_UNKNOWN_");
    // A length of -1 means that the text ends at its terminating zero.
    EXPECT_EQ(true_false_from_text("false", -1, &got), 0);
    EXPECT_EQ(got, 1);
    // With a length of 5 just "false" is looked at and the rest of "falsehood" is ignored. Texts
    // taken from the middle of a larger buffer can be matched this way, without a terminator.
    EXPECT_EQ(true_false_from_text("falsehood", 5, &got), 0);
    EXPECT_EQ(got, 1);
    // Case counts, as it does when the XML is decoded, where "TRUE" is refused as well.
    EXPECT_EQ(true_false_from_text("False", -1, &got), MGMT_BIND_NOT_IN_SET);
    // The position in the array is the number of the setting, so the order of these texts must
    // stay in step with the binding's table.
    const char *const tls[] = {"TLS_DISABLED", "TLS_ENABLED", "TLS_REQUIRED"};
    // Goes through each setting in both directions, so a text that was right in one table and
    // wrong in the other would show up.
    for (uint16_t v = 0; v < 3; ++v) {
        EXPECT_STREQ(tls_setting_to_text(v), tls[v]);
        EXPECT_EQ(tls_setting_from_text(tls[v], -1, &got), 0);
        EXPECT_EQ(got, v);
    }
    EXPECT_STREQ(tls_setting_to_text(3), "_UNKNOWN_");
    // A common prefix of all three texts is no match. The whole token has to agree, so a
    // comparison that stopped at the end of the shorter text would fail here.
    EXPECT_EQ(tls_setting_from_text("TLS_", -1, &got), MGMT_BIND_NOT_IN_SET);

    // Lists value-set tests that share one signature. The alarm action set has a gap: 1 and 3
    // belong to it and 2 does not, so its check cannot be written as a range.
    const struct {
        int (*check)(int32_t);
        // Values that must be accepted and values that must be refused. The second list holds the
        // direct neighbours of the set and the ends of the 32-bit range, which would expose a
        // check that cut the number down to fewer bits.
        std::vector<int32_t> in, out;
    } sets[] = {
        {alarm_action_type_check, {1, 3}, {0, 2, 4, -1, INT32_MIN, INT32_MAX}},
        {enforcement_check_options_check, {0, 1}, {-1, 2, INT32_MIN, INT32_MAX}},
        {time_unit_check, {1, 2}, {0, 3, -1, INT32_MAX}},
    };
    for (const auto &s : sets) {
        // The value is appended to the message, because a failure inside the loop would otherwise
        // not say which number caused it.
        for (int32_t v : s.in) EXPECT_EQ(s.check(v), 0) << v;
        for (int32_t v : s.out) EXPECT_EQ(s.check(v), MGMT_BIND_NOT_IN_SET) << v;
    }
}

}  // namespace
