// What registered against the rows of the tables, and what a registration
// that cannot take leaves behind. Tests that need callbacks of their own put
// tables of test rows in place: the real rows belong to their handlers.
#include <set>
#include <sstream>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/write/feature_validation.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

std::string flags(std::initializer_list<std::pair<const char *, bool>> callbacks) {
    std::string out;
    for (const auto &[name, set] : callbacks)
        if (set) out += std::string(out.empty() ? "" : ",") + name;
    return out.empty() ? "(waiting for its owner)" : out;
}

// Every row of the three tables with the callbacks it holds, "key: add,get".
std::map<std::string, std::string> listing() {
    std::map<std::string, std::string> rows;
    for (int i = 0; object_table_row(i)->xpath_key != nullptr; ++i) {
        const abs_object_ops &r = *object_table_row(i);
        rows.emplace(std::string("object ") + r.xpath_key,
                     flags({{"add", r.add}, {"get", r.get}, {"delete", r.del}, {"update", r.update}, {"exist", r.exist}}));
    }
    for (int i = 0; hook_table_row(i)->xpath_key != nullptr; ++i) {
        const section_hook_ops &r = *hook_table_row(i);
        rows.emplace(std::string("hook ") + r.xpath_key,
                     flags({{"add", r.add}, {"get", r.get}, {"delete", r.del}, {"update", r.update}}));
    }
    for (const feature_validator *r = validator_table(); r->element != nullptr; ++r)
        rows.emplace(std::string("validator ") + r->element, flags({{"validate", r->validate}}));
    for (const whole_configuration_check *r = whole_configuration_checks(); r->name != nullptr; ++r)
        rows.emplace(std::string("whole-configuration ") + r->name, flags({{"check", r->check}}));
    return rows;
}

TEST(Registration, EveryRowIsListedWithItsCallbacks) {
    const std::map<std::string, std::string> rows = listing();
    std::ostringstream shown, waiting;
    for (const auto &[row, callbacks] : rows) {
        shown << row << ": " << callbacks << "\n";
        if (callbacks == "(waiting for its owner)") waiting << row << "\n";
    }
    RecordProperty("rows", shown.str());
    RecordProperty("waiting", waiting.str());
    // 26 object rows, 65 hook rows, 86 validator rows, one whole-configuration
    // check: a key met twice would hide its second row.
    EXPECT_EQ(rows.size(), 26u + 65u + 86u + 1u) << shown.str();
    // Rows whose owners are in the library hold their callbacks.
    const std::map<std::string, std::string> owned = {
        {"hook /profile/system-parameters/cluster", "add,get,update"},
        {"hook /profile/system-parameters/ddns-service-list", "add,get,delete,update"},
        {"object /profile/abs-policy-list", "add,get,delete,update,exist"},
        {"object /profile/abs-alias-list", "add,get,delete,update,exist"},
        {"whole-configuration policy-manager-only", "check"},
    };
    for (const auto &[row, callbacks] : owned) {
        SCOPED_TRACE(row);
        ASSERT_EQ(rows.count(row), 1u);
        EXPECT_EQ(rows.at(row), callbacks);
    }
}

char *never_get(int, const char *) { return nullptr; }
int never_add(int, char **) { return -1; }
int never_del(int, const char *) { return -1; }
int never_validate(int, const char *, const char *, char *, const char *) { return -1; }
int never_check(int, xmlDocPtr) { return -1; }

// Registrations that cannot take: the row is unknown, or one of its
// callbacks is taken (then none of the given ones is taken).
TEST(Registration, ARefusedRegistrationIsRecordedAndTakesNothing) {
    const size_t before = registration_failures().size();
    const section_hook_ops cluster_before = *hook_table_row(9);
    EXPECT_FALSE(kit::register_hook({"/profile/no-such-row", nullptr, never_get, nullptr, nullptr}));
    EXPECT_FALSE(kit::register_hook({"/profile/system-parameters/cluster", never_add, nullptr, never_del,
                                     nullptr}));
    EXPECT_FALSE(kit::register_object({nullptr, nullptr, never_get, nullptr, nullptr, nullptr}));
    EXPECT_FALSE(kit::register_object({"/profile/abs-policy-list", nullptr, nullptr, nullptr, nullptr, xpath_exists}))
        << "its exist callback is set already";
    EXPECT_FALSE(kit::register_validator("no-such-element", never_validate));
    EXPECT_FALSE(kit::register_whole_configuration_check("policy-manager-only", never_check));
    const section_hook_ops &cluster = *hook_table_row(9);
    EXPECT_STREQ(cluster.xpath_key, "/profile/system-parameters/cluster");
    EXPECT_EQ(cluster.add, cluster_before.add);
    EXPECT_EQ(cluster.del, nullptr) << "nothing of a refused registration is taken";

    const std::vector<registration_failure> &failed = registration_failures();
    ASSERT_EQ(failed.size(), before + 6);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/profile/no-such-row", "no section-hook row has this key"},
        {"/profile/system-parameters/cluster", "a callback of this section-hook row is taken already"},
        {"(no key)", "no abstract-object row has this key"},
        {"/profile/abs-policy-list", "a callback of this abstract-object row is taken already"},
        {"no-such-element", "no validator row has this element"},
        {"policy-manager-only", "no free whole-configuration check row of this name"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(failed[before + i].row, expected[i].first);
        EXPECT_EQ(failed[before + i].reason, expected[i].second);
    }
}

// Callbacks of a test's own rows answer for them.
char *test_hook_get(int, const char *) { return text_dup("<test-hooked>from the hook</test-hooked>"); }
char *test_object_get(int, const char *) { return text_dup("<test-object>from the handler</test-object>"); }
int test_validated = 0;
int test_validate(int, const char *, const char *, char *, const char *) {
    ++test_validated;
    return 0;
}

class RegistrationTest : public CoreTest {};

TEST_F(RegistrationTest, CallbacksOfTestRowsAnswerForTheirRows) {
    const abs_object_ops objects[] = {{"/profile/test-object", nullptr, test_object_get, nullptr, nullptr, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const section_hook_ops hooks[] = {{"/profile/test-hooked", nullptr, test_hook_get, nullptr, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr}};
    const feature_validator validators[] = {{"test-validated", 1, test_validate}, {nullptr, 0, nullptr}};
    dispatch_tables_override(objects, hooks);
    validator_table_override(validators);
    ASSERT_EQ(start(config_with("<test-hooked/><test-object/>")), 0);
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/test-hooked")), "<test-hooked>from the hook</test-hooked>");
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/test-object")), "<test-object>from the handler</test-object>");
    test_validated = 0;
    session_set_operation(0, MGMT_OP_DELETE);
    EXPECT_EQ(validate_features(0, "/profile/test-validated", nullptr), 0);
    session_set_operation(0, MGMT_OP_NONE);
    EXPECT_EQ(test_validated, 1);
}

}  // namespace
