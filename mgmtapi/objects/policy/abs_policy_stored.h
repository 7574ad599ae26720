// The two roads of the abstract-policy read, reachable on their own so that
// their answers can be compared.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace objects {

// The two roads of the abstract-policy read. The fast one works on the
// document tree and answers nothing when a policy needs the records (an
// alias member with an address, a connection alarm); the full one converts
// records. Where both answer, the texts are the same.
std::optional<std::string> abs_policy_read_fast(int session, const std::string &xpath);
std::optional<std::string> abs_policy_read_full(int session, const std::string &xpath);

// The whole stored list as the full road reads it, as records: `stored`
// decoded from the document and `answer` what the road's text of the list
// decodes to, for a caller that edits the policies and writes them back
// without a text between. `answer` shares what it holds with `stored`, so
// both live while it is used. 0; 1 when there is no list; -1 when the
// list does not decode as one (the text road reports why) or the records
// cannot be made.
int abs_policy_list_read_records(int session, kit::record<Abs_Policy_List_Type> &stored,
                                 kit::record<Abs_Policy_List_Type> &answer);

}  // namespace objects
