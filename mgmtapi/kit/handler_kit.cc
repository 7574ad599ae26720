/*
 * Gives handlers a C++ surface over the configuration core: XPaths built from values, reads,
 * writes, typed records, secrets and request state. A handler typically builds an XPath, reads or
 * decodes what it selects, changes the record, encodes it and writes it back. Texts the core
 * allocates become std::string values, and fragments passed as trees change owner on the way in.
 * An XPath that could not be built is refused here, before the core is called. Much of the code
 * relies on state it does not hold itself: the library's state, the session's slot and the request
 * now running.
 */
#include "mgmtapi/kit/handler_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/config_edit.h"
#include "mgmtapi/core/write/secret_net.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/xml_compare.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/platform/library_platform.h"

namespace kit {

namespace {

// Takes over a malloc'd text from the core. A null pointer becomes nullopt, so "no answer" stays
// distinct from an empty answer.
std::optional<std::string> taken(char *text) {
    if (text == nullptr) return std::nullopt;
    // Released however the copy ends (a failed allocation throws).
    const std::unique_ptr<char, void (*)(void *)> held(text, std::free);
    return std::string(text);
}

// A write whose XPath could not be built.
int unbuilt(int session) {
    // Reported here for the overloads that take a built_xpath, so that they refuse alike and the
    // -1 is always accompanied by an error on the session.
    error(session, ERR_XPATH, "An XPath could not be built from its values");
    return -1;
}

}  // namespace

// ---- XPaths -----------------------------------------------------------------

bool xpath_arg::append_to(std::string &out) const {
    // Appends one value in a form that XPath reads as a single literal. A number goes out bare, so
    // 5 gives 5, while the text "5" gives '5'. On false the pattern as a whole is given up.
    if (is_number_) {
        out += std::to_string(number_);
        return true;
    }
    // A missing value fails instead of turning into an empty text, which would be a valid
    // comparison that selects something else.
    if (missing_) return false;
    // A text without an apostrophe is quoted in apostrophes, in place.
    if (text_.find('\'') == std::string_view::npos) {
        // The finished XPath is passed on as a C string, so an embedded NUL would cut it short.
        if (text_.find('\0') != std::string_view::npos) return false;
        out += '\'';
        out.append(text_.data(), text_.size());
        out += '\'';
        return true;
    }
    // XPath 1.0 has no escape inside a literal, so a text with an apostrophe needs another form,
    // which the core's helper works out.
    std::optional<std::string> literal = xpath_literal(text_);
    if (!literal) return false;
    out += *literal;
    return true;
}

// Replaces each {} with the next argument. For example "/a/b[name={}]" with the text "x" gives
// "/a/b[name='x']". The result is unbuilt when the pattern is null, when a value cannot be
// written, or when the number of places and arguments differ. Callers write no quotes around a
// place, because append_to adds them.
built_xpath xpath(const char *pattern, std::initializer_list<xpath_arg> args) {
    if (pattern == nullptr) return {};
    std::string out;
    auto next = args.begin();
    // The pattern's text between the places goes out a run at a time.
    const char *run = pattern;
    const char *p = pattern;
    for (; *p != '\0'; ++p) {
        if (p[0] == '{' && p[1] == '}') {
            out.append(run, static_cast<size_t>(p - run));
            if (next == args.end() || !next->append_to(out)) return {};
            ++next;
            // Steps onto the closing brace; the loop's own increment then passes it, and the next
            // run starts just behind.
            ++p;
            run = p + 1;
        }
    }
    out.append(run, static_cast<size_t>(p - run));
    // Arguments left over mean that pattern and call do not belong together, so no XPath is given
    // at all.
    if (next != args.end()) return {};
    return built_xpath(std::move(out));
}

std::optional<std::string> xpath_literal(std::string_view value) {
    std::string text(value);
    std::string out;
    if (!::xpath_literal(text, out)) return std::nullopt;
    return out;
}

// The node set is held through an untyped pointer and cast back to xpath_select in each member;
// the destructor has to use that same type.
selection::selection(xmlDocPtr doc, const std::string &xpath) : nodes_(new xpath_select(doc, xpath.c_str())) {}
selection::~selection() { delete static_cast<xpath_select *>(nodes_); }
int selection::size() const { return static_cast<xpath_select *>(nodes_)->size(); }
xmlNodePtr selection::operator[](int i) const { return (*static_cast<xpath_select *>(nodes_))[i]; }

const std::vector<xmlNodePtr> *delete_selection(const char *xpath) { return ::delete_selection(xpath); }

// ---- Registration -----------------------------------------------------------

bool register_object(const abs_object_ops &callbacks) { return object_table_register(callbacks); }
bool register_hook(const section_hook_ops &callbacks) { return hook_table_register(callbacks); }
bool register_validator(const char *element,
                        int (*validate)(int, const char *, const char *, char *, const char *)) {
    return validator_table_register(element, validate);
}

// ---- Sessions ---------------------------------------------------------------

xmlDocPtr document() { return config_document(); }

// Counted as libxml2's failed allocations are: whatever read it fails.
void nameless_element_met() { ++libxml_memory_failure_count(); }

// Null both when there is no document and when its root is some other element, so callers need a
// single test.
xmlNodePtr profile_root() {
    xmlDocPtr doc = config_document();
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    return root != nullptr && plain_element(root, "profile") ? root : nullptr;
}
// Finds a list directly under the profile by walking the root's children, without evaluating an
// XPath. The answer is the number of elements of that name, with the first of them in `first`.
// "/profile/abs-policy-list" qualifies; "/profile/a/b" or a path with a predicate gives -1, which
// means that the caller has to evaluate the path. On -1 `first` is not written.
int profile_lists(const std::string &list_xpath, xmlNodePtr *first) {
    static const std::string kRoot = "/profile/";
    // The path must be longer than the prefix, so "/profile/" without a name is refused too.
    if (list_xpath.size() <= kRoot.size() || list_xpath.compare(0, kRoot.size(), kRoot) != 0) return -1;
    for (size_t i = kRoot.size(); i < list_xpath.size(); ++i) {
        const char c = list_xpath[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return -1;
    }
    // A name starts with a letter or an underscore; anything else is the
    // engine's to judge.
    const char lead = list_xpath[kRoot.size()];
    if ((lead >= '0' && lead <= '9') || lead == '-') return -1;
    const char *name = list_xpath.c_str() + kRoot.size();
    int count = 0;
    *first = nullptr;
    xmlNodePtr root = profile_root();
    for (xmlNodePtr c = root != nullptr ? root->children : nullptr; c != nullptr; c = c->next)
        if (plain_element(c, name) && count++ == 0) *first = c;
    // Zero is a real answer, "no such list", unlike the -1 above.
    return count;
}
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
// Has three outcomes: nullopt when the defaults could not be read, a null node when they were read
// and hold no such element, and otherwise the element. Callers should test the optional before the
// pointer.
std::optional<xmlNodePtr> default_element(const std::string &xpath) {
    bool unread = false;
    xmlNodePtr node = config_default_element(xpath.c_str(), &unread);
    if (unread) return std::nullopt;
    return node;
}
int count(int session, const std::string &xpath) { return xpath_count(session, xpath.c_str()); }
// The core answers 0 for "present", so the status is turned round; any other status, an error
// included, reads as absent.
bool exists(int session, const std::string &xpath) { return xpath_exists(session, xpath.c_str()) == 0; }
bool object_exists(int session, const std::string &xpath) { return ::object_exists(session, xpath.c_str()) == 0; }
bool item_exists(int session, const std::string &list_xpath, const char *item, const char *key,
                 const std::string &value) {
    return object_item_exists(session, list_xpath.c_str(), item, key, value) == 0;
}
bool item_exists(int session, const char *list_xpath, const char *item, const char *key, const std::string &value) {
    return object_item_exists(session, list_xpath, item, key, value) == 0;
}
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

// The overloads for a built_xpath check it first: dereferencing an unbuilt one would have no value
// to give.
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

// Allocates a record and brings it to its initial state. Null means that either step failed, so a
// caller never sees a record that is allocated but not initialised. A type without an init
// function is handed out as allocated.
void *record_new(size_t size, const binding_ops &ops) {
    void *record = _mgmtapi_mem_alloc(size);
    if (record != nullptr && ops.init != nullptr && _mgmtapi_new_cobj(ops.init, record) != 0) return nullptr;
    return record;
}

void record_release(void *record, const binding_ops &ops) {
    if (record != nullptr && ops.release != nullptr) _mgmtapi_free_cobj(ops.release, record);
}

// A `report_session` of 0 or more takes the validating form, which is given the session to report
// to. A negative one takes the plain form, and the caller has just the status to go by.
int record_decode(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                  int report_session) {
    if (record == nullptr) return MGMT_BIND_NO_MEMORY;
    if (report_session >= 0)
        return _mgmtapi_xml2c_4validate(report_session, ops.decode, ops.init, root_tag, xml.c_str(), record);
    return _mgmtapi_xml2c(ops.decode, ops.init, root_tag, xml.c_str(), static_cast<int>(xml.size()), record);
}

// Nullopt stands for a null record or a failed encoding. The encoder's buffer is held by a
// unique_ptr before the string is built, so it is released even if that copy throws.
std::optional<std::string> record_encode(const void *record, const binding_ops &ops, const char *root_tag) {
    if (record == nullptr) return std::nullopt;
    char *xml = nullptr;
    if (_mgmtapi_c2xml(ops.encode, root_tag, record, &xml, nullptr) != 0) return std::nullopt;
    const std::unique_ptr<char, void (*)(void *)> held(xml, std::free);
    std::string text = xml;
    // The text starts with the blank that stands for the XML declaration.
    size_t start = text.find('<');
    // Keeps the text from the first '<' on. A text without one is returned unchanged, since
    // substr() with npos as its start would throw.
    return start == std::string::npos ? text : text.substr(start);
}

}  // namespace detail

char *heap_strdup(const char *text) { return ctx_strdup(text); }
void *heap_alloc(size_t size) { return _mgmtapi_mem_alloc(size); }

// ---- Secrets ----------------------------------------------------------------

std::optional<std::string> password_crypt(const char *text, cipher_direction direction) {
    return direction == ENCIPHER ? secret_encipher(text) : secret_decipher(text);
}

std::optional<std::string> password_encode(const char *text) {
    if (text == nullptr) return std::nullopt;
    if (cipher_fn stand_in = password_cipher_stand_in()) return stand_in(text, ENCIPHER);
    if (encode_fn stand_in = library().password_encode_stand_in) return stand_in(text);
    char *encoded = nullptr;
    // A status of 0 without a text counts as a failure as well. The platform's buffer goes back
    // through platform_free on both ways out, not through std::free as the core's texts do.
    if (config_password_encode(text, &encoded) != 0 || encoded == nullptr) {
        platform_free(encoded);
        return std::nullopt;
    }
    std::string stored(encoded);
    platform_free(encoded);
    return stored;
}

// Adds the report to the plain form. A null text is nothing to encode and gives nullopt without an
// error, so a caller that has to tell the two apart must look at its own input.
std::optional<std::string> password_encode(int session, const char *text) {
    std::optional<std::string> encoded = password_encode(text);
    if (!encoded && text != nullptr)
        error(session, ERR_GENERAL,
              "The platform's password encoding (config_password_encode) gave no encoded password: an appliance's "
              "platform supplies it");
    return encoded;
}

}  // namespace kit

