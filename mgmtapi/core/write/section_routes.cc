#include "mgmtapi/core/write/section_routes.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/xml_compare.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/support/xml_output.h"

namespace {

const char *operation_name(route_operation op) {
    switch (op) {
    case ROUTE_ADD:
    case ROUTE_INSERT: return "ADD";
    case ROUTE_UPDATE: return "UPDATE";
    case ROUTE_DELETE: return "DELETE";
    case ROUTE_GET: return "GET";
    default: return "MOVE";  // no row takes a move
    }
}

section_route refused(int session_id, const char *reason, const char *xpath) {
    mgmt_err_printf(session_id, MGMT_ERR_XPATH, "%s: %s", reason, xpath);
    section_route route;
    route.kind = section_route::REFUSED;
    return route;
}

// The element paths of the nodes an XPath selects: the plain form's own
// path (its section may be one that is never stored), else those of the
// selected nodes, each parent's path found once.
void target_paths(const char *xpath, const std::string *plain_path, bool &plain, std::vector<std::string> &paths) {
    if (plain_path != nullptr) {
        // The kept string's room serves again.
        plain = true;
        paths.resize(1);
        paths[0].assign(*plain_path);
        return;
    }
    paths.clear();
    if (std::optional<std::string> path = plain_xpath_path(xpath)) {
        plain = true;
        paths.push_back(std::move(*path));
        return;
    }
    plain = false;
    if (config_document() == nullptr) return;
    xpath_select nodes(config_document(), xpath);
    std::unordered_map<xmlNodePtr, std::string> parents;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node == nullptr) continue;
        if (node->type != XML_ELEMENT_NODE) node = node->parent;
        if (node == nullptr || node->type != XML_ELEMENT_NODE) continue;
        auto known = parents.find(node->parent);
        if (known == parents.end()) known = parents.emplace(node->parent, element_path(node->parent)).first;
        std::string path = known->second + "/" + reinterpret_cast<const char *>(node->name);
        if (paths.empty() || paths.back() != path) paths.push_back(path);
    }
}

// The distinct rows the paths reach (-1 for a path that reaches none).
template <typename At>
void rows_reached(const std::vector<std::string> &paths, At at, std::vector<int> &rows) {
    rows.clear();
    for (const std::string &path : paths) {
        int row = at(path);
        bool seen = false;
        for (int known : rows) seen = seen || known == row;
        if (!seen) rows.push_back(row);
    }
}

std::string node_text(xmlNodePtr node) {
    std::string text;
    xml_node_dump(node->doc, node, 0, 0, text);
    return text;
}

bool ends_with(const char *text, const char *end) {
    size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

struct held_section {
    xmlNodePtr node;
    int row;
    bool abstract;  // an object row; else a hook row
};

// The sections below `node` (at `path`) that have rows, in document order;
// only the ancestors of keys are walked.
void sections_held(xmlNodePtr node, const std::string &path, std::vector<held_section> &out) {
    // A node below a key belongs to a section whose row the target decided.
    int object = object_row_at(path);
    if (object >= 0) {
        // Concrete sections of the object table are written as they come.
        if (object_row_abstract(object) && path == object_table_row(object)->xpath_key)
            out.push_back({node, object, true});
        return;
    }
    int hook = hook_row_at(path);
    if (hook >= 0) {
        if (path == hook_table_row(hook)->xpath_key) out.push_back({node, hook, false});
        return;
    }
    if (!path_holds_rows(path)) return;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            sections_held(child, path + "/" + reinterpret_cast<const char *>(child->name), out);
}

int failed(int session_id, route_operation op) {
    mgmt_err_catalog(session_id, op == ROUTE_UPDATE ? MSG_UPDATE_FAILED : MSG_ADD_FAILED);
    return -1;
}

bool holds_items(xmlNodePtr node) {
    if (node == nullptr) return false;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return true;
    return false;
}

// A whole configuration replaces the root in one piece, so its abstract
// sections (`given`, held by its root) cannot go through their rows: each
// must be the stored one (a read of "/profile" answers them as stored), or
// hold nothing where none is stored. A changed one is refused, named: its
// own XPath changes it.
int abstract_sections_unchanged(int session_id, const std::vector<held_section> &given) {
    xmlDocPtr doc = config_document();
    xmlNodePtr stored_root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    std::vector<held_section> stored;
    if (stored_root != nullptr) sections_held(stored_root, "/profile", stored);
    std::unordered_map<int, xmlNodePtr> stored_at;
    for (const held_section &section : stored)
        if (section.abstract) stored_at.emplace(section.row, section.node);
    auto refuse = [&](int row) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH,
                        "A whole configuration keeps its abstract sections as stored; %s is changed through its own "
                        "XPath",
                        object_table_row(row)->xpath_key);
        return failed(session_id, ROUTE_UPDATE);
    };
    std::unordered_set<int> compared;
    for (const held_section &section : given) {
        if (!section.abstract || !compared.insert(section.row).second) continue;
        auto found = stored_at.find(section.row);
        xmlNodePtr was = found == stored_at.end() ? nullptr : found->second;
        // Without items, a stored section holding only blanks is the one read.
        const bool same = was != nullptr && holds_items(was) ? same_read_tree(was, section.node)
                                                             : !holds_items(section.node);
        if (!same) return refuse(section.row);
    }
    for (const auto &[row, node] : stored_at)
        if (compared.count(row) == 0 && holds_items(node)) return refuse(row);
    return 0;
}

