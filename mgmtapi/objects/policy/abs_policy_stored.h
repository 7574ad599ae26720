// The two roads of the abstract-policy read, reachable on their own so that
// their answers can be compared.
#pragma once

#include <optional>
#include <string>

namespace objects {

// The two roads of the abstract-policy read. The fast one works on the
// document tree and answers nothing when a policy needs the records (an
// alias member with an address, a connection alarm); the full one converts
// records. Where both answer, the texts are the same.
std::optional<std::string> abs_policy_read_fast(int session, const std::string &xpath);
std::optional<std::string> abs_policy_read_full(int session, const std::string &xpath);

}  // namespace objects
