// The handler kit: everything the abstract-object handlers, section hooks,
// feature validators and conversion steps use of the core, and nothing else.
// Code under mgmtapi/objects, hooks, validators and conversion includes this
// header and no other core header.
//
// Rules the kit keeps by construction:
//  - every XPath built from a value comes from kit::xpath(), which quotes the
//    value as an XPath literal; a value that cannot be quoted fails the build
//    of the XPath, and the write or read that wanted it fails too;
//  - every write goes through the core's operations, so a write is validated,
//    hooked and logged as its form says, and a failure anywhere in a caller's
//    edit takes back every write the edit made (no handler undoes by hand);
//  - a typed record lives on the binding heap and is released with its scope.
#pragma once

#include <libxml/tree.h>

#include <cstdarg>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/runtime.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/core/support/checked_format.h"
// Text and container helpers (str_trim, str_replace_all, str_replace_pairs,
// realloc_for_list, dotted_name_equal, extension_equal, the string hash set
// and map) and the time marks, as handlers use them.
#include "mgmtapi/core/support/containers.h"
#include "mgmtapi/core/support/strings.h"

namespace kit {

// ---- XPaths ---------------------------------------------------------------

// One argument of kit::xpath(): a text becomes a quoted XPath literal, an
// integer its decimal digits (for positions such as "[{}]").
class xpath_arg {
public:
    xpath_arg(std::string_view text) : text_(text), is_number_(false) {}
    xpath_arg(const char *text) : text_(text ? text : ""), is_number_(false), missing_(text == nullptr) {}
    xpath_arg(const std::string &text) : text_(text), is_number_(false) {}
    xpath_arg(int number) : number_(number), is_number_(true) {}
    xpath_arg(long number) : number_(number), is_number_(true) {}
    xpath_arg(long long number) : number_(number), is_number_(true) {}
    xpath_arg(unsigned number) : number_(number), is_number_(true) {}
    xpath_arg(unsigned long number) : number_(static_cast<long long>(number)), is_number_(true) {}

