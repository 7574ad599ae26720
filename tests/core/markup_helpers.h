// Small builders and readers of XML texts shared by the handler tests.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>

// <name>value</name>, the value as given.
inline std::string el(const char *name, const std::string &value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// The value escaped for element content or an attribute.
inline std::string escaped(const std::string &value) {
    std::string out;
    for (char c : value) {
        if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// The string value of an XPath in an answer (a response element).
inline std::string value_in(const std::string &answer, const std::string &xpath) {
    xmlDocPtr doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return "<unparsed>";
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST("string(" + xpath + ")").c_str(), context);
    std::string value = result && result->stringval ? reinterpret_cast<const char *>(result->stringval) : "<none>";
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return value;
}
