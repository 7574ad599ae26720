// XPaths built from values, and the rewrites of XPaths handlers make.
//  - every value goes into an XPath through kit::xpath(): a text as a quoted
//    XPath literal, an integer as its digits; a missing text, one that cannot
//    be quoted, or a count of "{}" unlike the count of values gives an XPath
//    that failed to build, and the read or write given it fails too (the
//    session's reads and the writes leave the reason in its list);
//  - a selection owns its nodes and is empty on failure;
//  - a rewrite changes nothing inside the XPath's '...' and "..." literals.
#pragma once

#include <libxml/tree.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// ---- XPaths ---------------------------------------------------------------

// One argument of kit::xpath(): a text becomes a quoted XPath literal, an
// integer its decimal digits (for positions such as "[{}]").
class xpath_arg {
public:
    xpath_arg(std::string_view text) : text_(text), is_number_(false) {}
    xpath_arg(const char *text) : text_(text ? text : ""), is_number_(false), missing_(text == nullptr) {}
    xpath_arg(const std::string &text) : text_(text), is_number_(false) {}
    xpath_arg(int number) : number_(number), is_number_(true) {}
    xpath_arg(long number) : number_(number), is_number_(true) {}
    xpath_arg(long long number) : number_(number), is_number_(true) {}
    xpath_arg(unsigned number) : number_(number), is_number_(true) {}
    xpath_arg(unsigned long number) : number_(static_cast<long long>(number)), is_number_(true) {}

    // Appends the argument; false for a missing text or one that cannot be
    // quoted (it holds a NUL byte).
    bool append_to(std::string &out) const;

private:
    std::string_view text_;
    long long number_ = 0;
    bool is_number_;
    bool missing_ = false;
};

// An XPath built from a pattern and values, or the failure to build one.
// Reads and writes take it as well as a plain text; one that failed fails
// them with a reason.
class built_xpath {
public:
    built_xpath() = default;
    explicit built_xpath(std::string text) : text_(std::move(text)), ok_(true) {}
    explicit operator bool() const { return ok_; }
    bool has_value() const { return ok_; }
    const std::string &operator*() const { return text_; }
    const std::string *operator->() const { return &text_; }

private:
    std::string text_;
    bool ok_ = false;
};

// `pattern` with each "{}" replaced by the next argument; fails when the
// count of "{}" and arguments differ or an argument cannot be quoted.
//   kit::xpath("/profile/alias-list/alias[name={}]/description", name)
built_xpath xpath(const char *pattern, std::initializer_list<xpath_arg> args = {});
template <typename... Args>
built_xpath xpath(const char *pattern, const Args &...args) {
    return xpath(pattern, {xpath_arg(args)...});
}

// The value as an XPath literal ('...' or concat(...)); nullopt when it
// cannot be quoted.
std::optional<std::string> xpath_literal(std::string_view value);

// Nodes an XPath selects in a document (owned; empty on failure or none).
class selection {
public:
    selection(xmlDocPtr doc, const std::string &xpath);
    ~selection();
    selection(const selection &) = delete;
    selection &operator=(const selection &) = delete;
    int size() const;
    bool empty() const { return size() == 0; }
    xmlNodePtr operator[](int i) const;

private:
    void *nodes_;
};

// The stored elements the running delete's validation selected by this
// very XPath, while nothing changed since; nullptr when the caller selects.
const std::vector<xmlNodePtr> *delete_selection(const char *xpath);

// ---- abstract-to-concrete XPaths

// `from` replaced by `to` outside the XPath's '...' and "..." literals, so
// that a value the caller compares with is never changed.
std::string rewrite_outside_literals(std::string_view xpath, std::string_view from, std::string_view to);
// The concrete XPath of an abstract one: every "/abs-" outside literals
// becomes "/".
std::string without_abs(std::string_view xpath);

// The value a path's last step compares `key` with: "x" from
// ".../item[name='x']" or "[name=\"x\"]", "a'b" from
// "[name=concat('a',\"'\",'b')]" (the forms xpath_literal writes). nullopt
// for any other form.
std::optional<std::string> step_name(std::string_view xpath, std::string_view key = "name");

}  // namespace kit
