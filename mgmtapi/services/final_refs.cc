// References checked on the final state of a call. Handlers pass through
// in-between states (the in-use rules of aliases and address groups let
// nested writes by, a delete inside an update is not validated), so at the
// end of a caller's call every object the call removed or renamed is looked
// up among the names that stay: one still given refuses the whole call with
// the in-use reason of the row that gives it. Who names what comes from a
// reverse index built on first use and kept in step by the journal's
// observers, so a call pays for what it removed, not for the configuration.
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/text_reads.h"

namespace {

// ---- The reference tables as paths -------------------------------------------------

// `child='value'`, `child!='value'` or `child=number` on an element, with
// XPath's meaning: true when some such child compares so.
struct path_test {
    std::string child;
    std::string value;
    bool negated = false;
    bool number = false;
};

// A child by name, or (descendant) an element at any depth below.
struct path_step {
    std::string name;
    bool descendant = false;
    std::vector<path_test> tests;
};

// Objects of one kind: the elements at `base` (child steps from the root),
// each named by the text of its child `key`.
struct object_kind {
    std::vector<std::string> base;
    std::string key;
};

// Elements whose text names an object of `kind`; `label` names the kind in
// the row's in-use reason.
struct reference_path {
    std::vector<path_step> steps;
    size_t kind;
    const char *label;
};

struct reference_tables {
    std::vector<object_kind> kinds;
    std::vector<reference_path> refs;
    bool compiled = false;
};

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

bool is_name(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!name_char(c)) return false;
    return true;
}

bool parse_test(const std::string &text, path_test &test) {
    size_t op = text.find('=');
    if (op == std::string::npos || op == 0) return false;
    test.negated = text[op - 1] == '!';
    test.child = text.substr(0, test.negated ? op - 1 : op);
    std::string value = text.substr(op + 1);
    if (!is_name(test.child) || value.empty()) return false;
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        test.value = value.substr(1, value.size() - 2);
        return test.value.find('\'') == std::string::npos;
    }
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    test.value = value;
    test.number = true;
    return true;
}

// An absolute path of names, '//' steps and predicates. In a row's format
// the predicate "[child={}]" of the last step makes `child` the element
// that gives the name.
bool parse_path(const char *text, bool format, std::vector<path_step> &steps) {
    if (text == nullptr) return false;
    const std::string s = text;
    size_t i = 0;
    bool named = false;
    while (i < s.size()) {
        if (named || s[i] != '/') return false;
        ++i;
        path_step step;
        if (i < s.size() && s[i] == '/') {
            step.descendant = true;
            ++i;
        }
        size_t begin = i;
        while (i < s.size() && name_char(s[i])) ++i;
        step.name = s.substr(begin, i - begin);
        if (step.name.empty()) return false;
        steps.push_back(step);
        while (i < s.size() && s[i] == '[') {
            size_t end = s.find(']', i);
            if (end == std::string::npos || named) return false;
            std::string predicate = s.substr(i + 1, end - i - 1);
            i = end + 1;
            if (format && predicate.size() > 3 && predicate.compare(predicate.size() - 3, 3, "={}") == 0) {
                std::string child = predicate.substr(0, predicate.size() - 3);
                if (!is_name(child)) return false;
                steps.push_back({child, false, {}});
                named = true;
                continue;
            }
            path_test test;
            if (!parse_test(predicate, test)) return false;
            steps.back().tests.push_back(test);
        }
    }
    return format ? named : !steps.empty();
}

bool same_steps(const std::vector<path_step> &a, const std::vector<path_step> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].descendant != b[i].descendant || a[i].tests.size() != b[i].tests.size())
            return false;
        for (size_t j = 0; j < a[i].tests.size(); ++j) {
            const path_test &x = a[i].tests[j], &y = b[i].tests[j];
            if (x.child != y.child || x.value != y.value || x.negated != y.negated || x.number != y.number)
                return false;
        }
    }
    return true;
}

size_t kind_of(reference_tables &t, const std::vector<std::string> &base, const std::string &key) {
    for (size_t k = 0; k < t.kinds.size(); ++k)
        if (t.kinds[k].base == base && t.kinds[k].key == key) return k;
    t.kinds.push_back({base, key});
    return t.kinds.size() - 1;
}