// A hook's rewrite of one section of the fragment, put in its place.
int hook_section_run(int session_id, route_operation op, xmlDocPtr fragment, xmlNodePtr node, int index) {
    const section_hook_ops *row = hook_table_row(index);
    const bool prefer_update = op == ROUTE_UPDATE;
    if (row->add == nullptr && row->update == nullptr) return 0;
    unique_text text(text_dup(node_text(node)));
    if (!text) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to copy the fragment");
        return -1;
    }
    char *given = text.release();
    int result;
    {
        row_scope running(row->xpath_key);
        if (row->update != nullptr && (prefer_update || row->add == nullptr))
            result = row->update(session_id, row->xpath_key, &given);
        else
            result = row->add(session_id, &given);
    }
    text.reset(given);
    if (result != 0) {
        mgmt_err_catalog(session_id, op == ROUTE_UPDATE ? MSG_UPDATE_FAILED : MSG_ADD_FAILED);
        return result;
    }
    if (!text) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The section hook gave no fragment");
        return -1;
    }
    xml_parse_failure failure;
    unique_doc answer = xml_parse_fragment_for(text.get(), config_document(), &failure);
    unique_node replacement = answer ? xml_take_root(answer.get(), fragment) : nullptr;
    if (!replacement) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The section hook gave a fragment that is not well-formed");
        return failed(session_id, op);
    }
    xmlNodePtr placed = replacement.release();
    parts_rewritten(node);
    xmlReplaceNode(node, placed);
    xmlFreeNode(node);
    return 0;
}

// An abstract section of the fragment handed to its row; it then leaves the
// fragment. A list gives its row each item; a settings block the whole.
int object_section_run(int session_id, route_operation op, xmlNodePtr node, int index, bool &removed) {
    const abs_object_ops *row = object_table_row(index);
    const char *key = row->xpath_key;
    if (op == ROUTE_UPDATE) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH,
                        "An abstract section is replaced through its own XPath, not with an enclosing one: %s", key);
        return failed(session_id, op);
    }
    row_scope running(key);
    if (ends_with(key, "-list")) {
        if (row->add == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "No handler adds to the abstract section: %s", key);
            return failed(session_id, op);
        }
        for (xmlNodePtr item = node->children; item != nullptr; item = item->next) {
            if (item->type != XML_ELEMENT_NODE) continue;
            if (int result = row->add(session_id, node_text(item).c_str()); result != 0) {
                failed(session_id, op);
                return result;
            }
        }
    } else {
        std::string text = node_text(node);
        int result;
        if (row->update != nullptr)
            result = row->update(session_id, key, text.c_str());
        else if (row->add != nullptr)
            result = row->add(session_id, text.c_str());
        else {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "No handler writes the abstract section: %s", key);
            return failed(session_id, op);
        }
        if (result != 0) {
            failed(session_id, op);
            return result;
        }
    }
    xmlUnlinkNode(node);
    xmlFreeNode(node);
    removed = true;
    return 0;
}