// ---- VPN builders, address items, reference checks and queries ------------

#include "mgmtapi/core/support/interface_modules.h"
#include "mgmtapi/core/support/value_checks.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/support/xml_output.h"

namespace kit {

void doc_deleter::operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }

// Passes the document from the core's owner type to the kit's, whose deleter calls xmlFreeDoc. The
// result is empty when the parse gave no document.
owned_doc parse(std::string_view text) {
    unique_doc doc = xml_parse_text(text.data(), text.size(), 0, nullptr);
    return owned_doc(doc.release());
}

// Nullopt covers both an unbuilt XPath and a read without an answer; in the first case an error
// has been put on the session.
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
    // unbuilt() returns -1, so the comparison yields false after reporting: a path that cannot be
    // built counts as absent.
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

// Works like record_new for an item that will join a list: null after a failed allocation or a
// failed init, and a null init is skipped.
void *item_new(size_t size, mgmt_init_fn init) {
    void *item = _mgmtapi_mem_alloc(size);
    if (item != nullptr && init != nullptr && _mgmtapi_new_cobj(init, item) != 0) return nullptr;
    return item;
}

// Takes the result of item_new unchecked: a null item comes back as an invalid parameter, not as a
// crash in the append function.
int item_append(mgmt_append_fn append, void *list, void *item) {
    if (item == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return _mgmtapi_append_cobj(append, list, item);
}

int element_too_long(int session, const char *element, size_t length, int maximum) {
    return element_too_long_report(session, element, length, maximum);
}

int platform_query_int(int query, const char *argument) { return ::platform_query_int(query, argument); }

int platform_query_int_kept(int query) {
    library_state &state = library();
    if (auto stand_in = state.platform_int_stand_ins.find(query); stand_in != state.platform_int_stand_ins.end())
        return stand_in->second;
    if (auto kept = state.platform_int_kept.find(query); kept != state.platform_int_kept.end()) return kept->second;
    const int answer = ::platform_query_int(query, nullptr);
    // An answer of 0 is not kept, so the platform is asked again next time; any other answer, a
    // negative one too, stays.
    if (answer != 0) state.platform_int_kept[query] = answer;
    return answer;
}

void platform_query_int_stand_in(int query, int answer) {
    if (answer < 0)
        library().platform_int_stand_ins.erase(query);
    else
        library().platform_int_stand_ins[query] = answer;
}
int platform_is_10g(int port) { return ::platform_is_10g(port); }
int platform_media_speed(const char *link_speed) { return ::platform_media_speed(link_speed); }

// The pointer leads into the session's own list and holds as long as that entry is unchanged. A
// negative index is refused before the cast, which would turn it into a huge number.
const char *platform_list_text(int session, int index) {
    mgmt_session *s = session_slot(session);
    if (s == nullptr || index < 0 || static_cast<size_t>(index) >= s->platform_list.size()) return nullptr;
    return s->platform_list[static_cast<size_t>(index)].c_str();
}

int model_is_virtual(const char *family) { return ::model_is_virtual(family); }

// The values are copied out of the session's entry, so the result does not depend on the session
// staying open.
std::optional<interface_port> interface_port_find(int session, int number) {
    mgmt_session *s = session_slot(session);
    if (s == nullptr) return std::nullopt;
    const interface_module_entry *entry = interface_module_find(&s->interface_modules, number);
    if (entry == nullptr) return std::nullopt;
    return interface_port{entry->number, entry->module_type, entry->kind, entry->configured};
}


// Stricter than record_new: here a missing init function is an error and is not skipped.
int record_init(void *record, mgmt_init_fn init) {
    if (record == nullptr || init == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return _mgmtapi_new_cobj(init, record);
}

// Initialises the caller's own storage before decoding, so what the record held before does not
// mix with the new values. Because of record_init, `ops.init` must be set.
int record_decode_into(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                       int report_session) {
    if (record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    int status = record_init(record, ops.init);
    if (status != 0) return status;
    return detail::record_decode(record, ops, root_tag, xml, report_session);
}

// Gives -1 for a null argument and otherwise the append function's own result. decode_items_into
// treats 0 and below as failure.
int list_append(mgmt_append_fn append, void *list, void *item) {
    if (append == nullptr || list == nullptr || item == nullptr) return -1;
    return _mgmtapi_append_cobj(append, list, item);
}

// Appends by hand a node that refers to `item`, keeping head, tail and count in agreement. On an
// empty list the node becomes both head and tail and the count goes to 1. A false answer leaves
// the list as it was, because the links are changed only after the allocation succeeded.
bool list_push(mgmt_list &list, void *item) {
    if (item == nullptr) return false;
    auto *node = static_cast<mgmt_list_node *>(heap_alloc(sizeof(mgmt_list_node)));
    if (node == nullptr) return false;
    node->data = item;
    node->next = nullptr;
    node->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = node;
    else
        list.head = node;
    list.tail = node;
    ++list.count;
    return true;
}

// Nullopt when the fragment was not built completely, so that a partial tree is not turned into a
// text.
std::optional<std::string> tree_text(const tree_fragment &fragment) {
    if (!fragment.ok || fragment.root == nullptr) return std::nullopt;
    std::string out;
    if (!xml_node_dump(fragment.doc.get(), fragment.root, 0, 0, out)) return std::nullopt;
    return out;
}

bool node_dump(xmlDocPtr doc, xmlNodePtr node, int level, int format, std::string &out) {
    return xml_node_dump(doc, node, level, format, out);
}

std::optional<std::string> node_text(xmlDocPtr doc, xmlNodePtr node, int level, int format) {
    std::string out;
    if (!xml_node_dump(doc, node, level, format, out)) return std::nullopt;
    return out;
}

// The copy is released from its owner: the caller must link it into a tree or free it.
xmlNodePtr node_copy(xmlNodePtr node, xmlDocPtr doc) { return xml_copy_whole(node, doc).release(); }
bool same_read_tree(xmlNodePtr read, xmlNodePtr given) {
    return read != nullptr && given != nullptr && ::same_read_tree(read, given);
}
bool write_changes_secret(xmlNodePtr node) { return node != nullptr && secret_net_would_change(node); }

std::optional<std::string> element_text(const char *name, const std::string &text) {
    tree_fragment fragment(name);
    // The text is added as raw characters, so callers pass it unescaped; an ampersand in a name
    // goes in as it is.
    if (fragment.ok) xmlNodeAddContentLen(fragment.root, BAD_CAST text.data(), static_cast<int>(text.size()));
    return tree_text(fragment);
}

// Builds a document with a single element and its text, without parsing. It accepts tabs, newlines
// and the bytes 0x20 to 0x7F; other bytes, a carriage return among them, give null, as do a null
// name and a failed allocation.
owned_doc element_tree(const char *name, const std::string &text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n'))
            return nullptr;
    owned_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc || name == nullptr) return nullptr;
    if (xmlDocPtr configuration = document(); configuration != nullptr && configuration->dict != nullptr) {
        // The new document uses the configuration's dictionary. This has to happen before the root
        // is created, because the root's name is taken from the dictionary the document has at
        // that moment.
        doc->dict = configuration->dict;
        // xmlFreeDoc drops one reference to the dictionary; without this extra one, freeing the
        // small tree would take away a reference that belongs to the configuration.
        xmlDictReference(doc->dict);
    }
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST name, nullptr);
    if (root == nullptr || root->name == nullptr) return nullptr;
    xmlDocSetRootElement(doc.get(), root);
    if (!text.empty()) {
        xmlNodeAddContentLen(root, BAD_CAST text.data(), static_cast<int>(text.size()));
        // Success is judged by the tree itself: a text was asked for, so a missing child or
        // missing content means that an allocation failed.
        if (root->children == nullptr || root->children->content == nullptr) return nullptr;
    }
    return doc;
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
std::optional<std::string> through_stand_in(const char *text, int direction) {
    return password_cipher_stand_in()(text, direction == 0 ? ENCIPHER : DECIPHER);
}
}  // namespace

void password_cipher_override(cipher_fn cipher) {
    // Kept as a generic function pointer and cast back to cipher_fn before use; calling it through
    // any other type would be undefined.
    library().password_cipher_stand_in = reinterpret_cast<void (*)()>(cipher);
    secret_cipher_override(cipher != nullptr ? through_stand_in : nullptr);
}
cipher_fn password_cipher_stand_in() { return reinterpret_cast<cipher_fn>(library().password_cipher_stand_in); }
void password_encode_override(encode_fn encode) { library().password_encode_stand_in = encode; }

}  // namespace kit

