// References checked on the final state of a call. Handlers pass through
// in-between states (the in-use rules of aliases and address groups let
// nested writes by, a delete inside an update is not validated), so at the
// end of a caller's call every object the call removed or renamed is looked
// up among the names that stay: one still given refuses the whole call with
// the in-use reason of the row that gives it. Who may give a name comes
// from an index built on first use, held by the library state and told by
// the journal's observer of every node as it is linked or unlinked (what a
// node brings is counted in, what it takes away counted out); the in-use
// rows of a delete and the handlers read the same index in the middle of a
// call (reference_index.h). A call pays for what it changed, not for the
// configuration.
#include <libxml/tree.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/reference_index.h"
#include "mgmtapi/services/text_reads.h"

namespace {

// ---- The reference tables as paths -------------------------------------------------

// `child='value'` or `child!='value'` on an element, with XPath's meaning:
// true when some such child compares so.
struct path_test {
    std::string child;
    std::string value;
    bool negated = false;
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
    std::string list;  // "/profile/LIST" for a base of three steps, made once
};

// How an element that names an object it needs refuses a name that selects
// none: as the fragment check of its row words it, or as the whole
// configuration's check does.
enum class missing_text { none, does_not_exist, doesnt_exist };

// Elements whose text names an object of `kind`; `label` names the kind in
// the row's in-use reason. Where the object must exist while it is named,
// `missing` says how a name that selects nothing is refused, with
// `missing_label`; `any_is_name` where "Any" is a name like another (the
// whole configuration's rows), not the wildcard the fragment rows skip.
struct reference_path {
    std::vector<path_step> steps;
    size_t kind;
    std::string label;
    missing_text missing = missing_text::none;
    std::string missing_label;
    bool any_is_name = false;
    bool tested = false;  // a step tests a child: the walk to an element does not prove the path
};

// The reference paths as one tree of steps, so that one walk down a
// subtree finds every element in it that gives a name. Node 0 stands above
// the root; `below` are the '//' steps.
struct trie_node {
    std::vector<std::pair<std::string, size_t>> children;
    std::vector<std::pair<std::string, size_t>> below;
    std::vector<size_t> refs;  // the element gives the names of these references
};

struct reference_tables {
    std::vector<object_kind> kinds;
    std::vector<reference_path> refs;
    std::vector<trie_node> trie{trie_node{}};
    // The kinds by the list their objects stand in.
    std::unordered_map<std::string_view, std::vector<size_t>> kinds_by_list;
    // The reference of each in-use row, by its outer element, element and
    // format (row_key), and of the rows of the tables by their address.
    std::unordered_map<std::string, size_t> in_use_refs;
    std::unordered_map<const ref_check_row *, std::pair<size_t, const char *>> table_rows;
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
    if (!is_name(test.child) || value.size() < 2 || value.front() != '\'' || value.back() != '\'') return false;
    test.value = value.substr(1, value.size() - 2);
    return test.value.find('\'') == std::string::npos;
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
            if (x.child != y.child || x.value != y.value || x.negated != y.negated)
                return false;
        }
    }
    return true;
}

size_t kind_of(reference_tables &t, const std::vector<std::string> &base, const std::string &key) {
    for (size_t k = 0; k < t.kinds.size(); ++k)
        if (t.kinds[k].base == base && t.kinds[k].key == key) return k;
    t.kinds.push_back({base, key, base.size() == 3 ? "/" + base[0] + "/" + base[1] : std::string()});
    return t.kinds.size() - 1;
}

// A path both tables give counts once, with the in-use row's label; its
// index.
size_t add_reference(reference_tables &t, std::vector<path_step> steps, size_t kind, const char *label) {
    for (size_t r = 0; r < t.refs.size(); ++r)
        if (t.refs[r].kind == kind && same_steps(t.refs[r].steps, steps)) return r;
    bool tested = false;
    for (const path_step &step : steps) tested = tested || !step.tests.empty();
    t.refs.push_back({std::move(steps), kind, label ? label : "", missing_text::none, "", false, tested});
    return t.refs.size() - 1;
}

std::string row_key(const char *outer, const ref_check_row &row) {
    std::string key = outer;
    key += '\x1f';
    key += row.element;
    key += '\x1f';
    key += row.format;
    return key;
}

bool plain(const std::vector<path_step> &steps) {
    for (const path_step &s : steps)
        if (s.descendant || !s.tests.empty()) return false;
    return true;
}

// The trie node the steps end at, added as needed (predicates are tested
// when a name is looked up, not while walking).
size_t trie_end(reference_tables &t, const std::vector<path_step> &steps) {
    size_t at = 0;
    for (const path_step &step : steps) {
        auto &edges = step.descendant ? t.trie[at].below : t.trie[at].children;
        size_t next = 0;
        for (const auto &[name, child] : edges)
            if (name == step.name) next = child;
        if (next == 0) {
            next = t.trie.size();
            (step.descendant ? t.trie[at].below : t.trie[at].children).emplace_back(step.name, next);
            t.trie.emplace_back();
        }
        at = next;
    }
    return at;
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
            const size_t ref = add_reference(t, std::move(steps),
                                             kind_of(t, {"profile", outer + "-list", outer}, row.element), row.label);
            t.in_use_refs[row_key(table.outer, row)] = ref;
            t.table_rows[&row] = {ref, table.outer};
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
            reference_path &added = t.refs[add_reference(t, std::move(steps), kind, row.label)];
            added.missing = missing_text::doesnt_exist;
            added.missing_label = row.label ? row.label : "";
            added.any_is_name = true;
        }
    }
    // A name a must-exist row checks on write must go on naming something:
    // its element is a reference of the named kind, found in the stored
    // object at any depth as the row reads it, or the reference another row
    // gives for the same element already.
    for (int i = 0; i < ref_check_table_count; ++i) {
        const ref_check_table &table = ref_check_tables[i];
        if (table.mode != REF_MUST_EXIST || std::strncmp(table.outer, "abs-", 4) == 0) continue;
        const std::string outer = table.outer;
        for (int r = 0; r < table.row_count; ++r) {
            const ref_check_row &row = table.rows[r];
            std::vector<path_step> target;
            // Objects found by a list item's key; a row of another shape
            // keeps to its write.
            if (row.element == nullptr || !parse_path(row.format, true, target) || !plain(target) ||
                target.size() != 4)
                continue;
            const size_t kind =
                kind_of(t, {target[0].name, target[1].name, target[2].name}, target[3].name);
            const std::string label = row.label ? row.label : target[2].name;
            std::vector<size_t> given;
            for (size_t g = 0; g < t.refs.size(); ++g) {
                const std::vector<path_step> &s = t.refs[g].steps;
                if (t.refs[g].kind == kind && plain(s) && s.size() >= 4 && s[0].name == "profile" &&
                    s[1].name == outer + "-list" && s[2].name == outer && s.back().name == row.element)
                    given.push_back(g);
            }
            if (given.empty())
                given.push_back(add_reference(
                    t, {{"profile", false, {}}, {outer + "-list", false, {}}, {outer, false, {}}, {row.element, true, {}}},
                    kind, label.c_str()));
            for (size_t g : given) {
                t.refs[g].missing = missing_text::does_not_exist;
                t.refs[g].missing_label = label;
            }
        }
    }
    for (size_t r = 0; r < t.refs.size(); ++r) t.trie[trie_end(t, t.refs[r].steps)].refs.push_back(r);
    for (size_t k = 0; k < t.kinds.size(); ++k) {
        if (t.kinds[k].base.size() < 2) return t;
        t.kinds_by_list[t.kinds[k].base[1]].push_back(k);
    }
    // Resolving a name's users starts from the list a path goes through.
    for (const reference_path &r : t.refs)
        if (r.steps.size() < 4 || r.steps[1].descendant || r.steps[2].descendant) return t;
    t.compiled = true;
    return t;
}