// A path both tables give counts once, with the in-use row's label.
void add_reference(reference_tables &t, std::vector<path_step> steps, size_t kind, const char *label) {
    for (const reference_path &r : t.refs)
        if (r.kind == kind && same_steps(r.steps, steps)) return;
    t.refs.push_back({std::move(steps), kind, label ? label : ""});
}

bool plain(const std::vector<path_step> &steps) {
    for (const path_step &s : steps)
        if (s.descendant || !s.tests.empty()) return false;
    return true;
}

reference_tables compile() {
    reference_tables t;
    for (int i = 0; i < ref_check_table_count; ++i) {
        const ref_check_table &table = ref_check_tables[i];
        // An abstract object is stored as concrete ones, which their own
        // rows guard.
        if (table.mode != REF_MUST_NOT_BE_USED || std::strncmp(table.outer, "abs-", 4) == 0) continue;
        const std::string outer = table.outer;
        for (int r = 0; r < table.row_count; ++r) {
            const ref_check_row &row = table.rows[r];
            std::vector<path_step> steps;
            if (row.element == nullptr || !parse_path(row.format, true, steps)) return t;
            add_reference(t, std::move(steps), kind_of(t, {"profile", outer + "-list", outer}, row.element),
                          row.label);
        }
    }
    for (int i = 0; i < ref_object_row_count; ++i) {
        const ref_object_row &row = ref_object_rows[i];
        std::vector<path_step> base;
        if (!parse_path(row.base, false, base) || !plain(base) || base.size() < 2) return t;
        std::vector<std::string> names;
        for (size_t s = 0; s + 1 < base.size(); ++s) names.push_back(base[s].name);
        size_t kind = kind_of(t, names, base.back().name);
        for (const char *ref : row.refs) {
            if (ref == nullptr || ref[0] == '\0') break;
            std::vector<path_step> steps;
            if (!parse_path(ref, false, steps)) return t;
            add_reference(t, std::move(steps), kind, row.label);
        }
    }
    t.compiled = true;
    return t;
}

const reference_tables &tables() {
    static const reference_tables compiled = compile();
    return compiled;
}

// ---- Walking the tree along the paths ------------------------------------------------

// A reference path and the index of its next step.
struct walk_state {
    size_t ref;
    size_t step;
};
using walk_states = std::vector<walk_state>;

bool element_named(xmlNodePtr node, const char *name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The states after entering `element`; `done` gets the references the
// element completes (it gives their name).
void advance(const reference_tables &t, const walk_states &from, xmlNodePtr element, walk_states &to,
             std::vector<size_t> &done) {
    to.clear();
    auto keep = [&](walk_state s) {
        for (const walk_state &o : to)
            if (o.ref == s.ref && o.step == s.step) return;
        to.push_back(s);
    };
    for (const walk_state &s : from) {
        const std::vector<path_step> &steps = t.refs[s.ref].steps;
        const path_step &step = steps[s.step];
        if (step.descendant) keep(s);
        if (!element_named(element, step.name.c_str())) continue;
        if (s.step + 1 == steps.size())
            done.push_back(s.ref);
        else
            keep({s.ref, s.step + 1});
    }
}

const walk_states &start_states() {
    static const walk_states start = [] {
        walk_states s;
        for (size_t r = 0; r < tables().refs.size(); ++r) s.push_back({r, 0});
        return s;
    }();
    return start;
}

// Every element below `element` that gives a name, with the reference.
void collect_below(const reference_tables &t, xmlNodePtr element, const walk_states &here,
                   std::vector<std::pair<xmlNodePtr, size_t>> &found) {
    walk_states next;
    std::vector<size_t> done;
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        done.clear();
        advance(t, here, child, next, done);
        for (size_t ref : done) found.emplace_back(child, ref);
        if (!next.empty()) collect_below(t, child, next, found);
    }
}

bool test_passes(xmlNodePtr element, const path_test &test) {
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (!element_named(child, test.child.c_str())) continue;
        std::string text = svc::node_text(child);
        bool equal;
        if (test.number) {
            char *end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            while (end != nullptr && std::isspace(static_cast<unsigned char>(*end))) ++end;
            equal = end != text.c_str() && end != nullptr && *end == '\0' &&
                    value == std::strtod(test.value.c_str(), nullptr);
        } else {
            equal = text == test.value;
        }
        if (equal != test.negated) return true;
    }
    return false;
}