// ---- policy ordering

#include "mgmtapi/core/write/edit_journal.h"

namespace kit {

// Opens one edit transaction that covers the moves made until finish(). finish() passes the
// caller's result to the transaction and returns what the transaction makes of it.
reorder::reorder(int session) : transaction_(new edit_transaction(!session_is_conversion(session), session)) {}

reorder::~reorder() { delete static_cast<edit_transaction *>(transaction_); }

// Moves `node` under `parent`, in front of `before`. A missing node or parent, or a node placed
// before itself, changes nothing.
void reorder::move(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before) {
    if (node == nullptr || parent == nullptr || node == before) return;
    // A reorder moves many items of a list: within it, the list's index
    // keeps its names and builds its order again once, when next asked;
    // between lists, both indexes go, built again when next asked, instead
    // of following every move.
    if (node->parent == parent) {
        name_index::reordering(parent);
    } else {
        name_index::forget(parent);
        name_index::forget(node->parent);
        item_lookups_forget();
    }
    // Comes after the index work on purpose: once the node has moved, node->parent names the new
    // list and the old one could no longer be found from it.
    journal_move(node, parent, before);
}

int reorder::finish(int result) { return static_cast<edit_transaction *>(transaction_)->finish(result); }

}  // namespace kit

// ---- names of a list by prefix

#include "mgmtapi/core/read/name_index.h"

namespace kit {

// Nullopt means that the question could not be answered: the path names no item type, does not
// select exactly one list, or the index declines. An empty vector is an answer, namely that no
// name starts with the prefix.
std::optional<std::vector<std::string>> names_with_prefix(const std::string &list_xpath, const std::string &prefix) {
    const char *item = list_item_tag(list_xpath);
    if (item == nullptr) return std::nullopt;
    // Starts as null because profile_lists leaves it alone when it declines the path.
    xmlNodePtr only = nullptr;
    int lists = profile_lists(list_xpath, &only);
    // The path was not a plain list under the profile, so it is evaluated; the node is taken only
    // when it is the single match.
    if (lists < 0) {
        xpath_select list(config_document(), list_xpath.c_str());
        lists = list.size();
        only = lists == 1 ? list[0] : nullptr;
    }
    if (lists != 1) return std::nullopt;
    std::vector<std::string> names;
    if (!name_index::names_with_prefix(only, item, prefix, names)) return std::nullopt;
    return names;
}

}  // namespace kit

