// What the handler benchmarks share: a session on a generated
// configuration, the stored text of objects, and the bare libxml2 form of a
// validated write (parse the fragment, validate it against its schema as the
// library wraps it, link it under its parent) and of a read (select by
// XPath, dump).
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "generated_config.h"
#include "mgmtapi/mgmtapi.h"

namespace bench {

// A call the benchmark needs refused: its reasons on the standard error
// stream, then the run stops.
[[noreturn]] inline void refused(const char *call) {
    std::fprintf(stderr, "%s refused:\n", call);
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
        std::fprintf(stderr, "  %d: %s\n", e->code, e->text ? e->text : "");
    std::abort();
}

inline void open_session(const std::string &config) {
    setenv("SCHEMA_LOCATION", schema_dir().c_str(), 1);
    if (mgmtapi_init(0, config.c_str(), catalogue_dir().c_str()) != 0) std::abort();
}

// Untimed clean-up between iterations runs unvalidated: what a validator
// refuses or walks there is no part of what is compared.
class unvalidated {
public:
    unvalidated() { setenv("SKIP_VALIDATION", "1", 1); }
    ~unvalidated() { unsetenv("SKIP_VALIDATION"); }
    unvalidated(const unvalidated &) = delete;
    unvalidated &operator=(const unvalidated &) = delete;
};

inline std::string take(char *text) {
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

// The stored text of one object; aborts when it is missing.
inline std::string stored(const char *xpath) {
    std::string text = take(_mgmtapi_get_direct(0, xpath));
    if (text.empty()) std::abort();
    return text;
}

// The bare libxml2 side: the same configuration parsed, compiled schemas.
class bare_document {
public:
    explicit bare_document(const std::string &config)
        : doc_(xmlReadMemory(config.data(), static_cast<int>(config.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOBLANKS)),
          context_(xmlXPathNewContext(doc_)) {
        if (doc_ == nullptr || context_ == nullptr) std::abort();
    }
    ~bare_document() {
        for (auto &entry : schemas_) {
            xmlSchemaFreeValidCtxt(entry.second.valid);
            xmlSchemaFree(entry.second.schema);
        }
        xmlXPathFreeContext(context_);
        xmlFreeDoc(doc_);
    }
    bare_document(const bare_document &) = delete;
    bare_document &operator=(const bare_document &) = delete;

    // The nodes an XPath selects (the first `limit` of them).
    std::vector<xmlNodePtr> select(const std::string &xpath) {
        std::vector<xmlNodePtr> nodes;
        xmlXPathObjectPtr found = xmlXPathEval(BAD_CAST xpath.c_str(), context_);
        if (found != nullptr && found->nodesetval != nullptr)
            for (int i = 0; i < found->nodesetval->nodeNr; ++i) nodes.push_back(found->nodesetval->nodeTab[i]);
        xmlXPathFreeObject(found);
        return nodes;
    }

    // Parses `xml`, validates it against `xsd` (inside `wrapper` when the
    // schema's root is the list), and links it as the last child of what
    // `parent_xpath` selects; the linked node.
    xmlNodePtr add(const std::string &parent_xpath, const std::string &xml, const char *xsd, const char *wrapper) {
        xmlDocPtr fragment = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (fragment == nullptr) std::abort();
        xmlNodePtr root = xmlDocGetRootElement(fragment);
        xmlNodePtr wrap = nullptr;
        if (wrapper != nullptr) {
            wrap = xmlNewDocNode(fragment, nullptr, BAD_CAST wrapper, nullptr);
            xmlDocSetRootElement(fragment, wrap);
            xmlAddChild(wrap, root);
        }
        if (xmlSchemaValidateDoc(validator(xsd), fragment) != 0) std::abort();
        std::vector<xmlNodePtr> parent = select(parent_xpath);
        if (parent.empty()) std::abort();
        xmlUnlinkNode(root);
        xmlNodePtr linked = xmlDocCopyNode(root, doc_, 1);
        xmlFreeNode(root);
        xmlAddChild(parent[0], linked);
        xmlFreeDoc(fragment);
        return linked;
    }
    static void remove(xmlNodePtr node) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
    // The item of /profile/<list> whose name child is `name`, from a hash of
    // the list built once (as the library's name index answers), or nullptr.
    xmlNodePtr named(const char *list, const std::string &name) {
        auto &index = names_[list];
        if (index.empty()) {
            for (xmlNodePtr item : select(std::string("/profile/") + list + "/*"))
                index.emplace(name_of(item), item);
        }
        auto found = index.find(name);
        return found == index.end() ? nullptr : found->second;
    }
    // Adds to the hash what add() linked under a list already hashed.
    void named_added(const char *list, xmlNodePtr item) {
        auto found = names_.find(list);
        if (found != names_.end() && !found->second.empty()) found->second.emplace(name_of(item), item);
    }
    void remove_named(const char *list, const std::string &name) {
        xmlNodePtr item = named(list, name);
        if (item == nullptr) std::abort();
        names_[list].erase(name);
        remove(item);
    }
    std::string dump_node(xmlNodePtr node) {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, doc_, node, 1, 1);
        std::string text(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                         static_cast<size_t>(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        return text;
    }
    // The selected nodes dumped, as a plain read answers.
    std::string dump(const std::string &xpath) {
        std::vector<xmlNodePtr> nodes = select(xpath);
        xmlBufferPtr buffer = xmlBufferCreate();
        for (xmlNodePtr node : nodes) xmlNodeDump(buffer, doc_, node, 1, 1);
        std::string text(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                         static_cast<size_t>(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        return text;
    }

private:
    static std::string name_of(xmlNodePtr item) {
        for (xmlNodePtr child = item->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "name")) {
                xmlChar *text = xmlNodeGetContent(child);
                std::string out = text ? reinterpret_cast<const char *>(text) : "";
                xmlFree(text);
                return out;
            }
        return "";
    }
    std::map<std::string, std::unordered_map<std::string, xmlNodePtr>> names_;
    struct compiled {
        xmlSchemaPtr schema = nullptr;
        xmlSchemaValidCtxtPtr valid = nullptr;
    };
    xmlSchemaValidCtxtPtr validator(const char *xsd) {
        compiled &c = schemas_[xsd];
        if (c.valid == nullptr) {
            xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt((schema_dir() + "/" + xsd).c_str());
            c.schema = xmlSchemaParse(parser);
            xmlSchemaFreeParserCtxt(parser);
            c.valid = c.schema ? xmlSchemaNewValidCtxt(c.schema) : nullptr;
            if (c.valid == nullptr) std::abort();
        }
        return c.valid;
    }
    xmlDocPtr doc_;
    xmlXPathContextPtr context_;
    std::map<std::string, compiled> schemas_;
};

// "X/policies:N" -> "X_concrete/policies:N" -> "X_libxml2/policies:N".
inline std::string chained_baseline(const std::string &name) {
    size_t slash = name.find('/');
    std::string base = name.substr(0, slash), args = slash == std::string::npos ? "" : name.substr(slash);
    if (base.size() > 9 && base.compare(base.size() - 9, 9, "_concrete") == 0)
        return base.substr(0, base.size() - 9) + "_libxml2" + args;
    if (base.find('_') != std::string::npos) return "";
    return base + "_concrete" + args;
}

}  // namespace bench
