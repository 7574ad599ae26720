// The security service settings: endpoint security with its profiles and
// agreements, DLP sensors and DLP settings, intrusion prevention,
// geolocation blocking and the web-filter global settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/dlp.h"
#include "mgmtapi/bindings/dlp_sensor_list.h"
#include "mgmtapi/bindings/endpoint_security.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/geolocation_blocking.h"
#include "mgmtapi/bindings/ips.h"
#include "mgmtapi/bindings/sitegate_global_setting.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// ---- expected texts -------------------------------------------------------

std::string bad_index(const std::string &index) {
    // Builds the text expected when a slot of a record's order array names no member. Indexes
    // count from 0, so a record with n members accepts 0 to n - 1, and the tests use n itself: dlp
    // has five members and is given 5, ips has four and is given 4. One slot is spoiled per case,
    // so the index in the message identifies it.
    return "Element index " + index + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- helpers ----------------------------------------------------------------

const std::function<void(void *)> kUntouched = [](void *) {};

// Flattens a list of text items into strings, so that a single EXPECT_EQ covers the count, the
// order and the contents together. An empty list gives an empty vector.
std::vector<std::string> texts(const mgmt_list &list) {
    std::vector<std::string> out;
    for (const mgmt_text *t : items<mgmt_text>(list)) out.push_back(text_of(*t));
    return out;
}
// Copies the record's fixed order array, which holds the member index written at each position.
// Converting the entries to int lets a whole order be compared with a literal such as {2, 0, 1}
// whatever the element type is. The type passed in must have a true array member named order,
// because std::begin and std::end take the length from it.
template <typename T>
std::vector<int> order_of(const T &record) {
    return std::vector<int>(std::begin(record.order), std::end(record.order));
}
// Makes a list item for string lists such as os-ver-list. There is no initialiser to pass, hence
// the nullptr. The text goes through heap_text because the item outlives the string argument,
// which may be a temporary. A null record is returned as it is, leaving the caller to deal with
// it.
mgmt_text *new_text(const std::string &s) {
    auto *item = new_record<mgmt_text>(nullptr);
    if (item != nullptr) item->text = heap_text(s);
    return item;
}
// Adds an item through the type's own append function and checks the result, which must be the
// list's new count: appending to a list of 0 returns 1, the next call 2. The count has to be read
// before the call, since the call changes it. A mismatch is reported without stopping the test.
void append(mgmt_append_fn fn, mgmt_list &list, void *item) {
    int before = static_cast<int>(list.count);
    EXPECT_EQ(_mgmtapi_append_cobj(fn, &list, item), before + 1);
}

// Adds nothing to its base. It exists to give the decode and encode tests a suite name of their
// own.
class SecurityPolicies : public BindingTest {};

// ---- DLP global settings ------------------------------------------------------

const binding_type kDlp = BINDING_RECORD(dlp, DLP_Global_Type, "dlp");

// The five members in schema order, with the defaults unless given.
std::vector<std::string> dlp_members(const std::string &enabled = "false", long long interval = 600,
                                     long long size = 1048576) {
    // The position in this list is the member's index in the order array: dlp-enabled is 0,
    // log-dlp-stats 1, log-dlp-stats-interval 2, text-extraction-enabled 3 and
    // max-extracted-text-size 4. The numbers are taken as long long so that a case can pass
    // 4294967296, one more than an unsigned 32-bit member can hold.
    return {el("dlp-enabled", enabled), el("log-dlp-stats", "true"), el("log-dlp-stats-interval", interval),
            el("text-extraction-enabled", "true"), el("max-extracted-text-size", size)};
}

// Each row of the table names a binding, the XML to decode, the expected result code, the expected
// re-encoding and the messages expected along the way; some add a look callback that inspects the
// decoded record. Rows made with refuses_to_write start from a record changed in memory instead,
// and expect the encoder to reject it.
TEST_F(SecurityPolicies, DlpGlobalSettings) {
    const std::string defaults = layout("dlp", dlp_members());
    run("security/dlp.xsd",
        {
            // Every member has a default: an empty element is complete, but notes
            // what was missing.
            {&kDlp, "<dlp/>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // Empty members take their defaults; the order read comes first.
            {&kDlp, layout("dlp", {empty("log-dlp-stats-interval"), empty("dlp-enabled"),
                                   el("log-dlp-stats", "false"), el("text-extraction-enabled", "0"),
                                   el("max-extracted-text-size", 0)}),
             0,
             encodes(layout("dlp", {el("log-dlp-stats-interval", 600), el("dlp-enabled", "false"),
                                    el("log-dlp-stats", "false"), el("text-extraction-enabled", "false"),
                                    el("max-extracted-text-size", 0)})),
             {}, xsd::agrees, {}, look<DLP_Global_Type>([](const DLP_Global_Type &d) {
                 // The element was read empty, so 600 comes from the member's default and not from
                 // the document. The same 600 is then expected in the output text.
                 EXPECT_EQ(d.log_dlp_stats_interval, 600u);
                 EXPECT_EQ(d.dlp_enabled, 0);
                 // The document gave the interval (2), dlp-enabled (0), log-dlp-stats (1),
                 // text-extraction-enabled (3) and the size (4). The encoder follows this array,
                 // which is how the output keeps the order of the input and not that of the
                 // schema.
                 EXPECT_EQ(order_of(d), (std::vector<int>{2, 0, 1, 3, 4}));
             })},
            // Members that were missing follow the ones read, in schema order.
            {&kDlp, layout("dlp", {el("max-extracted-text-size", 7), el("dlp-enabled", "true")}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            ok(kDlp, layout("dlp", dlp_members("true", 4294967295LL, 4294967295LL))),
            fails(kDlp, layout("dlp", dlp_members("true", 4294967296LL)), MGMT_BIND_TOO_BIG, {kTooBig}),
            fails(kDlp, layout("dlp", {el("log-dlp-stats-interval", "-1")}), MGMT_BIND_BAD_CHARACTER,
                  {kBadCharacter}),
            fails(kDlp, layout("dlp", {el("dlp-enabled", "yes")}), MGMT_BIND_INVALID_VALUE, {kBadBoolean}),
            fails(kDlp, layout("dlp", {el("dlp-enabled", "true"), el("dlp-enabled", "true")}), MGMT_BIND_DUPLICATE,
                  {kDuplicate}),
            refuses_to_write(kDlp, set<DLP_Global_Type>([](DLP_Global_Type &d) { d.order[1] = 5; }),
                             MGMT_BIND_ORDER_INDEX, bad_index("5")),
        });
}

// ---- intrusion prevention -------------------------------------------------------

const binding_type kIps = BINDING_RECORD(ips, Ips_Type, "ips");
// The nested types get bindings of their own, so that a case can decode one fragment without
// building the ips section around it. The last argument is the tag the fragment is expected under.
const binding_type kThreatLevel = BINDING_RECORD(Ips_Threat_Level_Type, Ips_Threat_Level_Type, "threat-level");
// Stands for one entry of the exceptions list. Its four members all have presence bits, which is
// why an empty sig element decodes without a missing-member error.
const binding_type kSig = BINDING_RECORD(Ips_Sig_Type, Ips_Sig_Type, "sig");

// The five levels in schema order with no children. This is what a threat-level record whose
// levels have no presence bits is written as, and it is also the shortest complete threat-level
// that can be read. The write test at the end reuses it.
const std::vector<std::string> kEmptyLevels = {empty("critical"), empty("high"), empty("medium"), empty("low"),
                                               empty("info")};
// A level with an action and a log flag but no alarm, so it decodes to presence 3: bit 1 for
// action and bit 2 for log. The bit for alarm, 4, stays clear.
std::string level(const std::string &tag, const std::string &action, long long log) {
    return layout(tag, {el("action", action), el("log", log)});
}

// Covers both directions for the ips section and its parts. The writes rows build a record in
// memory and compare the XML it gives; the others start from XML. Action texts are case-sensitive,
// so "Drop" is accepted while "drop" and "DROP" are not.
TEST_F(SecurityPolicies, IntrusionPrevention) {
    // The levels differ on purpose: critical has an alarm as well, medium uses the third action
    // text, and info allows without logging. A decoder that mixed up two levels would therefore
    // show in the re-encoded text or in the look callback.
    const std::string levels =
        tree("threat-level", {layout("critical", {el("action", "Drop"), el("log", 1), el("alarm", "ips-alarm")}),
                              level("high", "Drop", 1), level("medium", "Block", 1), level("low", "Drop", 0),
                              level("info", "Allow", 0)});
    // Gives the four children of a sig, with alarm empty. An empty alarm still counts as present,
    // so the element must come back in the output. The same string is used twice in one list to
    // show that the decoder accepts a repeated id.
    const std::string sig = layout("sig", {el("id", "1130442"), el("action", "Allow"), el("log", 0), el("alarm", "")});
    run("security/ips.xsd",
        {
            // The default section the hooks add: a record cleared, initialised and
            // given `enabled` 0.
            writes(kIps, set<Ips_Type>([](Ips_Type &i) { i.enabled = 0; }),
                   tree("ips", {el("enabled", 0), tree("threat-level", kEmptyLevels), empty("exceptions")})),
            // The conversion step's section: four levels drop and log, info allows.
            writes(kIps, set<Ips_Type>([](Ips_Type &i) {
                       // Has no presence bit to set: the switch is written whatever the presence
                       // word holds, as the row before shows with the value 0.
                       i.enabled = 1;
                       // Collects the addresses of the five levels, which are separate members and
                       // not an array, so that one loop can fill them.
                       Ips_Threat_Action_Type *all[] = {&i.threat_level.critical, &i.threat_level.high,
                                                        &i.threat_level.medium, &i.threat_level.low,
                                                        &i.threat_level.info};
                       // The loop compares addresses to single out info, the one level that gets
                       // action 0 and log 0.
                       for (Ips_Threat_Action_Type *l : all) {
                           // Bits 1 and 2 announce action and log. Without them the values set
                           // below would be ignored and the levels written as empty elements, as
                           // in the row above, where the levels' presence is left untouched.
                           l->presence = 3;
                           // 0 is written as "Allow" and 1 as "Drop"; "Block", read further down,
                           // is 2.
                           l->action = l == &i.threat_level.info ? 0 : 1;
                           // The log flag follows the same split: 1 for the four dropping levels,
                           // 0 for info.
                           l->log = l == &i.threat_level.info ? 0 : 1;
                       }
                   }),
                   tree("ips", {el("enabled", 1),
                                tree("threat-level", {level("critical", "Drop", 1), level("high", "Drop", 1),
                                                      level("medium", "Drop", 1), level("low", "Drop", 1),
                                                      level("info", "Allow", 0)}),
                                empty("exceptions")})),
            {&kIps, tree("ips", {el("enabled", 1), el("full-scan-mode", 1), levels, tree("exceptions", {sig, sig})}),
             0, kSame, {}, xsd::agrees, {}, look<Ips_Type>([](const Ips_Type &i) {
                 // Four children were read, yet a single bit is set. It belongs to full-scan-mode,
                 // the optional one; enabled, threat-level and exceptions are required and have no
                 // bit.
                 EXPECT_EQ(i.presence, 1u);
                 // 7 is 1 for action, 2 for log and 4 for alarm. The other levels of this document
                 // have no alarm and would give 3.
                 EXPECT_EQ(i.threat_level.critical.presence, 7u);
                 // The alarm is held as a name; nothing in this row defines an alarm called
                 // ips-alarm, and the decode still succeeds.
                 EXPECT_EQ(text_of(i.threat_level.critical.alarm), "ips-alarm");
                 // "Block" maps to 2, after "Allow" at 0 and "Drop" at 1.
                 EXPECT_EQ(i.threat_level.medium.action, 2);
                 // Repeated ids are left to the section validator.
                 const auto sigs = items<Ips_Sig_Type>(i.exceptions._elemList);
                 // An ASSERT, because the next checks index sigs[1]. It leaves just the callback
                 // when it fails, which is enough to avoid reading past the end of the vector.
                 ASSERT_EQ(sigs.size(), 2u);
                 // Both entries carry the same id, and the second is kept as an item of its own
                 // instead of replacing the first.
                 EXPECT_EQ(text_of(sigs[1]->id), "1130442");
                 // 15 is the sum of the four bits 1, 2, 4 and 8 for id, action, log and alarm. The
                 // alarm element was empty, so this also shows that presence records the element
                 // and not its content.
                 EXPECT_EQ(sigs[1]->presence, 15u);
             })},
            // Children in any order; an empty full-scan-mode is 0 and present.
            {&kIps, tree("ips", {empty("exceptions"), tree("threat-level", kEmptyLevels), "<full-scan-mode/>",
                                 el("enabled", 0)}),
             0,
             encodes(tree("ips", {empty("exceptions"), tree("threat-level", kEmptyLevels), el("full-scan-mode", 0),
                                  el("enabled", 0)})),
             {}, xsd::agrees, {}, look<Ips_Type>([](const Ips_Type &i) {
                 // The bit for full-scan-mode is set although the element was empty and its value
                 // is 0. Without the bit the output would lose the element.
                 EXPECT_EQ(i.presence, 1u);
                 // An empty level sets no bits and is therefore written back empty, without an
                 // action or log that the document did not have.
                 EXPECT_EQ(i.threat_level.critical.presence, 0u);
             })},
            // A missing level is noted and written empty, after the levels read.
            {&kThreatLevel, tree("threat-level", {level("low", "Drop", 1), empty("critical"), empty("high"),
                                                  empty("medium")}),
                                                      MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // The texts are capitalised and compared exactly.
            fails(kSig, layout("sig", {el("action", "drop")}), MGMT_BIND_NOT_IN_SET, {not_in_set("drop")}),
            fails(kSig, layout("sig", {el("action", "DROP")}), MGMT_BIND_NOT_IN_SET, {not_in_set("DROP")}),
            ok(kSig, "<sig/>"),
            fails(kSig, layout("sig", {el("log", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
            ok(kSig, layout("sig", {el("alarm", chars(47))})),
            fails(kSig, layout("sig", {el("alarm", chars(48))}), MGMT_BIND_CONSTRAINT,
                  {constraint("Name_Ref_Type", chars(48))}),
            fails(kIps, tree("ips", {"<enabled/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            writes(kSig, set<Ips_Sig_Type>([](Ips_Sig_Type &s) {
                       // Bit 2 selects action alone, so id, log and alarm stay out of the output.
                       s.presence = 2;
                       // 3 lies past the known actions 0 to 2. On writing, such a value is not an
                       // error: the encoder puts "_UNKNOWN_" as the text. Compare the order index,
                       // where a value out of range makes the encoder refuse the record.
                       s.action = 3;
                   }),
                   layout("sig", {el("action", "_UNKNOWN_")}), xsd::binding_only),
            refuses_to_write(kIps, set<Ips_Type>([](Ips_Type &i) { i.order[3] = 4; }), MGMT_BIND_ORDER_INDEX,
                             bad_index("4")),
            refuses_to_write(kThreatLevel,
                             set<Ips_Threat_Level_Type>([](Ips_Threat_Level_Type &t) { t.order[0] = 5; }),
                             MGMT_BIND_ORDER_INDEX, bad_index("5")),
        });
}

// ---- geolocation blocking -------------------------------------------------------

const binding_type kGeoBlocking =
    BINDING_RECORD(geolocation_blocking, Geolocation_Blocking_Type, "geolocation-blocking");
// Used for the rows about required members and length limits, which need one geo-action and no
// surrounding list.
const binding_type kGeoAction = BINDING_RECORD(geo_action, Geo_Action_Type, "geo-action");
// One location entry. Its country is optional and has bit 1, so an empty geo element is valid and
// comes back empty.
const binding_type kGeo = BINDING_RECORD(geo, Geo_Location_Type, "geo");

// A location with one country code. The same form serves in a geo-list and in the block-list,
// which is what lets the conversion row further down move codes from one to the other.
std::string geo(const std::string &country) { return layout("geo", {el("country", country)}); }

// Follows the section from an empty element to a full one, then tests a geo-action and a geo
// alone, and ends with a record built the way a conversion would build it. Optional members depend
// on presence bits in both directions: the decoder sets them and the encoder writes by them.
TEST_F(SecurityPolicies, GeolocationBlocking) {
    // Uses an empty description and a geo without a country to show that both survive a round
    // trip. The string appears twice in one list below, so two actions with the same name are
    // accepted by the decoder.
    const std::string action = tree("geo-action", {el("name", "block-east"), el("description", ""), el("property", 4),
                                                   tree("geo-list", {geo("KP"), empty("geo")})});
    run("security/geolocation-blocking.xsd",
        {
            // Nothing present: the unwritten switch still holds its default.
            {&kGeoBlocking, "<geolocation-blocking/>", 0, kSame, {}, xsd::agrees, {},
             look<Geolocation_Blocking_Type>([](const Geolocation_Blocking_Type &g) {
                 // No child was read, so no bit is set and the output stays an empty element.
                 EXPECT_EQ(g.presence, 0u);
                 // The default is placed in the record without a bit. Code reading the record gets
                 // 1, while the encoder, which goes by the bit, adds no element.
                 EXPECT_EQ(g.enabled, 1);
             })},
            {&kGeoBlocking, layout("geolocation-blocking", {"<enabled/>"}), 0,
             encodes(layout("geolocation-blocking", {el("enabled", 1)})), {}, xsd::agrees, {},
             look<Geolocation_Blocking_Type>(
                 [](const Geolocation_Blocking_Type &g) { EXPECT_EQ(g.presence, 1u); })},
            {&kGeoBlocking,
             tree("geolocation-blocking", {tree("geo-action-list", {action, action}), el("enabled", 0),
                                           tree("block-list", {geo("CN"), geo("RU")})}),
             0, kSame, {}, xsd::agrees, {}, look<Geolocation_Blocking_Type>([](const Geolocation_Blocking_Type &g) {
                 // 7 is 1 for enabled, 2 for block-list and 4 for geo-action-list. The value of
                 // enabled is 0 here, so a bit does not depend on a value being non-zero.
                 EXPECT_EQ(g.presence, 7u);
                 // The indexes in schema order are enabled 0, block-list 1 and geo-action-list 2.
                 // The document has the action list first, then enabled, then the block-list,
                 // which gives 2, 0, 1.
                 EXPECT_EQ(order_of(g), (std::vector<int>{2, 0, 1}));
                 const auto actions = items<Geo_Action_Type>(g.geo_action_list._elemList);
                 // Stops the callback before actions[0] is used on a list of the wrong length.
                 ASSERT_EQ(actions.size(), 2u);
                 // 1 for description plus 2 for geo-list. The name and property are required and
                 // have no bits.
                 EXPECT_EQ(actions[0]->presence, 3u);
                 const auto countries = items<Geo_Location_Type>(actions[0]->geo_list._elemList);
                 // The geo without a country still counts as an item, so there are two entries.
                 ASSERT_EQ(countries.size(), 2u);
                 EXPECT_EQ(text_of(countries[0]->country), "KP");
                 // The second entry has no country. With the bit clear it is written as an empty
                 // geo and not as one with an empty country element.
                 EXPECT_EQ(countries[1]->presence, 0u);
             })},
            ok(kGeoBlocking, layout("geolocation-blocking", {empty("block-list"), empty("geo-action-list")})),
            // A missing required member fails the decode.
            {&kGeoAction, layout("geo-action", {el("name", "a")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            {&kGeoAction, layout("geo-action", {"<property/>", el("name", chars(63))}), 0,
             encodes(layout("geo-action", {el("property", 0), el("name", chars(63))}))},
            fails(kGeoAction, layout("geo-action", {el("name", chars(64)), el("property", 0)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Common_Name_Type", chars(64))}),
            fails(kGeoAction, layout("geo-action", {"<name/>", el("property", 0)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Common_Name_Type", "")}),
            fails(kGeoAction, layout("geo-action", {el("name", "a"), el("property", 3)}), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("3")}),
            fails(kGeoAction, layout("geo-action", {el("name", "a"), el("description", chars(128))}),
                  MGMT_BIND_CONSTRAINT, {constraint("Description_Type", chars(128))}),
            // A repeated country overwrites the earlier one; another child is
            // passed over.
            {&kGeo, layout("geo", {el("country", "CN"), el("country", "RU")}), 0, encodes(geo("RU")), {},
             xsd::binding_only},
            {&kGeo, layout("geo", {el("city", "Oslo"), el("country", "NO")}), 0, encodes(geo("NO")),
             {unexpected("city")}, xsd::binding_only},
            refuses_to_write(kGeoAction, set<Geo_Action_Type>([](Geo_Action_Type &a) {
                                 // An empty name breaks the constraint on Common_Name_Type.
                                 // Filling it in leaves the order entry as the one thing wrong
                                 // with the record.
                                 a.name.text = heap_text("a");
                                 // A geo-action has four members, name, description, property and
                                 // geo-list, so 4 is the first index out of bounds.
                                 a.order[0] = 4;
                             }),
                             MGMT_BIND_ORDER_INDEX, bad_index("4")),
            // The conversion step: the block-list moved into one geo action.
            writes(kGeoBlocking, set<Geolocation_Blocking_Type>([](Geolocation_Blocking_Type &g) {
                       // Bits for enabled and geo-action-list, with 2 for block-list left clear,
                       // so the old list does not appear in the output. The switch itself is not
                       // assigned and is written as 1, the default it gets from initialisation.
                       g.presence = 1 | 4;
                       // The initialiser supplies the defaults and an order array that names the
                       // members in schema order; the lines below set just what differs. The
                       // expected text has name, property and geo-list in that order.
                       auto *a = new_record<Geo_Action_Type>(geo_action_init);
                       a->name.text = heap_text("Migrated");
                       // The property must come from a fixed set of numbers: the rows here accept
                       // 0 and 4 and reject 3.
                       a->property = 4;
                       // Announces the geo-list alone. The description bit, 1, stays clear and so
                       // no description element is written.
                       a->presence = 2;
                       // The items are written in the order they were appended, so CN comes before
                       // RU in the expected text.
                       for (const char *country : {"CN", "RU"}) {
                           auto *item = new_record<Geo_Location_Type>(geo_init);
                           item->country.text = heap_text(country);
                           // Without this bit the country would be skipped and the entry written
                           // as an empty geo.
                           item->presence = 1;
                           // The append function has to match the item type: the list is untyped
                           // and takes the item as a plain pointer.
                           append(geo_list_append, a->geo_list._elemList, item);
                       }
                       // Hooks the finished action into the section's list, whose bit was set at
                       // the top of this callback.
                       append(geo_action_list_append, g.geo_action_list._elemList, a);
                   }),
                   tree("geolocation-blocking",
                        {el("enabled", 1),
                         tree("geo-action-list",
                              {tree("geo-action", {el("name", "Migrated"), el("property", 4),
                                                   tree("geo-list", {geo("CN"), geo("RU")})})})})),
        });
}

// ---- web-filter global settings ------------------------------------------------

const binding_type kSitegate =
    BINDING_RECORD(sitegate_global_setting, Sitegate_Global_Setting_Type, "sitegate-global-setting");
// The cache is an element declared inside the settings type, which is where its long type name
// comes from. Decoding it alone lets the rows about missing and oversized members omit the
// servers.
const binding_type kCache =
    BINDING_RECORD(Sitegate_Global_Setting_Type_cache, Sitegate_Global_Setting_Type_cache, "cache");
// Decodes one server on its own, mainly for the length limits on hostname and nickname.
const binding_type kServer = BINDING_RECORD(Sitegate_Server_Type, Sitegate_Server_Type, "server");

// Puts the extra members between hostname and nickname. With no extras the server has its two
// plain names, and port and use-tls stay absent. The vector type is spelled out on both sides of +
// because a bare braced list cannot be an operand.
std::string server(const std::string &hostname, const std::vector<std::string> &extra = {}) {
    return layout("server", std::vector<std::string>{el("hostname", hostname)} + extra + std::vector<std::string>{
                                                                                      el("nickname", "primary")});
}

// The section has two optional children, the cache and the server list, each with a bit. Nested
// defaults matter here: cache values are filled in even when there is no cache element, while an
// element that is there must hold its required members.
TEST_F(SecurityPolicies, WebFilterGlobalSettings) {
    run("security/sitegate-global-setting.xsd",
        {
            {&kSitegate, "<sitegate-global-setting/>", 0, kSame, {}, xsd::agrees, {},
             look<Sitegate_Global_Setting_Type>([](const Sitegate_Global_Setting_Type &s) {
                 // Neither child was read, so the output is the same empty element.
                 EXPECT_EQ(s.presence, 0u);
                 // This and the next two checks read a cache that the document did not contain.
                 // The record holds the cache by value, so its members exist and carry their
                 // defaults: enabled, 24 and no proxy.
                 EXPECT_EQ(s.cache.enabled, 1);
                 EXPECT_EQ(s.cache.expiration_time, 24u);
                 EXPECT_EQ(s.cache.proxy_enabled, 0);
                 // With no server element the list is empty and can still be queried for its
                 // count.
                 EXPECT_EQ(s.sitegate_servers._elemList.count, 0u);
             })},
            {&kSitegate,
             tree("sitegate-global-setting",
                  {tree("sitegate-servers", {server("wf1.example.net", {el("port", 443), el("use-tls", "false")}),
                                             server("wf2.example.net")}),
                   layout("cache", {el("proxy-enabled", "true"), el("enabled", "false"), el("size", 4294967295LL),
                                    el("expiration-time", 0)})}),
             0, kSame, {}, xsd::agrees, {},
             look<Sitegate_Global_Setting_Type>([](const Sitegate_Global_Setting_Type &s) {
                 // Both bits are set, 1 and 2, for the two children. The document puts the servers
                 // before the cache, and the matching output shows that the order was kept.
                 EXPECT_EQ(s.presence, 3u);
                 // Four members were read and one bit is set, so one of them is optional and the
                 // other three are required.
                 EXPECT_EQ(s.cache.presence, 1u);
                 // 4294967295 is the largest value of an unsigned 32-bit member. The row with
                 // 4294967296 is refused as too big.
                 EXPECT_EQ(s.cache.size, 4294967295u);
                 const auto servers = items<Sitegate_Server_Type>(s.sitegate_servers._elemList);
                 // Guards the two index accesses that follow.
                 ASSERT_EQ(servers.size(), 2u);
                 // Bits 1 and 2 stand for port and use-tls. The value of use-tls is false here,
                 // and its bit is set all the same.
                 EXPECT_EQ(servers[0]->presence, 3u);
                 // Not written back, but holding its default.
                 EXPECT_EQ(servers[1]->presence, 0u);
                 // The default is on, which the row with an empty use-tls element confirms: it is
                 // written back as "true".
                 EXPECT_EQ(servers[1]->use_tls, 1);
             })},
            // Empty members take their defaults and, when optional, their bits.
            {&kCache, layout("cache", {"<enabled/>", el("size", 0), "<expiration-time/>", "<proxy-enabled/>"}), 0,
             encodes(layout("cache", {el("enabled", "true"), el("size", 0), el("expiration-time", 24),
                                      el("proxy-enabled", "false")}))},
            {&kCache, layout("cache", {el("enabled", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kCache, layout("cache", {"<size/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            fails(kCache, layout("cache", {el("enabled", "on")}), MGMT_BIND_INVALID_VALUE, {kBadBoolean}),
            fails(kCache, layout("cache", {el("size", 4294967296LL)}), MGMT_BIND_TOO_BIG, {kTooBig}),
            // No port range; hostnames of up to 128 characters, the empty one too.
            ok(kServer, server(chars(128), {el("port", 70000)})),
            {&kServer, server("", {"<use-tls/>"}), 0, encodes(server("", {el("use-tls", "true")}))},
            fails(kServer, server(chars(129)), MGMT_BIND_CONSTRAINT,
                  {constraint("Sitegate_Server_Type.hostname", chars(129))}),
            fails(kServer, layout("server", {el("nickname", chars(129))}), MGMT_BIND_CONSTRAINT,
                  {constraint("Sitegate_Server_Type.nickname", chars(129))}),
            refuses_to_write(kServer, set<Sitegate_Server_Type>([](Sitegate_Server_Type &s) {
                                 // One character over the limit of 128. The encoder checks lengths
                                 // too, so a record filled in by code cannot produce text that the
                                 // decoder would reject; the message is the same one that decoding
                                 // gives.
                                 s.hostname.text = heap_text(chars(129));
                                 // Given a short value within its own limit, which leaves hostname
                                 // as the member at fault.
                                 s.nickname.text = heap_text("n");
                             }),
                             MGMT_BIND_CONSTRAINT, constraint("Sitegate_Server_Type.hostname", chars(129))),
            refuses_to_write(kSitegate, set<Sitegate_Global_Setting_Type>([](Sitegate_Global_Setting_Type &s) {
                                 // The settings have two members with indexes 0 and 1, so 2 is out
                                 // of bounds. The index is refused even though neither child is
                                 // marked present.
                                 s.order[0] = 2;
                             }),
                             MGMT_BIND_ORDER_INDEX, bad_index("2")),
        });
}

// ---- DLP sensors -------------------------------------------------------------

const binding_type kSensorList = BINDING_RECORD(dlp_sensor_list, DLP_Sensor_List_Type, "dlp-sensor-list");
// Used where a row needs a single sensor, among them the rows where the encoder refuses a
// half-filled record.
const binding_type kSensor = BINDING_RECORD(DLP_Sensor_Type, DLP_Sensor_Type, "dlp-sensor");
// The type occurs under several tags: error-action, unscannable-action, too-large-action and, in a
// filter, dlp-action. One of these tags is enough to test the type.
const binding_type kDlpAction = BINDING_RECORD(DLP_Action_Type, DLP_Action_Type, "error-action");
// The same type describes both ends of a filter, source and destination. The tag chosen here is
// the default tag of address().
const binding_type kDlpFilter = BINDING_RECORD(DLP_Filter_Type, DLP_Filter_Type, "source");

// Gives the four members of an action. The mail action and the general one take their texts from
// separate sets, so "quarantine" fits the first parameter and "block" the second. An empty alarm
// is still an element in the text, which it has to be for a case that expects the same text back.
std::string dlp_action(const std::string &tag, const std::string &smtp = "allow", const std::string &other = "allow",
                       long long log = 1, const std::string &alarm = "") {
    // A row that wants a member missing cannot use this helper, since it emits the four of them
    // regardless; such a row calls layout directly.
    return layout(tag, {el("smtp-action", smtp), el("action", other), el("log", log), el("alarm", alarm)});
}
// A sensor's required members in schema order, followed by `extra`.
std::string sensor(const std::vector<std::string> &extra, const std::string &scan_limit = "1048576") {
    // The extra members come last, although description and property precede scan-limit in the
    // schema. This does not disturb the comparison, because the encoder follows the order read.
    // The limit is taken as text and lands in the element unchanged.
    return tree("dlp-sensor", std::vector<std::string>{el("name", "Audit"), el("scan-limit", scan_limit),
                                                       dlp_action("error-action"), dlp_action("unscannable-action"),
                                                       dlp_action("too-large-action")} +
                                  extra);
}
// Places the form's elements directly beside type, with no wrapper element. The number and the
// form are independent arguments, so a row can pair them freely: address(1, ...) is used with a
// url and also with a host-ip-addr.
std::string address(long long type, const std::vector<std::string> &form, const std::string &tag = "source") {
    return layout(tag, std::vector<std::string>{el("type", type)} + form);
}

// The deepest structure in this group: a list of sensors, each with rule and filter lists, and
// within these a choice between forms. A choice is stored as a tag and a union, so the tag must be
// checked or set together with the union member it selects.
TEST_F(SecurityPolicies, DlpSensors) {
    // One rule in each of the two forms, ccl-name and custom-rule, so that both tags are met in a
    // single decode.
    const std::string rules =
        tree("content-rule-list",
             {layout("content-rule", {el("enabled", "true"), el("ccl-name", "PCI Audit")}),
              tree("content-rule", {el("enabled", "false"),
                                    layout("custom-rule", {el("custom-rule-name", "badge numbers")})})});
    // Mixes attributes, plain text and a child element. The any form accepts arbitrary markup and
    // must return it unchanged, including the space after the child element.
    const std::string any = "<any a=\"1\" b=\"x y\">text <i>inner</i> tail</any>";
    // The source is a network and the destination the free form, so both ends of the filter
    // exercise different union members. The action uses values other than the defaults, which
    // shows that they come from the text.
    const std::string filters =
        tree("filter-list",
             {tree("filter", {el("enabled", "true"),
                              address(2, {el("network-addr", "192.168.1.0"), el("network-mask", "255.255.255.0")}),
                              address(6, {any}, "destination"),
                              dlp_action("dlp-action", "quarantine", "block", 0, "dlp-alarm")})});
    run("security/dlp-sensor-list.xsd",
        {
            {&kSensorList, "<dlp-sensor-list/>", 0, kSame},
            {&kSensorList,
             tree("dlp-sensor-list",
                  {sensor({el("description", "d"), el("property", 2), rules, filters}), sensor({}, "4294967295")}),
             0, kSame, {}, xsd::agrees, {}, look<DLP_Sensor_List_Type>([](const DLP_Sensor_List_Type &l) {
                 const auto sensors = items<DLP_Sensor_Type>(l._elemList);
                 ASSERT_EQ(sensors.size(), 2u);
                 // The first sensor has the optional members; the second, built with no extras,
                 // serves for the large scan limit.
                 const DLP_Sensor_Type &s = *sensors[0];
                 // The four optional members are description, property, content-rule-list and
                 // filter-list, with the bits 1, 2, 4 and 8 adding up to 15. The row with an empty
                 // property and two empty lists gives 14, which leaves 1 for description.
                 EXPECT_EQ(s.presence, 15u);
                 EXPECT_EQ(s.property, 2);
                 // The largest unsigned 32-bit value must arrive without turning negative.
                 EXPECT_EQ(sensors[1]->scan_limit, 4294967295u);
                 const auto rule = items<DLP_Sensor_Type_content_rule_list_content_rule>(s.content_rule_list._elemList);
                 ASSERT_EQ(rule.size(), 2u);
                 // Tag 1 means the rule is a ccl-name, tag 2 a custom-rule. The tag tells which
                 // member of the union u may be read.
                 EXPECT_EQ(rule[0]->rule.tag, 1);
                 EXPECT_EQ(rule[1]->rule.tag, 2);
                 // Reads the custom_rule member of the union, valid because the tag of this rule
                 // is 2.
                 EXPECT_EQ(text_of(rule[1]->rule.u.custom_rule.custom_rule_name), "badge numbers");
                 const auto filter = items<DLP_Sensor_Type_filter_list_filter>(s.filter_list._elemList);
                 ASSERT_EQ(filter.size(), 1u);
                 // The address form follows `type` without an element of its own.
                 EXPECT_EQ(filter[0]->source.type, 2);
                 EXPECT_EQ(filter[0]->source.address.tag, 2);
                 EXPECT_EQ(text_of(filter[0]->source.address.u.network.network_addr), "192.168.1.0");
                 EXPECT_EQ(filter[0]->source.address.u.network.network_mask, 24);
                 // Refers to the decoded free-form element. The callback captures nothing, so the
                 // XML string of the same name outside is not involved.
                 const mgmt_any &any = filter[0]->destination.address.u.any;
                 EXPECT_EQ(filter[0]->destination.address.tag, 6);
                 // The content is kept as raw markup, child tags included, and the attributes are
                 // held apart from it.
                 EXPECT_EQ(text_of(any.value), "text <i>inner</i> tail");
                 const auto attrs = items<mgmt_any_attr>(any.attrs);
                 // The attributes keep their document order, a before b, so index 1 is b.
                 ASSERT_EQ(attrs.size(), 2u);
                 // The names and values are C strings. EXPECT_STREQ compares their characters,
                 // where EXPECT_EQ would compare the pointers.
                 EXPECT_STREQ(attrs[1]->name, "b");
                 EXPECT_STREQ(attrs[1]->value, "x y");
                 // "quarantine" is 5 in the set of mail actions. The next check finds "block" at 2
                 // in the other set; the two numberings are separate and must not be mixed.
                 EXPECT_EQ(filter[0]->dlp_action.smtp_action, 5);
                 EXPECT_EQ(filter[0]->dlp_action.action, 2);
             })},
            // An empty property is 0 and present; without one it stays unwritten.
            {&kSensor, sensor({"<property/>", "<filter-list/>", "<content-rule-list/>"}), 0,
             encodes(sensor({el("property", 0), empty("filter-list"), empty("content-rule-list")})), {}, xsd::agrees,
             {}, look<DLP_Sensor_Type>([](const DLP_Sensor_Type &s) { EXPECT_EQ(s.presence, 14u); })},
            // A missing required member is noted; the rest is kept.
            {&kSensor,
             tree("dlp-sensor", {dlp_action("too-large-action"), el("name", "n"), dlp_action("error-action"),
                                 dlp_action("unscannable-action")}),
                                     MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kSensor, tree("dlp-sensor", {"<name/>"}), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
            fails(kSensor, tree("dlp-sensor", {"<scan-limit/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            fails(kSensor, tree("dlp-sensor", {el("property", 5)}), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
            // The content rule needs one of its two rule forms.
            fails(kSensor, sensor({tree("content-rule-list", {layout("content-rule", {el("enabled", "true")})})}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // Actions: exact texts from their own sets.
            ok(kDlpAction, dlp_action("error-action", "deny", "drop", 0, chars(47))),
            fails(kDlpAction, dlp_action("error-action", "Allow"), MGMT_BIND_NOT_IN_SET, {not_in_set("Allow")}),
            fails(kDlpAction, dlp_action("error-action", "allow", "strip"), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("strip")}),
            fails(kDlpAction, dlp_action("error-action", "allow", "allow", 2), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("2")}),
            fails(kDlpAction, dlp_action("error-action", "allow", "allow", 1, chars(48)), MGMT_BIND_CONSTRAINT,
                  {constraint("Name_Ref_Type", chars(48))}),
            fails(kDlpAction, layout("error-action", {el("smtp-action", "allow"), el("action", "allow")}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // Addresses: `type` is range-checked only, never against the form.
            ok(kDlpFilter, address(1, {el("url", "http://x.example/")})),
            ok(kDlpFilter, address(4, {el("auth-user", "ad\\joe")})),
            ok(kDlpFilter, address(3, {el("host-ip-addr", "10.0.0.1")})),
            ok(kDlpFilter, address(5, {el("email-addr", "a@b.example")})),
            {&kDlpFilter, address(6, {"<any/>"}), 0, kSame},
            fails(kDlpFilter, address(0, {el("url", "u")}), MGMT_BIND_CONSTRAINT,
                  {constraint("DLP_Filter_Type.type", "0")}),
            fails(kDlpFilter, address(7, {el("url", "u")}), MGMT_BIND_CONSTRAINT,
                  {constraint("DLP_Filter_Type.type", "7")}),
            fails(kDlpFilter, address(2, {el("network-addr", "192.168.1.0")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kDlpFilter, address(2, {el("network-addr", "192.168.1.0"), el("network-mask", "255.0.255.0")}),
                  MGMT_BIND_NOT_IN_SET, {not_in_set("255.0.255.0")}),
            fails(kDlpFilter, address(1, {el("host-ip-addr", "10.0.0.256")}), MGMT_BIND_PATTERN,
                  {pattern("Ip_Type", "10.0.0.256")}),
            fails(kDlpFilter, address(1, {}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            refuses_to_write(kDlpFilter, set<DLP_Filter_Type>([](DLP_Filter_Type &f) {
                                 // The type must lie between 1 and 6. The address below is
                                 // complete, so the refusal can be traced to this number.
                                 f.type = 7;
                                 // Tag 5 selects the url form, and the text that follows fills the
                                 // matching union member.
                                 f.address.tag = 5;
                                 f.address.u.url.text = heap_text("u");
                             }),
                             MGMT_BIND_CONSTRAINT, constraint("DLP_Filter_Type.type", "7")),
            // A fresh address has no form to write.
            refuses_to_write(kDlpFilter, set<DLP_Filter_Type>([](DLP_Filter_Type &f) { f.type = 1; }),
                             MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
            // A content rule fresh from its initialiser names no rule.
            refuses_to_write(kSensor, set<DLP_Sensor_Type>([](DLP_Sensor_Type &s) {
                                 // Needed because an empty name breaks Name_Type and could be
                                 // refused before the encoder reaches the rule.
                                 s.name.text = heap_text("n");
                                 // Bit 4 marks the content-rule-list as present. Without it the
                                 // list would be left out and the faulty rule would not be looked
                                 // at.
                                 s.presence = 4;
                                 // The initialiser leaves the tag at 0, which stands for no choice
                                 // made. The encoder cannot decide which element to write and
                                 // reports "0" as the invalid choice.
                                 auto *rule = new_record<DLP_Sensor_Type_content_rule_list_content_rule>(
                                     dlp_content_rule_init);
                                 append(dlp_content_rule_list_append, s.content_rule_list._elemList, rule);
                             }),
                             MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
            refuses_to_write(kSensor, set<DLP_Sensor_Type>([](DLP_Sensor_Type &s) {
                                 // Again a valid name, so that the order entry is what gets
                                 // refused.
                                 s.name.text = heap_text("n");
                                 // A sensor has nine members, from name to filter-list, with
                                 // indexes 0 to 8. The last slot is given 9.
                                 s.order[8] = 9;
                             }),
                             MGMT_BIND_ORDER_INDEX, bad_index("9")),
            // The built-in audit sensor as the conversion step builds it.
            writes(kSensorList, set<DLP_Sensor_List_Type>([](DLP_Sensor_List_Type &l) {
                       // Starts from the initialiser, so what is not assigned below keeps its
                       // default: the three actions are "allow", and the output order is that of
                       // the schema.
                       auto *s = new_record<DLP_Sensor_Type>(DLP_Sensor_Type_init);
                       s->name.text = heap_text("PCI Audit Sensor");
                       s->description.text = heap_text("built in");
                       // Must be a member of the permitted set; 5, for instance, is refused on
                       // reading.
                       s->property = 2;
                       s->scan_limit = 1048576;
                       // Switches on logging for this one action. The log flags of error-action
                       // and unscannable-action stay 0, as the expected text shows.
                       s->too_large_action.log = 1;
                       // The four optional members are filled in here and have to be announced, or
                       // the encoder would leave them out. The sum, 15, equals the presence of the
                       // full sensor decoded earlier.
                       s->presence = 1 | 2 | 4 | 8;
                       auto *rule = new_record<DLP_Sensor_Type_content_rule_list_content_rule>(dlp_content_rule_init);
                       rule->enabled = 1;
                       // Tag and union member are set as a pair: tag 1 goes with ccl_name. A tag
                       // left at 0 would make the encoder refuse the sensor, as an earlier row
                       // shows.
                       rule->rule.tag = 1;
                       rule->rule.u.ccl_name.text = heap_text("PCI Audit");
                       append(dlp_content_rule_list_append, s->content_rule_list._elemList, rule);
                       auto *filter = new_record<DLP_Sensor_Type_filter_list_filter>(dlp_filter_init);
                       filter->enabled = 1;
                       // Gives both ends of the filter the same free form, going through their
                       // addresses because they are separate members.
                       for (DLP_Filter_Type *end : {&filter->source, &filter->destination}) {
                           // The number is written as the type element, while the tag on the next
                           // line picks the form. Setting one does not set the other: a fresh
                           // address with just a type is refused for lack of a choice.
                           end->type = 6;
                           // With tag 6 and nothing put into the any value, the form is written as
                           // an empty any element.
                           end->address.tag = 6;
                       }
                       // The action texts stay at their default, so the expected element equals
                       // dlp_action("dlp-action") with log 1.
                       filter->dlp_action.log = 1;
                       append(dlp_filter_list_append, s->filter_list._elemList, filter);
                       // Adds the completed sensor to the outer list, the one that is encoded.
                       append(dlp_sensor_list_append, l._elemList, s);
                   }),
                   tree("dlp-sensor-list",
                        {tree("dlp-sensor",
                              {el("name", "PCI Audit Sensor"), el("description", "built in"), el("property", 2),
                               el("scan-limit", 1048576), dlp_action("error-action", "allow", "allow", 0),
                               dlp_action("unscannable-action", "allow", "allow", 0), dlp_action("too-large-action"),
                               tree("content-rule-list",
                                    {layout("content-rule", {el("enabled", "true"), el("ccl-name", "PCI Audit")})}),
                               tree("filter-list",
                                    {tree("filter", {el("enabled", "true"), address(6, {"<any/>"}),
                                                     address(6, {"<any/>"}, "destination"),
                                                     dlp_action("dlp-action")})})})})),
        });
}

// ---- endpoint security ---------------------------------------------------------

const binding_type kEndpoint = BINDING_RECORD(endpoint_security, Endpoint_Security_Type, "endpoint-security");
// Shares the tag "android" with the compliance binding below but has a different type. The tag
// alone does not say which record is meant, so the binding has to be chosen by type.
const binding_type kAndroidAgent =
    BINDING_RECORD(Android_Agent_Setting_Type, Android_Agent_Setting_Type, "android");
// Has two intervals where the Android settings have three. Both fall back to 3600 when their
// elements are empty.
const binding_type kIosAgent = BINDING_RECORD(Ios_Agent_Setting_Type, Ios_Agent_Setting_Type, "ios");
// Used for the rows about the optional grace period, the one member here with a presence bit.
const binding_type kCompliance = BINDING_RECORD(Compliance_Type, Compliance_Type, "compliance");
// Lets a row check a wrong switch value without supplying the version list and the threat block.
const binding_type kAndroidCompliance = BINDING_RECORD(Android_Compliance_Type, Android_Compliance_Type, "android");
// A list of plain strings. It may be empty, unlike the profile and agreement lists.
const binding_type kOsVers = BINDING_RECORD(Os_Ver_List_Type, Os_Ver_List_Type, "os-ver-list");
// Tested apart from the section for its lower limit: a list without a profile is refused on
// reading as well as on writing.
const binding_type kProfiles =
    BINDING_RECORD(Endpoint_Profile_List_Type, Endpoint_Profile_List_Type, "endpoint-profile-list");
// Takes a single profile, for the name and description limits and the variants of the ios element.
const binding_type kProfile = BINDING_RECORD(Endpoint_Profile_Type, Endpoint_Profile_Type, "endpoint-profile");
// Decoded alone because its numbers follow other rules than the agent intervals: they are signed.
const binding_type kPasswordPolicy = BINDING_RECORD(Password_Policy_Type, Password_Policy_Type, "password-policy");
// The same minimum of one entry applies here, and the refusing row uses an untouched record, whose
// count is 0.
const binding_type kAgreements = BINDING_RECORD(Device_Authorization_Agreement_List_Type,
                                                Device_Authorization_Agreement_List_Type,
                                                "device-authorization-agreement-list");
// One agreement, with the optional members description and enabled and the required name, version,
// timestamp and content.
const binding_type kAgreement = BINDING_RECORD(Device_Authorization_Agreement_Type, Device_Authorization_Agreement_Type,
                                               "device-authorization-agreement");

// The versions go into the XML as they are, with no escaping. A caller must therefore pass ready
// markup, such as "12 &amp; up" or a CDATA section, and no bare ampersand.
std::string os_vers(const std::vector<std::string> &versions) {
    std::vector<std::string> children;
    for (const std::string &v : versions) children.push_back(el("os-ver", v));
    return layout("os-ver-list", children);
}
// Complete settings for both platforms, three intervals for android and two for ios. The Android
// keep-alive is a parameter so that the write test can pass 2147483648, one above the limit, and
// keep the rest valid.
std::string agents(long long keep_alive = 30) {
    return tree("agent-setting", {layout("android", {el("keep-alive-interval", keep_alive),
                                                     el("compliance-check-interval", 14400),
                                                     el("sdk-update-interval", 86400)}),
                                  layout("ios", {el("keep-alive-interval", 3600),
                                                 el("compliance-check-interval", 3600)})});
}
// Sets adware and usb-debug to 0 and their neighbours to 1, so a decoder that confused two
// switches would be noticed. The default version list has one entry.
std::string android_compliance(const std::vector<std::string> &versions = {"4.4"}) {
    return tree("android", {el("compliance-check-enabled", 1), el("rooted", 1), os_vers(versions),
                            layout("app-threat", {el("malware", 1), el("adware", 0), el("riskware", 1)}),
                            el("unknown-source-app", 1), el("usb-debug", 0)});
}
// The counterpart for iOS, with an empty version list. Together with the Android part it covers a
// filled and an empty list in one document.
std::string ios_compliance() {
    return tree("ios", {el("compliance-check-enabled", 0), el("jail-broken", 1), os_vers({})});
}
// The grace period goes first and is passed as ready elements, so a case can leave it out, give a
// number or give an empty element.
std::string compliance(const std::vector<std::string> &grace = {}) {
    return tree("compliance", grace + std::vector<std::string>{android_compliance(), ios_compliance()});
}
// Unlike the other helpers, the members passed here replace the usual ones and are not added to
// them. Passing a few members therefore yields an incomplete policy, while an empty argument
// yields the six usual ones.
std::string password_policy(const std::vector<std::string> &members = {}) {
    return layout("password-policy",
                  members.empty() ? std::vector<std::string>{el("enabled", 1), el("min-length", 8),
                                                             el("complex-required", 1), el("expiration-days", 90),
                                                             el("history-restriction", 1),
                                                             el("max-failed-attempts", 10)}
                                  : members);
}
// The extra members follow the name. The ios element is passed in as text because several rows
// vary it: with a namespace declaration it is kept, with text or a child element inside it is
// refused.
std::string profile(const std::string &name, const std::vector<std::string> &extra = {},
                    const std::string &ios = "<ios/>") {
    return tree("endpoint-profile",
                std::vector<std::string>{el("name", name)} + extra +
                    std::vector<std::string>{tree("android", {layout("app-protection", {el("monitor-installation", 1),
                                                                                         el("monitor-folder", 0)}),
                                                              password_policy()}),
                                             ios});
}
// The timestamp is treated as text of up to 255 characters, not as a date: 255 arbitrary
// characters are accepted and so is an empty element. Extra members go between name and version,
// their place in the schema.
std::string agreement(const std::vector<std::string> &extra = {}, const std::string &timestamp = "2026-12-01") {
    return layout("device-authorization-agreement",
                  std::vector<std::string>{el("name", "Terms")} + extra +
                      std::vector<std::string>{el("version", 3), el("timestamp", timestamp),
                                               el("content", "Use of this device is monitored.")});
}
// Joins the switches in head with fixed agent and compliance parts and the two lists. Cases that
// need a different child order, or bad intervals, call tree directly.
std::string section(const std::vector<std::string> &head, const std::string &profiles,
                    const std::string &agreements) {
    return tree("endpoint-security", head + std::vector<std::string>{agents(), compliance(), profiles, agreements});
}

// Starts with the whole section and then narrows down to agents, compliance, profiles, password
// policy and agreements. An untouched section record cannot be encoded, since it has no profile
// and the list needs at least one.
TEST_F(SecurityPolicies, EndpointSecurity) {
    // The empty description is there to set the profile's presence bit without adding content.
    const std::string profiles = tree("endpoint-profile-list", {profile("Default", {el("description", "")})});
    const std::string agreements = tree("device-authorization-agreement-list", {agreement()});
    // Holds the three switches of the section. The two enforcement switches have opposite values,
    // so they can be told apart after decoding.
    const std::string full = section({el("enabled", 1), el("global-compliance-enforcement", 0),
                                      el("vpn-compliance-enforcement", 1)},
                                     profiles, agreements);
    run("security/endpoint-security.xsd",
        {
            {&kEndpoint, full, 0, kSame, {}, xsd::agrees, {},
             look<Endpoint_Security_Type>([](const Endpoint_Security_Type &e) {
                 // Bit 1 is global-compliance-enforcement and bit 2 is vpn-compliance-enforcement.
                 // The enabled switch is required and has none.
                 EXPECT_EQ(e.presence, 3u);
                 // An explicit 0 must replace the default of 1 and still count as present.
                 EXPECT_EQ(e.global_compliance_enforcement, 0);
                 // The grace period was not in the document, and the compliance record has no
                 // other optional member.
                 EXPECT_EQ(e.compliance.presence, 0u);
                 // Compares the whole list, so an extra or a missing version would fail as well.
                 EXPECT_EQ(texts(e.compliance.android.os_ver_list._elemList), std::vector<std::string>{"4.4"});
                 // The ios version list was read as an empty element, which is a valid list of no
                 // entries.
                 EXPECT_EQ(e.compliance.ios.os_ver_list._elemList.count, 0u);
                 EXPECT_EQ(e.compliance.android.app_threat.adware, 0);
                 const auto p = items<Endpoint_Profile_Type>(e.endpoint_profile_list._elemList);
                 ASSERT_EQ(p.size(), 1u);
                 // Bit 1 is the description, set although the element was empty.
                 EXPECT_EQ(p[0]->presence, 1u);
                 EXPECT_EQ(p[0]->android.password_policy.max_failed_attempts, 10);
             })},
            // An empty root switch is 0, the empty enforcement switches are 1
            // and present.
            {&kEndpoint, section({"<enabled/>", "<global-compliance-enforcement/>"}, profiles, agreements), 0,
             encodes(section({el("enabled", 0), el("global-compliance-enforcement", 1)}, profiles, agreements)), {},
             xsd::agrees, {}, look<Endpoint_Security_Type>([](const Endpoint_Security_Type &e) {
                 // Just the global switch was given, so bit 2 for the VPN switch is clear and no
                 // element for it appears in the output.
                 EXPECT_EQ(e.presence, 1u);
                 // The absent switch nevertheless holds 1, its default. A reader that needs to
                 // know whether it was configured has to look at presence.
                 EXPECT_EQ(e.vpn_compliance_enforcement, 1);
             })},
            // Children in reverse order are written back in that order.
            {&kEndpoint,
             tree("endpoint-security", {agreements, profiles, compliance(), agents(),
                                        el("vpn-compliance-enforcement", 0), el("enabled", 1)}),
             0, kSame},
            // Missing members fail the decode.
            {&kEndpoint, tree("endpoint-security", {profiles, agreements}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // A missing required member fails the decode.
            {&kEndpoint, tree("endpoint-security", {el("enabled", 1), profiles}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            refuses_to_write(kEndpoint, kUntouched, MGMT_BIND_CONSTRAINT,
                             constraint("Endpoint_Profile_List_Type._elemList.count", "0")),
            fails(kEndpoint, section({el("enabled", 2)}, profiles, agreements), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("2")}),
            // Agent intervals: unsigned, at most 2147483647.
            ok(kAndroidAgent, layout("android", {el("keep-alive-interval", 2147483647LL),
                                                 el("compliance-check-interval", 0),
                                                 el("sdk-update-interval", 2147483647LL)})),
            fails(kAndroidAgent, layout("android", {el("keep-alive-interval", 2147483648LL)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Android_Agent_Setting_Type.keep_alive_interval", "2147483648")}),
            fails(kAndroidAgent, layout("android", {el("sdk-update-interval", 2147483648LL)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Android_Agent_Setting_Type.sdk_update_interval", "2147483648")}),
            fails(kAndroidAgent, layout("android", {el("keep-alive-interval", "-1")}), MGMT_BIND_BAD_CHARACTER,
                  {kBadCharacter}),
            fails(kAndroidAgent, layout("android", {el("keep-alive-interval", 4294967296LL)}), MGMT_BIND_TOO_BIG,
                  {kTooBig}),
            {&kAndroidAgent, layout("android", {"<sdk-update-interval/>"}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            refuses_to_write(kAndroidAgent, set<Android_Agent_Setting_Type>([](Android_Agent_Setting_Type &a) {
                                 // The member is unsigned and can hold 2147483648, so its type
                                 // does not enforce the limit of 2147483647. The encoder has to
                                 // compare the value itself, and this row shows that it does.
                                 a.compliance_check_interval = 2147483648u;
                             }),
                             MGMT_BIND_CONSTRAINT,
                             constraint("Android_Agent_Setting_Type.compliance_check_interval", "2147483648")),
            fails(kIosAgent, layout("ios", {el("keep-alive-interval", 2147483648LL)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Ios_Agent_Setting_Type.keep_alive_interval", "2147483648")}),
            fails(kIosAgent, layout("ios", {el("compliance-check-interval", 2147483648LL)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Ios_Agent_Setting_Type.compliance_check_interval", "2147483648")}),
            {&kIosAgent, layout("ios", {"<compliance-check-interval/>", "<keep-alive-interval/>"}), 0,
             encodes(layout("ios", {el("compliance-check-interval", 3600), el("keep-alive-interval", 3600)}))},
            // The grace period is optional and written only when read.
            {&kCompliance, compliance(), 0, kSame, {}, xsd::agrees, {},
             look<Compliance_Type>([](const Compliance_Type &c) { EXPECT_EQ(c.presence, 0u); })},
            {&kCompliance, compliance({"<compliance-grace-period/>"}), 0,
             encodes(compliance({el("compliance-grace-period", 0)}))},
            fails(kCompliance, compliance({el("compliance-grace-period", 2147483648LL)}), MGMT_BIND_CONSTRAINT,
                  {constraint("Compliance_Type.compliance_grace_period", "2147483648")}),
            fails(kAndroidCompliance, layout("android", {el("rooted", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
            {&kOsVers, "<os-ver-list/>", 0, kSame},
            writes(kOsVers, set<Os_Ver_List_Type>([](Os_Ver_List_Type &l) {
                       // The record holds the plain character &, and the encoder turns it into
                       // &amp; in the output.
                       append(Os_Ver_List_Type_append, l._elemList, new_text("12 & up"));
                   }),
                   os_vers({"12 &amp; up"})),
            ok(kOsVers, os_vers({"10", "11.0.1", "", "<![CDATA[12 <beta>]]>"})),
            // Profiles and agreements: at least one of each.
            fails(kProfiles, "<endpoint-profile-list/>", MGMT_BIND_CONSTRAINT,
                  {constraint("Endpoint_Profile_List_Type._elemList.count", "0")}),
            fails(kAgreements, "<device-authorization-agreement-list/>", MGMT_BIND_CONSTRAINT,
                  {constraint("Device_Authorization_Agreement_List_Type._elemList.count", "0")}),
            refuses_to_write(kAgreements, kUntouched, MGMT_BIND_CONSTRAINT,
                             constraint("Device_Authorization_Agreement_List_Type._elemList.count", "0")),
            ok(kProfiles, tree("endpoint-profile-list", {profile("a"), profile("b")})),
            // The iOS profile holds nothing; its declarations are kept.
            ok(kProfile, profile(chars(47), {}, "<ios xmlns:q=\"urn:q\"/>")),
            fails(kProfile, profile("p", {}, "<ios>x</ios>"), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
            // Content of any kind inside the empty element is refused.
            fails(kProfile, profile("p", {}, "<ios><a/></ios>"), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
            fails(kProfile, profile(chars(48)), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", chars(48))}),
            fails(kProfile, profile(""), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
            fails(kProfile, profile("p", {el("description", chars(128))}), MGMT_BIND_CONSTRAINT,
                  {constraint("Description_Type", chars(128))}),
            // Password numbers: signed, no range, empty ones take the defaults.
            {&kPasswordPolicy, password_policy({"<min-length/>", el("expiration-days", -1)}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kPasswordPolicy, password_policy({el("min-length", 2147483648LL)}), MGMT_BIND_TOO_BIG, {kTooBig}),
            // Agreements: enabled is optional, 1 when empty.
            {&kAgreement, agreement(), 0, kSame, {}, xsd::agrees, {},
             look<Device_Authorization_Agreement_Type>(
                 [](const Device_Authorization_Agreement_Type &a) { EXPECT_EQ(a.presence, 0u); })},
            {&kAgreement, agreement({"<enabled/>"}), 0, encodes(agreement({el("enabled", 1)})), {}, xsd::agrees, {},
             look<Device_Authorization_Agreement_Type>(
                 [](const Device_Authorization_Agreement_Type &a) { EXPECT_EQ(a.presence, 2u); })},
            ok(kAgreement, agreement({el("description", chars(127)), el("enabled", 0)}, chars(255))),
            {&kAgreement,
             layout("device-authorization-agreement", {el("content", "<![CDATA[<b>Read</b> & sign]]>"),
                                                       el("name", "n"), el("version", -2147483648LL),
                                                       el("timestamp", "")}),
             0, kSame, {}, xsd::agrees, {},
             look<Device_Authorization_Agreement_Type>([](const Device_Authorization_Agreement_Type &a) {
                 // The record remembers that the text came as a CDATA section. The flag is what
                 // allows the encoder to write a CDATA section again, as the unchanged output
                 // requires.
                 EXPECT_EQ(a.content.cdata, 1);
                 // The stored text has neither the CDATA markers nor any escaping.
                 EXPECT_EQ(text_of(a.content), "<b>Read</b> & sign");
                 // The version is a signed 32-bit number and is accepted down to its smallest
                 // value, -2147483648.
                 EXPECT_EQ(a.version, INT32_MIN);
             })},
            fails(kAgreement, agreement({}, chars(256)), MGMT_BIND_CONSTRAINT,
                  {constraint("String_255_Type", chars(256))}),
            fails(kAgreement, layout("device-authorization-agreement", {"<version/>"}), MGMT_BIND_EMPTY_VALUE,
                  {kNoContent}),
            refuses_to_write(kAgreement, set<Device_Authorization_Agreement_Type>(
                                             [](Device_Authorization_Agreement_Type &a) {
                                                 // A name is required to be non-empty, so it is set
                                                 // to keep the order entry the single fault.
                                                 a.name.text = heap_text("n");
                                                 // The six members have the indexes 0 to 5; this puts
                                                 // 6 into the last slot.
                                                 a.order[5] = 6;
                                             }),
                             MGMT_BIND_ORDER_INDEX, bad_index("6")),
        });
}

// ---- writes through the C interface ---------------------------------------------

const char *const kConfig =
    // The built-in aliases the endpoint-security policies name.
    "<profile><alias-list><alias><name>Any-Trusted</name><alias-member-list/></alias>"
    "<alias><name>Any-Optional</name><alias-member-list/></alias>"
    "<alias><name>Any-External</name><alias-member-list/></alias>"
    "<alias><name>Kelbryn</name><alias-member-list/></alias>"
    "<alias><name>QV-Mobile-Security</name><alias-member-list/></alias>"
    "<alias><name>QV-Exception-List</name><alias-member-list/></alias></alias-list>"
    "<dlp-sensor-list/><geolocation-blocking><geo-action-list/></geolocation-blocking><endpoint-security/>"
    "<system-parameters><ips/><dlp/><sitegate-global-setting/></system-parameters></profile>";

// A suite of its own because its base fixture differs: GoogleTest does not allow tests of one
// suite to use different fixture classes.
class SecurityPoliciesWrites : public SchemaWritesTest {};

// Each case names the object's path, a valid value with a text that identifies it, and a value
// that breaks one rule together with the message expected. Objects in a list also give the list's
// path and a first version to work from; whole sections have nullptr and an empty string there.
// Limits met in the decode tests come back here as messages of the write interface.
TEST_F(SecurityPoliciesWrites, ObjectsWrittenAndFacetBreakingOnesRefused) {
    // One profile and one agreement, the fewest the section accepts. The refused endpoint case
    // uses them too, so its fault is the agent interval alone.
    const std::string profiles = tree("endpoint-profile-list", {profile("Default")});
    const std::string agreements = tree("device-authorization-agreement-list", {agreement()});
    // The required rest of an ips section. It is shared by the accepted and the refused text, so
    // the refusal rests on the value 2 of enabled. The two parts are joined as plain strings
    // because the ips element is put together by hand below.
    const std::string ips_tail = tree("threat-level", kEmptyLevels) + empty("exceptions");
    // The messages come in different wordings: length limits give the actual and the permitted
    // length, for example 128 against 127 for a description, while others name a facet or a type.
    // They are compared as text, so a changed message needs a change here.
    const std::vector<write_case> cases = {
        {"/profile/dlp-sensor-list", "/profile/dlp-sensor-list/dlp-sensor[name='Audit']", sensor({}),
         sensor({el("description", "marker")}), "marker", sensor({el("description", chars(128))}),
         {"The element \"description\" has a length of 128, which exceeds the maximum length of 127."}},
        {nullptr, "/profile/geolocation-blocking", "",
         tree("geolocation-blocking", {tree("block-list", {geo("marker")})}), "marker",
         tree("geolocation-blocking",
              {tree("geo-action-list", {layout("geo-action", {el("name", chars(64)), el("property", 0)})})}),
         {"The element \"name\" has a length of 64, which exceeds the maximum length of 63."}},
        // One geo action is added to its list on its own.
        {"/profile/geolocation-blocking/geo-action-list",
         "/profile/geolocation-blocking/geo-action-list/geo-action[name='Block-XX']",
         tree("geo-action", {el("name", "Block-XX"), el("property", 0)}),
         tree("geo-action", {el("name", "Block-XX"), el("description", "marker"), el("property", 0)}), "marker",
         tree("geo-action", {el("name", chars(64)), el("property", 0)}),
         {"The element \"name\" has a length of 64, which exceeds the maximum length of 63."}},
        {nullptr, "/profile/endpoint-security", "", section({el("enabled", 1)}, profiles, agreements), "Default",
         tree("endpoint-security", {el("enabled", 1), agents(2147483648LL), compliance(), profiles, agreements}),
         {"The element 'keep-alive-interval' has a value of '2147483648' which is greater than the maximum value "
          "allowed of '2147483647'"}},
        {nullptr, "/profile/system-parameters/ips", "",
         "<ips>" + el("enabled", 1) + el("full-scan-mode", 1) + ips_tail + "</ips>", "full-scan-mode",
         "<ips>" + el("enabled", 2) + ips_tail + "</ips>",
         // libxml2 prints the integer 0 of the set as the empty text.
         {"Element 'enabled': [facet 'enumeration'] The value '2' is not an element of the set {'', '1'}."}},
        {nullptr, "/profile/system-parameters/dlp", "", layout("dlp", dlp_members("true", 1234)), "1234",
         layout("dlp", dlp_members("true", 4294967296LL)),
         {"Element 'log-dlp-stats-interval': '4294967296' is not a valid value of the local atomic type."}},
        {nullptr, "/profile/system-parameters/sitegate-global-setting", "",
         tree("sitegate-global-setting", {tree("sitegate-servers", {server("marker.example")})}), "marker.example",
         tree("sitegate-global-setting", {tree("sitegate-servers", {server(chars(129))})}),
         {"The element \"hostname\" has a length of 129, which exceeds the maximum length of 128."}},
    };
    // The cases share one starting configuration, which already contains the lists and sections
    // their paths refer to.
    run_write_cases(kConfig, cases);
}

}  // namespace