// ---- list items through the name index

namespace kit {

const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, const char *item) {
    return name_index::children_named(list, item);
}

// Nullopt means "not decided here", so the caller has to walk the list: an argument was null, the
// index gave no answer, or several items share the name. A null node inside the optional is a firm
// "no such item". Mixing up the two would turn a declined lookup into an absence.
std::optional<xmlNodePtr> item_by_name(xmlNodePtr list, const char *item, const std::string &name) {
    std::vector<xmlNodePtr> found;
    if (list == nullptr || item == nullptr || !name_index::lookup(list, name, found)) return std::nullopt;
    xmlNodePtr first = nullptr;
    for (xmlNodePtr node : found) {
        // The lookup goes by name alone, so elements with another tag or with a namespace are
        // passed over here.
        if (node->ns != nullptr || std::strcmp(reinterpret_cast<const char *>(node->name), item) != 0) continue;
        if (first != nullptr) return std::nullopt;  // several of one name: the walk knows their order
        first = node;
    }
    return first;
}

// With a null list, item or key the answer is false, the same as for a list that does not hold the
// value.
bool list_holds_item(xmlNodePtr list, const char *item, const char *key, const std::string &value,
                     xmlNodePtr except) {
    return list != nullptr && item != nullptr && key != nullptr && ::list_holds(list, item, key, value, except);
}

int element_position(xmlNodePtr node) { return node == nullptr ? 0 : ::element_position(node); }

}  // namespace kit

// ---- shared handler helpers: texts of records, answers, fragments