    // Appends the argument; false for a missing text or one that cannot be
    // quoted (it holds a NUL byte).
    bool append_to(std::string &out) const;

private:
    std::string_view text_;
    long long number_ = 0;
    bool is_number_;
    bool missing_ = false;
};

// An XPath built from a pattern and values, or the failure to build one.
// Reads and writes take it as well as a plain text; one that failed fails
// them with a reason.
class built_xpath {
public:
    built_xpath() = default;
    explicit built_xpath(std::string text) : text_(std::move(text)), ok_(true) {}
    explicit operator bool() const { return ok_; }
    bool has_value() const { return ok_; }
    const std::string &operator*() const { return text_; }
    const std::string *operator->() const { return &text_; }

private:
    std::string text_;
    bool ok_ = false;
};

// `pattern` with each "{}" replaced by the next argument; fails when the
// count of "{}" and arguments differ or an argument cannot be quoted.
//   kit::xpath("/profile/alias-list/alias[name={}]/description", name)
built_xpath xpath(const char *pattern, std::initializer_list<xpath_arg> args = {});
template <typename... Args>
built_xpath xpath(const char *pattern, const Args &...args) {
    return xpath(pattern, {xpath_arg(args)...});
}

// The value as an XPath literal ('...' or concat(...)); nullopt when it
// cannot be quoted.
std::optional<std::string> xpath_literal(std::string_view value);

// Nodes an XPath selects in a document (owned; empty on failure or none).
class selection {
public:
    selection(xmlDocPtr doc, const std::string &xpath);
    ~selection();
    selection(const selection &) = delete;
    selection &operator=(const selection &) = delete;
    int size() const;
    bool empty() const { return size() == 0; }
    xmlNodePtr operator[](int i) const;

private:
    void *nodes_;
};

// ---- Registration ---------------------------------------------------------
// A handler, hook or validator gives its row its callbacks from its own file:
//   KIT_REGISTER(alias_rows, kit::register_object({"/profile/abs-alias-list", abs_alias_add_cb, ...}));
// The row must exist (the tables are fixed) and the callbacks must be free.

bool register_object(const abs_object_ops &callbacks);
bool register_hook(const section_hook_ops &callbacks);
bool register_validator(const char *element,
                        int (*validate)(int session, const char *xpath, const char *step, char *scratch,
                                        const char *xml));
#define KIT_REGISTER(name, registration) \
    namespace {                          \
    const bool name = (registration);   \
    }

// ---- Sessions --------------------------------------------------------------

// Operation kinds (the session's current one is what validators read).
enum operation_kind { OP_NONE = 0, OP_ADD = 1, OP_UPDATE = 2, OP_DELETE = 4, OP_DELETE_IN_UPDATE = 5 };

xmlDocPtr document();
int operation(int session);
void set_operation(int session, int kind);
bool is_conversion(int session);
// The session's three remembered policy positions (-1 until set).
int policy_position(int session, int index);
void set_policy_position(int session, int index, int value);
// Start-up texts of the session's context; nullptr when none was given.
const char *platform_text(int session);
const char *os_release(int session);

// ---- Reads ------------------------------------------------------------------

// The dispatched read (abstract objects and hooks answer their sections):
// what _mgmtapi_get answers; nullopt for nothing.
std::optional<std::string> get(int session, const std::string &xpath);
// The stored nodes, without dispatch.
std::optional<std::string> get_direct(int session, const std::string &xpath);
// What validators read: the configuration under validation when a whole one
// is validated, else the dispatched read.
std::optional<std::string> get_for_validation(int session, const std::string &xpath);
// The defaults file's nodes.
std::optional<std::string> get_default(const std::string &xpath);
int count(int session, const std::string &xpath);
bool exists(int session, const std::string &xpath);
// Existence through the abstract-object row that owns the XPath.
bool object_exists(int session, const std::string &xpath);
// 1-based position among element siblings; -1 for the last one or none.
int position(int session, const std::string &xpath);
// The item element name of the object list an XPath names, or nullptr.
const char *list_item_tag(const std::string &xpath);

// ---- Writes ----------------------------------------------------------------
// 0 or -1 (reasons in the session's list). Public forms validate, consult
// the abstract-object and hook tables and log; direct forms skip the tables;
// internal forms skip the tables and, in a conversion session, validation
// and the log; the convert form is the internal update.

int add(int session, const std::string &xpath, const std::string &xml, int position = -1);
int add_direct(int session, const std::string &xpath, const std::string &xml, int position = -1);
int add_internal(int session, const std::string &xpath, const std::string &xml, int position = -1);
// Adds when `node_xpath` selects nothing and `parent_xpath` selects a node.
int add_if_absent(int session, const std::string &parent_xpath, const std::string &node_xpath,
                  const std::string &xml);
int update(int session, const std::string &xpath, const std::string &xml);
int update_direct(int session, const std::string &xpath, const std::string &xml);
int update_convert(int session, const std::string &xpath, const std::string &xml);
int update_or_add(int session, const std::string &xpath, const std::string &xml);
int insert(int session, const std::string &xpath, const std::string &xml);
int move(int session, const std::string &xpath, int from, int to);
int remove(int session, const std::string &xpath);
int remove_direct(int session, const std::string &xpath);
int remove_internal(int session, const std::string &xpath);

// A built XPath that could not be built fails the write with a reason.
int add(int session, const built_xpath &xpath, const std::string &xml, int position = -1);
int update(int session, const built_xpath &xpath, const std::string &xml);
int remove(int session, const built_xpath &xpath);

// ---- Errors ------------------------------------------------------------------

// Class codes of formatted entries.
enum error_class { ERR_INFO = 0, ERR_GENERAL = 1, ERR_NOMEM = 3, ERR_HANDLER_RECORD = 4, ERR_FORMAT = 5,
                   ERR_XPATH = 6, ERR_BRIDGE_RECORD = 7, ERR_VALUE = 8, ERR_ARGUMENT = 15 };

void error(int session, int error_class, const char *format, ...) __attribute__((format(printf, 3, 4)));
// The catalogue message `number`; its arguments keep their types, so that a
// catalogue text can never read one of another type.
void catalogue(int session, int number, fmt_args args = {});

// ---- Typed records -----------------------------------------------------------

// The generated operations of one schema type.
struct binding_ops {
    mgmt_init_fn init;
    mgmt_decode_fn decode;
    mgmt_encode_fn encode;
    mgmt_free_fn release;
};
// KIT_BINDING(alias_list) names the four generated functions of a type.
#define KIT_BINDING(base) (kit::binding_ops{base##_init, base##_decode, base##_encode, base##_free})

namespace detail {
void *record_new(size_t size, const binding_ops &ops);
void record_release(void *record, const binding_ops &ops);
int record_decode(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                  int report_session);
std::optional<std::string> record_encode(const void *record, const binding_ops &ops, const char *root_tag);
// Decodes a node as it stands (see "typed reads of stored nodes").
int record_decode_node(void *record, const binding_ops &ops, const char *root_tag, xmlNodePtr node,
                       int report_session);
}  // namespace detail

// A record of type R on the binding heap, initialised on creation and
// released when the object goes.
template <typename R>
class record {
public:
    record(const binding_ops &ops, const char *root_tag)
        : ops_(ops), root_tag_(root_tag), record_(static_cast<R *>(detail::record_new(sizeof(R), ops))) {}
    ~record() { detail::record_release(record_, ops_); }
    record(const record &) = delete;
    record &operator=(const record &) = delete;

