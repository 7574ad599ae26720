// What the abstract-policy read and delete share about the stored record:
// the presence bits and switch values they test, and the two roads of the
// read, reachable on their own so that their answers can be compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"

namespace objects {

namespace policy_bit {
// Optional members of an abstract policy, in schema order.
const uint32_t common_name = 1u << 0, property = 1u << 1, tls_setting = 1u << 2, description = 1u << 3,
               reject_action = 1u << 4, traffic_type = 1u << 5, abs_from = 1u << 6, abs_to = 1u << 7,
               from_alias = 1u << 8, to_alias = 1u << 9, source_port_enabled = 1u << 10,
               source_port_list = 1u << 11, policy_nat = 1u << 12, routing = 1u << 13, connection_alarm = 1u << 14,
               muvpn_group = 1u << 15, muvpn_users = 1u << 16, muvpn_resources = 1u << 17, policy_list = 1u << 18,
               app_action = 1u << 19, tag_list = 1u << 20;
// Optional members of the settings block.
const uint32_t traffic_mgmt = 1u << 0, connection_rate_alarm = 1u << 4;
}  // namespace policy_bit

// Switch values: a true_false member holds 0 for "true".
enum { TF_TRUE = 0, TF_FALSE = 1 };
enum { ACTION_ALLOW = 0, ACTION_BLOCK = 1, ACTION_REJECT = 2, ACTION_PROXY = 3 };

// The two roads of the abstract-policy read. The fast one works on the
// document tree and answers nothing when a policy needs the records (an
// alias member with an address, a connection alarm); the full one converts
// records. Where both answer, the texts are the same.
std::optional<std::string> abs_policy_read_fast(int session, const std::string &xpath);
std::optional<std::string> abs_policy_read_full(int session, const std::string &xpath);

// The name of a policy's own alarm, "<policy>-py" within the name limit.
std::string policy_alarm_name_of(const char *policy_name);

}  // namespace objects