// Whether the elements from the root (`chain`, root first) match the steps
// from `step` on, the predicates included.
bool chain_matches(const std::vector<xmlNodePtr> &chain, size_t at, const std::vector<path_step> &steps,
                   size_t step) {
    if (step == steps.size()) return at == chain.size();
    if (at == chain.size()) return false;
    const path_step &s = steps[step];
    for (size_t i = at; i < chain.size(); ++i) {
        if (element_named(chain[i], s.name.c_str())) {
            bool tests = true;
            for (const path_test &test : s.tests) tests = tests && test_passes(chain[i], test);
            if (tests && chain_matches(chain, i + 1, steps, step + 1)) return true;
        }
        if (!s.descendant || step == 0) break;
    }
    return false;
}

// ---- The reverse index ------------------------------------------------------------------

bool is_builtin(const std::string &name) { return name.empty() || name == "Any"; }

// Every element of the configuration that gives a name, by kind and name.
// A changed element is taken out at once; one whose text changed is read
// again at the next question, while it stays in the configuration.
struct reference_index {
    struct entry {
        std::string name;
        std::vector<size_t> refs;
    };
    bool built = false;
    xmlDocPtr doc = nullptr;
    std::unordered_map<xmlNodePtr, entry> nodes;
    std::vector<std::unordered_map<std::string, std::unordered_set<xmlNodePtr>>> by_name;
    std::unordered_map<xmlNodePtr, std::vector<size_t>> stale;

    void clear() {
        built = false;
        doc = nullptr;
        nodes.clear();
        by_name.clear();
        stale.clear();
    }
    void insert(xmlNodePtr node, std::vector<size_t> refs) {
        entry e{svc::node_text(node), std::move(refs)};
        if (!is_builtin(e.name))
            for (size_t ref : e.refs) by_name[tables().refs[ref].kind][e.name].insert(node);
        nodes[node] = std::move(e);
    }
    void forget(xmlNodePtr node) {
        auto found = nodes.find(node);
        if (found == nodes.end()) return;
        for (size_t ref : found->second.refs) {
            auto &names = by_name[tables().refs[ref].kind];
            auto at = names.find(found->second.name);
            if (at == names.end()) continue;
            at->second.erase(node);
            if (at->second.empty()) names.erase(at);
        }
        nodes.erase(found);
    }
    // Elements of a changed subtree: an indexed one leaves, any other arrives.
    void arrive_or_leave(const std::vector<std::pair<xmlNodePtr, size_t>> &found) {
        std::unordered_map<xmlNodePtr, std::vector<size_t>> grouped;
        std::vector<xmlNodePtr> order;
        for (const auto &[node, ref] : found) {
            auto &refs = grouped[node];
            if (refs.empty()) order.push_back(node);
            refs.push_back(ref);
        }
        for (xmlNodePtr node : order) {
            if (stale.erase(node) != 0) continue;
            if (nodes.count(node) != 0)
                forget(node);
            else
                insert(node, std::move(grouped[node]));
        }
    }
    // The text of an indexed element changes.
    void touch(xmlNodePtr node, std::vector<size_t> refs) {
        forget(node);
        stale[node] = std::move(refs);
    }
};

reference_index &kept_index() {
    static reference_index kept;
    return kept;
}

reference_index &current_index() {
    reference_index &x = kept_index();
    xmlDocPtr doc = kit::document();
    if (x.built && x.doc == doc) {
        std::unordered_map<xmlNodePtr, std::vector<size_t>> stale;
        stale.swap(x.stale);
        for (auto &[node, refs] : stale) x.insert(node, std::move(refs));
        return x;
    }
    x.clear();
    x.built = true;
    x.doc = doc;
    x.by_name.resize(tables().kinds.size());
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr) return x;
    walk_states at_root;
    std::vector<size_t> done;
    advance(tables(), start_states(), root, at_root, done);
    std::vector<std::pair<xmlNodePtr, size_t>> found;
    collect_below(tables(), root, at_root, found);
    x.arrive_or_leave(found);
    return x;
}