namespace kit {

// A null `text` clears the field and counts as success; false means that the copy could not be
// allocated, and the field is then null. The old pointer is overwritten, so whoever still needs
// the old text must take it first.
bool set_copy(mgmt_text &field, const char *text) {
    if (text == nullptr) {
        field.text = nullptr;
        return true;
    }
    field.text = heap_strdup(text);
    return field.text != nullptr;
}

// The text goes through "%s", so a percent sign in it is printed as it stands. The fixed -1 lets a
// handler report and return in one statement.
int fail(int session, const char *text) {
    error(session, ERR_GENERAL, "%s", text ? text : "");
    return -1;
}

char *answer(const std::string &text) { return text_dup(text); }

// Nullopt means that nothing was selected or there is no document. A selected element without
// content gives an empty string.
std::optional<std::string> first_text(const built_xpath &xpath) {
    xmlDocPtr doc = document();
    if (!xpath || doc == nullptr) return std::nullopt;
    selection nodes(doc, *xpath);
    if (nodes.empty()) return std::nullopt;
    xmlChar *content = xmlNodeGetContent(nodes[0]);
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

fragment_root root_of(const char *xml) {
    fragment_root root;
    if (xml == nullptr) return root;
    // The running request's own fragment is parsed already: no second parse.
    xmlNodePtr element = request_fragment(xml);
    // Declared outside the branch so that a tree parsed here lives until the element has been read
    // below.
    owned_doc doc;
    if (element == nullptr) {
        doc = parse(xml);
        element = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    }
    if (element == nullptr || element->name == nullptr) return root;
    root.name = reinterpret_cast<const char *>(element->name);
    // True when the root carries attributes or namespace declarations of its own; those of its
    // children are not looked at.
    root.decorated = element->properties != nullptr || element->nsDef != nullptr;
    return root;
}

// Swaps the caller's malloc'd fragment for a copy of `text`. The copy is made first, so `text` may
// have been derived from the old fragment, and on failure the caller still holds the old one.
bool fragment_replace(char **xml, const std::string &text) {
    if (xml == nullptr) return false;
    char *copy = text_dup(text);
    if (copy == nullptr) return false;
    std::free(*xml);
    *xml = copy;
    if (const request *r = current_request()) {
        // A tree noted for the request belonged to the earlier text. It is dropped here so that it
        // cannot be used for a fragment with other contents.
        r->built.reset();
        r->built_text = nullptr;
    }
    return true;
}

// Does the same and also leaves the request the tree of the new text. The caller must pass a tree
// that matches `text`, since the two are not compared. Without a running request the tree is
// simply freed and the text stands alone.
bool fragment_replace_tree(char **xml, const std::string &text, owned_doc tree) {
    if (!fragment_replace(xml, text)) return false;
    const request *r = current_request();
    if (r != nullptr && tree) {
        r->built = std::shared_ptr<xmlDoc>(tree.release(), xmlFreeDoc);
        // Set after the replacement, which clears both members. The tree is tied to the address of
        // the new text, not to its contents.
        r->built_text = *xml;
    }
    return true;
}

std::optional<std::string> encode_record(const void *record, const binding_ops &ops, const char *root_tag) {
    return detail::record_encode(record, ops, root_tag);
}

}  // namespace kit

// ---- abstract-to-concrete XPaths

namespace kit {

// Replaces `from` with `to` in the path's own steps and leaves quoted values as they are. With
// "/abs-" to "/", "/abs-policy[name='/abs-x']" becomes "/policy[name='/abs-x']". Replaced text is
// not scanned again.
std::string rewrite_outside_literals(std::string_view xpath, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(xpath.size());
    char quote = '\0';
    for (size_t i = 0; i < xpath.size();) {
        const char c = xpath[i];
        if (quote != '\0') {
            // Only the quote that opened the literal closes it, so an apostrophe between double
            // quotes is ordinary text.
            if (c == quote) quote = '\0';
            out += c;
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            ++i;
        } else if (!from.empty() && xpath.compare(i, from.size(), from) == 0) {
            out += to;
            // Moves forward by at least one character, because an empty `from` is ruled out by the
            // condition; with one the loop would not end.
            i += from.size();
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The slash is part of the pattern, so the prefix goes only at the start of a step:
// "/profile/abs-policy-list" becomes "/profile/policy-list", while "/my-abs-list" stays.
std::string without_abs(std::string_view xpath) { return rewrite_outside_literals(xpath, "/abs-", "/"); }

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skip_blanks(std::string_view text, size_t &at) {
    while (at < text.size() && is_blank(text[at])) ++at;
}

// One quoted literal at `at`, appended to `out`.
bool take_literal(std::string_view text, size_t &at, std::string &out) {
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return false;
    const char quote = text[at];
    const size_t close = text.find(quote, at + 1);
    if (close == std::string_view::npos) return false;
    // XPath literals have no escapes, so what lies between the quotes is the value itself. `at`
    // moves only once the closing quote has been found.
    out.append(text.substr(at + 1, close - at - 1));
    at = close + 1;
    return true;
}

// A literal or concat(literal, literal, ...) at `at`.
bool take_value(std::string_view text, size_t &at, std::string &out) {
    // The callers pass an `at` no greater than the text's length, which compare() requires: beyond
    // it, the call would throw.
    if (text.compare(at, 6, "concat") != 0) return take_literal(text, at, out);
    at += 6;
    skip_blanks(text, at);
    if (at >= text.size() || text[at] != '(') return false;
    ++at;
    // `parts` counts the literals before the one being read. concat('a') meets its bracket with 0
    // and is refused; concat('it', "'s") meets it with 1 and gives it's. A missing comma, a
    // missing bracket or an argument that is not a literal also ends in false.
    for (int parts = 0;; ++parts) {
        skip_blanks(text, at);
        if (!take_literal(text, at, out)) return false;
        skip_blanks(text, at);
        if (at >= text.size()) return false;
        if (text[at] == ')') {
            ++at;
            return parts >= 1;  // concat takes two arguments at least
        }
        if (text[at] != ',') return false;
        ++at;
    }
}

}  // namespace

// Reads back the value that xpath() wrote for the last step: "/l/policy[name='a']" with the key
// "name" gives a, and a concat() value is joined again. Any other shape gives nullopt, such as a
// number, a position or a combined condition, so callers get a value only when the key alone
// selects the step.
std::optional<std::string> step_name(std::string_view xpath, std::string_view key) {
    if (key.empty() || xpath.empty() || xpath.back() != ']') return std::nullopt;
    // The last step's predicate: its '[' is the last one outside literals.
    size_t open = std::string_view::npos;
    char quote = '\0';
    for (size_t i = 0; i < xpath.size(); ++i) {
        const char c = xpath[i];
        if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            // Overwritten by every further bracket outside a literal, so the last one remains. For
            // "[name='a'][2]" that is the one before the 2, and the key then does not match.
            open = i;
        }
    }
    // A literal still open at the end means that brackets may have been misjudged, so nothing is
    // read from such a path.
    if (quote != '\0' || open == std::string_view::npos) return std::nullopt;
    size_t at = open + 1;
    skip_blanks(xpath, at);
    if (xpath.compare(at, key.size(), key) != 0) return std::nullopt;
    at += key.size();
    skip_blanks(xpath, at);
    // Also rejects longer names that begin with the key: with "name" and [names='a'] the next
    // character is an s and not the equals sign.
    if (at >= xpath.size() || xpath[at] != '=') return std::nullopt;
    ++at;
    skip_blanks(xpath, at);
    std::string value;
    if (!take_value(xpath, at, value)) return std::nullopt;
    skip_blanks(xpath, at);
    // Only the final bracket may be left. In [name='a' or name='b'] the scan stops at "or", and
    // the path is refused instead of answering a.
    if (at != xpath.size() - 1) return std::nullopt;
    return value;
}

}  // namespace kit

// ---- paired refusals

namespace kit {

int root_mismatch(int session, const char *root_tag, const char *found) {
    report_root_mismatch(session, root_tag, found);
    return -1;
}

// Reports one refusal twice from the same arguments: as a formatted text of the value class and as
// the numbered catalogue message. The formatted text passes through "%s", so percent signs in the
// arguments stay literal.
int refuse(int session, int number, const char *text, fmt_args args) {
    error(session, ERR_VALUE, "%s", format_checked(text ? text : "", args).c_str());
    catalogue(session, number, args);
    return -1;
}

}  // namespace kit

// ---- write modes

namespace kit {

int add(int session, write_mode mode, const std::string &xpath, const std::string &xml, int position) {
    return mode == write_mode::INTERNAL ? add_internal(session, xpath, xml, position)
                                        : add(session, xpath, xml, position);
}
// The internal mode of a text update is the convert update, whereas add and remove have internal
// functions of their own. Whatever is not INTERNAL takes the public way.
int update(int session, write_mode mode, const std::string &xpath, const std::string &xml) {
    return mode == write_mode::INTERNAL ? update_convert(session, xpath, xml) : update(session, xpath, xml);
}
int remove(int session, write_mode mode, const std::string &xpath) {
    return mode == write_mode::INTERNAL ? remove_internal(session, xpath) : remove(session, xpath);
}
int add(int session, write_mode mode, const built_xpath &xpath, const std::string &xml, int position) {
    return xpath ? add(session, mode, *xpath, xml, position) : unbuilt(session);
}
int update(int session, write_mode mode, const built_xpath &xpath, const std::string &xml) {
    return xpath ? update(session, mode, *xpath, xml) : unbuilt(session);
}
int remove(int session, write_mode mode, const built_xpath &xpath) {
    return xpath ? remove(session, mode, *xpath) : unbuilt(session);
}

}  // namespace kit

// ---- start-up limits and request-scoped values

#include "mgmtapi/core/state/request.h"

namespace kit {

// Zero stands for "no such session" as well as for a limit that is stored as 0.
int startup_limit_1(int session) {
    const mgmt_session *s = session_slot(session);
    return s ? s->limit_1 : 0;
}
int startup_limit_2(int session) {
    const mgmt_session *s = session_slot(session);
    return s ? s->limit_2 : 0;
}

// Stores a text for the rest of the running request; false when none is running, and then nothing
// is kept. Texts and numbers share the keys, so keeping a number under the same key replaces the
// text.
bool request_keep(const std::string &key, const std::string &text) {
    request_values *values = current_request_values();
    if (values == nullptr) return false;
    (*values)[key] = request_value{false, 0, text};
    return true;
}
bool request_keep(const std::string &key, long long number) {
    request_values *values = current_request_values();
    if (values == nullptr) return false;
    (*values)[key] = request_value{true, number, std::string()};
    return true;
}
// A number kept under the key is not converted: the answer is nullopt, as for a key that was never
// kept.
std::optional<std::string> request_text(const std::string &key) {
    request_values *values = current_request_values();
    if (values == nullptr) return std::nullopt;
    auto found = values->find(key);
    if (found == values->end() || found->second.is_number) return std::nullopt;
    return found->second.text;
}
std::optional<long long> request_number(const std::string &key) {
    request_values *values = current_request_values();
    if (values == nullptr) return std::nullopt;
    auto found = values->find(key);
    if (found == values->end() || !found->second.is_number) return std::nullopt;
    return found->second.number;
}
void request_forget(const std::string &key) {
    if (request_values *values = current_request_values()) values->erase(key);
}

}  // namespace kit

// ---- platform locations

namespace kit {

const char *cert_dir() { return platform_location(LOCATION_CERT_DIR); }
const char *wireguard_key_dir() { return platform_location(LOCATION_WIREGUARD_KEY_DIR); }
const char *model_tables_dir() { return platform_location(LOCATION_MODEL_TABLES_DIR); }

}  // namespace kit

// ---- request chain and registration of whole-configuration checks
#include "mgmtapi/core/state/request.h"

namespace kit {

int request_depth() { return ::request_depth(); }
bool in_row(const char *key) { return request_in_row(key); }
// Goes from the running request outwards, so the innermost row comes first. Requests that run no
// row leave no gap or empty entry.
std::vector<std::string> request_rows() {
    std::vector<std::string> rows;
    for (const request *r = current_request(); r != nullptr; r = r->outer)
        if (r->row != nullptr) rows.emplace_back(r->row);
    return rows;
}
namespace {
// A request of its own that runs the row, current for the scope's life.
struct row_request {
    row_request(int session, const char *key)
        : r(request_of(session, session_slot(session), MGMT_OP_NONE, EDIT_PUBLIC, key, current_request(), key)),
          current(r) {}
    // Must be declared before `current`: members are built in this order and destroyed in reverse,
    // so the request exists before it becomes the current one and outlives that role.
    request r;
    request_scope current;
};
}  // namespace

// The request that is current at this moment is passed in when the new one is made, so scopes have
// to end in the reverse order of their creation.
row_scope::row_scope(int session, const char *key) : state_(new row_request(session, key)) {}
row_scope::~row_scope() { delete static_cast<row_request *>(state_); }

bool register_whole_configuration_check(const char *name, int (*check)(int, xmlDocPtr)) {
    return whole_configuration_check_register(name, check);
}

}  // namespace kit

// ---- names in messages

namespace kit {

// Makes a name printable for a message: valid UTF-8 passes through, while control characters and
// broken bytes turn into hexadecimal escapes, so that a newline shows as \x0A. `limit` counts
// characters, not bytes, and 0 means no limit. With a limit of 3, "abcd" gives "abc..." and "abc"
// stays whole, because the limit is tested only while text remains. An escaped byte counts as one
// character although it prints as four.
std::string message_text(std::string_view text, size_t limit) {
    std::string out;
    size_t characters = 0;
    auto escaped = [&out](unsigned char c) {
        // Room for the backslash, the x, two digits and the terminator.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    };
    for (size_t i = 0; i < text.size();) {
        if (limit != 0 && characters == limit) {
            out += "...";
            break;
        }
        ++characters;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escaped(c);
            ++i;
            continue;
        }
        // The number of continuation bytes that the lead byte calls for. 4 marks a byte that
        // cannot lead: a continuation byte on its own, 0xC0 and 0xC1, which would only begin
        // overlong forms, and values above 0xF4.
        size_t need = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : 4;
        // All continuation bytes must lie within the text. A final 0xC3 needs one more byte that
        // is not there, so it is escaped and nothing is read past the end.
        bool ok = need < 4 && i + need < text.size();
        for (size_t k = 1; ok && k <= need; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        const unsigned char next = ok && need > 0 ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (ok && need == 2) ok = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0);
        if (ok && need == 3) ok = !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
        if (!ok) {
            escaped(c);
            // Moves on by one byte only, so the bytes behind a bad lead are judged afresh and a
            // valid character right after it survives.
            ++i;
            continue;
        }
        out.append(text.substr(i, need + 1));
        i += need + 1;
    }
    return out;
}

}  // namespace kit

// ---- typed reads of stored nodes

#include "mgmtapi/bindings/engine/core_face.h"

namespace kit {

namespace detail {

// The node form of record_decode: the engine reads the node itself, and a
// failure is reported as the text form reports it.
int record_decode_node(void *record, const binding_ops &ops, const char *root_tag, xmlNodePtr node,
                       int report_session) {
    if (record == nullptr) return MGMT_BIND_NO_MEMORY;
    // Clears the notes of earlier conversions, so that the loop below reports what this decoding
    // found and nothing older.
    engine::clear_errors();
    engine::context();
    if (node == nullptr || ops.decode == nullptr || root_tag == nullptr) {
        if (report_session >= 0) mgmt_err_printf(report_session, MGMT_ERR_GENERAL, "Failed to get root cStruct or input xml.");
        return MGMT_BIND_INVALID_PARAMETER;
    }
    int status = engine::decode_node(ops.decode, ops.init, node, root_tag, record);
    if (status == 0) return 0;
    // A root of the wrong name is reported even when the caller asked for no reports; it then goes
    // to session 0.
    const int session = report_session >= 0 ? report_session : 0;
    if (status == MGMT_BIND_UNEXPECTED_ID) {
        report_root_mismatch(session, root_tag, reinterpret_cast<const char *>(node->name));
    } else if (report_session >= 0) {
        for (const engine::error_note &note : engine::errors())
            mgmt_err_catalog(report_session, MSG_RECORD_CONVERSION, {note.text});
    } else {
        // Without a session to report to, the engine's single notes are left out and one summary
        // goes to session 0. A value that breaks its pattern is worded differently from other
        // failures.
        mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD,
                        status == MGMT_BIND_PATTERN ? "%s: Invalid input, should match the pattern"
                                                    : "%s: failed to convert XML string to C structure",
                        root_tag);
    }
    return status;
}

}  // namespace detail

// Decodes each node into a new item and appends it to the list. It stops at the first failure, and
// items appended before that stay in the list, so a caller must not take the list as complete
// unless the result is 0. `item_ops.init` must be set, since record_init refuses a null one.
int decode_items_into(void *list, mgmt_append_fn append, size_t item_size, const binding_ops &item_ops,
                      const char *item_tag, const std::vector<xmlNodePtr> &nodes, int report_session) {
    for (xmlNodePtr node : nodes) {
        void *item = heap_alloc(item_size);
        if (item == nullptr) return MGMT_BIND_NO_MEMORY;
        int status = record_init(item, item_ops.init);
        if (status == 0) status = detail::record_decode_node(item, item_ops, item_tag, node, report_session);
        if (status != 0) return status;
        // The item is joined to the list only after it decoded in full, so the list does not
        // receive half-read items.
        if (list_append(append, list, item) <= 0) return MGMT_BIND_NO_MEMORY;
    }
    return 0;
}

// Looks at the first match alone: if that is an attribute or a text, the answer is null even when
// an element follows.
xmlNodePtr first_node(const built_xpath &xpath) {
    if (!xpath || document() == nullptr) return nullptr;
    selection nodes(document(), *xpath);
    return nodes.empty() || nodes[0]->type != XML_ELEMENT_NODE ? nullptr : nodes[0];
}

}  // namespace kit

// ---- caches kept in step by the journal

#include "mgmtapi/core/state/library.h"

namespace kit {

bool observe_changes(void (*observer)(xmlNodePtr node)) { return journal_observe(observer); }
bool change_is_unlink() { return journal_unlinking(); }
// Slots are taken by types, not by states: every state has room for each.
size_t kept_slot_new() {
    // Each call uses up a number, so a type has to ask once and hold on to its slot; a second call
    // would give it a different, empty place.
    static size_t taken = 0;
    return taken++;
}

// Finds the place of a slot in the current library state; the pointer there is empty until
// something is put in it. Low slots sit in a fixed array and the rest in a deque that grows on
// demand. A slot two past the fixed part has index 2, so the deque grows to 3 entries.
std::unique_ptr<kept_cache> &kept_slot(size_t slot) {
    library_state &state = library();
    kept_slots_made = {&state, state.kept_first.data()};
    if (slot < library_state::kept_in_place) return state.kept_first[slot];
    // A deque that grows at its end leaves references to its existing elements valid, so
    // references handed out earlier survive the resize. A vector would move its elements.
    std::deque<std::unique_ptr<kept_cache>> &caches = state.kept_caches;
    slot -= library_state::kept_in_place;
    if (slot >= caches.size()) caches.resize(slot + 1);
    return caches[slot];
}

}  // namespace kit

// ---- the current request's parsed fragment

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/state/request.h"

namespace kit {

// Recognises the fragment by the address of its text, not by its contents. A copy of the same text
// gives null, and so does a text that has replaced the original at another address; callers then
// parse for themselves.
xmlNodePtr request_fragment(const char *xml) {
    const request *r = current_request();
    if (r == nullptr || xml == nullptr || r->fragment == nullptr || r->fragment_text != xml) return nullptr;
    return r->fragment;
}

namespace detail {

namespace {

// The record of this type and root tag the request decoded, if it did.
std::vector<request_records::entry>::iterator kept_record(request_records &records, const binding_ops &ops,
                                                          const char *root_tag) {
    // The address of the decode function stands for the record's type, since two bindings with the
    // same root tag may still be of different types.
    const void *type = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(ops.decode));
    auto same_tag = [&](const char *tag) {
        return tag == root_tag || (tag != nullptr && root_tag != nullptr && std::strcmp(tag, root_tag) == 0);
    };
    return std::find_if(records.entries.begin(), records.entries.end(),
                        [&](const request_records::entry &e) { return e.type == type && same_tag(e.root_tag); });
}

}  // namespace

// Decodes the running request's fragment once for each pair of type and root tag, and lends out
// the same record afterwards. The request keeps ownership, so the caller must not release the
// record, and the const guards what later callers will see. Null means that the text is not the
// request's fragment, or that the record could not be made or decoded.
const void *request_record(size_t size, const binding_ops &ops, const char *root_tag, const char *xml) {
    xmlNodePtr root = request_fragment(xml);
    const request *r = current_request();
    if (root == nullptr || r->records == nullptr || ops.decode == nullptr) return nullptr;
    auto kept = kept_record(*r->records, ops, root_tag);
    // A failed decoding is remembered too: asking again gives null at once instead of a second
    // attempt.
    if (kept != r->records->entries.end()) return kept->decoded ? kept->record.get() : nullptr;
    const void *type = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(ops.decode));
    void *record = record_new(size, ops);
    if (record == nullptr) return nullptr;
    // Owned before the decoding starts, so the record is released however that ends. The deleter
    // holds its own copy of `ops`, because it runs long after this call's reference is gone.
    std::unique_ptr<void, std::function<void(void *)>> owned(record, [ops](void *p) { record_release(p, ops); });
    bool decoded = engine::decode_node(ops.decode, ops.init, root, root_tag, record) == 0;
    r->records->entries.push_back({type, root_tag, std::move(owned), decoded});
    return decoded ? record : nullptr;
}

// Hands a record that request_record decoded earlier over to the caller, who then owns it. It does
// not decode anything itself, so null may simply mean that nobody asked before. After a take, the
// next request_record decodes afresh and does not see the caller's changes.
void *request_record_take(const binding_ops &ops, const char *root_tag, const char *xml) {
    const request *r = current_request();
    if (request_fragment(xml) == nullptr || r->records == nullptr || ops.decode == nullptr || root_tag == nullptr)
        return nullptr;
    auto kept = kept_record(*r->records, ops, root_tag);
    if (kept == r->records->entries.end() || !kept->decoded) return nullptr;
    // Released from its owner before the entry goes; erasing the entry first would destroy the
    // record that is being handed out.
    void *record = kept->record.release();
    r->records->entries.erase(kept);
    return record;
}

}  // namespace detail