const reference_tables &tables() {
    static const reference_tables compiled = compile();
    return compiled;
}

// ---- Walking a tree along the paths ------------------------------------------------

// A few trie nodes, held in place: a walk holds one or two at a time, and
// it runs for every element a call changes.
class node_set {
public:
    void clear() {
        count_ = 0;
        more_.clear();
    }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    size_t operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
    void add_once(size_t value) {
        for (size_t i = 0; i < count_; ++i)
            if ((*this)[i] == value) return;
        if (count_ < kInline)
            inline_[count_] = value;
        else
            more_.push_back(value);
        ++count_;
    }

private:
    static constexpr size_t kInline = 4;
    size_t inline_[kInline] = {};
    size_t count_ = 0;
    std::vector<size_t> more_;
};

// Where a walk down the tree stands: the trie nodes of the element reached,
// and those whose '//' steps may still match further down.
struct walk_state {
    node_set at;
    node_set deep;
    bool empty() const { return at.empty() && deep.empty(); }
};

bool same_name(const std::string &step, const char *name) {
    return step[0] == name[0] && std::strcmp(step.c_str(), name) == 0;
}

// The walk after entering a child element named `name`.
void enter(const reference_tables &t, const walk_state &from, const char *name, walk_state &to) {
    to.at.clear();
    to.deep.clear();
    auto below = [&](size_t n) {
        to.deep.add_once(n);
        for (const auto &[step, child] : t.trie[n].below)
            if (same_name(step, name)) to.at.add_once(child);
    };
    for (size_t i = 0; i < from.at.size(); ++i) {
        const trie_node &node = t.trie[from.at[i]];
        for (const auto &[step, child] : node.children)
            if (same_name(step, name)) to.at.add_once(child);
        if (!node.below.empty()) below(from.at[i]);
    }
    for (size_t i = 0; i < from.deep.size(); ++i) below(from.deep[i]);
}

// An element in no namespace, of any name: for the walks that match the
// name themselves (a path step, several names).
bool plain_any_element(xmlNodePtr node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns == nullptr;
}

const char *name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

bool names_here(const reference_tables &t, const walk_state &here) {
    for (size_t i = 0; i < here.at.size(); ++i)
        if (!t.trie[here.at[i]].refs.empty()) return true;
    return false;
}

template <typename Visit>
void visit_tree(const reference_tables &t, xmlNodePtr element, const walk_state &here, Visit &visit,
                xmlNodePtr left_out = nullptr);

// The children of `element` below a trie node of plain steps alone (no
// '//' among them): each child is matched here, and a walk state is made
// only where a reference ends or a '//' step starts.
template <typename Visit>
void visit_plain_children(const reference_tables &t, xmlNodePtr element, const trie_node &node, Visit &visit,
                          xmlNodePtr left_out) {
    if (node.children.empty()) return;
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (!plain_any_element(child) || child == left_out) continue;
        const char *name = name_of(child);
        for (const auto &[step, at] : node.children) {
            if (!same_name(step, name)) continue;
            const trie_node &reached = t.trie[at];
            walk_state one;
            if (!reached.below.empty()) {
                one.at.add_once(at);
                visit_tree(t, child, one, visit, left_out);
                break;
            }
            if (!reached.refs.empty()) {
                one.at.add_once(at);
                visit(child, one);
            }
            visit_plain_children(t, child, reached, visit, left_out);
            break;
        }
    }
}

// `visit(element, walk)` for the element and every element below it where
// a path ends (the elements that give a name), but for `left_out` and what
// is below it.
template <typename Visit>
void visit_tree(const reference_tables &t, xmlNodePtr element, const walk_state &here, Visit &visit,
                xmlNodePtr left_out) {
    if (names_here(t, here)) visit(element, here);
    if (here.deep.empty() && here.at.size() == 1) {
        // The usual case, one trie node and plain steps below it.
        const trie_node &node = t.trie[here.at[0]];
        if (node.below.empty()) {
            visit_plain_children(t, element, node, visit, left_out);
            return;
        }
    }
    walk_state next;
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (!plain_any_element(child) || child == left_out) continue;
        enter(t, here, name_of(child), next);
        if (!next.empty()) visit_tree(t, child, next, visit, left_out);
    }
}

bool test_passes(xmlNodePtr element, const path_test &test) {
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        if (kit::plain_element(child, test.child.c_str()) && (svc::node_text(child) == test.value) != test.negated)
            return true;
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
        if (s.name == name_of(chain[i])) {
            bool tests = true;
            for (const path_test &test : s.tests) tests = tests && test_passes(chain[i], test);
            if (tests && chain_matches(chain, i + 1, steps, step + 1)) return true;
        }
        if (!s.descendant) break;
    }
    return false;
}

// ---- The reverse index ------------------------------------------------------------------

bool is_builtin(const std::string &name) {
    return name.empty() || (name.size() == 3 && std::memcmp(name.data(), "Any", 3) == 0);
}

// Whether `node` is `above` or below it.
bool within(xmlNodePtr node, xmlNodePtr above) {
    for (; node != nullptr; node = node->parent)
        if (node == above) return true;
    return false;
}

void texts_into(xmlNodePtr element, xmlNodePtr left_out, std::string &text) {
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (child == left_out) continue;
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr)
            text += reinterpret_cast<const char *>(child->content);
        else if (child->type == XML_ELEMENT_NODE)
            texts_into(child, left_out, text);
    }
}

