#include "mgmtapi/kit/handler_kit.h"

#include <cstdio>
#include <cstring>

#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/config_edit.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/platform/platform.h"

namespace kit {

namespace {

std::optional<std::string> taken(char *text) {
    if (text == nullptr) return std::nullopt;
    std::string copy = text;
    std::free(text);
    return copy;
}

// A write whose XPath could not be built.
int unbuilt(int session) {
    error(session, ERR_XPATH, "An XPath could not be built from its values");
    return -1;
}

}  // namespace

// ---- XPaths -----------------------------------------------------------------

bool xpath_arg::append_to(std::string &out) const {
    if (is_number_) {
        out += std::to_string(number_);
        return true;
    }
    if (missing_) return false;
    std::optional<std::string> literal = xpath_literal(text_);
    if (!literal) return false;
    out += *literal;
    return true;
}

built_xpath xpath(const char *pattern, std::initializer_list<xpath_arg> args) {
    if (pattern == nullptr) return {};
    std::string out;
    auto next = args.begin();
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (p[0] == '{' && p[1] == '}') {
            if (next == args.end() || !next->append_to(out)) return {};
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    if (next != args.end()) return {};
    return built_xpath(std::move(out));
}

std::optional<std::string> xpath_literal(std::string_view value) {
    std::string text(value);
    std::string out;
    if (!::xpath_literal(text, out)) return std::nullopt;
    return out;
}

selection::selection(xmlDocPtr doc, const std::string &xpath) : nodes_(new xpath_select(doc, xpath.c_str())) {}
selection::~selection() { delete static_cast<xpath_select *>(nodes_); }
int selection::size() const { return static_cast<xpath_select *>(nodes_)->size(); }
xmlNodePtr selection::operator[](int i) const { return (*static_cast<xpath_select *>(nodes_))[i]; }

// ---- Registration -----------------------------------------------------------

bool register_object(const abs_object_ops &callbacks) { return object_table_register(callbacks); }
bool register_hook(const section_hook_ops &callbacks) { return hook_table_register(callbacks); }
bool register_validator(const char *element,
                        int (*validate)(int, const char *, const char *, char *, const char *)) {
    return validator_table_register(element, validate);
}

// ---- Sessions ---------------------------------------------------------------

xmlDocPtr document() { return config_document(); }
int operation(int session) { return session_get_operation(session); }
void set_operation(int session, int kind) { session_set_operation(session, kind); }
bool is_conversion(int session) { return session_is_conversion(session) != 0; }
int policy_position(int session, int index) { return _get_policy_position(session, index); }
void set_policy_position(int session, int index, int value) { session_set_positions(session, index, value); }
const char *platform_text(int session) { return session_platform_text(session); }
const char *os_release(int session) { return session_os_release(session); }

// ---- Reads ------------------------------------------------------------------

std::optional<std::string> get(int session, const std::string &xpath) {
    return taken(_mgmtapi_get(session, xpath.c_str()));
}
std::optional<std::string> get_direct(int session, const std::string &xpath) {
    return taken(_mgmtapi_get_direct(session, xpath.c_str()));
}
std::optional<std::string> get_for_validation(int session, const std::string &xpath) {
    return taken(config_get_for_validation(session, xpath.c_str()));
}
std::optional<std::string> get_default(const std::string &xpath) {
    return taken(_mgmtapi_get_default(xpath.c_str()));
}
int count(int session, const std::string &xpath) { return xpath_count(session, xpath.c_str()); }
bool exists(int session, const std::string &xpath) { return xpath_exists(session, xpath.c_str()) == 0; }
bool object_exists(int session, const std::string &xpath) { return ::object_exists(session, xpath.c_str()) == 0; }
int position(int session, const std::string &xpath) { return mgmtapi_get_position(session, xpath.c_str()); }
const char *list_item_tag(const std::string &xpath) { return xpath_list_item_tag(xpath.c_str()); }

// ---- Writes -----------------------------------------------------------------

int add(int session, const std::string &xpath, const std::string &xml, int position) {
    return mgmtapi_add(session, xpath.c_str(), xml.c_str(), position);
}
int add_direct(int session, const std::string &xpath, const std::string &xml, int position) {
    return mgmtapi_add_direct(session, xpath.c_str(), xml.c_str(), position);
}
int add_internal(int session, const std::string &xpath, const std::string &xml, int position) {
    return config_add_internal(session, xpath.c_str(), xml.c_str(), position);
}
int add_if_absent(int session, const std::string &parent_xpath, const std::string &node_xpath,
                  const std::string &xml) {
    return config_add_if_absent(session, parent_xpath.c_str(), node_xpath.c_str(), xml.c_str());
}
int update(int session, const std::string &xpath, const std::string &xml) {
    return mgmtapi_update(session, xpath.c_str(), xml.c_str());
}
int update_direct(int session, const std::string &xpath, const std::string &xml) {
    return mgmtapi_update_direct(session, xpath.c_str(), xml.c_str());
}
int update_convert(int session, const std::string &xpath, const std::string &xml) {
    return mgmtapi_update_convert(session, xpath.c_str(), xml.c_str());
}
int update_or_add(int session, const std::string &xpath, const std::string &xml) {
    return mgmtapi_update_add(session, xpath.c_str(), xml.c_str());
}
int insert(int session, const std::string &xpath, const std::string &xml) {
    return mgmtapi_insert(session, xpath.c_str(), xml.c_str());
}
int move(int session, const std::string &xpath, int from, int to) {
    return mgmtapi_move(session, xpath.c_str(), from, to);
}
int remove(int session, const std::string &xpath) { return mgmtapi_delete(session, xpath.c_str()); }
int remove_direct(int session, const std::string &xpath) { return mgmtapi_delete_direct(session, xpath.c_str()); }
int remove_internal(int session, const std::string &xpath) { return config_delete_internal(session, xpath.c_str()); }

int add(int session, const built_xpath &xpath, const std::string &xml, int position) {
    return xpath ? add(session, *xpath, xml, position) : unbuilt(session);
}
int update(int session, const built_xpath &xpath, const std::string &xml) {
    return xpath ? update(session, *xpath, xml) : unbuilt(session);
}
int remove(int session, const built_xpath &xpath) {
    return xpath ? remove(session, *xpath) : unbuilt(session);
}

// ---- Errors -----------------------------------------------------------------

void error(int session, int error_class, const char *format, ...) {
    va_list args;
    va_start(args, format);
    mgmt_err_vprintf(session, error_class, format, args);
    va_end(args);
}

void catalogue(int session, int number, fmt_args args) { mgmt_err_catalog(session, number, args); }

// ---- Typed records ----------------------------------------------------------

namespace detail {

void *record_new(size_t size, const binding_ops &ops) {
    void *record = _mgmtapi_mem_alloc(size);
    if (record != nullptr && ops.init != nullptr && _mgmtapi_new_cobj(ops.init, record) != 0) return nullptr;
    return record;
}

void record_release(void *record, const binding_ops &ops) {
    if (record != nullptr && ops.release != nullptr) _mgmtapi_free_cobj(ops.release, record);
}

int record_decode(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                  int report_session) {
    if (record == nullptr) return MGMT_BIND_NO_MEMORY;
    if (report_session >= 0)
        return _mgmtapi_xml2c_4validate(report_session, ops.decode, ops.init, root_tag, xml.c_str(), record);
    return _mgmtapi_xml2c(ops.decode, ops.init, root_tag, xml.c_str(), static_cast<int>(xml.size()), record);
}

std::optional<std::string> record_encode(const void *record, const binding_ops &ops, const char *root_tag) {
    if (record == nullptr) return std::nullopt;
    char *xml = nullptr;
    if (_mgmtapi_c2xml(ops.encode, root_tag, record, &xml, nullptr) != 0) return std::nullopt;
    std::string text = xml;
    mgmtapi_free(xml);
    // The text starts with the blank that stands for the XML declaration.
    size_t start = text.find('<');
    return start == std::string::npos ? text : text.substr(start);
}

}  // namespace detail

char *heap_strdup(const char *text) { return ctx_strdup(text); }
void *heap_alloc(size_t size) { return _mgmtapi_mem_alloc(size); }

// ---- Secrets ----------------------------------------------------------------

std::optional<std::string> password_crypt(const char *text, cipher_direction direction) {
    if (text == nullptr) return std::nullopt;
    if (cipher_fn stand_in = password_cipher_stand_in()) return stand_in(text, direction);
    const char *converted = config_password_crypt(text, direction);
    if (converted == nullptr) return std::nullopt;
    return std::string(converted);
}

std::optional<std::string> password_encode(const char *text) {
    if (text == nullptr) return std::nullopt;
    if (cipher_fn stand_in = password_cipher_stand_in()) return stand_in(text, ENCIPHER);
    char *encoded = nullptr;
    if (config_password_encode(text, &encoded) != 0 || encoded == nullptr) {
        std::free(encoded);
        return std::nullopt;
    }
    return taken(encoded);
}

}  // namespace kit

// ---- VPN builders, address items, reference checks and queries ------------

#include "mgmtapi/core/support/interface_modules.h"
#include "mgmtapi/core/support/value_checks.h"
#include "mgmtapi/core/support/xml_input.h"

namespace kit {

void doc_deleter::operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }

owned_doc parse(std::string_view text) {
    unique_doc doc = xml_parse_text(text.data(), text.size(), 0, nullptr);
    return owned_doc(doc.release());
}

std::optional<std::string> get(int session, const built_xpath &xpath) {
    if (!xpath) {
        unbuilt(session);
        return std::nullopt;
    }
    return get(session, *xpath);
}

std::optional<std::string> get_direct(int session, const built_xpath &xpath) {
    if (!xpath) {
        unbuilt(session);
        return std::nullopt;
    }
    return get_direct(session, *xpath);
}

bool exists(int session, const built_xpath &xpath) {
    if (!xpath) return unbuilt(session) == 0;
    return exists(session, *xpath);
}

bool object_exists(int session, const built_xpath &xpath) {
    if (!xpath) return unbuilt(session) == 0;
    return object_exists(session, *xpath);
}

int remove_direct(int session, const built_xpath &xpath) {
    return xpath ? remove_direct(session, *xpath) : unbuilt(session);
}

void *item_new(size_t size, mgmt_init_fn init) {
    void *item = _mgmtapi_mem_alloc(size);
    if (item != nullptr && init != nullptr && _mgmtapi_new_cobj(init, item) != 0) return nullptr;
    return item;
}

int item_append(mgmt_append_fn append, void *list, void *item) {
    if (item == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return _mgmtapi_append_cobj(append, list, item);
}

int element_too_long(int session, const char *element, size_t length, int maximum) {
    return element_too_long_report(session, element, length, maximum);
}

int platform_query_int(int query, const char *argument) { return ::platform_query_int(query, argument); }
int platform_is_10g(int port) { return ::platform_is_10g(port); }
int platform_media_speed(const char *link_speed) { return ::platform_media_speed(link_speed); }

const char *platform_list_text(int session, int index) {
    mgmt_session *s = session_slot(session);
    if (s == nullptr || index < 0 || static_cast<size_t>(index) >= s->platform_list.size()) return nullptr;
    return s->platform_list[static_cast<size_t>(index)].c_str();
}

int model_is_virtual(const char *family) { return ::model_is_virtual(family); }

std::optional<interface_port> interface_port_find(int session, int number) {
    mgmt_session *s = session_slot(session);
    if (s == nullptr) return std::nullopt;
    const interface_module_entry *entry = interface_module_find(&s->interface_modules, number);
    if (entry == nullptr) return std::nullopt;
    return interface_port{entry->number, entry->module_type, entry->kind, entry->configured};
}


int record_init(void *record, mgmt_init_fn init) {
    if (record == nullptr || init == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return _mgmtapi_new_cobj(init, record);
}

int record_decode_into(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                       int report_session) {
    if (record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    int status = record_init(record, ops.init);
    if (status != 0) return status;
    return detail::record_decode(record, ops, root_tag, xml, report_session);
}

int list_append(mgmt_append_fn append, void *list, void *item) {
    if (append == nullptr || list == nullptr || item == nullptr) return -1;
    return _mgmtapi_append_cobj(append, list, item);
}

std::string default_ikev2_psk() { return platform_default_psk(); }

}  // namespace kit

// ---- abstract aliases and users

namespace kit {

int xpath_check(int session, const std::string &xpath) { return ::xpath_check(session, xpath.c_str()); }

}  // namespace kit

// ---- password cipher stand-in

namespace kit {

namespace {
cipher_fn cipher_stand_in = nullptr;
}

void password_cipher_override(cipher_fn cipher) { cipher_stand_in = cipher; }
cipher_fn password_cipher_stand_in() { return cipher_stand_in; }

}  // namespace kit

// ---- policy ordering

#include "mgmtapi/core/write/edit_journal.h"

namespace kit {

reorder::reorder(int session) : transaction_(new edit_transaction(!session_is_conversion(session))) {}

reorder::~reorder() { delete static_cast<edit_transaction *>(transaction_); }

void reorder::move(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before) {
    if (node == nullptr || parent == nullptr || node == before) return;
    journal_move(node, parent, before);
}

int reorder::finish(int result) { return static_cast<edit_transaction *>(transaction_)->finish(result); }

}  // namespace kit

// ---- names of a list by prefix

#include "mgmtapi/core/read/name_index.h"

namespace kit {

std::optional<std::vector<std::string>> names_with_prefix(const std::string &list_xpath, const std::string &prefix) {
    const char *item = list_item_tag(list_xpath);
    if (item == nullptr) return std::nullopt;
    xpath_select list(config_document(), list_xpath.c_str());
    if (list.size() != 1) return std::nullopt;
    std::vector<std::string> names;
    if (!name_index::names_with_prefix(list[0], item, prefix, names)) return std::nullopt;
    return names;
}

}  // namespace kit

// ---- list items through the name index

namespace kit {

const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, const char *item) {
    return name_index::children_named(list, item);
}

std::optional<xmlNodePtr> item_by_name(xmlNodePtr list, const char *item, const std::string &name) {
    std::vector<xmlNodePtr> found;
    if (list == nullptr || item == nullptr || !name_index::lookup(list, name, found)) return std::nullopt;
    xmlNodePtr first = nullptr;
    for (xmlNodePtr node : found) {
        if (node->ns != nullptr || std::strcmp(reinterpret_cast<const char *>(node->name), item) != 0) continue;
        if (first != nullptr) return std::nullopt;  // several of one name: the walk knows their order
        first = node;
    }
    return first;
}

int element_position(xmlNodePtr node) { return node == nullptr ? 0 : ::element_position(node); }

}  // namespace kit

// ---- the current request's parsed fragment

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/state/request.h"

namespace kit {

xmlNodePtr request_fragment(const char *xml) {
    const request *r = current_request();
    if (r == nullptr || xml == nullptr || r->fragment == nullptr || r->fragment_text != xml) return nullptr;
    return r->fragment;
}

namespace detail {

const void *request_record(size_t size, const binding_ops &ops, const char *root_tag, const char *xml) {
    xmlNodePtr root = request_fragment(xml);
    const request *r = current_request();
    if (root == nullptr || r->records == nullptr || ops.decode == nullptr) return nullptr;
    const void *type = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(ops.decode));
    auto same_tag = [&](const char *tag) {
        return tag == root_tag || (tag != nullptr && root_tag != nullptr && std::strcmp(tag, root_tag) == 0);
    };
    for (const request_records::entry &e : r->records->entries)
        if (e.type == type && same_tag(e.root_tag)) return e.decoded ? e.record.get() : nullptr;
    void *record = record_new(size, ops);
    if (record == nullptr) return nullptr;
    std::unique_ptr<void, std::function<void(void *)>> owned(record, [ops](void *p) { record_release(p, ops); });
    bool decoded = engine::decode_node(ops.decode, ops.init, root, root_tag, record) == 0;
    r->records->entries.push_back({type, root_tag, std::move(owned), decoded});
    return decoded ? record : nullptr;
}

}  // namespace detail
}  // namespace kit
