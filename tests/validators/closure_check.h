// Whether a configuration is sound, as read through the C interface: the
// whole configuration read at "/profile" passes the library's own whole
// validation given back at "/profile", no keyed list holds a key twice,
// and every name the reference tables say must exist names something.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "mgmtapi/services/ref_check.h"

namespace closure {

struct verdict {
    bool sound = true;
    std::string why;  // the first fault found
};

inline std::string text_of(xmlNodePtr node) {
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

inline std::vector<xmlNodePtr> select(xmlDocPtr doc, const std::string &xpath, xmlNodePtr from = nullptr) {
    std::vector<xmlNodePtr> out;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc),
                                                                             &xmlXPathFreeContext);
    if (!context) return out;
    if (from != nullptr) context->node = from;
    xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath.c_str()), context.get());
    if (found != nullptr && found->nodesetval != nullptr)
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) out.push_back(found->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(found);
    return out;
}

inline bool named_child(xmlNodePtr item, const char *key, std::string &value) {
    for (xmlNodePtr c = item->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name), key) == 0) {
            value = text_of(c);
            return true;
        }
    return false;
}

// Every list ("...-list") holds each key of its items once.
inline void keys_unique(xmlNodePtr node, verdict &v) {
    for (xmlNodePtr at = node; at != nullptr && v.sound; at = at->next) {
        if (at->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char *>(at->name);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "-list") == 0) {
            const char *key = name == "proxy-action-list" ? "proxy-name" : "name";
            std::set<std::string> seen;
            std::string value;
            for (xmlNodePtr item = at->children; item != nullptr && v.sound; item = item->next)
                if (item->type == XML_ELEMENT_NODE && named_child(item, key, value) &&
                    !seen.insert(reinterpret_cast<const char *>(item->name) + std::string(1, '\0') + value).second)
                    v = {false, "the key '" + value + "' twice in " + name};
        }
        keys_unique(at->children, v);
    }
}

inline std::string literal(const std::string &text) {
    return text.find('\'') == std::string::npos ? "'" + text + "'" : "\"" + text + "\"";
}

// Names the tables leave to the appliance: "Any" and the schedule always on.
inline bool built_in(const std::string &name) { return name.empty() || name == "Any" || name == "Always On"; }

inline void references_name_something(xmlDocPtr doc, verdict &v) {
    for (int r = 0; r < ref_object_row_count && v.sound; ++r) {
        const ref_object_row &row = ref_object_rows[r];
        std::set<std::string> names;
        for (xmlNodePtr n : select(doc, row.base)) names.insert(text_of(n));
        for (int i = 0; i < REF_OBJECT_REFS_MAX && row.refs[i] != nullptr && *row.refs[i] != '\0' && v.sound; ++i)
            for (xmlNodePtr n : select(doc, row.refs[i]))
                if (const std::string name = text_of(n); !built_in(name) && names.count(name) == 0)
                    v = {false, std::string(row.label) + " '" + name + "' named at " + row.refs[i] + " is not stored"};
    }
    for (int t = 0; t < ref_check_table_count && v.sound; ++t) {
        const ref_check_table &table = ref_check_tables[t];
        if (table.mode != REF_MUST_EXIST) continue;
        for (xmlNodePtr outer : select(doc, std::string("/profile/*/") + table.outer))
            for (int i = 0; i < table.row_count && v.sound; ++i) {
                const ref_check_row &row = table.rows[i];
                for (xmlNodePtr n : select(doc, std::string(".//") + row.element, outer)) {
                    const std::string name = text_of(n);
                    if (built_in(name)) continue;
                    std::string xpath = row.format;
                    xpath.replace(xpath.find("{}"), 2, literal(name));
                    if (select(doc, xpath).empty()) {
                        v = {false, std::string(table.outer) + " names '" + name + "', which " + row.format +
                                        " does not find"};
                        break;
                    }
                }
            }
    }
}

// The verdict on the session's configuration now; it changes nothing and
// leaves the session's error list empty.
inline verdict of(int session) {
    verdict v;
    char *read = mgmtapi_get(session, "/profile");
    const std::string answer = read != nullptr ? read : "";
    mgmtapi_free(read);
    mgmtapi_free_errs(session);
    // The answer's one element, as a caller takes it out of the response.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> response(
        xmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, nullptr, XML_PARSE_NONET), &xmlFreeDoc);
    xmlNodePtr root = response ? xmlDocGetRootElement(response.get()) : nullptr;
    xmlNodePtr profile = root != nullptr ? xmlFirstElementChild(root) : nullptr;
    if (profile == nullptr) return {false, "the read answers no configuration"};
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> dumped(xmlBufferCreate(), &xmlBufferFree);
    xmlNodeDump(dumped.get(), response.get(), profile, 0, 0);
    const std::string whole = reinterpret_cast<const char *>(xmlBufferContent(dumped.get()));
    if (mgmtapi_validate(session, "/profile", whole.c_str()) != 0) {
        v = {false, "the whole validation refuses it:"};
        for (const std::string &text : error_texts(session)) v.why += " " + text;
        mgmtapi_free_errs(session);
        return v;
    }
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(whole.data(), static_cast<int>(whole.size()), nullptr, nullptr, XML_PARSE_NONET), &xmlFreeDoc);
    if (!doc) return {false, "the read does not parse"};
    keys_unique(xmlDocGetRootElement(doc.get()), v);
    if (v.sound) references_name_something(doc.get(), v);
    return v;
}

}  // namespace closure