// A hooked section's own XPath: its row's key when that selects it alone,
// else its place by element names and positions (names of the document's
// own elements, which hold nothing an XPath step could misread).
std::string section_xpath(xmlNodePtr node, const char *key) {
    xpath_select same(config_document(), key);
    if (same.size() == 1 && same[0] == node) return key;
    std::string path;
    for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
        int position = 1;
        for (xmlNodePtr p = n->prev; p != nullptr; p = p->prev)
            if (p->type == XML_ELEMENT_NODE && xmlStrEqual(p->name, n->name)) ++position;
        path.insert(0, "/" + std::string(reinterpret_cast<const char *>(n->name)) + "[" + std::to_string(position) +
                           "]");
    }
    return path;
}

// Stored sections stood in for by their rows' answers while the nodes that
// hold them are written out; put back whatever happens.
class answers_in_place {
public:
    answers_in_place() = default;
    ~answers_in_place() {
        for (auto &[stored, answer] : placed_) {
            xmlReplaceNode(answer, stored);
            xmlFreeNode(answer);
        }
    }
    answers_in_place(const answers_in_place &) = delete;
    answers_in_place &operator=(const answers_in_place &) = delete;
    void place(xmlNodePtr stored, xmlNodePtr answer) {
        xmlReplaceNode(stored, answer);
        placed_.emplace_back(stored, answer);
    }

private:
    std::vector<std::pair<xmlNodePtr, xmlNodePtr>> placed_;
};

// A row's read of one section inside a read, as a request of its own (as a
// read of the section alone runs), parsed for the document.
unique_node section_answer(int session_id, xmlNodePtr node, int index) {
    const section_hook_ops *row = hook_table_row(index);
    const std::string xpath = section_xpath(node, row->xpath_key);
    unique_text text;
    {
        request read = request_of(session_id, session_slot(session_id), MGMT_OP_NONE, EDIT_PUBLIC, xpath.c_str(),
                     current_request());
        request_scope current(read);
        row_scope running(row->xpath_key);
        text.reset(row->get(session_id, xpath.c_str()));
    }
    unique_node answer;
    if (text) {
        xml_parse_failure failure;
        unique_doc parsed = xml_parse_fragment_for(text.get(), config_document(), &failure);
        if (parsed) answer = xml_take_root(parsed.get(), config_document());
        if (!answer)
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The section hook gave a fragment that is not well-formed");
    }
    if (!answer) mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to read the section %s", row->xpath_key);
    return answer;
}

// The stored element at the place of `node` in a fragment whose root stands
// for `stored_root`: the same element names and positions down from it.
xmlNodePtr same_place(xmlNodePtr node, xmlNodePtr root, xmlNodePtr stored_root) {
    std::vector<std::pair<const xmlChar *, int>> steps;
    for (xmlNodePtr n = node; n != root; n = n->parent) {
        if (n == nullptr || n->type != XML_ELEMENT_NODE) return nullptr;
        int position = 1;
        for (xmlNodePtr p = n->prev; p != nullptr; p = p->prev)
            if (p->type == XML_ELEMENT_NODE && xmlStrEqual(p->name, n->name)) ++position;
        steps.emplace_back(n->name, position);
    }
    xmlNodePtr at = stored_root;
    for (auto step = steps.rbegin(); step != steps.rend() && at != nullptr; ++step) {
        xmlNodePtr found = nullptr;
        int position = step->second;
        for (xmlNodePtr c = at->children; c != nullptr && found == nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, step->first) && --position == 0) found = c;
        at = found;
    }
    return at;
}

// A hooked section of a whole configuration given back as its read answers
// it: the stored element stays as it is, byte for byte (a hook would store
// the same content in a layout of its own, and a cipher may give another
// stored form of the same secret).
bool kept_as_read(int session_id, xmlDocPtr fragment, xmlNodePtr node, int index, xmlNodePtr stored) {
    bool same;
    if (hook_table_row(index)->get == nullptr) {
        same = same_read_tree(stored, node);
    } else {
        unique_node answer = section_answer(session_id, stored, index);
        same = answer && same_read_tree(answer.get(), node);
    }
    if (!same) return false;
    xmlNodePtr copy = xmlDocCopyNode(stored, fragment, 1);
    if (copy == nullptr) return false;
    parts_rewritten(node);
    xmlReplaceNode(node, copy);
    xmlFreeNode(node);
    part_as_stored(copy, stored);
    return true;
}