    bool valid() const { return record_ != nullptr; }
    R *get() { return record_; }
    const R *get() const { return record_; }
    R *operator->() { return record_; }
    const R *operator->() const { return record_; }

    // Decodes a fragment whose root is the root tag; 0 or a binding status.
    // Failures go to session 0 (as _mgmtapi_xml2c) unless `report_session`
    // is given, which receives catalogue message 99 per binding error.
    int decode(const std::string &xml, int report_session = -1) {
        return detail::record_decode(record_, ops_, root_tag_, xml, report_session);
    }
    // Decodes a node of the configuration (or of any tree) without writing
    // it out as text; the same outcome and reports as the text form.
    int decode(xmlNodePtr node, int report_session = -1) {
        return detail::record_decode_node(record_, ops_, root_tag_, node, report_session);
    }
    // The record as a fragment whose root is the root tag (no leading blank).
    std::optional<std::string> encode() const { return detail::record_encode(record_, ops_, root_tag_); }

private:
    binding_ops ops_;
    const char *root_tag_;
    R *record_;
};

// A copy of a text on the binding heap (released with the records).
char *heap_strdup(const char *text);
void *heap_alloc(size_t size);

// ---- Secrets -----------------------------------------------------------------

enum cipher_direction { ENCIPHER = 0, DECIPHER = 1 };
// The password-cipher entry: the stored form of a secret (a text already in
// stored form, "+" and deciphered, stays), or the secret of a stored text (a
// text not in stored form, from a file written before its field was
// enciphered, is its own secret); nullopt when it cannot be converted.
std::optional<std::string> password_crypt(const char *text, cipher_direction direction);
// The platform's password encoding; nullopt when it fails.
std::optional<std::string> password_encode(const char *text);

}  // namespace kit

// ---- VPN builders, address items, reference checks and queries -------------

#include <memory>

namespace kit {

// A document the caller owns.
struct doc_deleter {
    void operator()(xmlDoc *doc) const;
};
using owned_doc = std::unique_ptr<xmlDoc, doc_deleter>;

// Outside text parsed the way the core parses it: no network, no external
// entities, nothing reported to any libxml2 handler; nullptr unless it is a
// well-formed document with a root element.
owned_doc parse(std::string_view text);
using parsed_doc = owned_doc;

// Reads and the direct delete through a built XPath; one that could not be
// built reads nothing (or fails the delete) and leaves the reason.
std::optional<std::string> get(int session, const built_xpath &xpath);
std::optional<std::string> get_direct(int session, const built_xpath &xpath);
bool exists(int session, const built_xpath &xpath);
bool object_exists(int session, const built_xpath &xpath);
int remove_direct(int session, const built_xpath &xpath);

// An item of a generated list type on the binding heap, prepared by its
// initialiser; nullptr when memory is exhausted or the initialiser fails.
void *item_new(size_t size, mgmt_init_fn init);
template <typename T>
T *item_new(mgmt_init_fn init) {
    return static_cast<T *>(item_new(sizeof(T), init));
}
// Appends an item to a generated list: the new count, or a negative status.
int item_append(mgmt_append_fn append, void *list, void *item);

// Records that `element` is `length` characters long, beyond `maximum`
// (class 8 and catalogue 15); answers -1.
int element_too_long(int session, const char *element, size_t length, int maximum);

// Platform entries (answer 0 off the appliance).
int platform_query_int(int query, const char *argument);
int platform_is_10g(int port);
int platform_media_speed(const char *link_speed);
// The index-th text of the session's platform list, or nullptr.
const char *platform_list_text(int session, int index);
// 1 for the family names of the virtual appliance lines.
int model_is_virtual(const char *family);

// A port of the session's interface-module table.
struct interface_port {
    int number;
    int module_type;  // 0 8x1G copper, 1 8x1G SFP, 2 4x10G SFP+, 3 8x10G SFP+
    int kind;         // 1 built-in port, 2 port of a swappable module
    int configured;   // 1 when its module is configured
};
std::optional<interface_port> interface_port_find(int session, int number);

// Initialises a record the caller holds (a list item taken with heap_alloc,
// or a record to fill afresh); 0 or a binding status.
int record_init(void *record, mgmt_init_fn init);
// Decodes a fragment whose root is the root tag into a record the caller
// holds, as record<R>::decode does; 0 or a binding status.
int record_decode_into(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                       int report_session = -1);
// Appends an item to a generated list; the list's new count.
int list_append(mgmt_append_fn append, void *list, void *item);
// Appends an item to a record's list member (a node on the binding heap);
// false for no item or no memory.
bool list_push(mgmt_list &list, void *item);

// The pre-shared key of the built-in default IKEv2 gateway as the platform's
// setting gives it (in clear: callers encipher it before storing it).
std::string default_ikev2_psk();

}  // namespace kit

