// What the abstract DNAT, one-to-one NAT and SNAT handlers share: the
// derived address groups and aliases they write and
// recognise, XPath rewriting from an abstract list to its concrete one, and
// IPv4 arithmetic.
//
// A derived object is recognised by its property and the exact name form it
// was given (base.n or base.n.ext), never by a part of its name, so that a
// caller's own object is never read or deleted as a derived one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace objects::nat {

enum { DERIVED_PROPERTY = 16, SNAT_ALIAS_PROPERTY = 32 };

// ---- Texts of records ----------------------------------------------------------

// A fixed text of the library (never written through, never released).
void set_fixed(mgmt_text &field, const char *text);
// The kit's texts of records, list items, messages and answers.
using kit::answer;
using kit::fail;
using kit::has_text;
using kit::items;
using kit::set_copy;
using kit::text_of;

// The reasons the other objects give: a record or text the heap could not
// make ("failed to allocate memory(what)", memory class), a record that
// could not be written as text. Each answers `answer`.
int no_memory(int session, const char *what, int answer = -1);
int not_encoded(int session, const char *what, int answer = -1);

// ---- XPaths and fragments --------------------------------------------------------

using kit::rewrite_outside_literals;

// The stored elements an XPath selects, as one list fragment: the list
// element itself (`whole`) when it is what the XPath selects, or the
// selected items wrapped in `<list>` when every selected node is an `item`
// element of the list. nullopt for nothing selected or any other selection.
struct selected_items {
    std::string list_xml;
    bool whole = false;
};
std::optional<selected_items> selected_list(int session, const std::string &xpath, const char *list, const char *item);

using kit::fragment_root;
using kit::root_of;

// ---- Names ---------------------------------------------------------------------

// True when `name` is exactly base.n (no extension) or base.n.ext, n a
// positive decimal number without leading zeros.
bool is_generated_name(const char *name, const char *base, const char *extension);
// The lowest n that no name base.n[.ext] uses in any of the lists (each a
// list XPath such as "/profile/alias-list"), as base.n[.ext]; nullopt when
// a list is not known or there is no configuration.
std::optional<std::string> name_free_in(int session, const std::vector<const char *> &lists, const char *base,
                                        const char *extension);

// True when an address group (or alias) of that exact name form exists with
// that property.
bool is_derived_group(int session, const char *name, const char *base, const char *extension, int property);
bool is_derived_alias(int session, const char *name, const char *base, const char *extension, int property);

// ---- Address groups --------------------------------------------------------------

// A member on the binding heap for a derived group; nullptr when the heap is
// exhausted.
Addr_Group_Member_Type_member *group_member_new();
bool group_member_host(Addr_Group_Member_Type_member *member, const char *address);
bool group_member_domain(Addr_Group_Member_Type_member *member, const char *domain);

enum group_place { GROUP_FIRST, GROUP_LAST };
// Adds an address group of one member through the public add, first in the
// list or appended; `description` nullptr writes none. 0, -2 when it cannot
// be made (its reason given), or the add's answer.
int address_group_add(int session, const std::string &name, Addr_Group_Member_Type_member *member, int property,
                      const char *description, group_place place);

// The stored group decoded into `group`; false when it cannot be read.
bool group_read(int session, const std::string &name, kit::record<Address_Group_Type> &group);
// The group's first member, or nullptr.
const Addr_Group_Member_Type_member *first_member(const Address_Group_Type *group);

// ---- Aliases ---------------------------------------------------------------------

struct alias_tuple {
    std::string address;
    std::string interface;
};
// Adds an alias (no description) whose members are the tuples, each with
// user "Any", appended through the public add. 0, -2 when it cannot be
// made (its reason given), or the add's answer.
int alias_add(int session, const std::string &name, int property, const std::vector<alias_tuple> &members);
// The address of the stored alias's first member when that is a tuple.
std::optional<std::string> alias_first_address(int session, const std::string &name);

// ---- Texts of the stored configuration -----------------------------------------

using kit::first_text;

// ---- IPv4 ------------------------------------------------------------------------

// The address in host order; nullopt for anything but a dotted IPv4 address.
std::optional<uint32_t> ipv4_parse(const char *text);
std::string ipv4_text(uint32_t address);

}  // namespace objects::nat