bool xpath_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The abstract row whose key an XPath names as the start of one of its
// location paths: outside its literals and predicates, after nothing but a
// parenthesis, a union or a leading "//", and not as the prefix of a
// longer step name. So a list that is never stored is reached through a
// wildcard, a union, a "//" step or parentheses below it, as the table's
// search finds its key. -1 for none, -2 for keys of several rows.
int abstract_row_named(const char *xpath) {
    // Most XPaths hold no key of an abstract row at all.
    bool any = false;
    for (int row = 0; object_table_row(row)->xpath_key != nullptr && !any; ++row)
        any = object_row_abstract(row) && std::strstr(xpath, object_table_row(row)->xpath_key) != nullptr;
    if (!any) return -1;
    const size_t n = std::strlen(xpath);
    // Which characters stand at the top level (outside literals and predicates).
    std::vector<bool> top(n, false);
    xpath_top_level(xpath, [&](size_t i) { top[i] = true; });
    // The character before `at`, blanks passed over; 0 at the start.
    auto before = [&](size_t at) {
        while (at > 0 && (xpath[at - 1] == ' ' || xpath[at - 1] == '\t' || xpath[at - 1] == '\n')) --at;
        return at == 0 ? std::pair<char, size_t>{0, 0} : std::pair<char, size_t>{xpath[at - 1], at - 1};
    };
    auto path_start = [&](size_t at) {
        auto [c, where] = before(at);
        if (c == '/' && top[where]) c = before(where).first;  // a leading "//"
        return c == 0 || c == '(' || c == '|';
    };
    int found = -1;
    for (int row = 0; object_table_row(row)->xpath_key != nullptr; ++row) {
        if (!object_row_abstract(row)) continue;
        const char *key = object_table_row(row)->xpath_key;
        const size_t length = std::strlen(key);
        for (const char *at = std::strstr(xpath, key); at != nullptr; at = std::strstr(at + 1, key)) {
            const size_t i = static_cast<size_t>(at - xpath);
            bool named = path_start(i) && (i + length == n || !xpath_name_char(xpath[i + length]));
            for (size_t j = i; j < i + length && named; ++j) named = top[j];
            if (!named) continue;
            if (found >= 0 && found != row) return -2;
            found = row;
            break;
        }
    }
    return found;
}

bool path_under(const std::string &path, const char *key) {
    const size_t length = std::strlen(key);
    return path.compare(0, length, key) == 0 && (path.size() == length || path[length] == '/');
}

}  // namespace

bool same_content(xmlNodePtr a, xmlNodePtr b) { return a != nullptr && b != nullptr && same_read_tree(a, b); }

namespace {

// The running request's known parts, emptied once the configuration has
// changed since they were compared (a stored part may be gone).
std::unordered_map<xmlNodePtr, xmlNodePtr> *known_parts() {
    const request *r = current_request();
    if (r == nullptr) return nullptr;
    if (r->parts_changes != library().configuration_changes) {
        r->parts_as_stored.clear();
        r->parts_changes = library().configuration_changes;
    }
    return &r->parts_as_stored;
}

}  // namespace

void part_as_stored(xmlNodePtr given, xmlNodePtr stored) {
    const request *r = current_request();
    if (r == nullptr || given == nullptr || stored == nullptr) return;
    // The tree of the request's fragment, once it is known to be that.
    if (r->parts_doc == nullptr && r->fragment != nullptr) r->parts_doc = r->fragment->doc;
    if (r->parts_doc == nullptr || given->doc != r->parts_doc) return;
    if (std::unordered_map<xmlNodePtr, xmlNodePtr> *known = known_parts()) (*known)[given] = stored;
}

void parts_forgotten() {
    if (const request *r = current_request()) {
        r->parts_as_stored.clear();
        r->parts_doc = nullptr;
    }
}