// ---- abstract aliases and users
namespace kit {

// The check every public write runs first (an XPath given and short enough;
// the lengths of the key values of an auth-group XPath): 0 when it passes,
// otherwise -1 with the reasons in the session's list.
int xpath_check(int session, const std::string &xpath);

}  // namespace kit

// ---- password cipher stand-in
namespace kit {

// A cipher that password_crypt (and password_encode, as ENCIPHER) use in the
// place of the platform's entries, so that tests can tell a stored form from
// its secret; nullptr restores the entries. For tests.
using cipher_fn = std::optional<std::string> (*)(const char *text, cipher_direction direction);
void password_cipher_override(cipher_fn cipher);
cipher_fn password_cipher_stand_in();

}  // namespace kit

// ---- policy ordering
namespace kit {

// Moves of existing nodes, journalled like every edit's changes: finish(-1),
// a scope left unfinished, or a failure of the caller's edit puts each node
// back where it stood. Nothing is written to the change log.
class reorder {
public:
    explicit reorder(int session);
    ~reorder();
    reorder(const reorder &) = delete;
    reorder &operator=(const reorder &) = delete;
    // Puts `node` before `before` (nullptr: last child of `parent`).
    void move(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before);
    int finish(int result);

private:
    void *transaction_;
};

}  // namespace kit

// ---- names of a list by prefix
namespace kit {

// The names of the items of the object list `list_xpath` names (its item
// element, as list_item_tag gives it) that start with `prefix`, in byte
// order, from the list's name index; nullopt when the index cannot answer
// (not one such list in the configuration, or names that start with a
// blank): the caller then reads the list itself.
std::optional<std::vector<std::string>> names_with_prefix(const std::string &list_xpath, const std::string &prefix);

}  // namespace kit

// ---- list items through the name index
namespace kit {

// The children of `list` named `item` in document order, from the list's
// name index; nullptr when the index cannot answer (the list is not in the
// configuration): the caller walks the list. Valid until the next change.
const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, const char *item);
// The first child of `list` named `item` whose name is `name`: nullptr for
// none, nullopt when the index cannot answer.
std::optional<xmlNodePtr> item_by_name(xmlNodePtr list, const char *item, const std::string &name);
// The 1-based position of `node` among its parent's element children.
int element_position(xmlNodePtr node);

}  // namespace kit

// ---- shared handler helpers: texts of records, answers, fragments
namespace kit {

// A copy of `text` on the binding heap in the field; false when the heap is
// exhausted. A null text leaves the field without text.
bool set_copy(mgmt_text &field, const char *text);
inline bool set_copy(mgmt_text &field, const std::string &text) { return set_copy(field, text.c_str()); }
// The field's text, "" when it holds none.
inline const char *text_of(const mgmt_text &field) { return field.text ? field.text : ""; }
inline bool has_text(const mgmt_text &field) { return field.text != nullptr && field.text[0] != '\0'; }

// The items of a generated list, in order.
template <typename T>
std::vector<T *> items(const mgmt_list &list) {
    std::vector<T *> out;
    out.reserve(list.count);
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next)
        if (n->data != nullptr) out.push_back(static_cast<T *>(n->data));
    return out;
}

// Records `text` as a class-1 message; answers -1.
int fail(int session, const char *text);

// A new text for a get callback (released by the caller), or nullptr.
char *answer(const std::string &text);

// The text content of the first node an XPath selects in the stored
// configuration; nullopt when it selects none or was not built.
std::optional<std::string> first_text(const built_xpath &xpath);

// The root element's name of a fragment ("" when it does not parse) and
// whether that element carries attributes or namespace declarations.
struct fragment_root {
    std::string name;
    bool decorated = false;
};
fragment_root root_of(const char *xml);
inline std::string root_name(const char *xml) { return root_of(xml).name; }

// Puts `text` in the place of a hook's fragment; false when memory is
// exhausted (the fragment is then left as it was).
bool fragment_replace(char **xml, const std::string &text);

// A record held elsewhere (an item of a list, a member of a record) as a
// fragment whose root is the root tag, as record<R>::encode gives it.
std::optional<std::string> encode_record(const void *record, const binding_ops &ops, const char *root_tag);

}  // namespace kit

// ---- abstract-to-concrete XPaths
namespace kit {

// `from` replaced by `to` outside the XPath's '...' and "..." literals, so
// that a value the caller compares with is never changed.
std::string rewrite_outside_literals(std::string_view xpath, std::string_view from, std::string_view to);
// The concrete XPath of an abstract one: every "/abs-" outside literals
// becomes "/".
std::string without_abs(std::string_view xpath);

// The value a path's last step compares `key` with: "x" from
// ".../item[name='x']" or "[name=\"x\"]", "a'b" from
// "[name=concat('a',\"'\",'b')]" (the forms xpath_literal writes). nullopt
// for any other form.
std::optional<std::string> step_name(std::string_view xpath, std::string_view key = "name");

}  // namespace kit

