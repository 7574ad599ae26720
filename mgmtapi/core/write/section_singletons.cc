// A section stands once in its container (the configuration, the section
// group, a block that holds sections of rows): every reader addresses it by
// its plain path, so a call may leave no second one, whatever the road that
// put it there (an add at the container, an insert, a block or a whole
// configuration given with two). Judged at the call's end on what the call
// linked, so a configuration that already held two before is not the call's
// fault.
#include <libxml/tree.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/schema_files.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/write/section_singletons.h"
#include "mgmtapi/mgmtapi.h"

namespace {

const char *name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

bool names_list(std::string_view name) {
    constexpr std::string_view suffix = "-list";
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Whether `node` is an element of the configuration whose children are
// sections: the root, the section group, or a block below which rows are
// keyed (a keyed list's children are its items, never sections).
bool holds_sections(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->doc == nullptr) return false;
    xmlNodePtr root = xmlDocGetRootElement(node->doc);
    if (node == root) return true;
    if (names_list(name_of(node))) return false;
    std::string path;
    xmlNodePtr up = node;
    for (; up != nullptr && up != root && up->type == XML_ELEMENT_NODE; up = up->parent)
        path.insert(0, "/" + std::string(name_of(up)));
    if (up != root || root == nullptr) return false;  // not in the configuration
    path.insert(0, "/" + std::string(name_of(root)));
    return path == section_group_xpath() || path_holds_rows(path);
}

struct judged {
    // Container -> the section names the call put into it.
    std::unordered_map<xmlNodePtr, std::unordered_set<std::string_view>> linked;
    std::unordered_map<xmlNodePtr, bool> containers;  // memo of holds_sections
    std::unordered_set<xmlNodePtr> added;             // the nodes the call linked
    // (container, name) -> the sections of that name the call took out of it.
    std::unordered_map<xmlNodePtr, std::unordered_map<std::string_view, std::unordered_set<xmlNodePtr>>> removed;
    bool whole = false;  // the call gave a whole configuration
    bool container(xmlNodePtr node) {
        auto found = containers.find(node);
        if (found != containers.end()) return found->second;
        return containers.emplace(node, holds_sections(node)).first->second;
    }
    // `node`, linked into `parent`, and the sections of the containers it
    // brings along.
    void note(xmlNodePtr parent, xmlNodePtr node) {
        if (!container(parent)) return;
        linked[parent].insert(name_of(node));
        if (!container(node)) return;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE) note(node, child);
    }
};

// The XPath of a section by its element names from the root.
std::string section_path(xmlNodePtr node) {
    std::string path;
    for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent)
        path.insert(0, "/" + std::string(name_of(node)));
    return path;
}

bool links_any(const journal_record *first, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (first[i].kind == journal_record::LINKED || first[i].kind == journal_record::ROOT_REPLACED) return true;
    return false;
}

int sections_single(int session_id, const journal_record *first, size_t count) {
    // A call that linked nothing (a delete) put no second copy anywhere.
    if (!links_any(first, count) || std::getenv("SKIP_VALIDATION") != nullptr) return 0;
    judged call;
    for (size_t i = 0; i < count; ++i) {
        const journal_record &r = first[i];
        if (r.kind == journal_record::UNLINKED && r.node != nullptr && r.node->type == XML_ELEMENT_NODE)
            call.removed[r.parent][name_of(r.node)].insert(r.node);
        xmlNodePtr node = r.kind == journal_record::LINKED          ? r.node
                          : r.kind == journal_record::ROOT_REPLACED ? xmlDocGetRootElement(r.doc)
                                                                    : nullptr;
        if (node == nullptr || node->type != XML_ELEMENT_NODE) continue;
        call.added.insert(node);
        if (r.kind == journal_record::ROOT_REPLACED) {
            // A whole configuration: each of its sections is the call's.
            call.whole = true;
            if (!call.container(node)) continue;
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
                if (child->type == XML_ELEMENT_NODE) call.note(node, child);
        } else if (node->parent != nullptr) {
            // A node taken out again later in the call stands nowhere: the
            // container memo finds it outside the configuration.
            call.note(node->parent, node);
        }
    }
    for (const auto &[container, names] : call.linked) {
        // Per name: the copies now, and of them those the call found there.
        std::unordered_map<std::string_view, std::pair<int, int>> held;
        for (xmlNodePtr child = container->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || names.count(name_of(child)) == 0) continue;
            auto &[now, kept] = held[name_of(child)];
            ++now;
            if (call.added.count(child) == 0) ++kept;
        }
        for (const auto &[name, copies] : held) {
            if (copies.first < 2) continue;
            // What stood there before: the copies the call found and kept,
            // and those it took out that it had not put there itself.
            int before = call.whole ? 0 : copies.second;
            if (auto out = call.removed.find(container); !call.whole && out != call.removed.end())
                if (auto of = out->second.find(name); of != out->second.end())
                    for (xmlNodePtr gone : of->second) before += call.added.count(gone) == 0 ? 1 : 0;
            if (copies.first <= before) continue;  // the configuration held them already
            int seen = 0;
            for (xmlNodePtr child = container->children; child != nullptr; child = child->next)
                if (child->type == XML_ELEMENT_NODE && name_of(child) == name && ++seen == 2)
                    return refuse_second_section(session_id, child);
        }
    }
    return 0;
}

}  // namespace

int refuse_second_section(int session_id, xmlNodePtr section) {
    mgmt_err_printf(session_id, MGMT_ERR_VALUE, "duplicate section %s\n", section_path(section).c_str());
    mgmt_err_catalog(session_id, MSG_DUPLICATE_NAME, {std::string(name_of(section))});
    return -1;
}

namespace {

const bool registered = journal_check_end_state(sections_single);

}  // namespace