// The text of an element as svc::node_text reads it, with `left_out` (when
// it stands below the element) taken away: the text before a node came or
// after it has gone.
std::string text_without(xmlNodePtr element, xmlNodePtr left_out) {
    if (left_out == nullptr || left_out == element || !within(left_out, element)) return svc::node_text(element);
    std::string text;
    texts_into(element, left_out, text);
    return text;
}

// Where an element that gives a name stands: its reference and the name of
// the list item that holds it ("" when that item has none). The element is
// found again from that item, so a hint never holds a node.
struct hint {
    size_t ref;
    std::string holder;
    bool operator==(const hint &o) const { return ref == o.ref && holder == o.holder; }
};
struct hint_hash {
    size_t operator()(const hint &h) const { return std::hash<std::string>()(h.holder) * 31 + h.ref; }
};
// Each hint with the number of stored elements it stands for: it goes with
// the last of them.
using hint_set = std::unordered_map<hint, size_t, hint_hash>;

// The key of a list item as the list's name index knows it, with
// `left_out` (a node of the item) taken away; "" for none.
std::string item_key(xmlNodePtr item, xmlNodePtr left_out = nullptr) {
    for (const char *key : {"name", "proxy-name"})
        for (xmlNodePtr child = item->children; child != nullptr; child = child->next)
            if (child != left_out && kit::plain_element(child, key)) return text_without(child, left_out);
    return "";
}

// Who may give each name, by kind: built when first asked, then told by the
// journal's observer of every node linked or about to be unlinked, so that
// it holds exactly the hints of the stored elements that give a name at any
// moment, inside a call as between calls and through an undo (told as the
// inverse of each change): what a node brings is counted in, what it takes
// away counted out. A change the journal cannot name (a new root or
// document) drops the whole index, to be built again when next asked. The
// library state holds it.
// Where the walk along the reference paths stands at the end of an element
// path, and whether an element above that end may give a name: worked out
// once per path, as a call's changes stand at a few.
struct path_walk_memo {
    std::vector<std::string> names;
    walk_state end;
    bool names_above = false;
};

// An element that gives a name below a list item, as the walk along the
// tables meets it: where the walk stands there, and its text.
struct item_gift {
    walk_state walk;
    std::string name;
};
// What a list item linked whole gave, while `holds`: an item that left or
// changed keeps its room for the next one at its place, unread.
struct item_record {
    bool holds = false;
    std::vector<item_gift> gifts;
    std::string holder;  // the item's key, read when it came (a rename is a change inside it)
};

struct reference_index : kit::kept_cache {
    bool built = false;
    xmlDocPtr doc = nullptr;
    std::vector<std::unordered_map<std::string, hint_set>> by_kind;
    unsigned long builds = 0;  // walks of the whole configuration, for tests
    std::vector<path_walk_memo> walks;  // of the tables alone, kept whatever the document
    size_t last_walk = 0;               // the walk last asked for
    // What each stored item linked whole gave, in the order of the walk,
    // while nothing inside it has changed since: its unlink counts that out
    // without walking it again. Let go with any change inside the item and
    // at its unlink; all dropped with any change above the items.
    std::unordered_map<xmlNodePtr, item_record> items;
    size_t items_held = 0;  // of `items`, those that hold: what a sweep would keep

    void clear() {
        built = false;
        doc = nullptr;
        by_kind.clear();
        forget_items();
    }
    void forget_items() {
        items.clear();
        items_held = 0;
    }
    void let_go(item_record &record) {
        if (record.holds) --items_held;
        record.holds = false;
    }
    // A stored element that gives `name` where the walk is, held by the
    // item named `holder`: counted in (`sign` 1) or out (-1).
    void count(const std::string &name, const walk_state &here, const std::string &holder, int sign) {
        if (name.empty()) return;
        const bool any = is_builtin(name);
        const reference_tables &t = tables();
        for (size_t i = 0; i < here.at.size(); ++i)
            for (size_t ref : t.trie[here.at[i]].refs) {
                if (any && !t.refs[ref].any_is_name) continue;
                auto &names = by_kind[t.refs[ref].kind];
                if (sign > 0) {
                    ++names[name][hint{ref, holder}];
                    continue;
                }
                auto named = names.find(name);
                if (named == names.end()) continue;
                auto h = named->second.find(hint{ref, holder});
                if (h == named->second.end()) continue;
                if (--h->second == 0) named->second.erase(h);
                if (named->second.empty()) names.erase(named);
            }
    }
    // The name of the item that holds an element: the element two steps
    // below the root ("" for none), read without `left_out`.
    static std::string holder_of(xmlNodePtr element, xmlNodePtr left_out = nullptr) {
        xmlNodePtr top = nullptr, second = nullptr, item = nullptr;
        for (xmlNodePtr up = element; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent) {
            item = second;
            second = top;
            top = up;
        }
        return item != nullptr ? item_key(item, left_out) : "";
    }
};

reference_index &kept_index() { return kit::kept<reference_index>(); }

// The hints of every stored element that gives a name, from one walk.
void build(reference_index &x, xmlDocPtr doc) {
    x.clear();
    ++x.builds;
    x.built = true;
    x.doc = doc;
    x.by_kind.resize(tables().kinds.size());
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr) return;
    auto index = [&](xmlNodePtr element, const walk_state &here) {
        if (names_here(tables(), here))
            x.count(svc::node_text(element), here, reference_index::holder_of(element), 1);
    };
    walk_state above, at_root;
    above.at.add_once(0);
    enter(tables(), above, name_of(root), at_root);
    if (!at_root.empty()) visit_tree(tables(), root, at_root, index);
}

reference_index &built_index(xmlDocPtr doc) {
    reference_index &x = kept_index();
    if (!x.built || x.doc != doc) build(x, doc);
    return x;
}

xmlNodePtr child_named(xmlNodePtr parent, const std::string &name) {
    for (xmlNodePtr child = parent ? parent->children : nullptr; child != nullptr; child = child->next)
        if (kit::plain_element(child, name.c_str())) return child;
    return nullptr;
}

// `found(element)` for each element below `element` (which matched
// steps[step - 1]) that the rest of the steps reach; predicates are tested
// apart.
template <typename Found>
void reached_below(xmlNodePtr element, const std::vector<path_step> &steps, size_t step, Found &found) {
    const path_step &s = steps[step];
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
        if (!plain_any_element(child)) continue;
        if (same_name(s.name, name_of(child))) {
            if (step + 1 == steps.size())
                found(child);
            else
                reached_below(child, steps, step + 1, found);
        }
        if (s.descendant) reached_below(child, steps, step, found);
    }
}