// ---- paired refusals
namespace kit {

// Records a class-8 text and the catalogue message `number`, both formatted
// from the same arguments (each through the checked formatter, so neither a
// text nor a catalogue format can read an argument of another type or one
// not given); answers -1.
//   return kit::refuse(session, 412, "Alias '%s' is in use by '%s'", {alias, policy});
int refuse(int session, int number, const char *text, fmt_args args = {});

}  // namespace kit

// ---- addresses
// The core's address tests and conversions on dotted and IPv6 texts and on
// the dual-stack records (struct ipaddr, IPADDR_TEXT_MAX), with the answers
// the core gives them (several are inverted or three-valued: compare with
// exactly those values). Reachable as ::name and as kit::name.
#include "mgmtapi/core/support/ipaddr.h"
#include "mgmtapi/core/support/ipv4.h"

namespace kit {
using ::ipv4_pton;
using ::ipv4_is_multicast;
using ::ipv4_is_broadcast_address;
using ::ipv4_is_network_address;
using ::ipv4_first_octet_nonzero;
using ::ipv4_is_not_loopback;
using ::ipv4_netmask_valid;
using ::ipv4_class;
using ::ipv4_interval_overlap;
using ::ipv4_same_subnet;
using ::ipv4_host_in_net;
using ::ipv4_range_net_overlap;
using ::ipv4_net_overlap;
using ::ipv4_range_overlap;
using ::ipv4_host_in_range;
using ::ipv4_host_equal;
using ::ipv4_net_overlap_mask;
using ::ipv4_same_network_mask;
using ::ipv4_same_network;
using ::ipv4_same_subnet_mask;
using ::ipv4_range_size;
using ::ipv4_network_text;
using ::ipv4_netmask_contiguous;
using ::ipv4_is_private;
using ::ipaddr_parse;
using ::ipnet_parse;
using ::ipaddr_split_pair;
using ::ipaddr_to_text;
using ::ipnet_bounds;
using ::ipv6_addr2ipv6_net;
using ::ipaddr_apply_prefix;
using ::ipaddr_set_host_bits;
using ::ipaddr_record_compare;
using ::ipaddr_equal_with_prefix;
using ::ipaddr_cmp;
using ::ipaddr_equal;
using ::ipnet_equal;
using ::ipnet_identical;
using ::ipnet_same_network;
using ::ipaddr_mask_compare;
using ::ipaddr_in_net;
using ::ipaddr_in_range;
using ::ipaddr_range_overlap;
using ::ipaddr_range_overlap_pair;
using ::ipnet_pair_overlap;
using ::ipaddr_is_link_local;
using ::ip_text_family_check;
using ::ipv4_text_check;
using ::ipv6_text_check;
using ::ipaddr;
}  // namespace kit

// ---- write modes
namespace kit {

// The form a service's writes take: the public one when a handler edits on
// a caller's behalf, the internal one when the conversion calls the service.
enum class write_mode { PUBLIC, INTERNAL };

// add/add_internal, update/update_convert, remove/remove_internal by mode.
int add(int session, write_mode mode, const std::string &xpath, const std::string &xml, int position = -1);
int update(int session, write_mode mode, const std::string &xpath, const std::string &xml);
int remove(int session, write_mode mode, const std::string &xpath);
int add(int session, write_mode mode, const built_xpath &xpath, const std::string &xml, int position = -1);
int update(int session, write_mode mode, const built_xpath &xpath, const std::string &xml);
int remove(int session, write_mode mode, const built_xpath &xpath);

}  // namespace kit

// ---- start-up limits and request-scoped values
namespace kit {

// The two numeric limits of the session's start-up context (after the
// start-up's own adjustment); 0 when unset or without a session.
int startup_limit_1(int session);
int startup_limit_2(int session);

// Values a validator keeps between its steps while the caller's request
// runs; the store is emptied when that request ends, so nothing is kept
// between calls. Keeping answers false outside a request.
bool request_keep(const std::string &key, const std::string &text);
bool request_keep(const std::string &key, long long number);
// The kept value of that key and kind; nullopt for none (or the other kind).
std::optional<std::string> request_text(const std::string &key);
std::optional<long long> request_number(const std::string &key);
void request_forget(const std::string &key);

}  // namespace kit

// ---- platform locations
namespace kit {

// Directories of the appliance, each the setting of its environment variable
// when set and not empty, else the default: certificates (RS_CERT_DIR,
// /etc/qv/certs), WireGuard keys (MGMTAPI_WIREGUARD_KEY_DIR,
// /etc/qv/wireguard), the conversion's model tables
// (MGMTAPI_MODEL_TABLES_DIR, the installed share/mgmtapi/model-tables).
const char *cert_dir();
const char *wireguard_key_dir();
const char *model_tables_dir();

}  // namespace kit