void references_changed(xmlNodePtr node) {
    reference_index &x = kept_index();
    if (!x.built) return;
    xmlDocPtr doc = kit::document();
    if (node == nullptr || doc == nullptr || node->doc != doc || x.doc != doc) {
        x.clear();
        return;
    }
    xmlNodePtr element = node->type == XML_ELEMENT_NODE ? node : node->parent;
    std::vector<xmlNodePtr> chain;  // the changed element up to the root
    for (xmlNodePtr at = element; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) chain.push_back(at);
    if (chain.empty() || chain.back() != xmlDocGetRootElement(doc)) {
        x.clear();
        return;
    }
    const reference_tables &t = tables();
    walk_states here = start_states(), next;
    std::vector<size_t> done;
    for (size_t i = chain.size(); i-- > 0;) {
        done.clear();
        advance(t, here, chain[i], next, done);
        here.swap(next);
        bool above_change = i > 0 || node != element;
        if (!done.empty() && above_change) {
            x.touch(chain[i], done);
            return;
        }
        if (here.empty() && done.empty()) return;  // nothing there gives a name
    }
    if (node != element) return;  // a text outside every naming element
    std::vector<std::pair<xmlNodePtr, size_t>> found;
    for (size_t ref : done) found.emplace_back(element, ref);
    if (!here.empty()) collect_below(t, element, here, found);
    x.arrive_or_leave(found);
}

// ---- The check at the end of a call -------------------------------------------------------

struct named_object {
    size_t kind;
    std::string name;
};

std::string object_key(size_t kind, const std::string &name) { return std::to_string(kind) + '\x1f' + name; }

std::optional<std::string> key_text(xmlNodePtr object, const std::string &key) {
    for (xmlNodePtr child = object->children; child != nullptr; child = child->next)
        if (element_named(child, key.c_str())) return svc::node_text(child);
    return std::nullopt;
}

void objects_along(xmlNodePtr element, const object_kind &kind, size_t depth, size_t k,
                   std::vector<named_object> &out) {
    if (depth == kind.base.size()) {
        if (std::optional<std::string> name = key_text(element, kind.key)) out.push_back({k, *name});
        return;
    }
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        if (element_named(child, kind.base[depth].c_str())) objects_along(child, kind, depth + 1, k, out);
}

// The objects a changed node holds or names: those of its subtree, or the
// one whose key it is (a rename changes just that).
void objects_of(xmlNodePtr node, const std::vector<const char *> &path, std::vector<named_object> &out) {
    const bool text = node->type != XML_ELEMENT_NODE;
    const std::vector<object_kind> &kinds = tables().kinds;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const object_kind &kind = kinds[k];
        const size_t b = kind.base.size(), n = path.size();
        bool prefix = true;
        for (size_t i = 0; i < n && i < b && prefix; ++i) prefix = kind.base[i] == path[i];
        if (!prefix) continue;
        if (!text && n <= b)
            objects_along(node, kind, n, k, out);
        else if (n == b + 1 && kind.key == path[b])
            out.push_back({k, svc::node_text(node)});
    }
}

// The element names from the root down to `element` as it stood: a tree
// the call detached is followed up through the element it stood under.
std::vector<const char *> path_of(xmlNodePtr element, const std::unordered_map<xmlNodePtr, xmlNodePtr> &stood_under) {
    std::vector<const char *> path;
    for (size_t guard = 0; element != nullptr && guard < 4096; ++guard) {
        if (element->type == XML_ELEMENT_NODE) path.push_back(reinterpret_cast<const char *>(element->name));
        xmlNodePtr up = element->parent;
        if (up == nullptr || up->type != XML_ELEMENT_NODE) {
            auto detached = stood_under.find(element);
            up = detached != stood_under.end() ? detached->second : nullptr;
        }
        element = up;
    }
    return {path.rbegin(), path.rend()};
}

bool in_configuration(xmlNodePtr node, xmlNodePtr root) {
    while (node != nullptr && node != root) node = node->parent;
    return node != nullptr;
}

// The object that holds a naming element, as a message names it.
std::optional<std::pair<std::string, std::string>> user_of(xmlNodePtr named) {
    for (xmlNodePtr at = named->parent; at != nullptr && at->parent != nullptr && at->parent->type == XML_ELEMENT_NODE;
         at = at->parent)
        for (xmlNodePtr child = at->children; child != nullptr; child = child->next) {
            if (child == named) continue;
            if (!element_named(child, "name") && !element_named(child, "proxy-name") && !element_named(child, "id"))
                continue;
            std::string text = svc::node_text(child);
            if (!text.empty()) return std::make_pair(std::string(reinterpret_cast<const char *>(at->name)), text);
        }
    return std::nullopt;
}