// The stored elements hints stand for. An element in an item with a name
// is found from that item; one in an item without is found by one walk of
// its list for the whole call, however many names are asked.
class hinted_users {
public:
    explicit hinted_users(xmlNodePtr root) : root_(root) {}

    // Those that give `name` (none when the hint is stale), in every list
    // of the path's name (a configuration may hold one twice).
    std::vector<xmlNodePtr> of(const hint &h, const std::string &name) {
        const std::vector<path_step> &steps = tables().refs[h.ref].steps;
        std::vector<xmlNodePtr> found;
        for (xmlNodePtr list = root_->children; list != nullptr; list = list->next)
            if (plain_any_element(list) && same_name(steps[1].name, name_of(list))) of_list(list, h, name, found);
        return found;
    }

private:
    using by_name = std::unordered_map<std::string, std::vector<xmlNodePtr>>;

    void of_list(xmlNodePtr list, const hint &h, const std::string &name, std::vector<xmlNodePtr> &found) {
        const std::vector<path_step> &steps = tables().refs[h.ref].steps;
        std::optional<xmlNodePtr> holder;
        if (!h.holder.empty()) holder = kit::item_by_name(list, steps[2].name.c_str(), h.holder);
        if (holder && *holder == nullptr) return;  // the holder has gone
        if (holder) {
            auto giving = [&](xmlNodePtr element) {
                if (svc::node_text(element) == name) found.push_back(element);
            };
            reached_below(*holder, steps, 3, giving);
            return;
        }
        auto walked = walked_.find({list, h.ref});
        if (walked == walked_.end()) {
            walked = walked_.emplace(std::make_pair(list, h.ref), by_name{}).first;
            auto add = [&](xmlNodePtr element) { walked->second[svc::node_text(element)].push_back(element); };
            reached_below(list, steps, 2, add);
        }
        auto giving = walked->second.find(name);
        if (giving != walked->second.end()) found.insert(found.end(), giving->second.begin(), giving->second.end());
    }

    xmlNodePtr root_;
    std::map<std::pair<xmlNodePtr, size_t>, by_name> walked_;
};

// ---- The check at the end of a call -------------------------------------------------------

struct named_object {
    size_t kind;
    std::string name;
};

// A short list held in place, a longer one on the heap.
template <typename T, size_t N>
class short_list {
public:
    void push_back(T value) {
        if (size_ < N)
            inline_[size_] = value;
        else
            more_.push_back(value);
        ++size_;
    }
    size_t size() const { return size_; }
    T operator[](size_t i) const { return i < N ? inline_[i] : more_[i - N]; }

private:
    T inline_[N];  // the first size_ hold: a path is made for every change a call makes
    size_t size_ = 0;
    std::vector<T> more_;
};

// The nodes the call detached, each with the element it stood under (the
// last removal of a node says where): a few in place, many in a hash.
class detached_nodes {
public:
    explicit detached_nodes(const std::vector<kit::call_change> &changes) {
        for (const kit::call_change &c : changes) {
            if (c.kind != kit::call_change::REMOVED || c.parent == nullptr) continue;
            if (count_ < kFew) {
                few_[count_++] = {c.node, c.parent};
                continue;
            }
            if (many_.empty())
                for (const detached_at &d : few_) many_[d.node] = d.parent;
            many_[c.node] = c.parent;
        }
    }
    xmlNodePtr stood_under(xmlNodePtr node) const {
        if (!many_.empty()) {
            auto at = many_.find(node);
            return at == many_.end() ? nullptr : at->second;
        }
        for (size_t i = count_; i-- > 0;)
            if (few_[i].node == node) return few_[i].parent;
        return nullptr;
    }

private:
    static constexpr size_t kFew = 8;
    struct detached_at {
        xmlNodePtr node, parent;
    };
    detached_at few_[kFew];  // the first count_ hold
    size_t count_ = 0;
    std::unordered_map<xmlNodePtr, xmlNodePtr> many_;
};

using name_path = short_list<const char *, 16>;

// The element names from the root down to `element` as it stood (a tree
// the call detached is followed up through the element it stood under),
// and whether it stands in the configuration now.
name_path path_of(xmlNodePtr element, const detached_nodes &detached, xmlNodePtr root,
                  bool *in_configuration = nullptr) {
    name_path up_names;
    bool attached = false, detached_above = false;
    for (size_t guard = 0; element != nullptr && guard < 4096; ++guard) {
        if (element->type == XML_ELEMENT_NODE) up_names.push_back(name_of(element));
        xmlNodePtr up = element->parent;
        if (up == nullptr || up->type != XML_ELEMENT_NODE) {
            attached = element == root && up != nullptr && !detached_above;
            up = detached.stood_under(element);
            detached_above = detached_above || up != nullptr;
        }
        element = up;
    }
    if (in_configuration != nullptr) *in_configuration = attached;
    name_path path;
    for (size_t i = up_names.size(); i-- > 0;) path.push_back(up_names[i]);
    return path;
}

walk_state walk_along(const reference_tables &t, const name_path &path) {
    walk_state here, next;
    here.at.add_once(0);
    for (size_t i = 0; i < path.size() && !here.empty(); ++i) {
        enter(t, here, path[i], next);
        std::swap(here, next);
    }
    return here;
}

// The walk along `path` from the memo of the index, worked out when first
// asked.
const path_walk_memo &walk_of(reference_index &x, const name_path &path) {
    auto same = [&](const path_walk_memo &m) {
        if (m.names.size() != path.size()) return false;
        size_t i = path.size();
        // From the end, where paths of one list differ.
        while (i > 0 && std::strcmp(m.names[i - 1].c_str(), path[i - 1]) == 0) --i;
        return i == 0;
    };
    // A call's changes mostly stand at one path: the last one found first.
    if (x.last_walk < x.walks.size() && same(x.walks[x.last_walk])) return x.walks[x.last_walk];
    for (size_t w = 0; w < x.walks.size(); ++w)
        if (same(x.walks[w])) {
            x.last_walk = w;
            return x.walks[w];
        }
    if (x.walks.size() >= 64) x.walks.clear();
    const reference_tables &t = tables();
    path_walk_memo m;
    walk_state next;
    m.end.at.add_once(0);
    for (size_t i = 0; i < path.size() && !m.end.empty(); ++i) {
        m.names_above = m.names_above || (i > 0 && names_here(t, m.end));
        enter(t, m.end, path[i], next);
        std::swap(m.end, next);
    }
    for (size_t i = 0; i < path.size(); ++i) m.names.emplace_back(path[i]);
    x.walks.push_back(std::move(m));
    x.last_walk = x.walks.size() - 1;
    return x.walks.back();
}

