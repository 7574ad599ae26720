// Address checks of the blocked-site and blocked-site exception lists, used
// by their own rows and by the validators of other sections that hold
// exception addresses.
#pragma once

namespace validators {

// 0 when `start` lies below `end` and both lie in one subnet of `netmask`
// (255.255.255.0 when none is given); 1 otherwise, after recording why.
// A missing address answers 1 without a message.
int ipv4_range_check(int session, const char *start, const char *end, const char *netmask);

// 0 when every address item that `element_path` (an absolute path of element
// names such as "/list/entry") selects in `fragment` is sound, every alias it
// names is a stored alias of custom dynamic addresses and no domain name
// repeats; -1 otherwise, with the reasons recorded. A non-zero `count_flag`
// also weighs the number of domain names against the platform's
// recommendation (advisory: it refuses nothing).
int exception_address_list_check(int session, const char *fragment, const char *element_path, int count_flag);

}  // namespace validators