// ---- request chain and registration of whole-configuration checks
namespace kit {

// The number of requests in the chain now running: 1 inside a caller's
// call, one more for each write or dispatched read a handler issues in it.
int request_depth();
// True when a request of the running chain runs the row keyed `key` (a
// handler's own writes into its section run inside its row).
bool in_row(const char *key);
// The row keys of the requests in the chain, the innermost first.
std::vector<std::string> request_rows();
// Runs what follows inside the row keyed `key`, for code that writes its
// row's section outside a call the table handed it (the policy ordering
// moves the stored abstract policies). Items of an abstract section are
// inserted and moved only inside its row.
class row_scope {
public:
    row_scope(int session, const char *key);
    ~row_scope();
    row_scope(const row_scope &) = delete;
    row_scope &operator=(const row_scope &) = delete;

private:
    void *state_;
};
// Gives the whole-configuration check row `name` its check (run on a whole
// configuration given at "/profile" before its validation).
bool register_whole_configuration_check(const char *name, int (*check)(int session, xmlDocPtr candidate));

}  // namespace kit

// ---- names in messages
namespace kit {

// A name or XPath as a message may hold it: valid UTF-8, each control
// character and each byte of no well-formed sequence written as \xNN, cut
// after `limit` characters with "..." when `limit` is not 0.
std::string message_text(std::string_view text, size_t limit = 0);

}  // namespace kit

// ---- typed reads of stored nodes
namespace kit {

// The records of the nodes `xpath` selects in the configuration, in
// document order, each decoded from its stored node (no text between);
// nullopt when the XPath could not be built or a node fails to decode (the
// reasons as record<R>::decode leaves them). None selected: an empty list.
template <typename R>
using record_list = std::vector<std::unique_ptr<record<R>>>;
template <typename R>
std::optional<record_list<R>> read_records(const built_xpath &xpath, const binding_ops &ops, const char *root_tag,
                                           int report_session = -1) {
    if (!xpath) return std::nullopt;
    selection nodes(document(), *xpath);
    record_list<R> out;
    out.reserve(static_cast<size_t>(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i) {
        out.push_back(std::make_unique<record<R>>(ops, root_tag));
        if (!out.back()->valid() || out.back()->decode(nodes[i], report_session) != 0) return std::nullopt;
    }
    return out;
}
// The first node `xpath` selects in the configuration when it is an
// element, or nullptr.
xmlNodePtr first_node(const built_xpath &xpath);
// Decodes item nodes into a generated list record, in order: each item is
// taken on the heap, prepared by the item's initialiser, decoded from its
// node and appended. 0 or the first failing status.
int decode_items_into(void *list, mgmt_append_fn append, size_t item_size, const binding_ops &item_ops,
                      const char *item_tag, const std::vector<xmlNodePtr> &nodes, int report_session = -1);

}  // namespace kit

// ---- caches kept in step by the journal
namespace kit {

// `observer` is told of every change of the configuration as the journal
// makes or takes it back: a node just linked or about to be unlinked, or
// nullptr when anything may have changed. Registered while the library
// loads (KIT_REGISTER); false for nullptr.
bool observe_changes(void (*observer)(xmlNodePtr node));

}  // namespace kit

// ---- the current request's parsed fragment
namespace kit {

// The root element of the fragment that the running add, update or insert
// parsed once and validated, when `xml` is the very text this callback,
// validator or hook received for it (the same pointer, not an equal text);
// nullptr otherwise (another text, one a hook put in its place, no such
// request): the caller then parses `xml` itself. Read only; valid for the
// callback's time.
xmlNodePtr request_fragment(const char *xml);

namespace detail {
const void *request_record(size_t size, const binding_ops &ops, const char *root_tag, const char *xml);
}  // namespace detail

// That fragment decoded as type R (root tag `root_tag`), decoded once per
// type in the request and kept for its time; nullptr when
// request_fragment(xml) is nullptr or the decode fails (the caller then
// decodes the text, which reports why).
template <typename R>
const R *request_record(const binding_ops &ops, const char *root_tag, const char *xml) {
    return static_cast<const R *>(detail::request_record(sizeof(R), ops, root_tag, xml));
}

// A validator's fragment as type R: the request's record when `xml` is the
// very text of the running request (decoded once per request), otherwise
// `xml` decoded here, the failures reported as record<R>::decode reports
// them to `report_session`. status() is 0 with get() set, else the binding
// status (-1 without a fragment or memory).
template <typename R>
class fragment_record {
public:
    fragment_record(const binding_ops &ops, const char *root_tag, const char *xml, int report_session = -1) {
        if (xml == nullptr) return;
        record_ = request_record<R>(ops, root_tag, xml);
        if (record_ != nullptr) {
            status_ = 0;
            return;
        }
        own_ = std::make_unique<record<R>>(ops, root_tag);
        if (!own_->valid()) return;
        status_ = own_->decode(std::string(xml), report_session);
        if (status_ == 0) record_ = own_->get();
    }
    int status() const { return status_; }
    const R *get() const { return record_; }
    const R *operator->() const { return record_; }

private:
    std::unique_ptr<record<R>> own_;
    const R *record_ = nullptr;
    int status_ = -1;
};

// The kind of write the running request is: OP_ADD for an add and for an
// insert (which leaves the session's operation kind as it was), OP_UPDATE,
// OP_DELETE; OP_NONE between calls and for other requests.
int request_operation();

}  // namespace kit

// ---- writes of trees
namespace kit {

// add, add_direct and add_internal with the fragment as a tree the caller
// hands over (its root element is the fragment): validated, routed, hooked
// and logged exactly as its serialisation given to the text form. A null
// document fails as a missing fragment does.
int add_node(int session, const std::string &xpath, owned_doc fragment, int position = -1);
int add_node(int session, write_mode mode, const std::string &xpath, owned_doc fragment, int position = -1);
int add_node_direct(int session, const std::string &xpath, owned_doc fragment, int position = -1);

}  // namespace kit

// ---- list items in order, by position
namespace kit {

// The number of children of `list` named `item`, from its name index, and
// the i-th of them (0-based), each in O(log n) with no copy of the list;
// -1 (nullptr) when the index cannot answer: the caller walks the list.
// Valid until the next change.
int count_named(xmlNodePtr list, const char *item);
xmlNodePtr nth_named(xmlNodePtr list, const char *item, size_t i);

}  // namespace kit

// ---- the policy ordering of the C interface
namespace kit {

// Gives the C interface's ordering calls (mgmtapi_policy_sort*, the named
// proxy actions) their entries; all-or-nothing, recorded when refused.
bool register_policy_ordering(int (*policy_sort_all)(int, int, int, const char *),
                              int (*ipsec_action_sort_all)(int, int),
                              int (*proxy_action_gav_set)(int, const char *, int));

}  // namespace kit

// ---- platform text queries
namespace kit {

// The platform's answer to a text query (query 2: an interface's address,
// asked with its number in decimal); nullopt when it answers nothing, as it
// always does off the appliance.
std::optional<std::string> platform_query_text(int query, const char *argument);

}  // namespace kit

// ---- fragments built as trees
namespace kit {

// A fragment built with the tree API (texts escaped by it), for add_node and
// the like; `ok` turns false at the first node that cannot be made, and the
// adds after it do nothing.
struct tree_fragment {
    owned_doc doc;
    xmlNodePtr root = nullptr;
    bool ok = true;