// The objects of a kind at or below `element`, which stands `depth` steps
// down the kind's base.
void objects_along(xmlNodePtr element, const object_kind &kind, size_t depth, size_t k,
                   std::vector<named_object> &out) {
    if (depth == kind.base.size()) {
        if (xmlNodePtr key = child_named(element, kind.key)) out.push_back({k, svc::node_text(key)});
        return;
    }
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        if (kit::plain_element(child, kind.base[depth].c_str()))
            objects_along(child, kind, depth + 1, k, out);
}

// The kinds whose objects stand in the list named `list`, or nullptr. The
// last list asked is kept (its name compared): a call's changes mostly
// stand in one list.
struct list_memo {
    std::string last_list;
    const std::vector<size_t> *last = nullptr;
    bool asked = false;
};

const std::vector<size_t> *kinds_of_list(const reference_tables &t, const char *list) {
    list_memo &m = kit::kept<list_memo>();
    if (m.asked && std::strcmp(m.last_list.c_str(), list) == 0) return m.last;
    auto listed = t.kinds_by_list.find(list);
    m.last = listed != t.kinds_by_list.end() ? &listed->second : nullptr;
    m.last_list = list;
    m.asked = true;
    return m.last;
}

// The objects a changed node holds, or the one whose key it is or holds the
// text of (a rename changes just that). `element` is the node or, for a
// text, the element it stood in; `path` ends at it; `now` reads a changed
// key as it stands rather than as the node held it.
void objects_of(xmlNodePtr node, xmlNodePtr element, const name_path &path, bool now,
                std::vector<named_object> &out) {
    const reference_tables &t = tables();
    auto each = [&](size_t k) {
        const object_kind &kind = t.kinds[k];
        const size_t b = kind.base.size(), n = path.size();
        for (size_t i = 0; i < n && i < b; ++i)
            if (std::strcmp(kind.base[i].c_str(), path[i]) != 0) return;
        if (node == element && n <= b)
            objects_along(node, kind, n, k, out);
        else if (n == b + 1 && std::strcmp(kind.key.c_str(), path[b]) == 0)
            out.push_back({k, svc::node_text(now ? element : node)});
    };
    if (path.size() >= 2) {
        if (const std::vector<size_t> *listed = kinds_of_list(t, path[1]))
            for (size_t k : *listed) each(k);
    } else {
        for (size_t k = 0; k < t.kinds.size(); ++k) each(k);
    }
}

