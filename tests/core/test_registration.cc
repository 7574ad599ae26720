// Handlers, hooks and validators register against their rows from their own
// files, the way this file does.
#include "core_fixture.h"
#include "mgmtapi/core/write/feature_validation.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

char *autotask_get(int, const char *) { return text_dup("<autotask>from the hook</autotask>"); }
char *vpn_route_get(int, const char *) { return text_dup("<vpn-route>from the handler</vpn-route>"); }
int widsd_seen = 0;
int widsd_validate(int, const char *, const char *, char *, const char *) {
    ++widsd_seen;
    return 0;
}

KIT_REGISTER(autotask_hook, kit::register_hook({"/profile/autotask", nullptr, autotask_get, nullptr, nullptr}))
KIT_REGISTER(vpn_route_handler,
             kit::register_object({"/profile/vpn-route", nullptr, vpn_route_get, nullptr, nullptr, nullptr}))
KIT_REGISTER(widsd_validator, kit::register_validator("widsd", widsd_validate))

class RegistrationTest : public CoreTest {};

TEST_F(RegistrationTest, RegisteredCallbacksAnswerForTheirRows) {
    EXPECT_TRUE(autotask_hook && vpn_route_handler && widsd_validator);
    ASSERT_EQ(start(config_with("<autotask/><vpn-route/>")), 0);
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/autotask")), "<autotask>from the hook</autotask>");
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/vpn-route")), "<vpn-route>from the handler</vpn-route>");
    session_set_operation(0, MGMT_OP_DELETE);
    EXPECT_EQ(validate_features(0, "/profile/gateway-wireless-controller/widsd", nullptr), 0);
    session_set_operation(0, MGMT_OP_NONE);
    EXPECT_EQ(widsd_seen, 1);
}

TEST(Registration, RowsAreFixedAndCallbacksAreTakenOnce) {
    EXPECT_FALSE(kit::register_hook({"/profile/autotask", nullptr, autotask_get, nullptr, nullptr})) << "taken";
    EXPECT_FALSE(kit::register_hook({"/profile/no-such-row", nullptr, autotask_get, nullptr, nullptr}));
    EXPECT_FALSE(kit::register_validator("widsd", widsd_validate));
    EXPECT_FALSE(kit::register_validator("no-such-element", widsd_validate));
    EXPECT_FALSE(kit::register_object({nullptr, nullptr, vpn_route_get, nullptr, nullptr, nullptr}));
}

}  // namespace
