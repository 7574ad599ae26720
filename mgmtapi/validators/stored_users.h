// What stored items name, kept per list so that the in-use check of a delete
// looks a name up instead of selecting over the lists: for each kind of
// user, the string values of the elements that name an object, by the
// stored item that holds them. Built on first use and
// kept in step by the journal: a change inside an item has that item read
// again when next asked, a change of a list or of what cannot be placed
// has the list read again.
#pragma once

namespace validators {

// The users of an object, each by the element whose string value names it.
enum stored_user_kind {
    // of an interface
    USER_ALIAS_MEMBER,     // /profile/alias-list/alias/alias-member-list/alias-member/interface
    USER_GATEWAY,          // /profile/ike-policy-list/ike-policy/local-cert/local-if
    USER_NAT_MEMBER,       // /profile/nat-list/nat/nat-item/member/interface
    USER_ONE_TO_ONE_NAT,   // /profile/one-to-one-nat-list/one-to-one-nat/interface
    // of an authorized user group, or of a user or membership in one
    USER_ALIAS_USER,       // /profile/alias-list/alias/alias-member-list/alias-member/user
    USER_GROUP_IN_GROUP,   // /profile/auth-group-list/auth-group/auth-group-item/item/auth-group-name
    USER_QUOTA_USER,       // /profile/quota-rule-list/quota-rule/user-list/user
    USER_SITEGATE_GROUP,   // /profile/proxy-helper-list/proxy-helper/sitegate/override/sg-user-group-list/sg-user-group
    USER_GROUP_MEMBERSHIP, // /profile/auth-group-list/auth-group/auth-group-item/item/membership-id
    USER_GROUP_USER_ID,    // /profile/auth-group-list/auth-group/auth-group-item/item/user-id
    USER_KINDS
};

// Whether a stored element of that kind has `name` as its string value.
bool stored_user_named(stored_user_kind kind, const char *name);

}  // namespace validators