void parts_rewritten(xmlNodePtr node) {
    std::unordered_map<xmlNodePtr, xmlNodePtr> *known = known_parts();
    if (known == nullptr || known->empty()) return;
    // The parts are few (sections and their containers' parts).
    for (auto at = known->begin(); at != known->end();) {
        bool inside = false;
        for (xmlNodePtr up = at->first; up != nullptr && !inside; up = up->parent) inside = up == node;
        at = inside ? known->erase(at) : std::next(at);
    }
}

bool configuration_as_stored(xmlNodePtr stored, xmlNodePtr given) {
    if (stored == nullptr || given == nullptr) return false;
    const std::unordered_map<xmlNodePtr, xmlNodePtr> *known = known_parts();
    return known != nullptr ? same_read_tree_known(stored, given, *known) : same_read_tree(stored, given);
}

row_scope::row_scope(const char *key) : request_(const_cast<request *>(current_request())), saved_(nullptr) {
    // The chain's requests belong to the calls that run them; none is const.
    if (request_ != nullptr) {
        saved_ = request_->row;
        request_->row = key;
    }
}

row_scope::~row_scope() {
    if (request_ != nullptr) request_->row = saved_;
}

section_route route_of_target(int session_id, route_operation op, const char *xpath,
                              const std::string *plain_path) {
    section_route route;
    if (xpath == nullptr) return route;
    bool plain = false;
    // Kept between calls, so that a route costs no allocation for them; a
    // route calls nothing that routes again.
    library_state::route_buffers &scratch = library().route_scratch;
    std::vector<std::string> &paths = scratch.paths;
    std::vector<int> &objects = scratch.objects, &hooks = scratch.hooks;
    target_paths(xpath, plain_path, plain, paths);
    // An abstract list named in another form: a read goes to its row with
    // the XPath when nothing stored outside the list is selected with it; a
    // write is refused, never applied around the row.
    if (const int named = plain ? -1 : abstract_row_named(xpath); named != -1) {
        if (named == -2) return refused(session_id, "The XPath reaches sections of several owners", xpath);
        const char *key = object_table_row(named)->xpath_key;
        for (const std::string &path : paths)
            if (!path_under(path, key)) return refused(session_id, "The XPath reaches sections of several owners", xpath);
        if (op != ROUTE_GET) return refused(session_id, "An abstract section is addressed by its plain path", key);
        if (object_row_has(named, "GET")) {
            route.kind = section_route::OBJECT;
            route.row = named;
            route.key = key;
            route.in_section = true;
        }
        return route;
    }
    if (paths.empty()) return route;
    const char *name = operation_name(op);
    const bool write = op != ROUTE_GET;
    if (!write)
        for (const std::string &path : paths)
            route.holds_rows = route.holds_rows ||
                               (object_row_at(path) < 0 && hook_row_at(path) < 0 && path_holds_rows(path));

    rows_reached(paths, object_row_at, objects);
    bool any_object = false, any_abstract = false, any_taker = false;
    for (int row : objects) {
        if (row < 0) continue;
        any_object = true;
        any_abstract = any_abstract || object_row_abstract(row);
        any_taker = any_taker || object_row_has(row, name);
    }
    if (any_object) {
        route.in_section = true;
        if (objects.size() > 1) {
            if (any_abstract || (write && any_taker))
                return refused(session_id, "The XPath reaches sections of several owners", xpath);
        } else {
            const int row = objects[0];
            const char *key = object_table_row(row)->xpath_key;
            if (object_row_abstract(row)) {
                if (!plain) return refused(session_id, "An abstract section is addressed by its plain path", key);
                // A handler places its own stored records; nobody else does.
                if (op == ROUTE_INSERT || op == ROUTE_MOVE) {
                    if (request_in_row(key)) return route;
                    return refused(session_id, "Items of an abstract section are placed by its handler", xpath);
                }
            }
            if (object_row_has(row, name) && op != ROUTE_INSERT && op != ROUTE_MOVE) {
                route.kind = section_route::OBJECT;
                route.row = row;
                route.key = key;
                return route;
            }
        }
    }

    rows_reached(paths, hook_row_at, hooks);
    bool any_hook = false;
    any_taker = false;
    for (int row : hooks) {
        if (row < 0) continue;
        any_hook = true;
        any_taker = any_taker || hook_row_has(row, name);
    }
    if (!any_hook) return route;
    route.in_section = true;
    if (hooks.size() > 1) {
        if (write && any_taker) return refused(session_id, "The XPath reaches sections of several owners", xpath);
        return route;
    }
    if (op == ROUTE_MOVE || !hook_row_has(hooks[0], name)) return route;
    route.kind = section_route::HOOK;
    route.row = hooks[0];
    route.key = hook_table_row(hooks[0])->xpath_key;
    return route;
}