// The reference of `node` to a kind that holds with its predicates, the
// table's first.
std::optional<size_t> holding_ref(xmlNodePtr node, const reference_index::entry &e, size_t kind) {
    std::vector<xmlNodePtr> chain;
    for (xmlNodePtr at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) chain.push_back(at);
    std::reverse(chain.begin(), chain.end());
    std::optional<size_t> best;
    for (size_t ref : e.refs) {
        const reference_path &r = tables().refs[ref];
        if (r.kind != kind || (best && *best < ref)) continue;
        if (chain_matches(chain, 0, r.steps, 0)) best = ref;
    }
    return best;
}

bool still_stored(int session, const object_kind &kind, const std::string &name) {
    std::string pattern;
    for (const std::string &step : kind.base) pattern += "/" + step;
    pattern += "[" + kind.key + "={}]";
    kit::built_xpath xpath = kit::xpath(pattern.c_str(), name);
    return xpath && kit::exists(session, *xpath);
}

int refuse(int session, const reference_path &ref, const std::string &name, xmlNodePtr named) {
    const std::string shown = kit::message_text(name);
    if (auto user = user_of(named))
        kit::error(session, kit::ERR_VALUE, "%s '%s' is already in use by %s '%s'.", ref.label, shown.c_str(),
                   kit::message_text(user->first).c_str(), kit::message_text(user->second).c_str());
    else
        kit::error(session, kit::ERR_VALUE, "%s '%s' is already in use.", ref.label, shown.c_str());
    kit::catalogue(session, 102, {ref.label, shown});
    return -1;
}

int final_references_check(int session, const std::vector<kit::call_change> &changes) {
    if (kit::validation_skipped()) return 0;
    std::unordered_map<xmlNodePtr, xmlNodePtr> stood_under;
    bool any_removed = false;
    for (const kit::call_change &c : changes) {
        if (c.kind != kit::call_change::REMOVED) continue;
        any_removed = true;
        if (c.parent != nullptr) stood_under[c.node] = c.parent;
    }
    if (!any_removed) return 0;

    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    std::vector<named_object> removed, present;
    for (const kit::call_change &c : changes) {
        if (c.kind == kit::call_change::ADDED && !in_configuration(c.node, root)) continue;
        xmlNodePtr element = c.node->type == XML_ELEMENT_NODE ? c.node : c.node->parent;
        if (c.kind == kit::call_change::REMOVED) {
            if (c.node->type != XML_ELEMENT_NODE && c.parent == nullptr) continue;
            std::vector<const char *> path = path_of(c.parent, stood_under);
            if (c.node->type == XML_ELEMENT_NODE) path.push_back(reinterpret_cast<const char *>(c.node->name));
            objects_of(c.node, path, removed);
        } else {
            objects_of(c.node, path_of(element, stood_under), present);
        }
    }
    if (removed.empty()) return 0;

    std::unordered_set<std::string> stays, seen;
    for (const named_object &o : present) stays.insert(object_key(o.kind, o.name));
    std::vector<named_object> gone;
    for (named_object &o : removed) {
        std::string key = object_key(o.kind, o.name);
        if (is_builtin(o.name) || stays.count(key) != 0 || !seen.insert(key).second) continue;
        gone.push_back(std::move(o));
    }
    if (gone.empty()) return 0;

    reference_index &x = current_index();
    for (const named_object &o : gone) {
        auto users = x.by_name[o.kind].find(o.name);
        if (users == x.by_name[o.kind].end()) continue;
        std::optional<std::pair<size_t, xmlNodePtr>> first;
        for (xmlNodePtr node : users->second) {
            std::optional<size_t> ref = holding_ref(node, x.nodes.at(node), o.kind);
            if (ref && (!first || *ref < first->first)) first = std::make_pair(*ref, node);
        }
        // A second object of the name may still stand for it.
        if (!first || still_stored(session, tables().kinds[o.kind], o.name)) continue;
        return refuse(session, tables().refs[first->first], o.name, first->second);
    }
    return 0;
}

}  // namespace

KIT_REGISTER(final_references_check_row,
             kit::register_end_state_check("final references",
                                           tables().compiled ? final_references_check : nullptr))
KIT_REGISTER(final_references_observer, kit::observe_changes(references_changed))