// The object that holds a naming element, as a message names it: the
// nearest element above it, below the lists, with a name of its own; else
// the list item that holds it, by its kind alone.
std::pair<std::string, std::optional<std::string>> user_of(xmlNodePtr named) {
    std::vector<xmlNodePtr> above;  // nearest first; the root last, a list before it
    for (xmlNodePtr up = named->parent; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
        above.push_back(up);
    for (size_t i = 0; i + 2 < above.size(); ++i)
        for (xmlNodePtr child = above[i]->children; child != nullptr; child = child->next) {
            if (child == named || !plain_any_element(child)) continue;
            const std::string_view name = name_of(child);
            if (name != "name" && name != "proxy-name" && name != "id") continue;
            std::string text = svc::node_text(child);
            if (!text.empty()) return {name_of(above[i]), text};
        }
    return {above.size() >= 3 ? name_of(above[above.size() - 3]) : name_of(named), std::nullopt};
}

bool predicates_hold(xmlNodePtr node, const reference_path &ref) {
    std::vector<xmlNodePtr> chain;
    for (xmlNodePtr at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) chain.push_back(at);
    std::reverse(chain.begin(), chain.end());
    return chain_matches(chain, 0, ref.steps, 0);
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
    const auto [kind, user] = user_of(named);
    if (user)
        kit::error(session, kit::ERR_VALUE, "%s '%s' is already in use by %s '%s'.", ref.label.c_str(), shown.c_str(),
                   kit::message_text(kind).c_str(), kit::message_text(*user).c_str());
    else
        kit::error(session, kit::ERR_VALUE, "%s '%s' is already in use by %s.", ref.label.c_str(), shown.c_str(),
                   kit::message_text(kind).c_str());
    kit::catalogue(session, 102, {ref.label, shown});
    return -1;
}

// The objects removed and not given back, each once, kept in `removed`; a
// few are compared one by one, many through a hash.
void keep_gone(std::vector<named_object> &removed, const std::vector<named_object> &present) {
    size_t kept = 0;
    if (removed.size() * (present.size() + removed.size()) <= 64) {
        for (size_t i = 0; i < removed.size(); ++i) {
            const named_object &o = removed[i];
            bool stays = o.name.empty();
            for (const named_object &p : present) stays = stays || (p.kind == o.kind && p.name == o.name);
            for (size_t g = 0; g < kept && !stays; ++g) stays = removed[g].kind == o.kind && removed[g].name == o.name;
            if (!stays && kept++ != i) removed[kept - 1] = std::move(removed[i]);
        }
    } else {
        auto key = [](const named_object &o) { return std::to_string(o.kind) + '\x1f' + o.name; };
        std::unordered_set<std::string> seen;
        for (const named_object &p : present) seen.insert(key(p));
        for (size_t i = 0; i < removed.size(); ++i)
            if (!removed[i].name.empty() && seen.insert(key(removed[i])).second && kept++ != i)
                removed[kept - 1] = std::move(removed[i]);
    }
    removed.resize(kept);
}

// The first user of a gone object that still stands, by the table's order.
std::optional<std::pair<size_t, xmlNodePtr>> first_user(reference_index &x, hinted_users &users,
                                                       const named_object &o) {
    auto hinted = x.by_kind[o.kind].find(o.name);
    if (hinted == x.by_kind[o.kind].end()) return std::nullopt;
    std::optional<std::pair<size_t, xmlNodePtr>> first;
    for (const auto &[h, elements] : hinted->second)
        for (xmlNodePtr node : users.of(h, o.name))
            if (predicates_hold(node, tables().refs[h.ref]) && (!first || h.ref < first->first))
                first = std::make_pair(h.ref, node);
    return first;
}

// Names a written element may give without an object of the name stored:
// the empty text, "Any" (what a write gives for every object, as the
// fragment rows read it; a stored "Any" that the whole configuration's rows
// name stays while named), the appliance's own "Always On" schedule and
// "Any-External" binding of its gateways, and the global dynamic NAT
// "Dynamic-NAT" that policies name with no rule stored for it.
bool needs_no_object(const reference_path &ref, const std::string &name) {
    if (is_builtin(name)) return true;
    const std::string &list = tables().kinds[ref.kind].base[1];
    return (name == "Always On" && list == "schedule-list") || (name == "Any-External" && list == "interface-list") ||
           (name == "Dynamic-NAT" && list == "nat-list");
}

bool object_stored(int session, const object_kind &kind, const std::string &name) {
    if (!kind.list.empty()) return kit::item_exists(session, kind.list, kind.base[2].c_str(), kind.key.c_str(), name);
    return still_stored(session, kind, name);
}

int refuse_missing(int session, const reference_path &ref, const std::string &name) {
    const std::string shown = kit::message_text(name);
    if (ref.missing == missing_text::does_not_exist)
        kit::error(session, kit::ERR_VALUE, "%s '%s' does not exist", ref.missing_label.c_str(), shown.c_str());
    else
        kit::error(session, kit::ERR_VALUE, "%s '%s' doesn't exist.", ref.missing_label.c_str(), shown.c_str());
    kit::catalogue(session, 100, {ref.missing_label, shown});
    return -1;
}

// Every element the call linked or gave a new text that names an object
// it needs names a stored one, whichever write made it: the handlers'
// nested writes pass their own rows through in-between states, and a name
// that never existed is no object the call removed. A name the call only
// wrote again (an item rewritten whole, a name given as it was) is not one
// it gave: what failed before the call is not the call's. Each name is
// looked up once per call; what the call removed is read only when a name
// selects nothing.
int names_given_exist(int session, const std::vector<kit::call_change> &changes, const detached_nodes &detached,
                      xmlNodePtr root) {
    // A call that linked nothing (a delete) gave no name.
    if (std::none_of(changes.begin(), changes.end(),
                     [](const kit::call_change &c) { return c.kind == kit::call_change::ADDED; }))
        return 0;
    const reference_tables &t = tables();
    struct scratch {
        std::unordered_set<std::string> found;
        std::vector<std::pair<size_t, std::string>> missing;
    };
    scratch &kept = kit::kept<scratch>();
    kept.found.clear();
    kept.missing.clear();
    auto key_of = [](size_t n, const std::string &name) { return std::to_string(n) + '\x1f' + name; };
    auto check = [&](xmlNodePtr at, const walk_state &walk) {
        if (!names_here(t, walk)) return;
        std::optional<std::string> name;
        for (size_t i = 0; i < walk.at.size(); ++i)
            for (size_t r : t.trie[walk.at[i]].refs) {
                const reference_path &ref = t.refs[r];
                if (ref.missing == missing_text::none) continue;
                if (!name) name = svc::node_text(at);
                if (needs_no_object(ref, *name) || (ref.tested && !predicates_hold(at, ref))) continue;
                std::string key = key_of(ref.kind, *name);
                if (kept.found.count(key) != 0) continue;
                if (object_stored(session, t.kinds[ref.kind], *name))
                    kept.found.insert(std::move(key));
                else
                    kept.missing.emplace_back(r, *name);
            }
    };
    for (const kit::call_change &c : changes) {
        if (c.kind != kit::call_change::ADDED) continue;
        const bool is_element = c.node->type == XML_ELEMENT_NODE;
        xmlNodePtr element = is_element ? c.node : c.node->parent;
        if (element == nullptr || element->type != XML_ELEMENT_NODE) continue;
        bool in_configuration = false;
        name_path path = path_of(element, detached, root, &in_configuration);
        if (!in_configuration) continue;
        walk_state here = walk_along(t, path);
        if (here.empty()) continue;
        if (is_element)
            visit_tree(t, c.node, here, check);
        else
            check(element, here);
    }
    if (kept.missing.empty()) return 0;
    // The names the removed elements gave, by reference.
    std::unordered_set<std::string> before;
    auto gave = [&](xmlNodePtr at, const walk_state &walk) {
        if (!names_here(t, walk)) return;
        const std::string name = svc::node_text(at);
        for (size_t i = 0; i < walk.at.size(); ++i)
            for (size_t r : t.trie[walk.at[i]].refs) before.insert(key_of(r, name));
    };
    for (const kit::call_change &c : changes) {
        if (c.kind != kit::call_change::REMOVED || c.parent == nullptr) continue;
        name_path path = path_of(c.parent, detached, root);
        const bool is_element = c.node->type == XML_ELEMENT_NODE;
        if (is_element) path.push_back(name_of(c.node));
        walk_state here = walk_along(t, path);
        if (here.empty()) continue;
        if (is_element)
            visit_tree(t, c.node, here, gave);
        else if (names_here(t, here) && c.node->content != nullptr)
            for (size_t i = 0; i < here.at.size(); ++i)
                for (size_t r : t.trie[here.at[i]].refs)
                    before.insert(key_of(r, reinterpret_cast<const char *>(c.node->content)));
    }
    for (const auto &[r, name] : kept.missing)
        if (before.count(key_of(r, name)) == 0 && !kit::validation_skipped())
            return refuse_missing(session, t.refs[r], name);
    return 0;
}

int final_references_check(int session, const std::vector<kit::call_change> &changes) {
    if (changes.empty()) return 0;
    const reference_tables &t = tables();
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    // The index learnt of the call's changes from the journal's observer as
    // they were made; here they only say what went and what came.
    detached_nodes detached(changes);
    // Kept between calls, so that a call pays no allocation for them.
    struct scratch {
        std::vector<named_object> removed, present;
    };
    scratch &kept = kit::kept<scratch>();
    std::vector<named_object> &removed = kept.removed, &present = kept.present;
    removed.clear();
    present.clear();
    for (const kit::call_change &c : changes) {
        const bool is_element = c.node->type == XML_ELEMENT_NODE;
        if (c.kind == kit::call_change::REMOVED) {
            if (!is_element && c.parent == nullptr) continue;
            name_path path = path_of(c.parent, detached, root);
            if (is_element) path.push_back(name_of(c.node));
            objects_of(c.node, is_element ? c.node : c.parent, path, false, removed);
            continue;
        }
        if (c.kind != kit::call_change::ADDED) continue;  // a move stays in its list
        xmlNodePtr element = is_element ? c.node : c.node->parent;
        bool in_configuration = false;
        name_path path = path_of(element, detached, root, &in_configuration);
        if (!in_configuration) continue;  // gone again before the call ended
        objects_of(c.node, element, path, true, present);
    }
    keep_gone(removed, present);
    if (!removed.empty()) {
        reference_index &index = built_index(doc);
        hinted_users users(root);
        for (const named_object &o : removed) {
            std::optional<std::pair<size_t, xmlNodePtr>> user = first_user(index, users, o);
            // A second object of the name may still stand for it.
            if (!user || kit::validation_skipped() || still_stored(session, t.kinds[o.kind], o.name)) continue;
            return refuse(session, t.refs[user->first], o.name, user->second);
        }
    }
    return names_given_exist(session, changes, detached, root);
}

// ---- Keeping the index in step -------------------------------------------------------

// The elements from the root down to `element`, when it stands in the
// configuration `root` heads.
bool stored_path(xmlNodePtr element, xmlNodePtr root, name_path &path) {
    name_path up_names;
    xmlNodePtr top = nullptr;
    for (xmlNodePtr up = element; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent) {
        up_names.push_back(name_of(up));
        top = up;
    }
    if (top != root || root == nullptr || top->parent == nullptr) return false;
    for (size_t i = up_names.size(); i-- > 0;) path.push_back(up_names[i]);
    return true;
}

// The hints of the elements at or below `element` (whose path is `path`),
// held by `given` or else by the item they stand in, counted in or out
// (`sign`) as the configuration reads without `left_out`.
// `here` is where the walk along the tables stands at `element`, `depth`
// steps below the root.
void index_below(reference_index &x, xmlNodePtr element, const walk_state &here, size_t depth, int sign,
                 const std::string *given = nullptr, xmlNodePtr left_out = nullptr) {
    const reference_tables &t = tables();
    if (here.empty()) return;
    // Below the item level every element has the item of the changed node,
    // read when the first element that gives a name is met (most subtrees
    // hold none).
    std::optional<std::string> holder;
    if (given != nullptr) holder = *given;
    auto index = [&](xmlNodePtr at, const walk_state &walk) {
        if (!holder && depth >= 3) holder = reference_index::holder_of(element, left_out);
        x.count(text_without(at, left_out), walk, holder ? *holder : reference_index::holder_of(at, left_out), sign);
    };
    visit_tree(t, element, here, index, left_out);
}

bool is_key(const char *name) { return std::strcmp(name, "name") == 0 || std::strcmp(name, "proxy-name") == 0; }

// What the elements at or below `element` give, in the order of the walk
// (`here` is where the walk along the tables stands at `element`).
void gifts_below(xmlNodePtr element, const walk_state &here, std::vector<item_gift> &gifts) {
    gifts.clear();
    if (here.empty()) return;
    auto gift = [&](xmlNodePtr at, const walk_state &walk) {
        std::string name = svc::node_text(at);
        if (!name.empty()) gifts.push_back({walk, std::move(name)});
    };
    visit_tree(tables(), element, here, gift);
}

#ifndef NDEBUG
bool same_nodes(const node_set &a, const node_set &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool same_gifts(const std::vector<item_gift> &a, const std::vector<item_gift> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || !same_nodes(a[i].walk.at, b[i].walk.at) ||
            !same_nodes(a[i].walk.deep, b[i].walk.deep))
            return false;
    return true;
}
#endif

// A list item linked or about to be unlinked whole (`sign`), whose walk
// along the tables is `here`: its hints counted in or out, an unlink from
// what the item gave when it came where that is kept.
void item_changed(reference_index &x, xmlNodePtr item, const walk_state &here, int sign) {
    // Bounded: past this many items kept, those let go are dropped once they
    // are a quarter of them (so that a sweep pays for many adds), and an item
    // beyond them is walked when it leaves.
    constexpr size_t kKeptItems = 65536;
    auto kept = x.items.find(item);
    if (sign < 0 && (kept == x.items.end() || !kept->second.holds)) {
        index_below(x, item, here, 3, sign);
        return;
    }
    if (sign > 0 && kept == x.items.end()) {
        if (x.items.size() >= kKeptItems && x.items.size() - x.items_held >= kKeptItems / 4)
            for (auto at = x.items.begin(); at != x.items.end();)
                at = at->second.holds ? std::next(at) : x.items.erase(at);
        if (x.items.size() >= kKeptItems) {
            index_below(x, item, here, 3, sign);
            return;
        }
        kept = x.items.emplace(item, item_record{}).first;
    }
    item_record &record = kept->second;
    if (sign > 0) {
        gifts_below(item, here, record.gifts);
    } else {
#ifndef NDEBUG
        std::vector<item_gift> walked;
        gifts_below(item, here, walked);
        if (!same_gifts(walked, record.gifts)) std::abort();  // the item changed unseen since it was linked
#endif
    }
    if (!record.gifts.empty()) {
        if (sign > 0) record.holder = reference_index::holder_of(item);
#ifndef NDEBUG
        if (record.holder != reference_index::holder_of(item)) std::abort();  // renamed unseen
#endif
        for (const item_gift &g : record.gifts) x.count(g.name, g.walk, record.holder, sign);
    }
    if (sign > 0) {
        if (!record.holds) ++x.items_held;
        record.holds = true;
    } else {
        x.let_go(record);
        record.gifts.clear();
    }
}

// The elements above `node` that give a name and whose text holds the
// node's: their hints from the text they had to the text they have.
void texts_changed(reference_index &x, xmlNodePtr node, int sign) {
    const reference_tables &t = tables();
    short_list<xmlNodePtr, 16> up_nodes;  // nearest first
    for (xmlNodePtr up = node->parent; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
        up_nodes.push_back(up);
    walk_state here, next;
    here.at.add_once(0);
    for (size_t i = up_nodes.size(); i-- > 0;) {
        xmlNodePtr element = up_nodes[i];
        enter(t, here, name_of(element), next);
        std::swap(here, next);
        if (here.empty()) return;
        if (!names_here(t, here)) continue;
        const std::string with = svc::node_text(element), without = text_without(element, node);
        if (with == without) continue;
        const std::string holder = reference_index::holder_of(element);
        x.count(sign > 0 ? without : with, here, holder, -1);
        x.count(sign > 0 ? with : without, here, holder, 1);
    }
}

// Told of a node just linked or about to be unlinked, or of nullptr for
// anything. The configuration before the change and after it differ by
// the node alone, so what it brings or takes away is read from the present
// one with and without it: the hints of the elements at or below it, the
// texts of those above it, and, where it changes an item's key, the holder
// of every hint of the item.
void references_changed(xmlNodePtr node) {
    reference_index &x = kept_index();
    if (!x.built) return;
    xmlDocPtr doc = kit::document();
    if (node == nullptr || x.doc != doc) {
        x.clear();
        return;
    }
    const bool is_element = node->type == XML_ELEMENT_NODE;
    if (!is_element && node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE) return;
    xmlNodePtr element = is_element ? node : node->parent;
    name_path path;
    if (element == nullptr || !stored_path(element, xmlDocGetRootElement(doc), path)) return;
    const int sign = kit::change_is_unlink() ? -1 : 1;
    // What an item gave holds while nothing inside it changes; a change
    // above the items may take any of them away.
    if (!x.items.empty()) {
        if (path.size() < 3) {
            x.forget_items();
        } else if (!is_element || path.size() > 3) {
            xmlNodePtr item = element;
            for (size_t i = path.size(); i > 3; --i) item = item->parent;
            auto kept = x.items.find(item);
            if (kept != x.items.end()) x.let_go(kept->second);
        }
    }
    if (path.size() >= 4 && is_key(path[3])) {
        xmlNodePtr item = element;
        for (size_t i = path.size(); i > 3; --i) item = item->parent;
        const std::string with = item_key(item), without = item_key(item, node);
        if (with != without) {
            name_path item_path;
            for (size_t i = 0; i < 3; ++i) item_path.push_back(path[i]);
            // Out as it stood, in as it stands (the walk asked once: nothing
            // below adds to the memo).
            const walk_state &at_item = walk_of(x, item_path).end;
            index_below(x, item, at_item, 3, -1, sign > 0 ? &without : &with, sign > 0 ? node : nullptr);
            index_below(x, item, at_item, 3, 1, sign > 0 ? &with : &without, sign > 0 ? nullptr : node);
            return;
        }
    }
    const path_walk_memo &walk = walk_of(x, path);
    if (is_element && path.size() == 3)
        item_changed(x, node, walk.end, sign);
    else if (is_element)
        index_below(x, node, walk.end, path.size(), sign);
    // Only an element above the node that gives a name has its text changed.
    const bool named_above = walk.names_above || (!is_element && names_here(tables(), walk.end));
    if (named_above && (!is_element || node->children != nullptr)) texts_changed(x, node, sign);
}

// A stored element that the reference gives `name` through, the
// predicates of its path holding.
bool reference_given(reference_index &x, size_t ref, const std::string &name, xmlNodePtr root) {
    auto &names = x.by_kind[tables().refs[ref].kind];
    auto hinted = names.find(name);
    if (hinted == names.end()) return false;
    hinted_users users(root);
    for (const auto &[h, elements] : hinted->second) {
        if (h.ref != ref) continue;
        for (xmlNodePtr node : users.of(h, name))
            if (predicates_hold(node, tables().refs[ref])) return true;
    }
    return false;
}

}  // namespace

namespace {

std::optional<size_t> reference_of(const reference_tables &t, const char *outer, const ref_check_row &row) {
    if (row.element == nullptr || row.format == nullptr) return std::nullopt;
    auto listed = t.table_rows.find(&row);
    if (listed != t.table_rows.end() && std::strcmp(listed->second.second, outer) == 0) return listed->second.first;
    auto found = t.in_use_refs.find(row_key(outer, row));
    if (found != t.in_use_refs.end()) return found->second;
    return std::nullopt;
}

}  // namespace

int reference_index_row(const char *outer, const ref_check_row &row) {
    const reference_tables &t = tables();
    if (!t.compiled || outer == nullptr) return -1;
    std::optional<size_t> ref = reference_of(t, outer, row);
    return ref ? static_cast<int>(*ref) : -1;
}

void reference_index_answers(const int *refs, size_t count, const std::string &name, signed char *answers) {
    for (size_t i = 0; i < count; ++i) answers[i] = -1;
    const reference_tables &t = tables();
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (!t.compiled || count == 0 || root == nullptr || is_builtin(name)) return;
    reference_index &x = built_index(doc);
    // Rows of one kind stand in a run: one look-up of the name serves them.
    size_t looked_up = t.kinds.size();
    bool hinted = false;
    for (size_t i = 0; i < count; ++i) {
        if (refs[i] < 0 || static_cast<size_t>(refs[i]) >= t.refs.size()) continue;
        const size_t ref = static_cast<size_t>(refs[i]);
        const size_t kind = t.refs[ref].kind;
        if (kind != looked_up) {
            hinted = x.by_kind[kind].count(name) != 0;
            looked_up = kind;
        }
        answers[i] = hinted && reference_given(x, ref, name, root) ? 1 : 0;
    }
}

int reference_index_kind(int ref) {
    const reference_tables &t = tables();
    if (!t.compiled || ref < 0 || static_cast<size_t>(ref) >= t.refs.size()) return -1;
    return static_cast<int>(t.refs[static_cast<size_t>(ref)].kind);
}

int reference_index_hinted(int kind, const std::string &name) {
    const reference_tables &t = tables();
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (!t.compiled || kind < 0 || static_cast<size_t>(kind) >= t.kinds.size() || root == nullptr ||
        is_builtin(name))
        return -1;
    return built_index(doc).by_kind[static_cast<size_t>(kind)].count(name) != 0 ? 1 : 0;
}

void reference_index_in_use(const char *outer, const ref_check_row *rows, int row_count, const std::string &name,
                            std::vector<signed char> &answers) {
    const size_t count = rows != nullptr && row_count > 0 ? static_cast<size_t>(row_count) : 0;
    std::vector<int> refs(count, -1);
    for (size_t i = 0; i < count; ++i) refs[i] = reference_index_row(outer, rows[i]);
    answers.assign(count, -1);
    reference_index_answers(refs.data(), count, name, answers.data());
}

int reference_index_path(const char *path) {
    const reference_tables &t = tables();
    std::vector<path_step> steps;
    if (!t.compiled || !parse_path(path, false, steps) || !plain(steps)) return -1;
    for (size_t r = 0; r < t.refs.size(); ++r)
        if (same_steps(t.refs[r].steps, steps)) return static_cast<int>(r);
    return -1;
}

bool reference_index_users(int ref, const std::string &name, std::vector<xmlNodePtr> &users) {
    users.clear();
    const reference_tables &t = tables();
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (!t.compiled || ref < 0 || static_cast<size_t>(ref) >= t.refs.size() || !plain(t.refs[ref].steps) ||
        root == nullptr || is_builtin(name))
        return false;
    reference_index &x = built_index(doc);
    auto &names = x.by_kind[t.refs[ref].kind];
    auto hinted = names.find(name);
    if (hinted == names.end()) return true;
    hinted_users found(root);
    for (const auto &[h, elements] : hinted->second)
        if (h.ref == static_cast<size_t>(ref))
            for (xmlNodePtr node : found.of(h, name)) users.push_back(node);
    // A hint whose holder names several items finds the users of them all.
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    return true;
}

unsigned long reference_index_builds() { return kept_index().builds; }

bool reference_index_matches_fresh() {
    reference_index &x = kept_index();
    if (!x.built) return true;
    reference_index fresh;
    build(fresh, kit::document());
    return x.doc == fresh.doc && x.by_kind == fresh.by_kind;
}

KIT_REGISTER(final_references_check_row,
             kit::register_end_state_check("final references",
                                           tables().compiled ? final_references_check : nullptr))
KIT_REGISTER(final_references_observer, kit::observe_changes(references_changed))