int request_operation() {
    const request *r = current_request();
    return r != nullptr ? r->operation : OP_NONE;
}

}  // namespace kit

// ---- writes of trees

namespace kit {

namespace {

// Passes ownership to the core's type. The caller's pointer is empty afterwards whatever the write
// returns, so a fragment cannot be offered a second time.
unique_doc core_doc(owned_doc fragment) { return unique_doc(fragment.release()); }

}  // namespace

// The tree forms of add and update take the place of the text forms when a parsed fragment is at
// hand. They differ in the edit mode they pass on: public, internal or direct.
int add_node(int session, const std::string &xpath, owned_doc fragment, int position) {
    return config_add_node(session, xpath.c_str(), core_doc(std::move(fragment)), position, EDIT_PUBLIC);
}
int add_node(int session, write_mode mode, const std::string &xpath, owned_doc fragment, int position) {
    return config_add_node(session, xpath.c_str(), core_doc(std::move(fragment)), position,
                           mode == write_mode::INTERNAL ? EDIT_INTERNAL : EDIT_PUBLIC);
}
int add_node_direct(int session, const std::string &xpath, owned_doc fragment, int position) {
    return config_add_node(session, xpath.c_str(), core_doc(std::move(fragment)), position, EDIT_DIRECT);
}
int add_node_derived(int session, const std::string &xpath, owned_doc fragment, int position) {
    return config_add_node(session, xpath.c_str(), core_doc(std::move(fragment)), position, EDIT_PUBLIC, nullptr,
                           true);
}
int add_node_direct_derived(int session, const std::string &xpath, owned_doc fragment, int position) {
    return config_add_node(session, xpath.c_str(), core_doc(std::move(fragment)), position, EDIT_DIRECT, nullptr,
                           true);
}
int insert_node(int session, const std::string &xpath, owned_doc fragment) {
    return config_insert_node(session, xpath.c_str(), core_doc(std::move(fragment)));
}
int update_node(int session, const std::string &xpath, owned_doc fragment) {
    return config_update_node(session, xpath.c_str(), core_doc(std::move(fragment)), EDIT_PUBLIC);
}
int update_node(int session, const built_xpath &xpath, owned_doc fragment) {
    // When the XPath is unbuilt, the fragment is not passed on and is freed with the parameter.
    return xpath ? update_node(session, *xpath, std::move(fragment)) : unbuilt(session);
}
// Takes the new value both as a text and as its tree, and the two must describe the same fragment.
// If the tree is empty, the update goes on with a null document; the text is not parsed in its
// place.
int update(int session, const built_xpath &xpath, const std::string &xml, owned_doc tree) {
    if (!xpath) return unbuilt(session);
    if (!tree) return update_node(session, *xpath, nullptr);
    return config_update_given(session, xpath->c_str(), xml.c_str(), core_doc(std::move(tree)), EDIT_PUBLIC);
}
int update_node(int session, write_mode mode, const std::string &xpath, owned_doc fragment) {
    return config_update_node(session, xpath.c_str(), core_doc(std::move(fragment)),
                              mode == write_mode::INTERNAL ? EDIT_INTERNAL : EDIT_PUBLIC);
}
int update_node(int session, write_mode mode, const built_xpath &xpath, owned_doc fragment) {
    return xpath ? update_node(session, mode, *xpath, std::move(fragment)) : unbuilt(session);
}
int update_node_direct(int session, const std::string &xpath, owned_doc fragment) {
    return config_update_node(session, xpath.c_str(), core_doc(std::move(fragment)), EDIT_DIRECT);
}
int add_node_direct(int session, const std::string &xpath, owned_doc fragment, std::vector<xmlNodePtr> retexted,
                    int position) {
    // Sorts by address, which is unrelated to document order. The vector is a parameter by value,
    // so the caller's order is kept, and it lives until the write has returned.
    std::sort(retexted.begin(), retexted.end());
    return config_add_node(session, xpath.c_str(), core_doc(std::move(fragment)), position, EDIT_DIRECT, &retexted);
}

// Encodes a record straight into a document that the caller owns. Where a configuration is loaded,
// its dictionary is passed along for the new tree. Failures give null and are reported to session
// 0, with memory failures kept apart from values that do not fit.
owned_doc encode_tree(const void *record, const binding_ops &ops, const char *root_tag) {
    engine::clear_errors();
    engine::context();
    if (record == nullptr || ops.encode == nullptr || root_tag == nullptr) return nullptr;
    xmlDocPtr configuration = document();
    engine::unique_doc tree;
    const int status =
        engine::encode_tree(ops.encode, root_tag, record, configuration ? configuration->dict : nullptr, &tree);
    if (status == 0) return owned_doc(tree.release());
    if (status == MGMT_BIND_NO_MEMORY) {
        mgmt_err_printf(0, MGMT_ERR_NOMEM, "%s", "");
    } else {
        mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD,
                        status == MGMT_BIND_PATTERN ? "%s: Invalid input, should match the pattern"
                                                    : "%s: failed to convert C structure to XML string",
                        root_tag);
    }
    return nullptr;
}

}  // namespace kit