    explicit tree_fragment(const char *name) : doc(xmlNewDoc(BAD_CAST "1.0")) {
        if (doc) root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST name, nullptr);
        if (root) xmlDocSetRootElement(doc.get(), root);
        ok = root != nullptr;
    }
    // A child of `parent` (the root for nullptr) holding `text`.
    xmlNodePtr add(xmlNodePtr parent, const char *name, const char *text = nullptr) {
        if (!ok) return nullptr;
        xmlNodePtr node = xmlNewTextChild(parent ? parent : root, nullptr, BAD_CAST name, BAD_CAST text);
        if (node == nullptr) ok = false;
        return node;
    }
    xmlNodePtr add(xmlNodePtr parent, const char *name, const std::string &text) {
        return add(parent, name, text.c_str());
    }
};

// The fragment as text (its root element, no declaration); nullopt when it
// could not be made.
std::optional<std::string> tree_text(const tree_fragment &fragment);
// The one-element fragment <name>text</name>, the text escaped.
std::optional<std::string> element_text(const char *name, const std::string &text);

}  // namespace kit

// ---- release conversion
struct conversion_request;
namespace kit {

// The conversion session of one call: the source file parsed as the one
// configuration (0, or -1 with the reason in `reason` when given, one line
// naming the file), the document written to the request's destination
// (atomically), the session closed. Writes in it skip validation and the
// change log.
int conversion_open(int session, const char *source_path, std::string *reason = nullptr);
int conversion_save(int session, conversion_request *request);
int conversion_close(int session, conversion_request *request);
// True when any session is open, the converting id's own included: the
// conversion replaces the one document that session works on.
bool session_open();

// The texts the conversion hands back in its request: each a new text the
// caller releases with mgmtapi_free. A text the library stored earlier in
// the same call is released when it is replaced; a text the caller put
// there is never released (it is replaced, or kept by the "if none" form).
void conversion_error(conversion_request *request, const std::string &text);
void conversion_error_if_none(conversion_request *request, const std::string &text);
void conversion_info(conversion_request *request, const std::string &text);
// Appended to the error text on a line of its own (the text itself when
// there is none).
void conversion_error_line(conversion_request *request, const std::string &line);
// Appended to the information text on a line of its own.
void conversion_info_line(conversion_request *request, const std::string &line);
// Forgets which texts the library stored and the counters of the running
// conversion (the end of a call).
void conversion_texts_handed_over();

// The next number (1, 2, ...) of a counter of the running conversion: names
// a conversion derives are the same whenever the same file is converted.
long long conversion_next(const std::string &counter);

// The string values of the nodes `xpath` selects, in document order: what a
// step walks when its writes may free the nodes (with the journal off a
// removed node is freed at once, so a step never keeps nodes across writes).
std::vector<std::string> snapshot_texts(const built_xpath &xpath);

// A table of the conversion's model-dependent rules: rows of {model name (or
// name prefix), value} in the order of the project's table file,
// model_tables_dir()/model-tables.txt, read once for each directory.
struct model_row {
    std::string model;
    long long value;
};
class model_table {
public:
    explicit model_table(std::vector<model_row> rows) : rows_(std::move(rows)) {}
    const std::vector<model_row> &rows() const { return rows_; }
    // The value of the first row equal to `model` (letter case counts);
    // nullopt for none or no model.
    std::optional<long long> exact(const char *model) const;
    // The value of the first row whose name `model` begins with, letter case
    // ignored; nullopt for none or no model.
    std::optional<long long> prefix(const char *model) const;

private:
    std::vector<model_row> rows_;
};
// The table of that name; nullptr when the file cannot be read, has a
// malformed line or lacks the table, after storing the reason as the
// request's error text.
const model_table *model_table_for(conversion_request *request, std::string_view table);
// True when a row of any table names `model`, or what follows `family` at
// its start: the name itself or its beginning, letter case ignored. False
// too when the tables cannot be read (nothing is reported).
bool model_in_tables(const char *model, std::string_view family);

}  // namespace kit

