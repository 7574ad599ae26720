// What a deleted interface's users name, kept per list so that the in-use
// check of a delete looks a name up instead of selecting over the lists:
// for each kind of user, the string values of the elements that name an
// interface, by the stored item that holds them. Built on first use and
// kept in step by the journal: a change inside an item has that item read
// again when next asked, a change of a list or of what cannot be placed
// has the list read again.
#pragma once

namespace validators {

// The users of an interface, each by the element whose string value names it.
enum interface_user_kind {
    USER_ALIAS_MEMBER,     // /profile/alias-list/alias/alias-member-list/alias-member/interface
    USER_GATEWAY,          // /profile/ike-policy-list/ike-policy/local-cert/local-if
    USER_NAT_MEMBER,       // /profile/nat-list/nat/nat-item/member/interface
    USER_ONE_TO_ONE_NAT,   // /profile/one-to-one-nat-list/one-to-one-nat/interface
    USER_KINDS
};

// Whether a stored element of that kind has `name` as its string value.
bool interface_user_named(interface_user_kind kind, const char *name);

}  // namespace validators