int fragment_rows_run(int session_id, route_operation op, xmlDocPtr fragment, const std::string &root_path,
                      bool &root_taken) {
    root_taken = false;
    xmlNodePtr root = fragment ? xmlDocGetRootElement(fragment) : nullptr;
    if (root == nullptr) return 0;
    std::vector<held_section> held;
    sections_held(root, root_path, held);
    const bool whole = op == ROUTE_UPDATE && root_path == "/profile";
    if (whole) {
        if (int result = abstract_sections_unchanged(session_id, held); result != 0) return result;
    }
    for (const held_section &section : held) {
        const bool is_root = section.node == root;
        if (section.abstract) {
            if (whole) continue;
            bool removed = false;
            if (int result = object_section_run(session_id, op, section.node, section.row, removed); result != 0)
                return result;
            if (is_root) root_taken = removed;
        } else if (xmlNodePtr stored = whole ? same_place(section.node, root, xmlDocGetRootElement(config_document()))
                                             : nullptr;
                   stored != nullptr && kept_as_read(session_id, fragment, section.node, section.row, stored)) {
            continue;
        } else if (int result = hook_section_run(session_id, op, fragment, section.node, section.row); result != 0) {
            return result;
        }
    }
    return 0;
}

char *held_sections_read(int session_id, const char *xpath) {
    xmlDocPtr doc = config_document();
    xpath_select nodes(doc, xpath);
    if (nodes.failed()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Unable to evaluate the XPath (%zu characters)",
                        std::strlen(xpath));
        return nullptr;
    }
    if (nodes.empty()) return nullptr;
    // The hooked sections the selected nodes hold, each once, in document
    // order of each node's walk.
    std::vector<held_section> held;
    std::unordered_set<xmlNodePtr> seen;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node == nullptr || node->type != XML_ELEMENT_NODE) continue;
        const std::string path = element_path(node);
        if (object_row_at(path) >= 0 || hook_row_at(path) >= 0 || !path_holds_rows(path)) continue;
        std::vector<held_section> inside;
        sections_held(node, path, inside);
        for (const held_section &section : inside)
            if (!section.abstract && hook_table_row(section.row)->get != nullptr && seen.insert(section.node).second)
                held.push_back(section);
    }
    // Every answer is taken before the first is put in place: a row reads the
    // stored document.
    std::vector<unique_node> answers;
    for (const held_section &section : held) {
        unique_node answer = section_answer(session_id, section.node, section.row);
        if (!answer) return nullptr;
        answers.push_back(std::move(answer));
    }
    std::string text;
    bool written;
    {
        answers_in_place placed;
        for (size_t i = 0; i < held.size(); ++i) placed.place(held[i].node, answers[i].release());
        written = dump_nodes(nodes, text);
    }
    if (!written) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "The XPath selects a node that cannot be read");
        return nullptr;
    }
    char *copy = text_dup(text);
    if (copy == nullptr) mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to allocate %zu bytes", text.size() + 1);
    return copy;
}

bool abstract_list_misnamed(int session_id, const char *xpath) {
    // A plain path is never misnamed: the cheaper question first.
    if (xpath == nullptr || plain_xpath(xpath)) return false;
    const int named = abstract_row_named(xpath);
    if (named == -1) return false;
    if (named == -2)
        refused(session_id, "The XPath reaches sections of several owners", xpath);
    else
        refused(session_id, "An abstract section is addressed by its plain path", object_table_row(named)->xpath_key);
    return true;
}