// ---- list items in order, by position

#include "mgmtapi/core/read/document_order.h"

namespace kit {

// -1 means that the index has no answer for this list, which is different from 0, no such items. A
// caller that gets -1 has to count for itself.
int count_named(xmlNodePtr list, const char *item) {
    const document_order *run = name_index::run_named(list, item);
    return run == nullptr ? -1 : static_cast<int>(run->size());
}

// `i` counts from 0. Null stands both for a position past the end and for a list the index cannot
// answer for; count_named tells them apart.
xmlNodePtr nth_named(xmlNodePtr list, const char *item, size_t i) {
    const document_order *run = name_index::run_named(list, item);
    return run == nullptr || i >= run->size() ? nullptr : run->at(i);
}

}  // namespace kit

// ---- the policy ordering of the C interface

#include "mgmtapi/core/sections/ordering_entries.h"

namespace kit {

bool register_policy_ordering(int (*policy_sort_all)(int, int, int, const char *),
                              int (*ipsec_action_sort_all)(int, int),
                              int (*proxy_action_gav_set)(int, const char *, int)) {
    return policy_ordering_register({policy_sort_all, ipsec_action_sort_all, proxy_action_gav_set});
}

}  // namespace kit

// ---- platform text queries

namespace kit {

std::optional<std::string> platform_query_text(int query, const char *argument) {
    return platform_query_answer(query, argument);
}

}  // namespace kit