// ---- the configuration under validation
namespace kit {

// Registers `doc` (the caller keeps it) as the session's candidate while the
// scope lives, so that get_for_validation reads it; the registration ends
// with the scope, before the caller frees the document. registered() is
// false when the session has no slot (nothing was registered).
class candidate_scope {
public:
    candidate_scope(int session, xmlDocPtr doc);
    ~candidate_scope();
    candidate_scope(const candidate_scope &) = delete;
    candidate_scope &operator=(const candidate_scope &) = delete;
    bool registered() const { return registered_; }

private:
    int session_;
    xmlDocPtr previous_ = nullptr;
    bool registered_ = false;
};

}  // namespace kit

// ---- checks of a call's end state
namespace kit {

// One change a caller's call made, as the checks of its end state see it. A
// removed node is a detached tree, readable while the check runs, and
// `parent` the element it stood under; a replaced root is removed with no
// parent, and the root that took its place is added. A moved node stays in
// the configuration; `parent` is where it stood before.
struct call_change {
    enum kind_t { ADDED, REMOVED, MOVED } kind;
    xmlNodePtr node;
    xmlNodePtr parent;
};
// Gives the end-state check `name` its callback: it runs when a caller's
// journaled call is about to succeed (never in a conversion session), with
// the call's changes in the order made. Non-zero, after the reasons are in
// the session's list, takes the whole call back. Registered while the
// library loads; a null check is recorded as a registration that did not
// take.
using end_state_check = int (*)(int session, const std::vector<call_change> &changes);
bool register_end_state_check(const char *name, end_state_check check);
// Whether validation is off (SKIP_VALIDATION set), as the validation front
// end tests it.
bool validation_skipped();

}  // namespace kit

// ---- records kept across calls
namespace kit {

// Records of stored nodes kept between calls by a cache the journal keeps
// in step (kit::observe_changes): they live in the store's own memory, which
// a commit's renewal of the binding heap leaves alone, until clear() or the
// store's end. A record is never released alone: the cache drops its
// pointer and clears the store once most of what it holds is dropped.
class record_store {
public:
    record_store();
    ~record_store();
    record_store(const record_store &) = delete;
    record_store &operator=(const record_store &) = delete;

    // A record of type R decoded from `node` (root tag `root_tag`) into
    // `*out`: 0, or the binding status with the failure reported as
    // record<R>::decode reports it to `report_session`.
    template <typename R>
    int decode(const binding_ops &ops, const char *root_tag, xmlNodePtr node, int report_session, R **out) {
        void *record = nullptr;
        const int status = decode_node(sizeof(R), ops, root_tag, node, report_session, &record);
        *out = status == 0 ? static_cast<R *>(record) : nullptr;
        return status;
    }
    // Every record of the store becomes invalid.
    void clear();

private:
    int decode_node(size_t size, const binding_ops &ops, const char *root_tag, xmlNodePtr node, int report_session,
                    void **out);
    void *heap_;
};

}  // namespace kit
