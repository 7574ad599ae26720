// Shared set-up of the core tests: the test schemas, the shipped catalogue,
// and a clean process state after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/feature_validation.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/platform/library_platform.h"

inline const std::string kSchemaDir = std::string(MGMTAPI_TEST_DATA) + "/schema";
inline const std::string kModelTablesDir = std::string(MGMTAPI_SOURCE_DIR) + "/data/model-tables";
inline const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

// The text of a library result, released.
inline std::string take(char *text) {
    std::string s = text ? text : "<null>";
    mgmtapi_free(text);
    return s;
}

inline std::vector<std::string> error_texts(int session) {
    std::vector<std::string> texts;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next)
        texts.push_back(e->text);
    return texts;
}

inline std::vector<int> error_codes(int session) {
    std::vector<int> codes;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next)
        codes.push_back(e->code);
    return codes;
}

inline bool has_error(int session, const std::string &text) {
    for (const std::string &t : error_texts(session))
        if (t == text) return true;
    return false;
}

inline bool has_code(int session, int code) {
    for (int c : error_codes(session))
        if (c == code) return true;
    return false;
}

// The schema and the validator rows alone, as a write runs them before its
// hooks (mgmtapi_validate tries the whole write): for checks of sections
// whose hooks want more than a test holds.
inline int rows_validate(int session, const char *xpath, const char *xml) {
    return validate_fragment(session, xpath, xml, nullptr);
}

// Every section start-up would add, so that a test document is not changed
// behind its back.
inline const char *const kStartupSections =
    "<sslvpn-list/><load-balance-list/><app-action-list/><policy-tag-list/><l2tp-list/>"
    "<policy-filter-list/><apps-block-profile-list/><gateway-wireless-controller/><hotspot-list/>";
inline const char *const kStartupSystemSections =
    "<static-bind-ip-list/><static-arp-list/><terminal-service/><traffic-flow-timers/>"
    "<dns-forwarding><enabled>0</enabled></dns-forwarding>";

// A configuration with every start-up section and the given content.
inline std::string config_with(const std::string &body, const std::string &system = "") {
    return std::string("<profile>") + kStartupSections + "<system-parameters>" +
           kStartupSystemSections + system + "</system-parameters>" + body + "</profile>";
}

// The built-in validator rows without those of the sections that the test
// schemas describe in a form of their own (the alias and blocked-site lists
// hold bare names there), which validators of the real records would refuse.
inline const feature_validator *test_schema_validators() {
    static std::vector<feature_validator> rows;
    validator_table_override(nullptr);
    rows.clear();
    for (const feature_validator *row = validator_table(); row->element != nullptr; ++row) {
        feature_validator copy = *row;
        if (std::string(row->element) == "alias-list" || std::string(row->element) == "blocked-ip-list")
            copy.validate = nullptr;
        rows.push_back(copy);
    }
    rows.push_back({nullptr, 0, nullptr});
    return rows.data();
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
        setenv("MGMTAPI_MODEL_TABLES_DIR", kModelTablesDir.c_str(), 1);
        unsetenv("SKIP_VALIDATION");
        unsetenv("SHOW_VALIDATION_TIMES");
        validator_table_override(test_schema_validators());
    }

    void TearDown() override {
        for (int id : opened_) mgmtapi_close(id);
        dispatch_tables_override(nullptr, nullptr);
        validator_table_override(nullptr);
        for (int loc = LOCATION_CATALOGUE_FILE; loc < LOCATION_COUNT; ++loc)
            platform_set_location(static_cast<location_id>(loc), nullptr);
        mgmtapi_set_schema_location("");
        EXPECT_EQ(sessions_in_use(), 0) << "a test left a session open";
    }

    int start(const std::string &config, int id = 0) {
        opened_.insert(id);
        return mgmtapi_init(id, config.c_str(), kCatalogueDir.c_str());
    }

    int join(int id) {
        opened_.insert(id);
        return mgmtapi_init(id, nullptr, kCatalogueDir.c_str());
    }

    void remember(int id) { opened_.insert(id); }

    std::string get(const char *xpath, int id = 0) { return take(_mgmtapi_get_direct(id, xpath)); }
    std::string change_log() { return take(_mgmtapi_get_change_log(0)); }

    std::set<int> opened_;
};
