// What a management program does with a converted file, with the real
// schemas and every validator: it validates the file whole at "/profile",
// and it reads each section and writes it back unchanged.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conversion_fixture.h"
#include "mgmtapi/core/read/config_read.h"

// The entries of a session's error list, one a line.
inline std::string session_reasons(int session) {
    std::string out;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next)
        out += std::string("\n  [") + std::to_string(e->code) + "] " + (e->text ? e->text : "") +
               (e->path ? std::string(" at ") + e->path : "");
    return out;
}

// Session 0 opened on a configuration with the real schemas and every
// validator; closed when the scope ends.
class real_rules_session {
public:
    explicit real_rules_session(const std::string &config) {
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        validator_table_override(nullptr);
        opened_ = mgmtapi_init(0, config.c_str(), kCatalogueDir.c_str()) == 0;
    }
    ~real_rules_session() {
        if (opened_) mgmtapi_close(0);
        validator_table_override(test_schema_validators());
        setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    }
    real_rules_session(const real_rules_session &) = delete;
    real_rules_session &operator=(const real_rules_session &) = delete;
    bool opened() const { return opened_; }

private:
    bool opened_ = false;
};

// "" when mgmtapi_validate at "/profile" accepts the configuration in a
// session opened on it; the reasons otherwise.
inline std::string whole_validation_refusal(const std::string &config) {
    real_rules_session session(config);
    if (!session.opened()) return "the configuration does not open:" + session_reasons(0);
    if (mgmtapi_validate(0, "/profile", config.c_str()) == 0) return "";
    return "refused:" + session_reasons(0);
}

namespace converted_checks {

inline std::vector<xmlNodePtr> element_children(xmlNodePtr parent) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) out.push_back(n);
    return out;
}

// An item the appliance marks built-in (its own property 4), which no caller
// changes or writes.
inline bool marked_builtin(xmlNodePtr item) {
    for (xmlNodePtr c : element_children(item))
        if (xmlStrEqual(c->name, BAD_CAST "property")) {
            xmlChar *text = xmlNodeGetContent(c);
            const bool builtin = text != nullptr && xmlStrEqual(text, BAD_CAST "4");
            xmlFree(text);
            return builtin;
        }
    return false;
}

// The public read of an XPath written back there with mgmtapi_update; "" on
// success, else the XPath and the reasons.
inline std::string write_back(const std::string &xpath) {
    mgmtapi_free_errs(0);
    char *read = _mgmtapi_get(0, xpath.c_str());
    const std::string text = take(read);
    if (read == nullptr) return xpath + ": nothing read";
    if (mgmtapi_update(0, xpath.c_str(), text.c_str()) == 0) return "";
    return xpath + ":" + session_reasons(0);
}

// The item's own XPath in its list, by its first child (its key): the
// positions move when a write-back's hooks add or remove items.
inline std::string item_xpath(const std::string &list, xmlNodePtr item) {
    const std::string name = reinterpret_cast<const char *>(item->name);
    const std::vector<xmlNodePtr> children = element_children(item);
    xmlChar *key = children.empty() ? nullptr : xmlNodeGetContent(children.front());
    std::string literal;
    const bool quoted = key != nullptr && xpath_literal(reinterpret_cast<const char *>(key), literal);
    std::string xpath = list + "/" + name;
    if (quoted) xpath += "[" + std::string(reinterpret_cast<const char *>(children.front()->name)) + "=" + literal + "]";
    xmlFree(key);
    return xpath;
}

}  // namespace converted_checks

// Every section of the configuration (the children of /profile, and those
// of the system parameters and of the `containers` instead of them, but the
// `skipped` names) read and written back unchanged with mgmtapi_update at
// its own XPath, in a session opened on it: the refusals, one a section. A
// list refused whole (its rows take one item, or it holds built-in items) is
// written back item by item instead, each item at the XPath of its key but
// those marked built-in.
inline std::vector<std::string> section_write_back_refusals(const std::string &config,
                                                           const std::set<std::string> &skipped,
                                                           std::set<std::string> containers = {}) {
    using namespace converted_checks;
    std::vector<std::string> refusals;
    xmlDocPtr doc = xmlReadMemory(config.data(), static_cast<int>(config.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    real_rules_session session(config);
    if (doc == nullptr || !session.opened()) {
        if (doc != nullptr) xmlFreeDoc(doc);
        return {"the configuration does not open:" + session_reasons(0)};
    }
    std::vector<std::pair<std::string, xmlNodePtr>> sections;
    containers.insert("system-parameters");
    const auto name_of = [](xmlNodePtr node) { return std::string(reinterpret_cast<const char *>(node->name)); };
    for (xmlNodePtr section : element_children(xmlDocGetRootElement(doc))) {
        const std::string name = name_of(section);
        if (containers.count(name) != 0) {
            for (xmlNodePtr inner : element_children(section))
                if (skipped.count(name_of(inner)) == 0) sections.emplace_back("/profile/" + name + "/" + name_of(inner), inner);
        } else if (skipped.count(name) == 0) {
            sections.emplace_back("/profile/" + name, section);
        }
    }
    for (const auto &[xpath, section] : sections) {
        const std::string whole = write_back(xpath);
        if (whole.empty()) continue;
        const std::vector<xmlNodePtr> items = element_children(section);
        // An empty list has no item to write instead.
        const bool list = std::all_of(items.begin(), items.end(), [&](xmlNodePtr item) {
            return xmlStrEqual(item->name, items.front()->name) && !element_children(item).empty();
        });
        if (!list) {
            refusals.push_back(whole);
            continue;
        }
        for (xmlNodePtr item : items) {
            // An item an earlier write-back's hooks removed is not there to write.
            const std::string at = item_xpath(xpath, item);
            if (marked_builtin(item) || take(_mgmtapi_get_direct(0, at.c_str())) == "<null>") continue;
            const std::string refused = write_back(at);
            if (!refused.empty()) refusals.push_back(refused);
        }
    }
    xmlFreeDoc(doc);
    return refusals;
}