// ---- the configuration under validation
namespace kit {

// Makes `doc` the session's candidate document for the life of the scope and remembers the one
// before it, so nested scopes restore each other in turn. With an unknown session or a null
// document the scope does nothing, at either end.
candidate_scope::candidate_scope(int session, xmlDocPtr doc) : session_(session) {
    if (session_slot(session) == nullptr || doc == nullptr) return;
    previous_ = session_candidate_document(session);
    session_set_candidate_document(session, doc);
    registered_ = true;
}

candidate_scope::~candidate_scope() {
    // The session is looked up again because it may have been closed in the meantime;
    // `registered_` alone would not show that.
    if (registered_ && session_slot(session_) != nullptr) session_set_candidate_document(session_, previous_);
}

}  // namespace kit

// ---- checks of a call's end state
namespace kit {

namespace {

// A static inside a function is built at its first use, so the list exists even for a registration
// that runs while other static objects are still being set up.
std::vector<end_state_check> &end_state_checks() {
    static std::vector<end_state_check> list;
    return list;
}

// The journal's records as the kit's checks see them; the change log's own
// records are not the configuration's.
int end_state_checks_run(int session, const journal_record *first, size_t count) {
    // Kept between calls so that a call pays no allocation for it; a check
    // never edits, so no second call runs while it is in use.
    struct change_scratch {
        std::vector<call_change> changes;
    };
    std::vector<call_change> &changes = kept<change_scratch>().changes;
    // Clearing keeps the vector's memory, so the next call can fill it again without allocating.
    changes.clear();
    xmlNodePtr root_in_place = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const journal_record &r = first[i];
        if (r.kind == journal_record::LINKED) changes.push_back({call_change::ADDED, r.node, nullptr});
        if (r.kind == journal_record::UNLINKED) changes.push_back({call_change::REMOVED, r.node, r.parent});
        if (r.kind == journal_record::MOVED) changes.push_back({call_change::MOVED, r.node, r.parent});
        if (r.kind == journal_record::ROOT_REPLACED) {
            changes.push_back({call_change::REMOVED, r.node, nullptr});
            // The new root is read from the document as it now stands and added once, after the
            // loop. Two replacements in one call thus give two REMOVED entries and one ADDED for
            // the root that is in place at the end.
            root_in_place = xmlDocGetRootElement(r.doc);
        }
    }
    if (root_in_place != nullptr) changes.push_back({call_change::ADDED, root_in_place, nullptr});
    // Checks run in the order of registration, and the first result other than 0 ends the run and
    // becomes the call's result.
    for (end_state_check check : end_state_checks())
        if (int result = check(session, changes); result != 0) return result;
    return 0;
}

}  // namespace

// Adds a check to the list; the first one also connects the list to the journal. If the journal
// refuses, nothing is added, so the list stays empty and the next registration tries to connect
// again.
bool register_end_state_check(const char *name, end_state_check check) {
    if (check == nullptr) {
        registration_failure_record(name, "no end-state check given");
        return false;
    }
    if (end_state_checks().empty() && !journal_check_end_state(end_state_checks_run)) {
        registration_failure_record(name, "the journal took no end-state check");
        return false;
    }
    end_state_checks().push_back(check);
    return true;
}

// The variable's presence decides and its value does not matter: set to "0" or to nothing, it
// still counts as skipping.
bool validation_skipped() { return std::getenv("SKIP_VALIDATION") != nullptr; }

}  // namespace kit

// ---- records kept across calls

namespace kit {

// The store's heap holds the records that decode_node hands out, so their pointers end with
// clear() or with the store itself.
record_store::record_store() : heap_(new engine::kept_heap) {}

record_store::~record_store() { delete static_cast<engine::kept_heap *>(heap_); }

void record_store::clear() { static_cast<engine::kept_heap *>(heap_)->clear(); }

// Decodes a node into a record that outlives the call. `out` is null on every failure and is set
// only after a complete decoding, so a caller cannot pick up a half-filled record.
int record_store::decode_node(size_t size, const binding_ops &ops, const char *root_tag, xmlNodePtr node,
                              int report_session, void **out) {
    *out = nullptr;
    if (!engine::context_valid()) return MGMT_BIND_NO_CONTEXT;
    // Lends the store's heap for the rest of this function. It has to stand before record_new, so
    // that the record and what the decoding allocates for it come from there.
    engine::kept_heap::lent lent(*static_cast<engine::kept_heap *>(heap_));
    void *record = detail::record_new(size, ops);
    if (record == nullptr) return MGMT_BIND_NO_MEMORY;
    const int status = detail::record_decode_node(record, ops, root_tag, node, report_session);
    if (status == 0) *out = record;
    return status;
}

}  // namespace kit

// ---- checks left to the end of a call
#include "mgmtapi/core/write/edit_journal.h"

namespace kit {

bool call_leaves_objects_out() { return journal_active() && !library().left_out.empty(); }

// Puts a check off until the end of the running call. False means that nothing was queued, because
// the check is null or no journal is active, and the caller has to deal with it at once.
// Duplicates are not filtered out: a check queued twice is in the list twice.
bool check_at_call_end(int (*check)(int session)) {
    if (check == nullptr || !journal_active()) return false;
    library().call_end_checks.push_back(check);
    return true;
}

}  // namespace kit
