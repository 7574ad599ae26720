// The system settings: alarm actions, global settings, management clients,
// common logging, NTP and device settings, remote logging and log settings,
// SNMP, trace settings and the ticketing integrations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_dxcp_client.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/autotask.h"
#include "mgmtapi/bindings/common_log.h"
#include "mgmtapi/bindings/connectwise.h"
#include "mgmtapi/bindings/daas_client.h"
#include "mgmtapi/bindings/device_conf.h"
#include "mgmtapi/bindings/dvcp_client.h"
#include "mgmtapi/bindings/dxcp_client.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/log_conf.h"
#include "mgmtapi/bindings/misc_global_setting.h"
#include "mgmtapi/bindings/ntp_conf.h"
#include "mgmtapi/bindings/remote_logging.h"
#include "mgmtapi/bindings/remote_syslog.h"
#include "mgmtapi/bindings/snmp_conf.h"
#include "mgmtapi/bindings/tigerpaw.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/core/write/schema_validation.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// ---- expected texts -------------------------------------------------------

std::string bad_index(const std::string &index) {
    // The index comes in as text, so a row spells out the very number it puts into an order array.
    // Rows use the first number past the last member: the alarm action has seven required and
    // fifteen optional members, numbered 0 to 21, so 22 is the smallest index refused, and the
    // global settings, with eighteen members, use 18.
    return "Element index " + index + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- row builders -----------------------------------------------------------

// A record that is only ever read.
binding_row reads_only(const binding_type &t, const std::string &input, xsd verdict = xsd::agrees) {
    // Success is status 0 with no error text, and kNotEncoded says that no text written back is
    // compared, which suits a binding without an encoder. The verdict defaults to agreement with
    // the schema. Rows that must also look at the decoded record are spelled out in full, since
    // this helper has no place for a look.
    return {&t, input, 0, kNotEncoded, {}, verdict};
}

// Checks bindings whose record is a bare value and not a struct. T has to be the type the binding
// stores, because the record arrives as an untyped pointer and is read through a cast: int32_t for
// the severity and the log facility, uint32_t for the blocking duration. A wrong width would
// compare other bytes than those the decoder wrote.
template <typename T>
std::function<void(const void *)> holds(T v) {
    // The value is captured by copy, since the returned function is kept in a row and called
    // later, when the loop variable or literal passed in is gone.
    return [v](const void *r) { EXPECT_EQ(*static_cast<const T *>(r), v); };
}
// For encode rows that want the record exactly as its initialiser left it. The text such a row
// expects is therefore a statement of the initial values, and a refusal shows that the initial
// values alone do not make a writable record, as with an alarm list that holds no sub-list.
const std::function<void(void *)> kUntouched = [](void *) {};

std::vector<std::string> texts(const mgmt_list &list) {
    std::vector<std::string> out;
    for (const mgmt_text *t : items<mgmt_text>(list)) out.push_back(text_of(*t));
    return out;
}
// Builds an item that belongs to no list until the caller appends it. No initialiser is passed for
// a bare text, hence the null argument, and the text pointer is set by hand from heap memory. When
// the allocation gives null, the null is handed on unchanged instead of being written through.
mgmt_text *new_text(const std::string &s) {
    auto *item = new_record<mgmt_text>(nullptr);
    if (item != nullptr) item->text = heap_text(s);
    return item;
}
// Wraps the library's append call and checks its result, which on success is the number of items
// after the append. It serves lists of type mgmt_list; the fixed array of SNMP managers is
// appended to by a direct call.
void append(mgmt_append_fn fn, mgmt_list &list, void *item) {
    // Read before the call, because the call changes the count: appending to a list of two must
    // return 3. The cast brings the count to the signed type of the result.
    int before = static_cast<int>(list.count);
    EXPECT_EQ(_mgmtapi_append_cobj(fn, &list, item), before + 1);
}

// Adds nothing to BindingTest; it gives the tests that work on records alone a suite name of their
// own. The update test, which needs a loaded configuration, uses the other fixture, SystemWrites.
class SystemBindings : public BindingTest {};

// ---- alarm actions ------------------------------------------------------------

const char *const kAlarmSchema = "system/alarm-action-list.xsd";
// Each binding_type constant ties binding functions to a struct and to the root element of its
// text. The first name matches functions called directly further down, such as alarm_action_init
// beside alarm_action. The inner levels of the alarm list get constants too, so that a row can
// start at the level it tests and keep its text short.
const binding_type kAlarmList = BINDING_RECORD(alarm_action_list, Alarm_Action_List_Type, "alarm-action-list");
const binding_type kSubList =
    BINDING_RECORD(alarm_action_sub_list, Alarm_Action_List_Type_alarm_action_sub_list, "alarm-action-sub-list");
const binding_type kAlarms =
    BINDING_RECORD(alarm_action_alarms, Alarm_Action_List_Type_alarm_action_sub_list_alarms, "alarms");
const binding_type kAlarmAction = BINDING_RECORD(alarm_action, Alarm_Action_Type, "alarm-action");
// Simple bindings have no struct: the record is one integer, and the name in quotes is the element
// that carries it in the test text. Rows read the value back with holds, and the functions
// alarm_severity_check and remote_action_type_check are also called directly at the end of the
// alarm test.
const binding_type kSeverity = BINDING_SIMPLE(alarm_severity, "severity");
const binding_type kRemoteActionType = BINDING_SIMPLE(remote_action_type, "action-type");

// The children are handed in ready made, so a row can add a second alternative or leave the action
// type out, neither of which act() could express.
std::string remote(const std::vector<std::string> &children) { return tree("remote-action", children); }
// The smallest content a remote action can have: its type and no choice. Types 1, 3 and 4 are
// accepted; 2 lies in the gap and serves as the refused value.
std::vector<std::string> act(long long type) { return {el("action-type", type)}; }
// The seven required members, followed by `extra`.
std::string alarm(const std::vector<std::string> &extra, long long launch = 900, long long repeat = 10,
                  const std::vector<std::string> &remote_action = act(1)) {
    // Extras go after the required members, which works because the members may come in any order.
    // An extra that repeats a required member, such as a second name, therefore reaches the
    // decoder as a duplicate. The defaults 900 and 10 lie inside the ranges 60 to 3932100 and 1 to
    // 256. The vector type is written out because a bare braced list cannot stand as an operand of
    // +.
    return tree("alarm-action", std::vector<std::string>{el("name", "web-py"), el("enable", 1), el("trap-enable", 0),
                                                         el("remote-enable", 0), remote(remote_action),
                                                         el("launch-interval", launch), el("repeat-count", repeat)} +
                                    extra);
}
// The remote action is the last parameter of alarm(), so the launch interval and the repeat count
// have to be given here. They must stay equal to the defaults there, so that texts built either
// way differ in nothing but the remote action.
std::string alarm_remote(const std::vector<std::string> &remote_action) { return alarm({}, 900, 10, remote_action); }
std::string condition(const std::vector<std::string> &children) {
    // One condition is enough, since the list is refused only when it is empty. The members are
    // the caller's, so a row can leave a required one out or push one past its bound.
    return tree("condition-list", {tree("condition", children)});
}
std::string sub_list(long long kind, const std::vector<std::string> &alarms) {
    // The alarms arguments are finished elements, so empty ones can be mixed with filled ones. An
    // empty vector gives a sub-list without any alarms element, which the decoder refuses as a
    // missing required member.
    return tree("alarm-action-sub-list", std::vector<std::string>{el("alarm-action-type", kind)} + alarms);
}
// An alarm action as a caller builds one: the required members set.
void build_alarm(Alarm_Action_Type &a) {
    // These values have to match the ones alarm({}) writes, since rows compare the encoder's
    // output with that text. The trap and remote switches are left alone because the initialiser's
    // 0 is already what alarm({}) contains. The presence word is not touched either: required
    // members are written without a bit. Rows call this first and then change the field they test.
    a.name.text = heap_text("web-py");
    a.enable = 1;
    a.remote_action.action_type = 1;
    a.launch_interval = 900;
    a.repeat_count = 10;
}

TEST_F(SystemBindings, AlarmActions) {
    // Bounded values sit at the last accepted point, and rows below go one further: protocol 7 and
    // then 8, event type 14 and then 15, violation 256 and then 257, op 3 and then 4, e-mail texts
    // of 127 and then 128 characters. The two halves pin a bound together, so they have to be
    // changed together.
    const std::string all_optional =
        alarm({el("property", 96), el("severity", 7), el("protocol", 7), el("event-type", 14), el("email-enable", 1),
               el("email-addr", chars(127)), el("email-subject", ""), el("email-from", "fw"), el("block-ip-enable", 1),
               el("block-ip-interval", 4294967295LL), el("block-ip-violation", 256), el("interval", 0), el("op", 3),
               condition({el("counter-id", 7), el("instance-name", chars(31)), el("condition-op", 9),
                          el("threshold", "2.5")}),
               el("log-rate", 1)},
              3932100, 256, act(4));
    // Leaves out the e-mail address on purpose, so that the e-mail group starts at its second
    // member. The same text is reused as the second action in a sub-list row, where the name n
    // tells it from web-py.
    const std::string email_action =
        tree("alarm-action", {el("name", "n"), el("enable", 1), el("trap-enable", 0), el("remote-enable", 1),
                              remote({el("action-type", 1), el("email-subject", "s")}), el("launch-interval", 60),
                              el("repeat-count", 1)});
    // A row lists, in this order, the binding, the text to read, the expected status, the text
    // expected when the record is written back, the expected error texts, and whether the schema's
    // verdict must match. The look at the decoded record comes last. kSame asks for the input
    // itself, encodes() for another text. xsd::binding_only appears on rows that the binding
    // accepts with status 0 and that need not agree with the schema.
    std::vector<binding_row> rows = {
        // The required members alone: no bit set, no remote choice.
        {&kAlarmAction, alarm({}), 0, kSame, {}, xsd::agrees, {},
         look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             // Required members have no bit, so the word is 0 although seven members were read. It
             // speaks for the fifteen optional ones alone.
             EXPECT_EQ(a.presence, 0u);
             EXPECT_EQ(text_of(a.name), "web-py");
             EXPECT_EQ(a.launch_interval, 900u);
             EXPECT_EQ(a.repeat_count, 10);
             EXPECT_EQ(a.remote_action.action_type, 1);
             EXPECT_EQ(a.remote_action.presence, 0u);
             // Tag 0 means that neither alternative of the choice was read. The e-mail group is
             // tag 1 and the custom text tag 2.
             EXPECT_EQ(a.remote_action.choice.tag, 0);
         })},
        // Every optional member at its upper bound: one bit each, in schema order.
        {&kAlarmAction, all_optional, 0, kSame, {}, xsd::agrees, {},
         look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             // 0x7fff is fifteen ones, bits 0 to 14, one for each optional member in the text.
             // Later rows rely on single positions: bit 1 is the severity, bits 5 to 7 are the
             // three e-mail texts and bit 13 is the condition list.
             EXPECT_EQ(a.presence, 0x7fffu);
             EXPECT_EQ(a.property, 96);
             // The largest unsigned 32-bit number. A signed field of that width could not hold it,
             // so the comparison also pins the kind of the field.
             EXPECT_EQ(a.block_ip_interval, 4294967295u);
             const auto conditions = items<Alarm_Action_Type_condition_list_condition>(a.condition_list._elemList);
             ASSERT_EQ(conditions.size(), 1u);
             // Of a condition's four members three are required, so its presence word has a single
             // bit, which belongs to the instance name.
             EXPECT_EQ(conditions[0]->presence, 1u);
             EXPECT_EQ(text_of(conditions[0]->threshold), "2.5");
         })},
        // The order read is the order written back.
        {&kAlarmAction,
         tree("alarm-action", {el("repeat-count", 10), el("name", "n"), el("enable", 1), remote({el("action-type", 3)}),
                               el("launch-interval", 60), el("remote-enable", 1), el("trap-enable", 1)}),
         0, kSame, {}, xsd::agrees, {}, look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             // The array is filled beyond the seven elements read. The first seven entries are
             // member numbers in the order of the text: repeat-count 20, name 0, enable 2,
             // remote-action 18, launch-interval 19, remote-enable 17, trap-enable 6. After them
             // come members that were not read, beginning with 1 for property and 3 for severity,
             // so nine entries show both parts.
             const std::vector<int> order(a.order, a.order + 9);
             EXPECT_EQ(order, (std::vector<int>{20, 0, 2, 18, 19, 17, 6, 1, 3}));
         })},
        // An empty property is 0 and present; no other member has a default.
        {&kAlarmAction, alarm({"<property/>"}), 0, encodes(alarm({el("property", 0)})), {}, xsd::agrees, {},
         look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             // Bit 0 is the property's. The element being there sets it, even though it has no
             // text; the value is the default and not something that was read.
             EXPECT_EQ(a.presence, 1u);
             EXPECT_EQ(a.property, 0);
         })},
        fails(kAlarmAction, alarm({"<severity/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kAlarmAction, alarm({"<log-rate/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        // Value sets and bounds.
        fails(kAlarmAction, alarm({el("severity", 3)}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kAlarmAction, alarm_remote(act(2)), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kAlarmAction, alarm({el("property", 3)}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        ok(kAlarmAction, alarm({}, 60, 1, act(3))),
        fails(kAlarmAction, alarm({}, 59), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.launch_interval", "59")}),
        fails(kAlarmAction, alarm({}, 3932101), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.launch_interval", "3932101")}),
        fails(kAlarmAction, alarm({}, 900, 0), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.repeat_count", "0")}),
        fails(kAlarmAction, alarm({}, 900, 257), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.repeat_count", "257")}),
        fails(kAlarmAction, alarm({el("log-rate", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.log_rate", "0")}),
        fails(kAlarmAction, alarm({el("block-ip-violation", 257)}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.block_ip_violation", "257")}),
        fails(kAlarmAction, alarm({el("protocol", 8)}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.protocol", "8")}),
        fails(kAlarmAction, alarm({el("event-type", 15)}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.event_type", "15")}),
        fails(kAlarmAction, alarm({el("op", 0)}), MGMT_BIND_CONSTRAINT, {constraint("Alarm_Action_Type.op", "0")}),
        fails(kAlarmAction, alarm({el("op", 4)}), MGMT_BIND_CONSTRAINT, {constraint("Alarm_Action_Type.op", "4")}),
        fails(kAlarmAction, alarm({el("email-addr", chars(128))}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.email_addr", chars(128))}),
        fails(kAlarmAction, alarm({el("email-subject", chars(128))}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.email_subject", chars(128))}),
        fails(kAlarmAction, alarm({el("email-from", chars(128))}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.email_from", chars(128))}),
        fails(kAlarmAction, alarm({el("name", "again")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Conditions: at least one; an all group of which three are required.
        fails(kAlarmAction, alarm({"<condition-list/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type_condition_list._elemList.count", "0")}),
        {&kAlarmAction, alarm({condition({el("threshold", "1e3"), el("condition-op", 1)})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kAlarmAction, alarm({condition({el("counter-id", 1), el("condition-op", 0), el("threshold", "1")})}),
              MGMT_BIND_CONSTRAINT, {constraint("Alarm_Action_Type_condition_list_condition.condition_op", "0")}),
        fails(kAlarmAction, alarm({condition({el("counter-id", 1), el("condition-op", 10), el("threshold", "1")})}),
              MGMT_BIND_CONSTRAINT, {constraint("Alarm_Action_Type_condition_list_condition.condition_op", "10")}),
        fails(kAlarmAction,
              alarm({condition({el("counter-id", 1), el("instance-name", chars(32)), el("condition-op", 1),
                                el("threshold", "1")})}),
              MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type_condition_list_condition.instance_name", chars(32))}),
        // The threshold is kept as the text read: the bindings have no real-number kind.
        {&kAlarmAction, alarm({condition({el("counter-id", 1), el("condition-op", 1), el("threshold", "high")})}), 0,
         kSame, {}, xsd::binding_only},
        // The remote action's choice: nothing, the e-mail group (any of its
        // members starts it) or a custom text.
        {&kAlarmAction, email_action, 0, kSame, {}, xsd::agrees, {},
         look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             // Three levels of information: one bit says that the remote action has a choice, the
             // tag says which alternative, and the e-mail group has a presence word of its own. In
             // that word the address, subject and from texts are bits 0, 1 and 2, so the subject
             // alone gives 2.
             EXPECT_EQ(a.remote_action.presence, 1u);
             EXPECT_EQ(a.remote_action.choice.tag, 1);
             EXPECT_EQ(a.remote_action.choice.u.email.presence, 2u);
             EXPECT_EQ(text_of(a.remote_action.choice.u.email.email_subject), "s");
         })},
        {&kAlarmAction,
         alarm_remote(
             {el("action-type", 1), el("email-addr", "a"), el("email-subject", ""), el("email-from", chars(127))}),
         0, kSame, {}, xsd::agrees, {}, look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             EXPECT_EQ(a.remote_action.choice.tag, 1);
             // All three texts give 1 + 2 + 4 = 7. The subject is empty in the input and counts
             // all the same.
             EXPECT_EQ(a.remote_action.choice.u.email.presence, 7u);
         })},
        {&kAlarmAction,
         alarm_remote({el("action-type", 4), el("custom", "run")}),
         0, kSame, {}, xsd::agrees, {}, look<Alarm_Action_Type>([](const Alarm_Action_Type &a) {
             // The custom alternative is a bare text in the union, with no presence word beside
             // it; the tag is the sign that it holds something.
             EXPECT_EQ(a.remote_action.choice.tag, 2);
             EXPECT_EQ(text_of(a.remote_action.choice.u.custom), "run");
         })},
        fails(kAlarmAction,
              alarm_remote({el("action-type", 4), el("custom", chars(128))}),
              MGMT_BIND_CONSTRAINT, {constraint("Alarm_Action_Type_25.u.custom", chars(128))}),
        fails(kAlarmAction,
              alarm_remote({el("action-type", 1), el("email-from", chars(128))}),
              MGMT_BIND_CONSTRAINT, {constraint("Alarm_Action_Type_26.email_from", chars(128))}),
        // One choice only: a second alternative is left over and skipped.
        {&kAlarmAction,
         alarm_remote({el("action-type", 4), el("custom", "run"), el("email-addr", "a")}),
         0,
         encodes(alarm_remote({el("action-type", 4), el("custom", "run")})),
         {unexpected("email-addr")}, xsd::binding_only},
        // A remote action needs its action type.
        fails(kAlarmAction,
              alarm_remote({el("custom", "run")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // A missing required member fails the decode.
        {&kAlarmAction, tree("alarm-action", {el("enable", 1)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // Encoding what a caller builds: required members always, optional ones by their bits.
        writes(kAlarmAction, set<Alarm_Action_Type>(build_alarm), alarm({})),
        writes(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                   // Bits 5, 6 and 7 are set without filling the e-mail texts. They come out as
                   // empty elements, because the bit and not the content decides. Each member
                   // appears at its place in the initial order: severity after enable, and the
                   // e-mail texts between the trap and the remote switch, not at the end.
                   build_alarm(a);
                   a.presence = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 1);
                   a.severity = 7;
               }),
               tree("alarm-action", {el("name", "web-py"), el("enable", 1), el("severity", 7), el("trap-enable", 0),
                                     el("email-addr", ""), el("email-subject", ""), el("email-from", ""),
                                     el("remote-enable", 0), remote(act(1)), el("launch-interval", 900),
                                     el("repeat-count", 10)})),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             // The encoder applies the lower bound of 60 that the decoder applies,
                             // so a record filled in by hand is held to the same rule as a text.
                             // The launch interval is required, so no bit is involved.
                             build_alarm(a);
                             a.launch_interval = 0;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Alarm_Action_Type.launch_interval", "0")),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             build_alarm(a);
                             a.repeat_count = 0;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Alarm_Action_Type.repeat_count", "0")),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             build_alarm(a);
                             // The bit has to be set along with the value. An optional member
                             // whose bit is clear is left out whatever it holds, and the severity
                             // 3, which is not in the set 1, 2, 4, 7, would then go unnoticed.
                             a.presence = 1u << 1;
                             a.severity = 3;
                         }),
                         MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             build_alarm(a);
                             // The action type is a required member of the remote action, so it is
                             // checked although the remote action's own presence word is 0.
                             a.remote_action.action_type = 2;
                         }),
                         MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        // A present choice at tag 0 writes nothing; a tag past 2 is refused.
        writes(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                   build_alarm(a);
                   // The bit says that a choice is there while the tag names none. The encoder
                   // takes this as no alternative, and the output equals that of a record whose
                   // bit is clear. The logging entry further down differs: its choice is required,
                   // and tag 0 is refused there.
                   a.remote_action.presence = 1;
               }),
               alarm({})),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             build_alarm(a);
                             a.remote_action.presence = 1;
                             // Tags 1 and 2 are the two alternatives, so 3 is the first number
                             // past them. The bit is set as well, since without it the choice
                             // would not be looked at.
                             a.remote_action.choice.tag = 3;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        writes(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                   build_alarm(a);
                   a.remote_action.presence = 1;
                   // The custom text stays as initialised. The chosen alternative comes out as an
                   // empty element and is not skipped, because the tag decides what is written.
                   a.remote_action.choice.tag = 2;
               }),
               alarm_remote({el("action-type", 1), el("custom", "")})),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             build_alarm(a);
                             // Position 3 lies among the entries the encoder walks, and 22 is one
                             // past the last member number, 21. The encoder reports the index and
                             // does not pass over the entry.
                             a.order[3] = 22;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index("22")),
        refuses_to_write(kAlarmAction, set<Alarm_Action_Type>([](Alarm_Action_Type &a) {
                             build_alarm(a);
                             // Bit 13 announces a condition list that has no condition in it. A
                             // list that is present needs at least one, so the count 0 is refused,
                             // just as the decoder refuses an empty condition-list element. With
                             // the bit clear the same empty list is passed over, as the first
                             // encode row shows.
                             a.presence = 1u << 13;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Alarm_Action_Type_condition_list._elemList.count", "0")),

        // Sub-lists: a kind and one or more alarms elements, each possibly empty.
        {&kSubList, sub_list(4, {tree("alarms", {alarm({}), email_action})}), 0, kSame, {}, xsd::agrees, {},
         look<Alarm_Action_List_Type_alarm_action_sub_list>([](const Alarm_Action_List_Type_alarm_action_sub_list &s) {
             // Two levels of lists are walked: the sub-list holds alarms elements, and each of
             // those holds actions. The sizes are asserted before indexing, because a failed
             // ASSERT leaves the lambda and so keeps the next line from reading past the end.
             EXPECT_EQ(s.alarm_action_type, 4);
             const auto alarms = items<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(s.alarms);
             ASSERT_EQ(alarms.size(), 1u);
             const auto actions = items<Alarm_Action_Type>(alarms[0]->_elemList);
             ASSERT_EQ(actions.size(), 2u);
             EXPECT_EQ(text_of(actions[1]->name), "n");
         })},
        ok(kSubList, sub_list(10, {"<alarms/>", tree("alarms", {alarm({})}), "<alarms/>"})),
        ok(kSubList, sub_list(1, {"<alarms/>"})),
        fails(kSubList, sub_list(0, {"<alarms/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_List_Type_alarm_action_sub_list.alarm_action_type", "0")}),
        fails(kSubList, sub_list(11, {"<alarms/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_List_Type_alarm_action_sub_list.alarm_action_type", "11")}),
        fails(kSubList, sub_list(4, {}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kSubList, tree("alarm-action-sub-list", {"<alarms/>"}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kSubList, sub_list(4, {tree("alarms", {alarm({}, 59)})}), MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_Type.launch_interval", "59")}),
        refuses_to_write(kSubList,
                         set<Alarm_Action_List_Type_alarm_action_sub_list>(
                             [](Alarm_Action_List_Type_alarm_action_sub_list &s) { s.alarm_action_type = 4; }),
                         MGMT_BIND_CONSTRAINT,
                         constraint("Alarm_Action_List_Type_alarm_action_sub_list.alarms.count", "0")),
        // A sub-list built the way the handlers build one.
        writes(kSubList,
               set<Alarm_Action_List_Type_alarm_action_sub_list>([](Alarm_Action_List_Type_alarm_action_sub_list &s) {
                   s.alarm_action_type = 6;
                   auto *alarms =
                       new_record<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(alarm_action_alarms_init);
                   auto *action = new_record<Alarm_Action_Type>(alarm_action_init);
                   // ASSERT needs a function that returns void, which this lambda is, and a
                   // failure leaves only the lambda and not the whole test. Both records are
                   // checked before either is used.
                   ASSERT_TRUE(alarms != nullptr && action != nullptr);
                   build_alarm(*action);
                   // The action goes into the alarms record first, and then that record goes into
                   // the sub-list. The same append function is passed for both lists, and append()
                   // checks each time that the count has grown by one.
                   append(alarm_action_alarms_append, alarms->_elemList, action);
                   append(alarm_action_alarms_append, s.alarms, alarms);
               }),
               sub_list(6, {tree("alarms", {alarm({})})})),
        // The whole list: one sub-list or more.
        ok(kAlarmList,
           tree("alarm-action-list", {sub_list(2, {"<alarms/>"}), sub_list(4, {tree("alarms", {alarm({})})})})),
        fails(kAlarmList, "<alarm-action-list/>", MGMT_BIND_CONSTRAINT,
              {constraint("Alarm_Action_List_Type._elemList.count", "0")}),
        refuses_to_write(kAlarmList, kUntouched, MGMT_BIND_CONSTRAINT,
                         constraint("Alarm_Action_List_Type._elemList.count", "0")),
        ok(kAlarms, "<alarms/>"),
        ok(kAlarms, tree("alarms", {alarm({}), alarm({el("severity", 1)})})),

        fails(kSeverity, el("severity", 0), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kSeverity, el("severity", 5), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
        fails(kSeverity, el("severity", 8), MGMT_BIND_NOT_IN_SET, {not_in_set("8")}),
        fails(kRemoteActionType, el("action-type", 0), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kRemoteActionType, el("action-type", 5), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
    };
    // Rows for single values are added in loops because they differ in the value alone. They must
    // all be in the vector before run() is called with it.
    for (int v : {1, 2, 4, 7})
        rows.push_back({&kSeverity, el("severity", v), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(v)});
    for (int v : {1, 3, 4}) rows.push_back(ok(kRemoteActionType, el("action-type", v)));
    // The schema goes along with the rows because each row also states how the schema's verdict
    // relates to the binding's.
    run(kAlarmSchema, rows);

    // The check functions are called directly too, with numbers that no row above feeds in, such
    // as -1, 6 and the extremes of int32_t. The value is streamed into the message, since the loop
    // would otherwise not show which number failed.
    for (int32_t v : {1, 2, 4, 7}) EXPECT_EQ(alarm_severity_check(v), 0) << v;
    for (int32_t v : {-1, 0, 3, 5, 6, 8, INT32_MAX}) EXPECT_EQ(alarm_severity_check(v), MGMT_BIND_NOT_IN_SET) << v;
    for (int32_t v : {1, 3, 4}) EXPECT_EQ(remote_action_type_check(v), 0) << v;
    for (int32_t v : {0, 2, 5, INT32_MIN}) EXPECT_EQ(remote_action_type_check(v), MGMT_BIND_NOT_IN_SET) << v;
}

// ---- global settings ------------------------------------------------------------

const char *const kGlobalSchema = "system/misc-global-setting.xsd";
// The restart schedule and the blocking duration are parts of the global settings with bindings of
// their own, so rows test them both inside the settings and alone. An error from inside carries
// the part's name, as in Auto_Reboot_Type.minute, and not the name of the settings.
const binding_type kGlobal = BINDING_RECORD(misc_global_setting, Misc_Global_Setting_Type, "misc-global-setting");
const binding_type kReboot = BINDING_RECORD(Auto_Reboot_Type, Auto_Reboot_Type, "auto-reboot");
const binding_type kBlockedDuration = BINDING_SIMPLE(Auto_Blocked_Duration_Type, "auto-blocked-duration");

std::string global(const std::vector<std::string> &extra) {
    // These three values are also the ones the initialiser sets, and an encode row depends on it:
    // that row writes an untouched record and expects global({}). Changing a value here would
    // break that row as well as shift what the decode rows read.
    return tree("misc-global-setting", std::vector<std::string>{el("syn-checking-enable", 1), el("qos-enable", 0),
                                                                el("log-in-out-broadcast", 0)} +
                                           extra);
}

TEST_F(SystemBindings, GlobalSettings) {
    // All eighteen members, the last one first. The reversal gives each position a member number
    // that can be computed, so the whole order array can be checked with one formula. Several
    // values sit at their upper bound: window scale 14, MTU probing 2, period 24, duration
    // 6000000, broadcast 3, hour 23 and minute 59.
    const std::vector<std::string> reversed = {
        el("control-hostout-traffic", 1), el("tcp-window-scale", 14), el("tcp-mtu-probing", 2),
        el("oom-reboot-enabled", 1), el("fwusers-auto-terminate-period", 24), el("fwusers-auto-terminate", 0),
        tree("auto-reboot", {el("minute", 59), el("hour", 23), el("day", 0), el("enabled", 1)}),
        el("routing-link-detect", 1), el("external-console-enabled", 1), el("firewall-counters-enabled", 0),
        el("auto-order-enabled", 1), el("auto-blocked-duration", 6000000), el("block-spoof-enabled", 1),
        el("log-in-out-broadcast", 3), el("vlan-forward", 1), el("arp-spoof-enabled", 0), el("qos-enable", 1),
        el("syn-checking-enable", 0)};
    // Some refusal rows lack required members and still expect the error of the refused value. The
    // decoder stops at that value, before it finds out what is absent: a log-in-out-broadcast of 4
    // on its own gives a constraint error and not a missing member. A row for a missing member
    // therefore has to contain accepted values only.
    std::vector<binding_row> rows = {
        // The required members alone; the optional ones keep their defaults.
        {&kGlobal, global({}), 0, kSame, {}, xsd::agrees, {},
         look<Misc_Global_Setting_Type>([](const Misc_Global_Setting_Type &g) {
             // An absent optional member still has its default in the field while its bit stays
             // clear. The window scale reads 2 here with no such element in the text, so code that
             // needs to know whether the member was given has to ask the bit and not the value.
             EXPECT_EQ(g.presence, 0u);
             EXPECT_EQ(g.arp_spoof_enabled, 1);
             EXPECT_EQ(g.firewall_counters_enabled, 1);
             EXPECT_EQ(g.fwusers_auto_terminate, 1);
             EXPECT_EQ(g.fwusers_auto_terminate_period, 1);
             EXPECT_EQ(g.tcp_mtu_probing, 1);
             EXPECT_EQ(g.tcp_window_scale, 2);
             EXPECT_EQ(g.auto_reboot.day, 7);
         })},
        // All eighteen in reverse order are written back in that order.
        {&kGlobal, tree("misc-global-setting", reversed), 0, kSame, {}, xsd::agrees, {},
         look<Misc_Global_Setting_Type>([](const Misc_Global_Setting_Type &g) {
             // Fifteen of the eighteen members are optional, which gives fifteen ones. The other
             // three, the members global() writes, have no bit.
             EXPECT_EQ(g.presence, 0x7fffu);
             EXPECT_EQ(g.auto_blocked_duration, 6000000u);
             // Member 17 was read first and member 0 last, so position i holds 17 - i: position 0
             // is control-hostout-traffic and position 17 is syn-checking-enable.
             for (int i = 0; i < 18; ++i) EXPECT_EQ(g.order[i], 17 - i) << i;
             // The nested record has a presence word of its own, separate from bit 8 of the outer
             // one that stands for the element. Hour is bit 2 and minute bit 3; with enabled and
             // day all four bits are set.
             EXPECT_EQ(g.auto_reboot.presence, 0xfu);
         })},
        // Empty elements take their defaults and are present.
        {&kGlobal,
         "<misc-global-setting><syn-checking-enable/><qos-enable/><log-in-out-broadcast>2</log-in-out-broadcast>"
         "<tcp-window-scale/><fwusers-auto-terminate-period/><arp-spoof-enabled/><tcp-mtu-probing/>"
         "<oom-reboot-enabled/></misc-global-setting>",
         0,
         encodes(tree("misc-global-setting",
                      {el("syn-checking-enable", 1), el("qos-enable", 0), el("log-in-out-broadcast", 2),
                       el("tcp-window-scale", 2), el("fwusers-auto-terminate-period", 1), el("arp-spoof-enabled", 1),
                       el("tcp-mtu-probing", 1), el("oom-reboot-enabled", 0)})),
         {}, xsd::agrees, {}, look<Misc_Global_Setting_Type>([](const Misc_Global_Setting_Type &g) {
             // The bits are written in the order of the text: window scale 13, period 10, ARP
             // spoofing 0, MTU probing 12 and oom-reboot-enabled 11. The two empty switches at the
             // front took their defaults 1 and 0 as well, but they are required and leave no bit.
             EXPECT_EQ(g.presence, (1u << 13) | (1u << 10) | (1u << 0) | (1u << 12) | (1u << 11));
         })},
        // Members without a default refuse an empty element.
        fails(kGlobal, global({"<vlan-forward/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kGlobal, global({"<auto-blocked-duration/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kGlobal, "<misc-global-setting><log-in-out-broadcast/></misc-global-setting>", MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        // Bounds.
        fails(kGlobal, global({el("tcp-window-scale", 15)}), MGMT_BIND_CONSTRAINT,
              {constraint("Misc_Global_Setting_Type.tcp_window_scale", "15")}),
        fails(kGlobal, global({el("tcp-mtu-probing", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint("Misc_Global_Setting_Type.tcp_mtu_probing", "3")}),
        fails(kGlobal, global({el("fwusers-auto-terminate-period", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint("Misc_Global_Setting_Type.fwusers_auto_terminate_period", "0")}),
        fails(kGlobal, global({el("fwusers-auto-terminate-period", 25)}), MGMT_BIND_CONSTRAINT,
              {constraint("Misc_Global_Setting_Type.fwusers_auto_terminate_period", "25")}),
        fails(kGlobal, tree("misc-global-setting", {el("log-in-out-broadcast", 4)}), MGMT_BIND_CONSTRAINT,
              {constraint("Misc_Global_Setting_Type.log_in_out_broadcast", "4")}),
        fails(kGlobal, global({el("auto-blocked-duration", 59)}), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Blocked_Duration_Type", "59")}),
        fails(kGlobal, global({el("auto-blocked-duration", 6000001)}), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Blocked_Duration_Type", "6000001")}),
        ok(kGlobal, global({el("auto-blocked-duration", 60), el("fwusers-auto-terminate-period", 1)})),
        fails(kGlobal, global({el("arp-spoof-enabled", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kGlobal, global({el("qos-enable", 1)}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // An empty auto-reboot is present with nothing inside it.
        {&kGlobal, global({"<auto-reboot/>"}), 0, kSame, {}, xsd::agrees, {},
         look<Misc_Global_Setting_Type>([](const Misc_Global_Setting_Type &g) {
             // Bit 8 says that the element was there. The inner word stays 0 because the element
             // was empty, and the day keeps its initial 7. This separation lets an empty
             // auto-reboot be written back empty, and not with four default values inside it.
             EXPECT_EQ(g.presence, 1u << 8);
             EXPECT_EQ(g.auto_reboot.presence, 0u);
             EXPECT_EQ(g.auto_reboot.day, 7);
         })},
        fails(kGlobal, global({tree("auto-reboot", {el("minute", 60)})}), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Reboot_Type.minute", "60")}),
        // A missing required member fails the decode.
        {&kGlobal, tree("misc-global-setting", {el("qos-enable", 1), el("syn-checking-enable", 0)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Encoding: required members always, the rest by their bits.
        writes(kGlobal, kUntouched, global({})),
        writes(kGlobal, set<Misc_Global_Setting_Type>([](Misc_Global_Setting_Type &g) {
                   // Bits are needed at both levels: 8 for the auto-reboot element and, inside it,
                   // 2 for the hour. With the inner bit clear the element would be written empty.
                   // The duration has to be filled in as well, since its initial 0 lies below 60
                   // and is refused as soon as bit 3 is set, which the next row shows.
                   g.presence = (1u << 3) | (1u << 8);
                   g.auto_blocked_duration = 1200;
                   g.auto_reboot.presence = 1u << 2;
                   g.auto_reboot.hour = 3;
               }),
               global({el("auto-blocked-duration", 1200), tree("auto-reboot", {el("hour", 3)})})),
        refuses_to_write(kGlobal,
                         set<Misc_Global_Setting_Type>([](Misc_Global_Setting_Type &g) { g.presence = 1u << 3; }),
                         MGMT_BIND_CONSTRAINT, constraint("Auto_Blocked_Duration_Type", "0")),
        refuses_to_write(kGlobal, set<Misc_Global_Setting_Type>([](Misc_Global_Setting_Type &g) {
                             // Bit 13 brings the window scale into the output, and 15 is one above
                             // its bound of 14. The initial 2 in the same field would have passed.
                             g.presence = 1u << 13;
                             g.tcp_window_scale = 15;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Misc_Global_Setting_Type.tcp_window_scale", "15")),
        refuses_to_write(kGlobal, set<Misc_Global_Setting_Type>([](Misc_Global_Setting_Type &g) { g.order[0] = 18; }),
                         MGMT_BIND_ORDER_INDEX, bad_index("18")),

        // The scheduled restart on its own (the wireless controller's settings use it too).
        {&kReboot, tree("auto-reboot", {el("hour", 3)}), 0, kSame, {}, xsd::agrees, {},
         look<Auto_Reboot_Type>([](const Auto_Reboot_Type &r) {
             // One element read leaves the other three fields at their initial values: switched
             // off, day 7 and minute 0. The word holds bit 2 alone, for the hour.
             EXPECT_EQ(r.presence, 1u << 2);
             EXPECT_EQ(r.enabled, 0);
             EXPECT_EQ(r.day, 7);
             EXPECT_EQ(r.hour, 3);
             EXPECT_EQ(r.minute, 0);
         })},
        {&kReboot, "<auto-reboot><day/><enabled/><minute/><hour/></auto-reboot>", 0,
         encodes(tree("auto-reboot", {el("day", 7), el("enabled", 0), el("minute", 0), el("hour", 0)}))},
        ok(kReboot, tree("auto-reboot", {el("day", 7), el("hour", 23), el("minute", 59), el("enabled", 1)})),
        fails(kReboot, tree("auto-reboot", {el("day", 8)}), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Reboot_Type.day", "8")}),
        fails(kReboot, tree("auto-reboot", {el("hour", 24)}), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Reboot_Type.hour", "24")}),
        writes(kReboot, kUntouched, "<auto-reboot/>"),
        refuses_to_write(kReboot, set<Auto_Reboot_Type>([](Auto_Reboot_Type &r) {
                             // Bit 3 is the minute's, and 60 is one past 59. The same number is
                             // refused on decode in a row above, inside the global settings.
                             r.presence = 1u << 3;
                             r.minute = 60;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Auto_Reboot_Type.minute", "60")),

        // The blocking duration on its own (the abstract blocked sites use it too).
        {&kBlockedDuration, el("auto-blocked-duration", 60), 0, kSame, {}, xsd::agrees, {}, holds<uint32_t>(60)},
        ok(kBlockedDuration, el("auto-blocked-duration", 6000000)),
        fails(kBlockedDuration, el("auto-blocked-duration", 59), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Blocked_Duration_Type", "59")}),
        fails(kBlockedDuration, el("auto-blocked-duration", 6000001), MGMT_BIND_CONSTRAINT,
              {constraint("Auto_Blocked_Duration_Type", "6000001")}),
        fails(kBlockedDuration, el("auto-blocked-duration", 4294967296LL), MGMT_BIND_TOO_BIG,
              {"Value will not fit in target variable"}),
        refuses_to_write(kBlockedDuration, [](void *v) { *static_cast<uint32_t *>(v) = 0; }, MGMT_BIND_CONSTRAINT,
                         constraint("Auto_Blocked_Duration_Type", "0")),
        refuses_to_write(kBlockedDuration, [](void *v) { *static_cast<uint32_t *>(v) = 6000001; },
                         MGMT_BIND_CONSTRAINT, constraint("Auto_Blocked_Duration_Type", "6000001")),
        writes(kBlockedDuration, [](void *v) { *static_cast<uint32_t *>(v) = 1200; },
               el("auto-blocked-duration", 1200)),
    };
    // The schedule and the duration are run against the file of the global settings together with
    // the settings themselves, so all these rows fit into one call.
    run(kGlobalSchema, rows);
}

// ---- management clients -----------------------------------------------------------

const binding_type kDvcp = BINDING_RECORD(dvcp_client, Dvcp_Client_Type, "dvcp-client");
const binding_type kDxcp = BINDING_RECORD(dxcp_client, Dxcp_Client_Type, "dxcp-client");
// Read-only bindings are given no encoder to test. Their rows say kNotEncoded and look at the
// decoded record, and the secrets test at the end skips its encode part for the one of them that
// it covers.
const binding_type kDaas = BINDING_READ_ONLY(daas_client, Daas_Client_Type, "daas-client");
const binding_type kAbsDxcp = BINDING_READ_ONLY(abs_dxcp_client, Abs_Dxcp_Client_Type, "abs-dxcp-client");

std::string server(const std::string &tag, const std::string &ip, const std::string &password) {
    // Serves the primary server and the backup servers, which share this content. The address
    // stands before the password, which is also the order an initialised record is written in.
    return tree(tag, {el("ip", ip), el("password", password)});
}
// The required members of dvcp-client, followed by `extra`.
const std::string kPrimary = server("primary-server", "10.0.0.1", "c2VjcmV0");
std::string dvcp(const std::vector<std::string> &extra, long long lease = 60, const std::string &ca_cert = "",
                 const std::string &primary = kPrimary) {
    // Seven required members, then the extras. Arguments are positional, so a row that changes the
    // primary server has to give the lease 60 and an empty certificate before it. With the eight
    // optional members the record has fifteen, numbered 0 to 14, which is why the row on the order
    // array uses 15.
    return tree("dvcp-client", std::vector<std::string>{el("enabled", 1), el("client-id", "fw-01"),
                                                        el("server-port", 4112), primary, el("lease-interval", lease),
                                                        el("debug", 0), el("ca-cert", ca_cert)} +
                                   extra);
}
std::string backups(size_t n) {
    std::vector<std::string> items;
    for (size_t i = 0; i < n; ++i) items.push_back(server("backup-server", "10.0.1." + std::to_string(i + 1), "p"));
    return tree("backup-server-list", items);
}
std::string dxcp(const std::string &tag, const std::vector<std::string> &extra) {
    // One body for dxcp-client and abs-dxcp-client, which share these four required members. The
    // tag is a parameter for that reason, and what the abstract form has beyond the plain one is
    // passed as extras.
    return tree(tag, std::vector<std::string>{el("enabled", 1), el("client-id", "fw-01"), el("password", "c2VjcmV0"),
                                              tree("server-list", {el("server", "logs.example.test")})} +
                         extra);
}

TEST_F(SystemBindings, ManagementClients) {
    // The clients are checked in several runs, as a run takes a single schema file and each client
    // has its own.
    run("system/dvcp-client.xsd", {
        // dvcp-client: its required members, then every optional one.
        {&kDvcp, dvcp({}), 0, kSame, {}, xsd::agrees, {}, look<Dvcp_Client_Type>([](const Dvcp_Client_Type &d) {
             // The certificate is required, so the element has to be there, but it may be empty.
             // It is then stored as an empty text, and no bit records it.
             EXPECT_EQ(d.presence, 0u);
             EXPECT_EQ(text_of(d.primary_server.ip), "10.0.0.1");
             EXPECT_EQ(text_of(d.ca_cert), "");
         })},
        {&kDvcp,
         dvcp({el("managed", 1), el("use-template", 0), backups(2), el("domain-name", chars(63)),
               tree("dns-server-list", {el("dns-entry", "10.0.0.53"), el("dns-entry", ""), el("dns-entry", "1.1.1.1")}),
               "<wins-server-list/>", el("int-address", "192.168.0.1"), el("ext-address", "")}),
         0, kSame, {}, xsd::agrees, {}, look<Dvcp_Client_Type>([](const Dvcp_Client_Type &d) {
             // Eight optional members, eight bits. Elements without content count too: the WINS
             // list has no entry and the external address has no text, yet both were read and both
             // have their bit.
             EXPECT_EQ(d.presence, 0xffu);
             // The empty entry in the middle is kept at its place, so the positions of the entries
             // after it do not shift.
             EXPECT_EQ(texts(d.dns_server_list._elemList), (std::vector<std::string>{"10.0.0.53", "", "1.1.1.1"}));
             // Present and yet empty: the count is 0 while the list's bit is set. The record is
             // written back with an empty list element for that reason.
             EXPECT_EQ(d.wins_server_list._elemList.count, 0u);
             EXPECT_EQ(items<Dvcp_Client_Type_backup_server>(d.backup_server_list._elemList).size(), 2u);
         })},
        // Empty elements with a default take it.
        {&kDvcp,
         "<dvcp-client><enabled>0</enabled><client-id/><server-port/><primary-server><ip/><password/></primary-server>"
         "<lease-interval/><debug>1</debug><ca-cert/></dvcp-client>",
         0,
         encodes(tree("dvcp-client", {el("enabled", 0), el("client-id", ""), el("server-port", 4112),
                                      server("primary-server", "", ""), el("lease-interval", 60), el("debug", 1),
                                      el("ca-cert", "")}))},
        ok(kDvcp, dvcp({}, 1)),
        ok(kDvcp, dvcp({}, 1440)),
        fails(kDvcp, dvcp({}, 0), MGMT_BIND_CONSTRAINT, {constraint("Dvcp_Client_Type.lease_interval", "0")}),
        fails(kDvcp, dvcp({}, 1441), MGMT_BIND_CONSTRAINT, {constraint("Dvcp_Client_Type.lease_interval", "1441")}),
        // The certificate counts characters: 10240 fit.
        ok(kDvcp, dvcp({}, 60, chars(10240))),
        fails(kDvcp, dvcp({}, 60, chars(10241)), MGMT_BIND_CONSTRAINT,
              {constraint("Dvcp_Client_Type.ca_cert", chars(10241))}),
        // The primary server keeps the order read.
        ok(kDvcp, dvcp({}, 60, "", tree("primary-server", {el("password", "c2VjcmV0"), el("ip", "10.0.0.1")}))),
        // Passwords are secret: their text never reaches an error record.
        fails(kDvcp, dvcp({tree("backup-server-list", {server("backup-server", "10.0.0.2", chars(193))})}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_192_Type")}),
        fails(kDvcp, dvcp({}, 60, "", server("primary-server", "10.0.0.2", chars(193))), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        fails(kDvcp, dvcp({el("int-address", "10.0.0")}), MGMT_BIND_PATTERN, {pattern("Ip_Type", "10.0.0")}),
        fails(kDvcp, dvcp({el("domain-name", chars(64))}), MGMT_BIND_CONSTRAINT,
              {constraint("String_63_Type", chars(64))}),
        // The backup list keeps its first four servers.
        {&kDvcp, dvcp({backups(6)}), 0, encodes(dvcp({backups(4)})), {}, xsd::binding_only, {},
         look<Dvcp_Client_Type>([](const Dvcp_Client_Type &d) {
             // Six servers were in the text and the first four are kept, with status 0 and no
             // error text. The record is then written with four, so the row expects backups(4) and
             // not its own input. Index 3 is the last one kept, and its address shows that the
             // surplus was cut from the end.
             const auto kept = items<Dvcp_Client_Type_backup_server>(d.backup_server_list._elemList);
             ASSERT_EQ(kept.size(), 4u);
             EXPECT_EQ(text_of(kept[3]->ip), "10.0.1.4");
         })},
        {&kDvcp, tree("dvcp-client", {el("debug", 1)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Encoding: the initialiser's values; the backup count is tested again.
        writes(kDvcp, kUntouched,
               tree("dvcp-client", {el("enabled", 0), el("client-id", ""), el("server-port", 4112),
                                    server("primary-server", "", ""), el("lease-interval", 60), el("debug", 0),
                                    el("ca-cert", "")})),
        refuses_to_write(kDvcp, set<Dvcp_Client_Type>([](Dvcp_Client_Type &d) {
                             // Bit 2 is the backup list's. Without it the list would not be
                             // written, and its length would not be tested.
                             d.presence = 1u << 2;
                             // The append function takes the fifth server and returns 5, as the
                             // check in append() confirms, so the limit of four is not kept at
                             // that point. The encoder finds it by counting. Reading and writing
                             // thus differ: a decoder given too many servers keeps four, while an
                             // encoder given too many refuses the record.
                             for (int i = 0; i < 5; ++i) {
                                 auto *b = new_record<Dvcp_Client_Type_backup_server>(dvcp_backup_server_init);
                                 ASSERT_NE(b, nullptr);
                                 append(Dvcp_Client_Type_backup_server_list_append, d.backup_server_list._elemList, b);
                             }
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Dvcp_Client_Type_backup_server_list._elemList.count", "5")),
        refuses_to_write(kDvcp, set<Dvcp_Client_Type>([](Dvcp_Client_Type &d) { d.lease_interval = 0; }),
                         MGMT_BIND_CONSTRAINT, constraint("Dvcp_Client_Type.lease_interval", "0")),
        refuses_to_write(kDvcp, set<Dvcp_Client_Type>([](Dvcp_Client_Type &d) { d.order[14] = 15; }),
                         MGMT_BIND_ORDER_INDEX, bad_index("15")),
    });
    // An empty client id, an empty password and a server list without servers are all accepted.
    // The two optional members, server port and report interval, have the defaults 443 and 15,
    // which an empty element takes. When they are absent altogether they are not written back.
    run("system/dxcp-client.xsd", {
        // The section as the hooks add it.
        {&kDxcp,
         "<dxcp-client><enabled>0</enabled><server-port>443</server-port><client-id/><password/>"
         "<health-report-interval>15</health-report-interval><server-list/></dxcp-client>",
         0,
         encodes(tree("dxcp-client", {el("enabled", 0), el("server-port", 443), el("client-id", ""), el("password", ""),
                                      el("health-report-interval", 15), "<server-list/>"})),
         {}, xsd::agrees, {}, look<Dxcp_Client_Type>([](const Dxcp_Client_Type &d) {
             // Bit 0 is the server port and bit 1 the report interval. The two encode rows at the
             // end of this block depend on these positions.
             EXPECT_EQ(d.presence, 3u);
             EXPECT_EQ(d.server_list._elemList.count, 0u);
         })},
        ok(kDxcp, dxcp("dxcp-client", {})),
        {&kDxcp, dxcp("dxcp-client", {"<server-port/>", "<health-report-interval/>"}), 0,
         encodes(dxcp("dxcp-client", {el("server-port", 443), el("health-report-interval", 15)})), {}, xsd::agrees, {},
         look<Dxcp_Client_Type>([](const Dxcp_Client_Type &d) { EXPECT_EQ(d.presence, 3u); })},
        {&kDxcp,
         tree("dxcp-client", {tree("server-list", {el("server", "a"), el("server", chars(255)), el("server", "")}),
                              el("health-report-interval", 4294967295LL), el("password", ""), el("client-id", ""),
                              el("enabled", 0)}),
         0, kSame, {}, xsd::agrees, {}, look<Dxcp_Client_Type>([](const Dxcp_Client_Type &d) {
             // The last name is empty and still makes a third item. 255 characters is the longest
             // name accepted; 256 is refused two rows further down.
             EXPECT_EQ(texts(d.server_list._elemList), (std::vector<std::string>{"a", chars(255), ""}));
         })},
        fails(kDxcp, tree("dxcp-client", {el("password", chars(193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        fails(kDxcp, tree("dxcp-client", {tree("server-list", {el("server", chars(256))})}), MGMT_BIND_CONSTRAINT,
              {constraint("String_255_Type", chars(256))}),
        // Absent optional members are not written, whatever they hold.
        writes(kDxcp, set<Dxcp_Client_Type>([](Dxcp_Client_Type &d) { d.server_port = 8443; }),
               tree("dxcp-client", {el("enabled", 0), el("client-id", ""), el("password", ""), "<server-list/>"})),
        writes(kDxcp, set<Dxcp_Client_Type>([](Dxcp_Client_Type &d) {
                   // Bit 0 alone brings the server port into the text, with the initialiser's 443.
                   // The report interval stays out because bit 1 is clear. The row before shows
                   // the reverse: a port of 8443 is set without its bit and does not appear.
                   d.presence = 1;
                   d.enabled = 1;
                   append(dxcp_server_list_append, d.server_list._elemList, new_text("10.0.0.9"));
               }),
               tree("dxcp-client", {el("enabled", 1), el("server-port", 443), el("client-id", ""), el("password", ""),
                                    tree("server-list", {el("server", "10.0.0.9")})})),
    });
    // Absent or empty, the switch is on; no presence word stands before it.
    EXPECT_EQ(offsetof(Daas_Client_Type, enabled), 0u);
    // One switch in several forms: no element, an empty one, an explicit 0 and the refused 2. The
    // first two must both read as 1. As the record has no presence word, a caller cannot tell
    // these two apart afterwards, and it gets the same answer for both.
    run("system/daas-client.xsd", {
        {&kDaas, "<daas-client/>", 0, kNotEncoded, {}, xsd::agrees, {},
         look<Daas_Client_Type>([](const Daas_Client_Type &d) { EXPECT_EQ(d.enabled, 1); })},
        {&kDaas, "<daas-client><enabled/></daas-client>", 0, kNotEncoded, {}, xsd::agrees, {},
         look<Daas_Client_Type>([](const Daas_Client_Type &d) { EXPECT_EQ(d.enabled, 1); })},
        {&kDaas, "<daas-client><enabled>0</enabled></daas-client>", 0, kNotEncoded, {}, xsd::agrees, {},
         look<Daas_Client_Type>([](const Daas_Client_Type &d) { EXPECT_EQ(d.enabled, 0); })},
        fails(kDaas, "<daas-client><enabled>2</enabled></daas-client>", MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
    });
    // The client's settings and those of its log service.
    run("system/abs-dxcp-client.xsd", {
        {&kAbsDxcp,
         dxcp("abs-dxcp-client", {"<server-port/>", "<health-report-interval/>", "<logging-enabled/>",
                                  "<log-server-port/>", el("log-password", "bG9n"),
                                  tree("server-ip-list", {el("server", "10.0.0.7"), el("server", chars(64))})}),
         0, kNotEncoded, {}, xsd::agrees, {}, look<Abs_Dxcp_Client_Type>([](const Abs_Dxcp_Client_Type &d) {
             // Six optional members: the two that the plain client has, the logging switch, the
             // log server's port and password, and the list of server addresses. Four of them are
             // empty elements in this text and set their bits all the same, with 443, 15, 0 and
             // 4115 as their values.
             EXPECT_EQ(d.presence, 0x3fu);
             EXPECT_EQ(d.server_port, 443);
             EXPECT_EQ(d.health_report_interval, 15u);
             EXPECT_EQ(d.logging_enabled, 0);
             EXPECT_EQ(d.log_server_port, 4115);
             EXPECT_EQ(text_of(d.log_password), "bG9n");
             EXPECT_EQ(texts(d.server_ip_list._elemList), (std::vector<std::string>{"10.0.0.7", chars(64)}));
         })},
        {&kAbsDxcp, dxcp("abs-dxcp-client", {}), 0, kNotEncoded, {}, xsd::agrees, {},
         look<Abs_Dxcp_Client_Type>([](const Abs_Dxcp_Client_Type &d) {
             // None of the optional members was in the text, and the log server's port still reads
             // 4115. The clear word is what tells this default from a port that was given.
             EXPECT_EQ(d.presence, 0u);
             EXPECT_EQ(d.log_server_port, 4115);
         })},
        fails(kAbsDxcp, dxcp("abs-dxcp-client", {tree("server-ip-list", {el("server", chars(65))})}),
              MGMT_BIND_CONSTRAINT, {constraint("String_64_Type", chars(65))}),
        fails(kAbsDxcp, dxcp("abs-dxcp-client", {el("log-password", chars(193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        {&kAbsDxcp, tree("abs-dxcp-client", {el("enabled", 1), el("client-id", ""), el("password", "")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- common logging -----------------------------------------------------------------

const char *const kCommonLoggingSchema = "system/common-log.xsd";
// The block holds log servers in four places: the server, the secondary server and a backup list
// for each. All are of Log_Server_Type, so a refused server value is reported under that name or a
// shared text type, whichever place it came from.
const binding_type kCommonLogging = BINDING_RECORD(common_logging, Common_Logging_Type, "common-logging");
const binding_type kLogServer = BINDING_RECORD(Log_Server_Type, Log_Server_Type, "log-server");

std::string log_server(const std::string &tag, const std::string &host, const std::vector<std::string> &extra = {}) {
    // The extras go before the host, not after the other members as in the builders above, because
    // the extra used here is the type, which stands first in a server. Port 4115 and the password
    // have to stay equal to those in add_log_servers, as texts from here are compared with records
    // built there.
    return tree(tag, extra + std::vector<std::string>{el("host", host), el("port", 4115), el("password", "cHc=")});
}
std::string common_logging(const std::vector<std::string> &extra) {
    return tree("common-logging", std::vector<std::string>{el("enabled", 1), el("encryption", 1),
                                                           log_server("log-server", "10.0.0.5")} +
                                      extra);
}
std::string log_server_list(const std::string &tag, const std::string &item, size_t n) {
    std::vector<std::string> servers;
    for (size_t i = 0; i < n; ++i) servers.push_back(log_server(item, "10.0.2." + std::to_string(i + 1)));
    return tree(tag, servers);
}
// `n` backup servers appended to `list` as the handlers build them.
void add_log_servers(mgmt_list &list, mgmt_append_fn fn, int n) {
    // A helper that returns void, as ASSERT_NE demands; a failure leaves the helper while the
    // caller goes on.
    for (int i = 0; i < n; ++i) {
        auto *item = new_record<Log_Server_Type>(Log_Server_Type_init);
        ASSERT_NE(item, nullptr);
        // Host, port and password are filled in because an initialised server has two empty texts
        // and port 0, which would not match log_server(). The type is not set and its bit stays
        // clear, so no type element is written, in agreement with log_server() called without
        // extras.
        item->host.text = heap_text("10.0.2." + std::to_string(i + 1));
        item->port = 4115;
        item->password.text = heap_text("cHc=");
        append(fn, list, item);
    }
}

TEST_F(SystemBindings, CommonLogging) {
    // Both backup lists have the same limit of four and are tested apart, since each has its own
    // append function and reports its count under its own name. A fifth server is dropped on
    // decode and refused on encode.
    run(kCommonLoggingSchema, {
        {&kCommonLogging, common_logging({}), 0, kSame, {}, xsd::agrees, {},
         look<Common_Logging_Type>([](const Common_Logging_Type &c) {
             // The block and the server inside it have separate presence words. The type is the
             // server's one optional member; it is absent here and reads 1, its default, while the
             // port is the value from the text.
             EXPECT_EQ(c.presence, 0u);
             EXPECT_EQ(c.log_server.presence, 0u);
             EXPECT_EQ(c.log_server.type, 1);
             EXPECT_EQ(c.log_server.port, 4115);
         })},
        {&kCommonLogging,
         common_logging({log_server_list("backup-log-server-list", "backup-log-server", 4),
                         log_server("secondary-log-server", "logs.example.test", {el("type", 2)}),
                         log_server_list("secondary-backup-log-server-list", "secondary-backup-log-server", 1)}),
         0, kSame, {}, xsd::agrees, {}, look<Common_Logging_Type>([](const Common_Logging_Type &c) {
             // Bit 0 is the backup list, bit 1 the secondary server and bit 2 the secondary backup
             // list. The values 1 and 4 in the encode rows below are bits 0 and 2.
             EXPECT_EQ(c.presence, 7u);
             EXPECT_EQ(c.secondary_log_server.type, 2);
             EXPECT_EQ(items<Log_Server_Type>(c.backup_log_server_list._elemList).size(), 4u);
         })},
        // Empty elements take their defaults.
        {&kCommonLogging,
         "<common-logging><enabled/><encryption/><log-server><type/><host>h</host><port>514</port><password/>"
         "</log-server></common-logging>",
         0,
         encodes(tree("common-logging", {el("enabled", 0), el("encryption", 1),
                                         tree("log-server", {el("type", 1), el("host", "h"), el("port", 514),
                                                             el("password", "")})}))},
        ok(kCommonLogging, tree("common-logging", {el("enabled", 0), el("encryption", 0),
                                                   log_server("log-server", chars(255), {el("type", 2)})})),
        fails(kCommonLogging, tree("common-logging", {log_server("log-server", "h", {el("type", 0)})}),
              MGMT_BIND_CONSTRAINT, {constraint("Log_Server_Type.type", "0")}),
        fails(kCommonLogging, tree("common-logging", {log_server("log-server", "h", {el("type", 3)})}),
              MGMT_BIND_CONSTRAINT, {constraint("Log_Server_Type.type", "3")}),
        fails(kCommonLogging, tree("common-logging", {log_server("log-server", chars(256))}), MGMT_BIND_CONSTRAINT,
              {constraint("String_255_Type", chars(256))}),
        fails(kCommonLogging, tree("common-logging", {tree("log-server", {el("password", chars(193))})}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_192_Type")}),
        // Bounded backup lists keep their first four servers.
        {&kCommonLogging, common_logging({log_server_list("backup-log-server-list", "backup-log-server", 5)}), 0,
         encodes(common_logging({log_server_list("backup-log-server-list", "backup-log-server", 4)})), {},
         xsd::binding_only},
        {&kCommonLogging,
         common_logging({log_server_list("secondary-backup-log-server-list", "secondary-backup-log-server", 6)}), 0,
         encodes(
             common_logging({log_server_list("secondary-backup-log-server-list", "secondary-backup-log-server", 4)})),
         {}, xsd::binding_only},
        {&kCommonLogging, tree("common-logging", {el("encryption", 0), log_server("log-server", "h")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kCommonLogging, common_logging({el("enabled", 0)}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Encoding: the bounds again; optional blocks only by their bits.
        writes(kCommonLogging, set<Common_Logging_Type>([](Common_Logging_Type &c) {
                   // Bit 0 puts the backup list into the output, and four servers are the most it
                   // may hold; the next row tries five. The main server is left untouched and is
                   // written with an empty host, port 0 and an empty password, since the encoder
                   // has no lower bound for the port.
                   c.presence = 1;
                   add_log_servers(c.backup_log_server_list._elemList,
                                   Common_Logging_Type_backup_log_server_list_append, 4);
               }),
               tree("common-logging",
                    {el("enabled", 0), el("encryption", 1),
                     tree("log-server", {el("host", ""), el("port", 0), el("password", "")}),
                     log_server_list("backup-log-server-list", "backup-log-server", 4)})),
        refuses_to_write(kCommonLogging, set<Common_Logging_Type>([](Common_Logging_Type &c) {
                             c.presence = 1;
                             add_log_servers(c.backup_log_server_list._elemList,
                                             Common_Logging_Type_backup_log_server_list_append, 5);
                         }),
                         MGMT_BIND_CONSTRAINT,
                         constraint("Common_Logging_Type_backup_log_server_list._elemList.count", "5")),
        refuses_to_write(kCommonLogging, set<Common_Logging_Type>([](Common_Logging_Type &c) {
                             // 4 is bit 2, so the secondary backup list is the one counted, and
                             // the refusal names that list and not the other.
                             c.presence = 4;
                             add_log_servers(c.secondary_backup_log_server_list._elemList,
                                             Common_Logging_Type_secondary_backup_log_server_list_append, 5);
                         }),
                         MGMT_BIND_CONSTRAINT,
                         constraint("Common_Logging_Type_secondary_backup_log_server_list._elemList.count", "5")),
        // Clearing bits 1 and 2 drops the secondary server and its list, whatever they hold.
        writes(kCommonLogging, set<Common_Logging_Type>([](Common_Logging_Type &c) {
                   // The secondary server has a host, and its backup list holds five servers, one
                   // more than the encoder allows. With the presence word still 0 neither is
                   // written, and the count is not tested either. Setting bit 2 would turn this
                   // row into a refusal. A caller can therefore drop a block by clearing its bit,
                   // without emptying it first.
                   c.secondary_log_server.host.text = heap_text("10.9.9.9");
                   c.secondary_log_server.presence = 1;
                   add_log_servers(c.secondary_backup_log_server_list._elemList,
                                   Common_Logging_Type_secondary_backup_log_server_list_append, 5);
               }),
               tree("common-logging", {el("enabled", 0), el("encryption", 1),
                                       tree("log-server", {el("host", ""), el("port", 0), el("password", "")})})),
        refuses_to_write(kCommonLogging, set<Common_Logging_Type>([](Common_Logging_Type &c) {
                             // The bit belongs to the nested server's own word and not to that of
                             // the block. It has to be set for the type to be written and tested;
                             // 0 lies just below the range of 1 to 2.
                             c.log_server.presence = 1;
                             c.log_server.type = 0;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Log_Server_Type.type", "0")),
        // A log server keeps the order read.
        ok(kLogServer, tree("log-server", {el("password", "cHc="), el("port", 514), el("host", "h")})),
        {&kLogServer, tree("log-server", {el("host", "h"), el("password", "")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kLogServer, tree("log-server", {el("port", 65536)}), MGMT_BIND_TOO_BIG,
              {"Value will not fit in target variable"}),
        refuses_to_write(kLogServer, set<Log_Server_Type>([](Log_Server_Type &l) { l.order[0] = 4; }),
                         MGMT_BIND_ORDER_INDEX, bad_index("4")),
    });
}

// Kept apart from SystemBindings because its test works on a session with a loaded configuration,
// through mgmtapi_init and mgmtapi_update, and not on the binding functions directly.
class SystemWrites : public SchemaWritesTest {};

// The block is validated against its file as it comes, never wrapped: a
// fault's line is the fragment's own.
TEST_F(SystemWrites, CommonLoggingIsValidatedUnwrapped) {
    const std::string xpath = "/profile/system-parameters/common-logging";
    // The starting configuration holds a valid block without a secondary server. The host
    // logs.example.test does not occur in it, so finding that host in the stored text after the
    // first update shows that the update arrived.
    const std::string config = "<profile><system-parameters>" + common_logging({}) + "</system-parameters></profile>";
    ASSERT_EQ(mgmtapi_init(0, config.c_str(), MGMTAPI_SOURCE_DIR "/data"), 0);
    // Tested before the updates, so that a wrong mapping from xpath to schema shows up here and
    // not as a puzzling result later. The path is searched for its tail only, because the part
    // before it depends on where the sources lie.
    EXPECT_NE(schema_file_for_xpath(xpath.c_str()).find("/system/common-log.xsd"), std::string::npos);
    const std::string updated =
        common_logging({log_server("secondary-log-server", "logs.example.test", {el("type", 2)})});
    // The session's error texts are printed when the update fails, as the return value alone would
    // not say why.
    EXPECT_EQ(mgmtapi_update(0, xpath.c_str(), updated.c_str()), 0) << testing::PrintToString(session_error_texts(0));
    EXPECT_NE(stored(xpath.c_str()).find("logs.example.test"), std::string::npos);

    // The same block with type 3 in place of 2. Nothing else differs from the accepted text, so
    // the type is the one thing that can be refused.
    const std::string refused =
        common_logging({log_server("secondary-log-server", "logs.example.test", {el("type", 3)})});
    // The update reports failure as a plain -1, and the reason has to be taken from the session.
    // The message is worded differently from the constraint texts of the binding tests: it names
    // the element, the value 3 and the maximum 2.
    EXPECT_EQ(mgmtapi_update(0, xpath.c_str(), refused.c_str()), -1);
    EXPECT_EQ(session_error_texts(0),
              std::vector<std::string>{
                  "The element 'type' has a value of '3' which is greater than the maximum value allowed of '2'"});
    // Fetching the texts above leaves the errors in the session, so the first record can still be
    // read for its line number.
    const mgmt_err *first = mgmtapi_get_errs(0);
    ASSERT_NE(first, nullptr);
    // The expected line is worked out from the text instead of being fixed as a number, so the
    // layout that tree() produces may change. Lines count from 1, and each newline before the
    // refused element adds one. If the block were put inside another element before validation,
    // the reported line could shift, and the comparison would show it.
    const size_t at = refused.find("<type>3");
    EXPECT_EQ(first->line, 1 + std::count(refused.begin(), refused.begin() + static_cast<long>(at), '\n'));
    EXPECT_NE(stored(xpath.c_str()).find("logs.example.test"), std::string::npos) << "the refused update changed nothing";
}

// ---- NTP and device settings -------------------------------------------------------

const binding_type kNtp = BINDING_READ_ONLY(ntp_conf, Ntp_Conf_Type, "ntp-conf");
const binding_type kDevice = BINDING_READ_ONLY(device_conf, Device_Conf_Type, "device-conf");

std::string ntp_servers(size_t n) {
    // The names are numbered from 0, so with five servers the last one must be ntp4.example.test.
    // That checks the number of servers and their order at once.
    std::vector<std::string> servers;
    for (size_t i = 0; i < n; ++i) servers.push_back(el("ntp-server-ip", "ntp" + std::to_string(i) + ".example.test"));
    return tree("ntp-server-list", servers);
}
std::string device(const std::string &system_name, long long time_zone = 75, const std::string &email = "a@b.c",
                   const std::string &for_model = "M470") {
    // All seven members are written on each call. The system name has no default, as it is what
    // rows vary first; the other parameters follow by position, so a row on the model has to give
    // time zone and email too. The default time zone 75 is the highest one accepted, and 76 is
    // refused below.
    return tree("device-conf", {el("for-model", for_model), el("system-contact", "ops"),
                                el("system-name", system_name), el("location", "lab"), el("email", email),
                                el("time-zone", time_zone), el("domain-name", "example.test")});
}

TEST_F(SystemBindings, NtpAndDeviceSettings) {
    // The query switch is the one optional member and reads 0 when it is empty or absent. The main
    // switch has no default, so an empty ntp-enabled is refused. Both other members are required,
    // though the server list may be empty.
    run("system/ntp-conf.xsd", {
        {&kNtp, tree("ntp-conf", {el("ntp-enabled", 1), "<ntp-query-enabled/>", ntp_servers(5)}), 0, kNotEncoded, {},
         xsd::agrees, {}, look<Ntp_Conf_Type>([](const Ntp_Conf_Type &n) {
             // The empty query element sets bit 0 and gives the value 0. In the next row the value
             // is 0 as well but the word is clear, which is the whole difference between an empty
             // and an absent switch.
             EXPECT_EQ(n.presence, 1u);
             EXPECT_EQ(n.ntp_query_enabled, 0);
             EXPECT_EQ(texts(n.ntp_server_list._elemList).size(), 5u);
             EXPECT_EQ(texts(n.ntp_server_list._elemList)[4], "ntp4.example.test");
         })},
        {&kNtp, tree("ntp-conf", {"<ntp-server-list/>", el("ntp-enabled", 0)}), 0, kNotEncoded, {}, xsd::agrees, {},
         look<Ntp_Conf_Type>([](const Ntp_Conf_Type &n) {
             EXPECT_EQ(n.presence, 0u);
             EXPECT_EQ(n.ntp_query_enabled, 0);
             EXPECT_EQ(n.ntp_server_list._elemList.count, 0u);
             // The server list is member 2, after the two switches, and it stands first in this
             // text. The order array records that even for a binding whose record is not written
             // back here.
             EXPECT_EQ(n.order[0], 2);
         })},
        {&kNtp, tree("ntp-conf", {el("ntp-query-enabled", 1), el("ntp-enabled", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kNtp,
              tree("ntp-conf", {el("ntp-enabled", 1), tree("ntp-server-list", {el("ntp-server-ip", chars(256))})}),
              MGMT_BIND_CONSTRAINT, {constraint("String_255_Type", chars(256))}),
        fails(kNtp, tree("ntp-conf", {el("ntp-query-enabled", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kNtp, tree("ntp-conf", {"<ntp-enabled/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
    });
    // The system name has a pattern that covers its length too: 255 characters pass, while an
    // empty name and one of 256 characters are both reported as pattern errors and not as bounds.
    // A blank and a letter outside ASCII fail in the same way. Other texts have plain length
    // bounds, such as 127 for the email and 31 for the model.
    run("system/device-conf.xsd", {
        {&kDevice, device("Fw-01.lab_x"), 0, kNotEncoded, {}, xsd::agrees, {},
         look<Device_Conf_Type>([](const Device_Conf_Type &d) {
             // This one name mixes upper and lower case letters, digits, a hyphen, a dot and an
             // underscore, so each of those kinds is shown to pass the pattern.
             EXPECT_EQ(text_of(d.system_name), "Fw-01.lab_x");
             EXPECT_EQ(d.time_zone, 75);
         })},
        reads_only(kDevice, device(repeat("x", 255), 0, chars(127), chars(31))),
        fails(kDevice, device("fw 01"), MGMT_BIND_PATTERN, {pattern("Device_Conf_Type.system_name", "fw 01")}),
        fails(kDevice, device(""), MGMT_BIND_PATTERN, {pattern("Device_Conf_Type.system_name", "")}),
        fails(kDevice, device(repeat("x", 256)), MGMT_BIND_PATTERN,
              {pattern("Device_Conf_Type.system_name", repeat("x", 256))}),
        fails(kDevice, device("caf\xc3\xa9"), MGMT_BIND_PATTERN,
              {pattern("Device_Conf_Type.system_name", "caf\xc3\xa9")}),
        fails(kDevice, device("fw", 76), MGMT_BIND_CONSTRAINT, {constraint("Device_Conf_Type.time_zone", "76")}),
        fails(kDevice, device("fw", 1, chars(128)), MGMT_BIND_CONSTRAINT,
              {constraint("Device_Conf_Type.email", chars(128))}),
        fails(kDevice, device("fw", 1, "", chars(32)), MGMT_BIND_CONSTRAINT, {constraint("String_31_Type", chars(32))}),
        {&kDevice, tree("device-conf", {el("time-zone", 3)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- remote logging -------------------------------------------------------------------

const char *const kRemoteLoggingSchema = "system/remote-logging.xsd";
const binding_type kRemoteLogging = BINDING_RECORD(remote_logging, Remote_Logging_Type, "remote-logging");
// The levels from the whole block down to a single facility map have bindings of their own, so a
// row can test a level alone or nested. The two formats are separate structs that a logging entry
// holds in a union.
const binding_type kRemoteLoggingList =
    BINDING_RECORD(remote_logging_list, Remote_Logging_List_Type, "remote-logging-list");
const binding_type kLoggingEntry = BINDING_RECORD(logging_entry, Logging_Entry_Type, "logging-entry");
const binding_type kSyslogFormat = BINDING_RECORD(syslog_format, Syslog_Format_Type, "syslog");
const binding_type kLeefFormat = BINDING_RECORD(ibm_leef_format, Ibm_Leef_Format_Type, "ibm-leef");
const binding_type kFacilityMapList = BINDING_RECORD(facility_map_list, Facility_Map_List_Type, "facility-map-list");
const binding_type kFacilityMap = BINDING_RECORD(facility_map, Facility_Map_Type, "facility-map");
// Closed sets of integers. Loops at the end of the test send them through text, and a sweep after
// run() calls their check functions directly for each number from -3 to 25.
const binding_type kLoggingFormat = BINDING_SIMPLE(logging_format, "format");
const binding_type kLogType = BINDING_SIMPLE(log_type, "log-type");
const binding_type kLogFacility = BINDING_SIMPLE(log_facility, "log-facility");

std::string facility_map(long long type, long long facility) {
    // The decoder takes the two members in either order. This order is the one an initialised map
    // is written in, which matters for the rows that compare a built map with this text.
    return tree("facility-map", {el("log-type", type), el("log-facility", facility)});
}
std::string syslog_format(const std::vector<std::string> &maps) {
    // The timestamp is 1 and the serial 0, so the two switches cannot be mixed up unnoticed. An
    // empty vector gives an empty map list, which is accepted; leaving the list out of a format is
    // refused, as the ibm-leef row shows.
    return tree("syslog", {el("timestamp", 1), el("serial", 0), tree("facility-map-list", maps)});
}
// An entry of the syslog format, its optional members first.
std::string logging_entry(const std::vector<std::string> &optional, const std::string &format = syslog_format({}),
                          const std::string &ip = "10.0.0.5") {
    // Optional members stand first because an entry is read as a fixed sequence, unlike the groups
    // whose members come in any order: a description before the property is refused. The format
    // number stays 1 even when the element passed in is ibm-leef. The binding does not tie the two
    // together, and the tag follows the element that was read.
    return tree("logging-entry", optional + std::vector<std::string>{el("server-ip", ip), el("server-port", 514),
                                                                    el("format", 1), format});
}

TEST_F(SystemBindings, RemoteLogging) {
    // The maps take values from the ends of the sets: type 6 with facility 23, and type 1 with the
    // negative facility -1. Their order, the higher type first, must survive the decode.
    const std::string leef = tree("ibm-leef", {el("serial", 1), el("syslog-header", 1),
                                               tree("facility-map-list", {facility_map(6, 23), facility_map(1, -1)})});
    // A second enabled has two possible outcomes. While the list has not been read yet, the group
    // is still open and the repetition is a duplicate. Once both members are in, the group is
    // complete, and the same element is left over as unexpected. The status differs accordingly,
    // so the rows for the two cases cannot be merged.
    std::vector<binding_row> rows = {
        {&kRemoteLogging,
         tree("remote-logging",
              {el("enabled", 1), tree("remote-logging-list",
                                      {logging_entry({el("property", 16), el("description", "main")}, leef),
                                       logging_entry({}, syslog_format({facility_map(2, 16)}), "")})}),
         0, kSame, {}, xsd::agrees, {}, look<Remote_Logging_Type>([](const Remote_Logging_Type &r) {
             EXPECT_EQ(r.presence, 1u);
             EXPECT_EQ(r.enabled, 1);
             const auto entries = items<Logging_Entry_Type>(r.remote_logging_list._elemList);
             ASSERT_EQ(entries.size(), 2u);
             // Property and description are bits 0 and 1 of an entry, which gives 3. The server
             // address, port and format are required and have no bits.
             EXPECT_EQ(entries[0]->presence, 3u);
             // Tag 2 is ibm-leef and tag 1 is syslog. Code has to ask the tag before it reads the
             // union, because the two formats place different fields in the same memory: syslog
             // has a timestamp, ibm-leef has a syslog-header.
             EXPECT_EQ(entries[0]->choice.tag, 2);
             EXPECT_EQ(entries[0]->choice.u.ibm_leef.syslog_header, 1);
             const auto maps = items<Facility_Map_Type>(entries[0]->choice.u.ibm_leef.facility_map_list._elemList);
             ASSERT_EQ(maps.size(), 2u);
             EXPECT_EQ(maps[1]->log_facility, -1);
             EXPECT_EQ(entries[1]->choice.tag, 1);
             EXPECT_EQ(entries[1]->choice.u.syslog.timestamp, 1);
         })},
        // The order read is the order written back.
        ok(kRemoteLogging, tree("remote-logging", {"<remote-logging-list/>", el("enabled", 0)})),
        {&kRemoteLogging, tree("remote-logging", {"<remote-logging-list/>"}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kRemoteLogging, tree("remote-logging", {el("enabled", 1), el("enabled", 0)}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        fails(kRemoteLogging, tree("remote-logging", {el("enabled", 1), "<remote-logging-list/>", el("enabled", 0)}),
              MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("enabled")}),
        fails(kRemoteLogging, "<remote-logging><enabled/></remote-logging>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        ok(kRemoteLoggingList, "<remote-logging-list/>"),
        // Empty elements with a default take it; an empty property is present.
        {&kLoggingEntry,
         "<logging-entry><property/><server-ip/><server-port/><format/>"
         "<syslog><timestamp/><serial/><facility-map-list/></syslog></logging-entry>",
         0,
         encodes(tree("logging-entry", {el("property", 0), el("server-ip", ""), el("server-port", 514),
                                        el("format", 1),
                                        tree("syslog",
                                             {el("timestamp", 0), el("serial", 0), "<facility-map-list/>"})})),
         {}, xsd::agrees, {}, look<Logging_Entry_Type>([](const Logging_Entry_Type &e) {
             // The property is present with the value 0 although it has no text. The port and the
             // format took their defaults, 514 and 1. The tag is 1 because the syslog element was
             // there, even with nothing but empty members inside.
             EXPECT_EQ(e.presence, 1u);
             EXPECT_EQ(e.choice.tag, 1);
         })},
        {&kLeefFormat, "<ibm-leef><serial/><syslog-header/><facility-map-list/></ibm-leef>", 0,
         encodes(tree("ibm-leef", {el("serial", 0), el("syslog-header", 0), "<facility-map-list/>"}))},
        fails(kLoggingEntry,
              tree("logging-entry", {el("server-ip", "1.2.3.4"), el("server-port", 514), el("format", 1)}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kLoggingEntry, tree("logging-entry", {el("server-ip", "1.2.3.4")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kLoggingEntry, logging_entry({}, syslog_format({}), "1.2.3"), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "1.2.3")}),
        fails(kLoggingEntry, logging_entry({el("description", chars(128))}), MGMT_BIND_CONSTRAINT,
              {constraint("Description_Type", chars(128))}),
        fails(kLoggingEntry, logging_entry({el("property", 5)}), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
        fails(kLoggingEntry, logging_entry({}, syslog_format({facility_map(1, 12)})), MGMT_BIND_NOT_IN_SET,
              {not_in_set("12")}),
        // Out of order: a member where a required one is due fails the entry.
        fails(kLoggingEntry, logging_entry({el("description", "d"), el("property", 0)}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kSyslogFormat, tree("syslog", {el("timestamp", 1), "<facility-map-list/>"}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kLeefFormat, tree("ibm-leef", {el("serial", 1), el("syslog-header", 0)}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        // Encoding: the format must be chosen.
        refuses_to_write(kLoggingEntry, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        writes(kLoggingEntry, set<Logging_Entry_Type>([](Logging_Entry_Type &e) {
                   e.choice.tag = 1;
                   // The entry's initialiser leaves the choice open at tag 0, which the encoder
                   // refuses. A caller that picks the syslog format sets the tag and initialises
                   // that arm of the union before filling it. Tag and arm have to agree, since the
                   // encoder goes by the tag.
                   ASSERT_EQ(_mgmtapi_new_cobj(syslog_format_init, &e.choice.u.syslog), 0);
                   auto *map = new_record<Facility_Map_Type>(facility_map_init);
                   ASSERT_NE(map, nullptr);
                   // The type has to be set, because an initialised map holds 0 there, which is
                   // outside the set of 1 to 6 and would be refused. The facility would pass with
                   // its initial value; 20 makes it visible in the output.
                   map->log_type = 3;
                   map->log_facility = 20;
                   append(facility_map_list_append, e.choice.u.syslog.facility_map_list._elemList, map);
               }),
               tree("logging-entry", {el("server-ip", ""), el("server-port", 514), el("format", 1),
                                      tree("syslog", {el("timestamp", 0), el("serial", 0),
                                                      tree("facility-map-list", {facility_map(3, 20)})})})),
        refuses_to_write(kLoggingEntry, set<Logging_Entry_Type>([](Logging_Entry_Type &e) {
                             // The choice gets a valid tag, so that the format number 3 is the one
                             // thing left to refuse. With the tag at 0 the row could not tell
                             // which of the two was reported first.
                             e.choice.tag = 2;
                             e.format = 3;
                         }),
                         MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kLoggingEntry, set<Logging_Entry_Type>([](Logging_Entry_Type &e) { e.choice.tag = 3; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        writes(kRemoteLoggingList, set<Remote_Logging_List_Type>([](Remote_Logging_List_Type &l) {
                   auto *entry = new_record<Logging_Entry_Type>(logging_entry_init);
                   ASSERT_NE(entry, nullptr);
                   // Only the tag is set here and the arm is not initialised separately. The text
                   // still comes out with both switches 0 and an empty map list, so a new entry
                   // already holds what this format needs.
                   entry->choice.tag = 2;
                   append(remote_logging_list_append, l._elemList, entry);
               }),
               tree("remote-logging-list",
                    {tree("logging-entry", {el("server-ip", ""), el("server-port", 514), el("format", 1),
                                            tree("ibm-leef", {el("serial", 0), el("syslog-header", 0),
                                                              "<facility-map-list/>"})})})),
        // Facility maps: an all group of two required members.
        ok(kFacilityMap, tree("facility-map", {el("log-facility", 0), el("log-type", 4)})),
        {&kFacilityMap, tree("facility-map", {el("log-facility", 7)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kFacilityMap, tree("facility-map", {el("log-type", 1), el("log-type", 2)}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        refuses_to_write(kFacilityMap, kUntouched, MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refuses_to_write(kFacilityMap, set<Facility_Map_Type>([](Facility_Map_Type &m) {
                             // The facility 15 lies in the gap between 11 and 16. The type is set
                             // to 1 first, since the initial 0 would be refused itself and would
                             // hide the facility.
                             m.log_type = 1;
                             m.log_facility = 15;
                         }),
                         MGMT_BIND_NOT_IN_SET, not_in_set("15")),
        refuses_to_write(kFacilityMap, set<Facility_Map_Type>([](Facility_Map_Type &m) {
                             m.log_type = 1;
                             // The map has the two members 0 and 1, so 2 is the first index past
                             // them. The type is valid again, leaving the index as the only thing
                             // to refuse.
                             m.order[1] = 2;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index("2")),
        ok(kFacilityMapList, "<facility-map-list/>"),
    };
    // The ends of the accepted runs: -1 by itself, 0 to 11 and 16 to 23.
    for (int v : {-1, 0, 11, 16, 23})
        rows.push_back({&kLogFacility, el("log-facility", v), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(v)});
    // The element name comes from the binding's root, so one lambda serves all the simple types of
    // this test. The expected text repeats the number as it was read.
    const auto refused = [](const binding_type &t, int v) {
        return fails(t, el(t.root, v), MGMT_BIND_NOT_IN_SET, {not_in_set(std::to_string(v))});
    };
    // Numbers just outside the runs: 12 and 15 at the two edges of the gap, 24 above it all and -2
    // below.
    for (int v : {12, 15, 24, -2}) rows.push_back(refused(kLogFacility, v));
    for (int v : {1, 6}) rows.push_back(ok(kLogType, el("log-type", v)));
    for (int v : {0, 7}) rows.push_back(refused(kLogType, v));
    for (int v : {1, 2}) rows.push_back(ok(kLoggingFormat, el("format", v)));
    for (int v : {0, 3}) rows.push_back(refused(kLoggingFormat, v));
    run(kRemoteLoggingSchema, rows);

    // One range serves all three checks, because the smaller sets, 1 to 6 and 1 to 2, lie inside
    // it and have refused numbers on both sides.
    for (int32_t v = -3; v <= 25; ++v) {
        // The expected set as a condition: 11 gives true, 12 to 15 give false, and 16 gives true
        // again. Of the negative numbers in the range only -1 passes.
        const bool facility = v == -1 || (v >= 0 && v <= 11) || (v >= 16 && v <= 23);
        EXPECT_EQ(log_facility_check(v), facility ? 0 : MGMT_BIND_NOT_IN_SET) << v;
        EXPECT_EQ(log_type_check(v), v >= 1 && v <= 6 ? 0 : MGMT_BIND_NOT_IN_SET) << v;
        EXPECT_EQ(logging_format_check(v), v >= 1 && v <= 2 ? 0 : MGMT_BIND_NOT_IN_SET) << v;
    }
}

// ---- log settings and the older remote syslog ---------------------------------------

const binding_type kLogConf = BINDING_RECORD(log_conf, Log_Conf_Type, "log-conf");
// Also a member of log-conf, where its errors keep the name of its own type. An untouched record
// cannot be written, since at least one entry is needed.
const binding_type kRemoteSyslog = BINDING_RECORD(Remote_Syslog_Type, Remote_Syslog_Type, "remote-syslog");
const binding_type kSyslogEntry =
    BINDING_RECORD(Remote_Syslog_Entry_Type, Remote_Syslog_Entry_Type, "remote-syslog-entry");

std::string syslog_entry(long long type, long long facility, long long priority) {
    // Types run from 1 to 3 and from 5 to 13, facilities are -1, 0 to 11 and 16 to 23, and
    // priorities go from 0 to 8. The builder does not check any of this, so rows can pass refused
    // values through it.
    return tree("remote-syslog-entry", {el("remote-syslog-type", type), el("remote-syslog-facility", facility),
                                        el("remote-syslog-priority", priority)});
}
std::string remote_syslog(const std::vector<std::string> &optional, const std::vector<std::string> &entries) {
    // The entries follow the optional members directly, with no list element around them. A text
    // without entries is therefore refused as lacking a required member, whereas the encoder,
    // which has a list to count, reports a count of 0.
    return tree("remote-syslog", std::vector<std::string>{el("remote-syslog-enabled", 1),
                                                          el("remote-syslog-server-ip", "10.0.0.5")} +
                                     optional + entries);
}

TEST_F(SystemBindings, LogSettingsAndRemoteSyslog) {
    // All three optional members are set and the entries take extreme values: facility -1 and 23,
    // priority 0 and 8, type 1 and 13. The port differs from the default 514, so the value read
    // can be told from an initial one.
    const std::string syslog_block =
        remote_syslog({el("remote-syslog-server-port", 1514), el("remote-syslog-timestamp", 1),
                       el("remote-syslog-serial", 1)},
                      {syslog_entry(1, -1, 0), syslog_entry(13, 23, 8)});
    // Shared by a decode row and an encode row. It holds the switch alone, because the list of
    // entries is optional in this block.
    const std::string logging_block = tree("remote-logging", {el("enabled", 1)});
    // The member ike-decryp-pkt-trace is the required one here. Texts that contain only other
    // accepted members are refused as incomplete, and the encode rows write it although no bit is
    // set for it.
    run("system/log-conf.xsd", {
        // An empty element fails the decode.
        {&kLogConf, "<log-conf/>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Both remote blocks, at their fixed bits 7 and 8, in the order read.
        {&kLogConf,
         tree("log-conf", {logging_block, el("event-log-level", 6), syslog_block, el("ike-decryp-pkt-trace", 1),
                           el("debug-level", 3)}),
         0, kSame, {}, xsd::agrees, {}, look<Log_Conf_Type>([](const Log_Conf_Type &l) {
             // Bit 8 is remote-logging, bit 7 remote-syslog, bit 2 the event log level and bit 3
             // the debug level. The bits belong to the members and do not follow the order of the
             // text, which is kept in the order array. The trace switch was read as well but has
             // no bit, being required.
             EXPECT_EQ(l.presence, (1u << 8) | (1u << 7) | (1u << 2) | (1u << 3));
             // The nested block counts its own optional members: port, timestamp and serial give 1
             // + 2 + 4 = 7.
             EXPECT_EQ(l.remote_syslog.presence, 7u);
             EXPECT_EQ(l.remote_syslog.remote_syslog_server_port, 1514);
             EXPECT_EQ(items<Remote_Syslog_Entry_Type>(l.remote_syslog.remote_syslog_entry).size(), 2u);
             EXPECT_EQ(l.remote_logging.enabled, 1);
         })},
        // A missing required member fails the decode.
        {&kLogConf, tree("log-conf", {el("local-enabled", 0), el("persistent-enabled", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kLogConf,
         "<log-conf><event-log-level/><debug-level/><traffic-log-enable/><ike-decryp-pkt-trace/></log-conf>", 0,
         encodes(tree("log-conf", {el("event-log-level", 3), el("debug-level", 0), el("traffic-log-enable", 1),
                                   el("ike-decryp-pkt-trace", 0)}))},
        fails(kLogConf, tree("log-conf", {el("event-log-level", 7)}), MGMT_BIND_CONSTRAINT,
              {constraint("Log_Conf_Type.event_log_level", "7")}),
        fails(kLogConf, tree("log-conf", {el("debug-level", 4)}), MGMT_BIND_CONSTRAINT,
              {constraint("Log_Conf_Type.debug_level", "4")}),
        fails(kLogConf, tree("log-conf", {el("local-enabled", 1), el("local-enabled", 1)}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        fails(kLogConf, tree("log-conf", {tree("remote-logging", {el("enabled", 3)})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        // The conversion's move: remote-logging in (bit 8), remote-syslog out (bit 7).
        writes(kLogConf, set<Log_Conf_Type>([](Log_Conf_Type &l) {
                   // Assigning the whole word puts the new block in and leaves the old one out in
                   // a single step, whatever was set before. Bit 0 is the traffic log switch. Its
                   // value 0 differs from the 1 that an empty element takes, so the output shows
                   // the value given here.
                   l.presence = (1u << 8) | (1u << 0);
                   l.remote_logging.enabled = 1;
                   l.traffic_log_enable = 0;
               }),
               tree("log-conf", {el("traffic-log-enable", 0), el("ike-decryp-pkt-trace", 0), logging_block})),
        refuses_to_write(kLogConf, set<Log_Conf_Type>([](Log_Conf_Type &l) {
                             // One past the bounds: the event log level goes up to 6 and the debug
                             // level, in the next row, up to 3. Each row also sets the bit of its
                             // member, 2 here and 3 there, so that the encoder looks at it. The
                             // row after those sets bit 7 on an untouched syslog block, which is
                             // refused for having no entry.
                             l.presence = 1u << 2;
                             l.event_log_level = 7;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Log_Conf_Type.event_log_level", "7")),
        refuses_to_write(kLogConf, set<Log_Conf_Type>([](Log_Conf_Type &l) {
                             l.presence = 1u << 3;
                             l.debug_level = 4;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Log_Conf_Type.debug_level", "4")),
        refuses_to_write(kLogConf, set<Log_Conf_Type>([](Log_Conf_Type &l) { l.presence = 1u << 7; }),
                         MGMT_BIND_CONSTRAINT, constraint("Remote_Syslog_Type.remote_syslog_entry.count", "0")),
        refuses_to_write(kLogConf, set<Log_Conf_Type>([](Log_Conf_Type &l) { l.order[9] = 10; }),
                         MGMT_BIND_ORDER_INDEX, bad_index("10")),
    });
    run("system/remote-syslog.xsd", {
        ok(kRemoteSyslog, remote_syslog({}, {syslog_entry(3, 0, 4)})),
        // An empty port is 514 and present; an absent one is 514 and not written.
        {&kRemoteSyslog, remote_syslog({"<remote-syslog-server-port/>"}, {syslog_entry(5, 11, 8)}), 0,
         encodes(remote_syslog({el("remote-syslog-server-port", 514)}, {syslog_entry(5, 11, 8)})), {}, xsd::agrees, {},
         look<Remote_Syslog_Type>([](const Remote_Syslog_Type &r) {
             // Together with the next row this separates value from presence. The field reads 514
             // in both, but bit 0 is set here because the element was in the text, and the port is
             // written back here and not there.
             EXPECT_EQ(r.presence, 1u);
             EXPECT_EQ(r.remote_syslog_server_port, 514);
         })},
        {&kRemoteSyslog, remote_syslog({}, {syslog_entry(5, 11, 8)}), 0, kSame, {}, xsd::agrees, {},
         look<Remote_Syslog_Type>([](const Remote_Syslog_Type &r) {
             // A caller that reads only the port sees no difference from the row above; the clear
             // word is the sign that 514 was filled in by the initialiser.
             EXPECT_EQ(r.presence, 0u);
             EXPECT_EQ(r.remote_syslog_server_port, 514);
             EXPECT_EQ(r.remote_syslog_timestamp, 0);
         })},
        {&kRemoteSyslog,
         remote_syslog({"<remote-syslog-timestamp/>", "<remote-syslog-serial/>"}, {syslog_entry(1, 0, 0)}), 0,
         encodes(remote_syslog({el("remote-syslog-timestamp", 0), el("remote-syslog-serial", 0)},
                               {syslog_entry(1, 0, 0)}))},
        fails(kRemoteSyslog, remote_syslog({el("remote-syslog-server-port", 514)}, {}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kRemoteSyslog, tree("remote-syslog", {el("remote-syslog-server-ip", "10.0.0.5"), syslog_entry(1, 0, 0)}),
              MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kRemoteSyslog, remote_syslog({}, {syslog_entry(4, 0, 0)}), MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        fails(kRemoteSyslog, remote_syslog({}, {syslog_entry(14, 0, 0)}), MGMT_BIND_NOT_IN_SET, {not_in_set("14")}),
        fails(kRemoteSyslog, remote_syslog({}, {syslog_entry(1, 12, 0)}), MGMT_BIND_NOT_IN_SET, {not_in_set("12")}),
        fails(kRemoteSyslog, remote_syslog({}, {syslog_entry(1, 24, 0)}), MGMT_BIND_NOT_IN_SET, {not_in_set("24")}),
        fails(kRemoteSyslog, remote_syslog({}, {syslog_entry(1, 0, 9)}), MGMT_BIND_CONSTRAINT,
              {constraint("Remote_Syslog_Entry_Type.remote_syslog_priority", "9")}),
        refuses_to_write(kRemoteSyslog, kUntouched, MGMT_BIND_CONSTRAINT,
                         constraint("Remote_Syslog_Type.remote_syslog_entry.count", "0")),
        // Entries: an all group of three required members, in the order read.
        ok(kSyslogEntry, tree("remote-syslog-entry", {el("remote-syslog-priority", 2), el("remote-syslog-facility", 16),
                                                      el("remote-syslog-type", 2)})),
        {&kSyslogEntry, tree("remote-syslog-entry", {el("remote-syslog-type", 7), el("remote-syslog-facility", 3)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kSyslogEntry, tree("remote-syslog-entry", {el("remote-syslog-type", 1), el("remote-syslog-type", 1)}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kSyslogEntry, set<Remote_Syslog_Entry_Type>([](Remote_Syslog_Entry_Type &e) {
                             // The type is set to an accepted value so that the priority decides
                             // the row; 9 is one past the highest priority, 8. The next row does
                             // the opposite and sets only the type, to 4, which lies between the
                             // two runs of types.
                             e.remote_syslog_type = 1;
                             e.remote_syslog_priority = 9;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Remote_Syslog_Entry_Type.remote_syslog_priority", "9")),
        refuses_to_write(kSyslogEntry, set<Remote_Syslog_Entry_Type>([](Remote_Syslog_Entry_Type &e) {
                             e.remote_syslog_type = 4;
                         }),
                         MGMT_BIND_NOT_IN_SET, not_in_set("4")),
    });

    // The facilities are the same set as in remote logging, but the types differ: 4 is left out,
    // and they go up to 13. The older block has check functions of its own, so they are swept here
    // separately.
    for (int32_t v = -3; v <= 25; ++v) {
        const bool facility = v == -1 || (v >= 0 && v <= 11) || (v >= 16 && v <= 23);
        EXPECT_EQ(syslog_entry_facility_check(v), facility ? 0 : MGMT_BIND_NOT_IN_SET) << v;
        // For example 3 gives true, 4 false, 5 true again and 14 false.
        const bool type = (v >= 1 && v <= 3) || (v >= 5 && v <= 13);
        EXPECT_EQ(syslog_entry_type_check(v), type ? 0 : MGMT_BIND_NOT_IN_SET) << v;
    }
}

// ---- SNMP ---------------------------------------------------------------------------------

const binding_type kSnmp = BINDING_RECORD(snmp_conf, Snmp_Conf_Type, "snmp-conf");
// Protocol, trap and manager list are tested alone as well as inside snmp-conf. The managers
// differ from the lists of the other blocks: they are a fixed array inside the record, with a
// number of used places, and not a mgmt_list.
const binding_type kSnmpProtocol = BINDING_RECORD(Snmp_Protocol_Type, Snmp_Protocol_Type, "snmp-protocol");
const binding_type kSnmpTrap = BINDING_RECORD(Snmp_Trap_Type, Snmp_Trap_Type, "snmp-trap");
const binding_type kManagers = BINDING_RECORD(Mgr_Station_List_Type, Mgr_Station_List_Type, "mgr-station-list");

// The children are left to the caller, since rows need texts without a version, with two community
// strings or with a v3 block.
std::string protocol(const std::vector<std::string> &children) { return tree("snmp-protocol", children); }
std::string v3(const std::vector<std::string> &children) {
    // Version 3 goes with the user block in these texts, but the binding does not insist on it: an
    // encode row further down writes the same block beside version 2.
    return protocol({el("snmp-version", 3), tree("snmp-v3", children)});
}
std::string snmp(const std::vector<std::string> &extra) {
    // The smallest accepted block, with protocol and trap both required. Passing another snmp-trap
    // as an extra is how a row provokes the duplicate error.
    return tree("snmp-conf", std::vector<std::string>{protocol({el("snmp-version", 2)}),
                                                      tree("snmp-trap", {el("snmp-trap-version", 0)})} +
                                 extra);
}
std::string managers(size_t n) {
    // Three addresses fill the array and four overflow it. The overflow is refused with an error
    // of its own, unlike the bounded backup lists of the other blocks, which drop the surplus and
    // go on.
    std::vector<std::string> ips;
    for (size_t i = 0; i < n; ++i) ips.push_back(el("mgr-ip", "10.0.3." + std::to_string(i + 1)));
    return tree("mgr-station-list", ips);
}

TEST_F(SystemBindings, Snmp) {
    // A refused value ends the decode before absent members are noticed: an empty alg-nat on its
    // own is reported as an empty value. An empty manager list on its own is accepted as such, so
    // that text gets as far as the missing protocol and trap.
    run("system/snmp-conf.xsd", {
        // A protocol of its version alone: no choice, and none written back.
        {&kSnmp, snmp({}), 0, kSame, {}, xsd::agrees, {}, look<Snmp_Conf_Type>([](const Snmp_Conf_Type &c) {
             // For the protocol neither the bit nor the tag is set, so both say that there is no
             // choice. The trap type is absent and reads 1, its default.
             EXPECT_EQ(c.presence, 0u);
             EXPECT_EQ(c.snmp_protocol.presence, 0u);
             EXPECT_EQ(c.snmp_protocol.choice.tag, 0);
             EXPECT_EQ(c.snmp_trap.snmp_trap_type, 1);
         })},
        {&kSnmp, tree("snmp-conf", {el("alg-nat", 1), managers(3), tree("snmp-trap", {el("snmp-trap-version", 3)}),
                                    protocol({el("snmp-version", 1), el("snmp-comm-string", chars(31))})}),
         0, kSame, {}, xsd::agrees, {}, look<Snmp_Conf_Type>([](const Snmp_Conf_Type &c) {
             // The manager list and alg-nat are the two optional members of the block, which gives
             // two bits.
             EXPECT_EQ(c.presence, 3u);
             EXPECT_EQ(c.snmp_protocol.presence, 1u);
             EXPECT_EQ(c.snmp_protocol.choice.tag, 1);
             // n is the number of places in use and elem is indexed from 0, so place 2 holds the
             // third address. With n equal to 3 the array is full.
             EXPECT_EQ(c.mgr_station_list._elemList.n, 3u);
             EXPECT_EQ(text_of(c.mgr_station_list._elemList.elem[2]), "10.0.3.3");
             // alg-nat is member 3, the last of the four, and stands first in this text.
             EXPECT_EQ(c.order[0], 3);
         })},
        fails(kSnmp, tree("snmp-conf", {"<alg-nat/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        {&kSnmp, tree("snmp-conf", {"<mgr-station-list/>"}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kSnmp, snmp({managers(4)}), MGMT_BIND_ARRAY_FULL, {kArrayFull}),
        fails(kSnmp, snmp({tree("mgr-station-list", {el("mgr-ip", "10.0.0.256")})}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "10.0.0.256")}),
        fails(kSnmp, snmp({tree("snmp-trap", {el("snmp-trap-version", 1)})}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // The SNMPv3 user: every member, the pass phrases at their fixed bits.
        {&kSnmpProtocol,
         v3({el("priv-pass-enc", chars(513)), el("priv-pass", "p"), el("priv-algm", 1), el("auth-pass-enc", "e"),
             el("auth-pass", chars(255)), el("auth-algm", 2), el("user-name", chars(47))}),
         0, kSame, {}, xsd::agrees, {}, look<Snmp_Protocol_Type>([](const Snmp_Protocol_Type &p) {
             EXPECT_EQ(p.presence, 1u);
             // Tag 1 is the community string and tag 2 the v3 user. The reference taken in the
             // next line is meaningful only with tag 2, since both alternatives share the union.
             EXPECT_EQ(p.choice.tag, 2);
             const Snmp_Protocol_Type_2_snmp_v3 &u = p.choice.u.snmp_v3;
             // Five optional members on bits 0 to 4: user-name, auth-pass, auth-pass-enc,
             // priv-pass and priv-pass-enc. The two algorithms are required and have no bit.
             // Callers set these bits by number, as the encode row with bit 2 does and the secrets
             // test with bits 1, 3 and 4, so the positions must not move.
             EXPECT_EQ(u.presence, 0x1fu);
             // 2 and 1 are the highest accepted values of the two algorithms; 3 and 2 are refused
             // in rows below.
             EXPECT_EQ(u.auth_algm, 2);
             EXPECT_EQ(u.priv_algm, 1);
             EXPECT_EQ(text_of(u.priv_pass), "p");
         })},
        {&kSnmpProtocol, v3({el("priv-algm", 0), el("auth-pass-enc", "e")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSnmpProtocol, v3({"<auth-algm/>", el("priv-algm", 0)}), 0,
         encodes(v3({el("auth-algm", 1), el("priv-algm", 0)}))},
        fails(kSnmpProtocol, v3({"<priv-algm/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kSnmpProtocol, v3({el("auth-algm", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint("Snmp_Protocol_Type_2_snmp_v3.auth_algm", "3")}),
        fails(kSnmpProtocol, v3({el("priv-algm", 2)}), MGMT_BIND_CONSTRAINT,
              {constraint("Snmp_Protocol_Type_2_snmp_v3.priv_algm", "2")}),
        // Secrets carry their own facets (their text is never shown).
        fails(kSnmpProtocol, protocol({el("snmp-version", 1), el("snmp-comm-string", chars(32))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Snmp_Protocol_Choice_Type.u.snmp_comm_string")}),
        fails(kSnmpProtocol, v3({el("auth-pass", chars(256))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Snmp_Protocol_Type_2_snmp_v3.auth_pass")}),
        fails(kSnmpProtocol, v3({el("priv-pass", chars(256))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Snmp_Protocol_Type_2_snmp_v3.priv_pass")}),
        fails(kSnmpProtocol, v3({el("user-name", chars(48))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Type", chars(48))}),
        fails(kSnmpProtocol, v3({el("user-name", "")}), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
        fails(kSnmpProtocol, v3({el("auth-pass-enc", chars(514))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_513_Type")}),
        // The version.
        {&kSnmpProtocol, "<snmp-protocol><snmp-version/></snmp-protocol>", 0,
         encodes(protocol({el("snmp-version", 2)})), {}, xsd::agrees, {},
         look<Snmp_Protocol_Type>([](const Snmp_Protocol_Type &p) { EXPECT_EQ(p.snmp_version, 2); })},
        ok(kSnmpProtocol, protocol({el("snmp-version", 0), el("snmp-comm-string", "")})),
        fails(kSnmpProtocol, protocol({el("snmp-version", 4)}), MGMT_BIND_CONSTRAINT,
              {constraint("Snmp_Protocol_Type.snmp_version", "4")}),
        fails(kSnmpProtocol, protocol({el("snmp-comm-string", "public")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        // One choice only.
        {&kSnmpProtocol, protocol({el("snmp-version", 1), el("snmp-comm-string", "a"), el("snmp-comm-string", "b")}), 0,
         encodes(protocol({el("snmp-version", 1), el("snmp-comm-string", "a")})), {unexpected("snmp-comm-string")},
         xsd::binding_only},
        // A present choice at tag 0 writes the version alone.
        writes(kSnmpProtocol, set<Snmp_Protocol_Type>([](Snmp_Protocol_Type &p) { p.presence = 1; }),
               protocol({el("snmp-version", 2)})),
        refuses_to_write(kSnmpProtocol, set<Snmp_Protocol_Type>([](Snmp_Protocol_Type &p) {
                             // The bit alone with tag 0 is accepted in the row above and writes
                             // only the version. Tag 3 is past the two alternatives and is
                             // refused.
                             p.presence = 1;
                             p.choice.tag = 3;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        refuses_to_write(kSnmpProtocol, set<Snmp_Protocol_Type>([](Snmp_Protocol_Type &p) { p.snmp_version = 4; }),
                         MGMT_BIND_CONSTRAINT, constraint("Snmp_Protocol_Type.snmp_version", "4")),
        // The conversion's move of a plain pass phrase: bit 1 to bit 2.
        writes(kSnmpProtocol, set<Snmp_Protocol_Type>([](Snmp_Protocol_Type &p) {
                   // Bit 0 and tag 2 select the v3 user in the outer record; the arm behind the
                   // tag then needs an initialiser and a presence word of its own.
                   p.presence = 1;
                   p.choice.tag = 2;
                   ASSERT_EQ(_mgmtapi_new_cobj(snmp_v3_init, &p.choice.u.snmp_v3), 0);
                   // Set after the arm's initialiser has run. That initialiser supplies auth-algm
                   // 1 and priv-algm 0, which the expected text contains although nothing here
                   // sets them. Bit 2 is auth-pass-enc; bit 1, the plain phrase, stays clear, so
                   // no auth-pass element is written.
                   p.choice.u.snmp_v3.presence = 1u << 2;
                   p.choice.u.snmp_v3.auth_pass_enc.text = heap_text("ZW5j");
               }),
               protocol({el("snmp-version", 2),
                         tree("snmp-v3", {el("auth-algm", 1), el("auth-pass-enc", "ZW5j"), el("priv-algm", 0)})})),
        // Traps.
        {&kSnmpTrap, "<snmp-trap><snmp-trap-type/><snmp-trap-version/></snmp-trap>", 0,
         encodes(tree("snmp-trap", {el("snmp-trap-type", 1), el("snmp-trap-version", 0)})), {}, xsd::agrees, {},
         look<Snmp_Trap_Type>([](const Snmp_Trap_Type &t) { EXPECT_EQ(t.presence, 1u); })},
        ok(kSnmpTrap, tree("snmp-trap", {el("snmp-trap-version", 3), el("snmp-trap-type", 2)})),
        fails(kSnmpTrap, tree("snmp-trap", {el("snmp-trap-type", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint("Snmp_Trap_Type.snmp_trap_type", "0")}),
        fails(kSnmpTrap, tree("snmp-trap", {el("snmp-trap-type", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint("Snmp_Trap_Type.snmp_trap_type", "3")}),
        fails(kSnmpTrap, tree("snmp-trap", {el("snmp-trap-version", 4)}), MGMT_BIND_CONSTRAINT,
              {constraint("Snmp_Trap_Type.snmp_trap_version", "4")}),
        {&kSnmpTrap, "<snmp-trap/>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        refuses_to_write(kSnmpTrap, set<Snmp_Trap_Type>([](Snmp_Trap_Type &t) {
                             // Bit 0 is the trap type, the one optional member of a trap. 0 lies
                             // below its range of 1 to 2, and without the bit it would not be
                             // looked at.
                             t.presence = 1;
                             t.snmp_trap_type = 0;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Snmp_Trap_Type.snmp_trap_type", "0")),
        refuses_to_write(kSnmpTrap, set<Snmp_Trap_Type>([](Snmp_Trap_Type &t) { t.order[0] = 2; }),
                         MGMT_BIND_ORDER_INDEX, bad_index("2")),
        // Managers: a fixed array of three.
        ok(kManagers, "<mgr-station-list/>"),
        ok(kManagers, managers(3)),
        fails(kManagers, managers(4), MGMT_BIND_ARRAY_FULL, {kArrayFull}),
        writes(kManagers, set<Mgr_Station_List_Type>([](Mgr_Station_List_Type &m) {
                   // An array is filled by place, and n has to be set by hand to the number of
                   // places used. Place 1 holds an empty text and is written all the same, because
                   // n decides and not the content. n may not exceed 3: the last row sets it to 4
                   // and is refused before any text comes out.
                   m._elemList.n = 2;
                   m._elemList.elem[0].text = heap_text("10.0.3.1");
                   m._elemList.elem[1].text = heap_text("");
               }),
               tree("mgr-station-list", {el("mgr-ip", "10.0.3.1"), el("mgr-ip", "")})),
        writes(kManagers, set<Mgr_Station_List_Type>([](Mgr_Station_List_Type &m) {
                   // The append function of the array takes the record itself and not a list
                   // inside it, so the helper append() does not fit here. The result is again the
                   // new number of items, 1 on an untouched record, and n needs no setting by
                   // hand.
                   EXPECT_EQ(_mgmtapi_append_cobj(Mgr_Station_List_Type_append, &m, new_text("10.0.3.9")), 1);
               }),
               tree("mgr-station-list", {el("mgr-ip", "10.0.3.9")})),
        refuses_to_write(kManagers, set<Mgr_Station_List_Type>([](Mgr_Station_List_Type &m) { m._elemList.n = 4; }),
                         MGMT_BIND_CONSTRAINT, constraint("Mgr_Station_List_Type.n", "4")),
    });
}

// ---- trace settings -------------------------------------------------------------------------

const binding_type kTraceConf = BINDING_RECORD(trace_conf, Trace_Conf_Type, "trace-conf");
const binding_type kTraceItem = BINDING_RECORD(Trace_Item_Type, Trace_Item_Type, "trace-item");

std::string trace_item(long long type, long long level, const std::vector<std::string> &extra = {}) {
    // The two required numbers first, then the optional members a row needs. The type goes from 1
    // to 55 and the level from 0 to 7, so a type always has to be given while a level of 0 is
    // valid.
    return tree("trace-item", std::vector<std::string>{el("trace-type", type), el("trace-level", level)} + extra);
}
// Type 1 and level 1 are both accepted, so the token alone decides the row.
std::string token(const std::string &t) { return trace_item(1, 1, {el("debug-token", t)}); }

TEST_F(SystemBindings, TraceSettings) {
    // As with remote logging, a repeated element is judged by how much has been read. A second
    // trace-level after two members is a duplicate. A second trace-type after all four members
    // comes when the group is complete and is reported as unexpected.
    std::vector<binding_row> rows = {
        // The conversion's starting document.
        {&kTraceConf,
         "<trace-conf><trace-item><trace-type>1</trace-type><trace-level>1</trace-level></trace-item></trace-conf>",
         0, encodes(tree("trace-conf", {trace_item(1, 1)})), {}, xsd::agrees, {},
         look<Trace_Conf_Type>([](const Trace_Conf_Type &c) {
             const auto traced = items<Trace_Item_Type>(c._elemList);
             ASSERT_EQ(traced.size(), 1u);
             // Neither the debug level nor the debug token was in the text. They are the two
             // optional members, on bits 0 and 1.
             EXPECT_EQ(traced[0]->presence, 0u);
         })},
        ok(kTraceConf, tree("trace-conf", {trace_item(55, 7, {el("debug-level", 3)}),
                                           tree("trace-item", {el("debug-token", "+ike"), el("trace-level", 4),
                                                               el("trace-type", 1)})})),
        fails(kTraceConf, "<trace-conf/>", MGMT_BIND_CONSTRAINT, {constraint("Trace_Conf_Type._elemList.count", "0")}),
        fails(kTraceConf, "<trace-conf></trace-conf>", MGMT_BIND_CONSTRAINT,
              {constraint("Trace_Conf_Type._elemList.count", "0")}),
        refuses_to_write(kTraceConf, kUntouched, MGMT_BIND_CONSTRAINT,
                         constraint("Trace_Conf_Type._elemList.count", "0")),
        // Items added the way the conversion adds them.
        writes(kTraceConf, set<Trace_Conf_Type>([](Trace_Conf_Type &c) {
                   // Both items get debug level 2, but only the one of type 9 gets bit 0. The
                   // first is therefore written without a debug level and the second with one,
                   // which shows that the field's content alone has no effect.
                   for (uint8_t type : {3, 9}) {
                       auto *item = new_record<Trace_Item_Type>(Trace_Item_Type_init);
                       ASSERT_NE(item, nullptr);
                       item->trace_type = type;
                       item->trace_level = 4;
                       item->presence = type == 9 ? 1u : 0u;
                       item->debug_level = 2;
                       append(trace_conf_append, c._elemList, item);
                   }
               }),
               tree("trace-conf", {trace_item(3, 4), trace_item(9, 4, {el("debug-level", 2)})})),
        // Bounds.
        ok(kTraceItem, trace_item(1, 0)),
        fails(kTraceItem, trace_item(0, 1), MGMT_BIND_CONSTRAINT, {constraint("Trace_Item_Type.trace_type", "0")}),
        fails(kTraceItem, trace_item(56, 1), MGMT_BIND_CONSTRAINT, {constraint("Trace_Item_Type.trace_type", "56")}),
        fails(kTraceItem, trace_item(1, 8), MGMT_BIND_CONSTRAINT, {constraint("Trace_Item_Type.trace_level", "8")}),
        fails(kTraceItem, trace_item(1, 1, {el("debug-level", 4)}), MGMT_BIND_CONSTRAINT,
              {constraint("Trace_Item_Type.debug_level", "4")}),
        {&kTraceItem, "<trace-item><trace-type>2</trace-type><trace-level/><debug-level/></trace-item>", 0,
         encodes(trace_item(2, 0, {el("debug-level", 0)})), {}, xsd::agrees, {},
         look<Trace_Item_Type>([](const Trace_Item_Type &t) { EXPECT_EQ(t.presence, 1u); })},
        fails(kTraceItem, "<trace-item><trace-type/></trace-item>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        {&kTraceItem, tree("trace-item", {el("trace-level", 2)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kTraceItem, trace_item(1, 1, {el("trace-level", 2)}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        fails(kTraceItem, trace_item(1, 1, {el("debug-level", 1), "<debug-token>a</debug-token>", el("trace-type", 2)}),
              MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("trace-type")}),
        // Debug tokens: signed words of letters, separated by commas; the length first.
        ok(kTraceItem, token("ike")),
        ok(kTraceItem, token("+ike,-Dns,proxy,+X")),
        ok(kTraceItem, token(repeat("a", 127))),
        fails(kTraceItem, token(repeat("a", 128)), MGMT_BIND_CONSTRAINT,
              {constraint("Trace_Item_Type.debug_token", repeat("a", 128))}),
        fails(kTraceItem, token(repeat("1", 128)), MGMT_BIND_CONSTRAINT,
              {constraint("Trace_Item_Type.debug_token", repeat("1", 128))}),
        fails(kTraceItem, token("ike dns"), MGMT_BIND_PATTERN, {pattern("Trace_Item_Type.debug_token", "ike dns")}),
        fails(kTraceItem, token("ike2"), MGMT_BIND_PATTERN, {pattern("Trace_Item_Type.debug_token", "ike2")}),
        fails(kTraceItem, token("ike,"), MGMT_BIND_PATTERN, {pattern("Trace_Item_Type.debug_token", "ike,")}),
        fails(kTraceItem, token("+-ike"), MGMT_BIND_PATTERN, {pattern("Trace_Item_Type.debug_token", "+-ike")}),
        fails(kTraceItem, token("ike,,dns"), MGMT_BIND_PATTERN, {pattern("Trace_Item_Type.debug_token", "ike,,dns")}),
        fails(kTraceItem, token(""), MGMT_BIND_PATTERN, {pattern("Trace_Item_Type.debug_token", "")}),
        // Encoding: optional members by their bits, every facet again.
        writes(kTraceItem, set<Trace_Item_Type>([](Trace_Item_Type &t) {
                   // Type 5 is needed because the initial 0 is refused. The debug level is set
                   // without its bit and does not appear; the next row sets the bit, changes
                   // nothing else, and the element is written.
                   t.trace_type = 5;
                   t.debug_level = 3;
               }),
               trace_item(5, 0)),
        writes(kTraceItem, set<Trace_Item_Type>([](Trace_Item_Type &t) {
                   t.trace_type = 5;
                   t.presence = 1;
                   t.debug_level = 3;
               }),
               trace_item(5, 0, {el("debug-level", 3)})),
        refuses_to_write(kTraceItem, kUntouched, MGMT_BIND_CONSTRAINT, constraint("Trace_Item_Type.trace_type", "0")),
        refuses_to_write(kTraceItem, set<Trace_Item_Type>([](Trace_Item_Type &t) {
                             // 2 is bit 1, the token. A trailing comma has no word after it and
                             // fails the pattern on encode just as it does on decode.
                             t.trace_type = 5;
                             t.presence = 2;
                             t.debug_token.text = heap_text("a,");
                         }),
                         MGMT_BIND_PATTERN, pattern("Trace_Item_Type.debug_token", "a,")),
        refuses_to_write(kTraceItem, set<Trace_Item_Type>([](Trace_Item_Type &t) {
                             // The members are numbered 0 to 3, so 4 is the first index past them.
                             // The type is made valid first, so that the index is the only thing
                             // left to refuse.
                             t.trace_type = 5;
                             t.order[2] = 4;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index("4")),
    };
    run("system/trace-conf.xsd", rows);
}

// ---- ticketing integrations -----------------------------------------------------------------

const binding_type kConnectwise = BINDING_RECORD(connectwise, Connectwise_Type, "connectwise");
// The three integrations have the same outline: a switch and one optional server block, so bit 0
// is the only bit the outer word needs. The server blocks have presence words and order arrays of
// their own.
const binding_type kAutotask = BINDING_RECORD(autotask, Autotask_Type, "autotask");
const binding_type kTigerpaw = BINDING_RECORD(tigerpaw, Tigerpaw_Type, "tigerpaw");

std::string cw_server(const std::vector<std::string> &extra, const std::string &company_id = "42") {
    // The host, the company and the two keys are always written; the id is added below under a
    // condition, and the extras come last. An extra that repeats the company gives the duplicate
    // row.
    std::vector<std::string> children{el("host", "https://cw.example.test"), el("company", "acme"),
                                      el("public-api-key", "cHVi"), el("private-api-key", "cHJpdg==")};
    // An empty id drops the element altogether, which is how one row gets a server that lacks a
    // required member. The builder can therefore not express an empty company-id element.
    if (!company_id.empty()) children.push_back(el("company-id", company_id));
    return tree("cw-server", children + extra);
}
std::string autotask_server(const std::vector<std::string> &extra) {
    // Five required members. The ticket priority is empty on purpose: the element must be there,
    // but it may have no text.
    return tree("autotask-server", std::vector<std::string>{el("username", "u"), el("password", "cHc="),
                                                            el("account", "1"), el("product", "fw"),
                                                            el("ticket-priority", "")} +
                                       extra);
}
// The nine required members, with asset-type first, which a row relies on when it checks the order
// array. The vector stays as it is; the test copies it before adding optional members.
const std::vector<std::string> kTigerpawRequired = {
    el("asset-type", "firewall"), el("hostname", "https://tp.example.test"), el("username", "u"),
    el("password", "cHc="), el("external-account-id", "7"), el("service-order-type", "t"),
    el("service-order-board", "b"), el("ticket-priority", "high"), el("asset-name", "fw-01")};
// Sixteen names which together with the account number are the optional members of the server
// block. An addition here has to go with a change of the presence value that the test expects.
const char *const kTigerpawConditions[] = {
    "certificate-expiration", "cpu-usage", "memory-usage", "total-connections", "total-sslvpn-connections",
    "total-ipsec-connections", "total-l2tp-connections", "interface-status", "botnet-detection", "flood-detection",
    "virus-detection", "intrusion-detection", "spam-detection", "apt-detection", "dlp-detection", "cluster-failover"};

TEST_F(SystemBindings, TicketingIntegrations) {
    // A copy, so that the constant keeps its nine members for the row that uses them alone.
    std::vector<std::string> every_tigerpaw = kTigerpawRequired;
    every_tigerpaw.push_back(el("account-number", "9"));
    // The texts are empty, because being there is enough to set a bit.
    for (const char *condition : kTigerpawConditions) every_tigerpaw.push_back(el(condition, ""));
    // Length limits differ inside one block: a host of 2049 characters is refused, while a ticket
    // priority of 3000 is accepted. The refusal rows give only the member in question, as the
    // overlong value is refused before the other required members are missed.
    run("system/connectwise.xsd", {
        // The section as the hooks add it.
        {&kConnectwise, "<connectwise><enabled>0</enabled></connectwise>", 0,
         encodes(tree("connectwise", {el("enabled", 0)})), {}, xsd::agrees, {},
         look<Connectwise_Type>([](const Connectwise_Type &c) { EXPECT_EQ(c.presence, 0u); })},
        {&kConnectwise, "<connectwise><enabled/></connectwise>", 0, encodes(tree("connectwise", {el("enabled", 0)}))},
        {&kConnectwise,
         tree("connectwise", {cw_server({el("configuration-name", "fw"), el("existing-configuration", 1),
                                         el("service-board", "b"), el("ticket-priority", "")}),
                              el("enabled", 1)}),
         0, kSame, {}, xsd::agrees, {}, look<Connectwise_Type>([](const Connectwise_Type &c) {
             // Two words again: bit 0 of the outer one is the server block, and the inner 0xf
             // covers the configuration name, the existing configuration, the service board and
             // the ticket priority.
             EXPECT_EQ(c.presence, 1u);
             EXPECT_EQ(c.cw_server.presence, 0xfu);
             EXPECT_EQ(c.cw_server.existing_configuration, 1);
             EXPECT_EQ(text_of(c.cw_server.private_api_key), "cHJpdg==");
         })},
        {&kConnectwise, tree("connectwise", {el("enabled", 1), cw_server({"<existing-configuration/>"})}), 0,
         encodes(tree("connectwise", {el("enabled", 1), cw_server({el("existing-configuration", 0)})})), {},
         xsd::agrees, {}, look<Connectwise_Type>([](const Connectwise_Type &c) {
             // 4 is bit 2, the existing configuration. The element was empty, so it is present
             // with the value 0 and is written back with that value.
             EXPECT_EQ(c.cw_server.presence, 4u);
         })},
        // A missing required member fails the decode.
        {&kConnectwise, tree("connectwise", {el("enabled", 1), cw_server({}, "")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kConnectwise, tree("connectwise", {el("enabled", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kConnectwise, tree("connectwise", {cw_server({el("existing-configuration", 2)})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("2")}),
        fails(kConnectwise, tree("connectwise", {tree("cw-server", {el("host", chars(2049))})}), MGMT_BIND_CONSTRAINT,
              {constraint("Url_Type", chars(2049))}),
        ok(kConnectwise, tree("connectwise", {el("enabled", 0), cw_server({el("ticket-priority", chars(3000))})})),
        fails(kConnectwise, tree("connectwise", {tree("cw-server", {el("public-api-key", chars(514))})}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_513_Type")}),
        fails(kConnectwise, tree("connectwise", {cw_server({el("company", "again")})}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        writes(kConnectwise, kUntouched, tree("connectwise", {el("enabled", 0)})),
        writes(kConnectwise, set<Connectwise_Type>([](Connectwise_Type &c) { c.presence = 1; }),
               tree("connectwise", {el("enabled", 0),
                                    tree("cw-server", {el("host", ""), el("company", ""), el("public-api-key", ""),
                                                       el("private-api-key", ""), el("company-id", "")})})),
        refuses_to_write(kConnectwise, set<Connectwise_Type>([](Connectwise_Type &c) {
                             // The outer bit must be set for the server block to be written at
                             // all, and so for its order array to be walked. Five required and
                             // four optional members are numbered 0 to 8, which makes 9 the first
                             // index refused.
                             c.presence = 1;
                             c.cw_server.order[0] = 9;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index("9")),
    });
    run("system/autotask.xsd", {
        {&kAutotask, "<autotask><enabled>0</enabled></autotask>", 0, encodes(tree("autotask", {el("enabled", 0)})), {},
         xsd::agrees, {}, look<Autotask_Type>([](const Autotask_Type &a) { EXPECT_EQ(a.presence, 0u); })},
        {&kAutotask,
         tree("autotask", {el("enabled", 1), autotask_server({el("configuration-item-name", "fw"),
                                                              el("existing-configuration-item", 1),
                                                              el("ticket-queue", "q")})}),
         0, kSame, {}, xsd::agrees, {},
         look<Autotask_Type>([](const Autotask_Type &a) { EXPECT_EQ(a.autotask_server.presence, 7u); })},
        {&kAutotask, tree("autotask", {el("enabled", 1), autotask_server({"<existing-configuration-item/>"})}), 0,
         encodes(tree("autotask", {el("enabled", 1), autotask_server({el("existing-configuration-item", 0)})})), {},
         xsd::agrees, {}, look<Autotask_Type>([](const Autotask_Type &a) {
             // 2 is bit 1, the existing configuration item, present with its default 0. The row
             // before shows all three optional members as 7.
             EXPECT_EQ(a.autotask_server.presence, 2u);
             EXPECT_EQ(a.autotask_server.existing_configuration_item, 0);
         })},
        {&kAutotask, tree("autotask", {tree("autotask-server", {el("username", "u")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kAutotask, tree("autotask", {tree("autotask-server", {el("password", chars(514))})}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_513_Type")}),
    });
    run("system/tigerpaw.xsd", {
        {&kTigerpaw, "<tigerpaw><enabled>0</enabled></tigerpaw>", 0, encodes(tree("tigerpaw", {el("enabled", 0)})), {},
         xsd::agrees, {}, look<Tigerpaw_Type>([](const Tigerpaw_Type &t) { EXPECT_EQ(t.presence, 0u); })},
        // The nine required members alone, in the order read.
        {&kTigerpaw, tree("tigerpaw", {el("enabled", 1), tree("tigerpaw-server", kTigerpawRequired)}), 0, kSame, {},
         xsd::agrees, {}, look<Tigerpaw_Type>([](const Tigerpaw_Type &t) {
             // The nine required members leave the inner word at 0, however many texts were read.
             EXPECT_EQ(t.tigerpaw_server.presence, 0u);
             // asset-type was read first and is member 9. Nine required members numbered by
             // themselves would end at 8, so optional members must stand among them in the
             // numbering.
             EXPECT_EQ(t.tigerpaw_server.order[0], 9);
         })},
        // Every optional member has a bit of its own.
        {&kTigerpaw, tree("tigerpaw", {el("enabled", 1), tree("tigerpaw-server", every_tigerpaw)}), 0, kSame, {},
         xsd::agrees, {}, look<Tigerpaw_Type>([](const Tigerpaw_Type &t) {
             // 0x1ffff is seventeen ones: the account number and the sixteen conditions, whose
             // texts are all empty.
             EXPECT_EQ(t.tigerpaw_server.presence, 0x1ffffu);
         })},
        {&kTigerpaw, tree("tigerpaw", {tree("tigerpaw-server", {el("cluster-failover", "x")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kTigerpaw, tree("tigerpaw", {tree("tigerpaw-server", {el("hostname", chars(2049))})}),
              MGMT_BIND_CONSTRAINT, {constraint("Url_Type", chars(2049))}),
        fails(kTigerpaw, tree("tigerpaw", {tree("tigerpaw-server", {el("cpu-usage", ""), el("cpu-usage", "")})}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
    });
}

// ---- secrets ---------------------------------------------------------------------------------

// A secret field's text reaches no error record, session entry or standard
// stream, on decode (both bridge forms) and on encode.
TEST_F(SystemBindings, SecretsNeverShowTheirValue) {
    // One secret field of one binding, with the two ways to bring a value into it and the name its
    // refusal is reported under. The loop after the table is the same for all cases, so covering
    // another field means adding an entry and nothing else.
    struct secret_case {
        const char *schema;
        const binding_type *type;
        // Some of these texts hold little besides the secret. That is enough, because an overlong
        // value is refused when it is read, before required members are found missing.
        std::function<std::string(const std::string &)> fragment;  // the record with the secret in it
        // Stores the pointer it is given in the record, without copying the text. It is null for a
        // binding that has no encoder to test, and the encode part is then skipped.
        std::function<void(void *, char *)> put;                   // the same, into an initialised record
        // The name in the expected error text. It is the shared type where the limit belongs to
        // that type, such as Encrypt_String_513_Type, and the field itself where the limit is the
        // field's own, as with auth_pass.
        std::string facet;
    };
    const secret_case cases[] = {
        {"system/dvcp-client.xsd", &kDvcp,
         [](const std::string &v) { return dvcp({}, 60, "", server("primary-server", "10.0.0.1", v)); },
         [](void *r, char *v) { static_cast<Dvcp_Client_Type *>(r)->primary_server.password.text = v; },
         "Encrypt_String_192_Type"},
        {"system/dxcp-client.xsd", &kDxcp,
         [](const std::string &v) { return tree("dxcp-client", {el("password", v)}); },
         [](void *r, char *v) { static_cast<Dxcp_Client_Type *>(r)->password.text = v; }, "Encrypt_String_192_Type"},
        {"system/abs-dxcp-client.xsd", &kAbsDxcp,
         [](const std::string &v) { return tree("abs-dxcp-client", {el("log-password", v)}); }, nullptr,
         "Encrypt_String_192_Type"},
        {"system/common-log.xsd", &kCommonLogging,
         [](const std::string &v) { return tree("common-logging", {tree("log-server", {el("password", v)})}); },
         [](void *r, char *v) { static_cast<Common_Logging_Type *>(r)->log_server.password.text = v; },
         "Encrypt_String_192_Type"},
        {"system/snmp-conf.xsd", &kSnmpProtocol,
         [](const std::string &v) { return protocol({el("snmp-version", 1), el("snmp-comm-string", v)}); },
         [](void *r, char *v) {
             auto *p = static_cast<Snmp_Protocol_Type *>(r);
             // The bit, the tag and the text are all needed. With the bit clear or the tag at 0
             // the encoder would write no alternative, the secret would not be reached, and the
             // expected refusal would not come.
             p->presence = 1;
             p->choice.tag = 1;
             p->choice.u.snmp_comm_string.text = v;
         },
         "Snmp_Protocol_Choice_Type.u.snmp_comm_string"},
        {"system/snmp-conf.xsd", &kSnmpProtocol, [](const std::string &v) { return v3({el("auth-pass", v)}); },
         [](void *r, char *v) {
             auto *p = static_cast<Snmp_Protocol_Type *>(r);
             p->presence = 1;
             p->choice.tag = 2;
             // The arm is initialised before its bit and text are set, so that its required
             // algorithms hold accepted values and the secret is what the encoder refuses. ASSERT
             // leaves only this function on failure.
             ASSERT_EQ(_mgmtapi_new_cobj(snmp_v3_init, &p->choice.u.snmp_v3), 0);
             // Bit 1 is auth-pass. Its limit of 255 characters is its own, so the refusal names
             // the field.
             p->choice.u.snmp_v3.presence = 1u << 1;
             p->choice.u.snmp_v3.auth_pass.text = v;
         },
         "Snmp_Protocol_Type_2_snmp_v3.auth_pass"},
        {"system/snmp-conf.xsd", &kSnmpProtocol, [](const std::string &v) { return v3({el("priv-pass", v)}); },
         [](void *r, char *v) {
             auto *p = static_cast<Snmp_Protocol_Type *>(r);
             p->presence = 1;
             p->choice.tag = 2;
             ASSERT_EQ(_mgmtapi_new_cobj(snmp_v3_init, &p->choice.u.snmp_v3), 0);
             // Bit 3 is priv-pass. The plain phrase and its counterpart on bit 4 are separate
             // members with separate limits, 255 and 513, and therefore separate cases.
             p->choice.u.snmp_v3.presence = 1u << 3;
             p->choice.u.snmp_v3.priv_pass.text = v;
         },
         "Snmp_Protocol_Type_2_snmp_v3.priv_pass"},
        {"system/snmp-conf.xsd", &kSnmpProtocol, [](const std::string &v) { return v3({el("priv-pass-enc", v)}); },
         [](void *r, char *v) {
             auto *p = static_cast<Snmp_Protocol_Type *>(r);
             p->presence = 1;
             p->choice.tag = 2;
             ASSERT_EQ(_mgmtapi_new_cobj(snmp_v3_init, &p->choice.u.snmp_v3), 0);
             // Bit 4 is priv-pass-enc, whose limit comes from a shared type, so the expected name
             // is the type's and not the field's.
             p->choice.u.snmp_v3.presence = 1u << 4;
             p->choice.u.snmp_v3.priv_pass_enc.text = v;
         },
         "Encrypt_String_513_Type"},
        {"system/connectwise.xsd", &kConnectwise,
         [](const std::string &v) { return tree("connectwise", {tree("cw-server", {el("private-api-key", v)})}); },
         [](void *r, char *v) {
             auto *c = static_cast<Connectwise_Type *>(r);
             // The private key is a required member of the server block and has no bit of its own;
             // the outer bit brings the whole block into the output. The password cases of the two
             // other integrations work in the same way.
             c->presence = 1;
             c->cw_server.private_api_key.text = v;
         },
         "Encrypt_String_513_Type"},
        {"system/autotask.xsd", &kAutotask,
         [](const std::string &v) { return tree("autotask", {tree("autotask-server", {el("password", v)})}); },
         [](void *r, char *v) {
             auto *a = static_cast<Autotask_Type *>(r);
             a->presence = 1;
             a->autotask_server.password.text = v;
         },
         "Encrypt_String_513_Type"},
        {"system/tigerpaw.xsd", &kTigerpaw,
         [](const std::string &v) { return tree("tigerpaw", {tree("tigerpaw-server", {el("password", v)})}); },
         [](void *r, char *v) {
             auto *t = static_cast<Tigerpaw_Type *>(r);
             t->presence = 1;
             t->tigerpaw_server.password.text = v;
         },
         "Encrypt_String_513_Type"},
    };
    // 603 characters, more than the largest limit among the cases, 513, so that one value is
    // refused everywhere. The first three serve as a marker that no expected text contains.
    // Searching for the marker and not for the whole value also finds a message that shows only
    // the beginning of the secret.
    const std::string secret = "Zq9" + repeat("s", 600);
    for (const secret_case &c : cases) {
        const binding_type &t = *c.type;
        // Names the type and the field in the output of a failed check, since all cases share the
        // lines below and the line number alone would not tell them apart.
        SCOPED_TRACE(std::string(t.xsd_type) + " " + c.facet);
        const std::string input = c.fragment(secret);
        // Each case starts with a new context and a session without errors, so whatever is found
        // afterwards comes from its own calls.
        binding_context_renew();
        mgmtapi_free_errs(kSession);

        // Each call keeps its own record: "?" stands for the value.
        const std::vector<std::string> shown{secret_constraint(c.facet)};
        // One piece of memory serves both decodes. It is not initialised here, because the
        // initialiser is handed to the bridge with each call.
        void *record = _mgmtapi_mem_alloc(t.size);
        ASSERT_NE(record, nullptr);
        // Capturing starts before the first decode and ends after the encode, so a single
        // comparison covers all the calls in between.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The validating form takes a session and a text without a length; the other form takes a
        // length and no session. Both have to refuse the value with the same status and leave the
        // same record.
        EXPECT_EQ(_mgmtapi_xml2c_4validate(kSession, t.decode, t.init, t.root, input.c_str(), record),
                  MGMT_BIND_CONSTRAINT);
        // Copied at once, because the next call replaces the context's records. The copy is
        // searched for the marker at the end.
        std::vector<std::string> seen = context_error_texts();
        EXPECT_EQ(context_error_texts(), shown);
        EXPECT_EQ(_mgmtapi_xml2c(t.decode, t.init, t.root, input.c_str(), static_cast<int>(input.size()), record),
                  MGMT_BIND_CONSTRAINT);
        // The list must again hold exactly one text: the second decode starts its own records and
        // does not add to those of the first.
        EXPECT_EQ(context_error_texts(), shown);
        if (c.put) {
            void *built = _mgmtapi_mem_alloc(t.size);
            ASSERT_NE(built, nullptr);
            // The encode bridge has no parameter for an initialiser, so the record is initialised
            // by a call of its own before the secret is put in. Its other members then hold their
            // initial values.
            ASSERT_EQ(_mgmtapi_new_cobj(t.init, built), 0);
            // A new heap copy for each case, since the record keeps the pointer itself. The string
            // secret stays untouched for the cases that follow.
            c.put(built, heap_text(secret));
            char *xml = nullptr;
            int length = 0;
            EXPECT_EQ(_mgmtapi_c2xml(t.encode, t.root, built, &xml, &length), MGMT_BIND_CONSTRAINT);
            // A refused encode hands out no text at all. Members that come before the secret may
            // have been accepted already, and the caller must not receive them as half a document.
            EXPECT_EQ(xml, nullptr);
            mgmtapi_free(xml);
            EXPECT_EQ(context_error_texts(), shown);
        }
        // Both captures have to be ended, each by its own call, before the next case begins new
        // ones, since only one capture of a stream can be open at a time.
        std::string streams = testing::internal::GetCapturedStdout();
        streams += testing::internal::GetCapturedStderr();
        EXPECT_EQ(streams, "") << "nothing goes to a standard stream";
        // Adds the session's entries, which the validating call could have written. The context
        // texts of the other two calls are not in this list; they were compared in full with the
        // expected text above, which does not contain the marker.
        seen = seen + session_error_texts(kSession);
        for (const std::string &text : seen) EXPECT_EQ(text.find("Zq9"), std::string::npos) << text;
    }
}

}  // namespace
