// The walks of stored nodes test element names as an XPath name test
// without a prefix does: an element of that name in no namespace. A
// look-alike in another namespace is no such element.
#include <libxml/xpath.h>

#include <functional>

#include "core_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/vpn/wireguard_checks.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/ref_check.h"

namespace {

// Each list holds a namespaced look-alike beside (or instead of) the plain
// element the walk looks for.
const char *const kLookAlikes =
    "<policy-list><policy><x:name xmlns:x=\"urn:x\">ghost</x:name></policy>"
    "<policy><name>real</name></policy></policy-list>"
    "<ipsec-action-list><ipsec-action><name>t1</name></ipsec-action>"
    "<ipsec-action><x:name xmlns:x=\"urn:x\">ghost</x:name><name>t2</name></ipsec-action></ipsec-action-list>"
    "<route-list><route><x:name xmlns:x=\"urn:x\">vpn-route.1</x:name></route>"
    "<route><name>vpn-route.2</name></route></route-list>"
    "<alias-list><alias>a</alias><x:alias xmlns:x=\"urn:x\">b</x:alias></alias-list>"
    "<ike-policy-list><ike-policy><name>tunnel</name><virtual-if>"
    "<x:local-ip xmlns:x=\"urn:x\">10.9.9.1</x:local-ip><remote-ip>10.9.9.2</remote-ip>"
    "</virtual-if></ike-policy></ike-policy-list>";

// Casts whatever the expression yields to a double, so a boolean becomes 0 or 1 and a count keeps
// its value. A failed evaluation gives a null result and returns -1, which is neither a position
// nor a count.
double xpath_number(const char *xpath) {
    xmlXPathContextPtr context = xmlXPathNewContext(kit::document());
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath, context);
    double number = result != nullptr ? xmlXPathCastToNumber(result) : -1;
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return number;
}

// The dump takes in all element children of the list, x:alias too, so the parse has a look-alike
// to pass over: two elements go in and one name is expected. Without a dump the answer is -1,
// which cannot pass for a count.
int alias_names() {
    std::optional<std::string> dump = xpath_nodes_dump(0, "/profile/alias-list/*", kit::document());
    ref_names names;
    return dump ? parse_the_objects_list(0, dump->c_str(), "/profile/alias-list/alias", names) : -1;
}

class ElementNameTest : public CoreTest {};

// Expected values come from XPath over the same stored document, not from literals. The position
// rows multiply by boolean(...) so that an absent name gives 0: ghost stands only in an x:name, so
// 0 * (0 + 1) = 0, while t2 gives 1 * (1 + 1) = 2.
TEST_F(ElementNameTest, WalksAnswerAsTheXPathOverNamespacedLookAlikes) {
    ASSERT_EQ(start(config_with(kLookAlikes)), 0);
    mgmtapi_free_errs(0);
    const struct {
        const char *walk;
        std::function<int()> answer;
        const char *xpath;  // the same question as an XPath number
    } cases[] = {
        {"policy position by name", [] { return policy_index_by_name(0, "ghost", 0); },
         "boolean(/profile/policy-list/policy[name='ghost']) * "
         "(count(/profile/policy-list/policy[name='ghost'][1]/preceding-sibling::policy) + 1)"},
        {"action position by first name", [] { return ipsec_action_position(0, "t2", 0); },
         "boolean(/profile/ipsec-action-list/ipsec-action[name[1]='t2']) * "
         "(count(/profile/ipsec-action-list/ipsec-action[name[1]='t2'][1]/preceding-sibling::ipsec-action) + 1)"},
        {"first free number",
         [] { return list_first_free_number(0, "/profile/route-list/route/*", "name", "vpn-route."); },
         "1 + count(/profile/route-list/route/name[. = 'vpn-route.1'])"},
        {"names of a dumped list", alias_names, "count(/profile/alias-list/alias)"},
        {"tunnel address conflict", [] { return objects::wg_bovpn_vif_conflict(0, "10.9.9.1", "tunnel") != 0; },
         "number(boolean(/profile/ike-policy-list/ike-policy[name[1]/text()]/virtual-if[local-ip='10.9.9.1']))"},
        {"tunnel address conflict, plain", [] { return objects::wg_bovpn_vif_conflict(0, "10.9.9.2", "tunnel") != 0; },
         "number(boolean(/profile/ike-policy-list/ike-policy[name[1]/text()]/virtual-if[remote-ip='10.9.9.2']))"},
    };
    for (const auto &c : cases) {
        // The expressions yield whole numbers, so the cast loses nothing. The free number is 1 + 0
        // = 1, since only the look-alike holds vpn-route.1.
        EXPECT_EQ(c.answer(), static_cast<int>(xpath_number(c.xpath))) << c.walk;
        mgmtapi_free_errs(0);
    }
}

}  // namespace
