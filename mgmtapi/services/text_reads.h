// Values of the configuration as texts: the content of the nodes, not the
// escaped dump that a read hands out (a name "a&b" reads "a&amp;b").
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/kit/handler_kit.h"

namespace svc {

// The string value of a node (every text below an element).
std::string node_text(xmlNodePtr node);
// The text of the first element child `name` of `node`; "" for none.
std::string child_text(xmlNodePtr node, const char *name);
// The values of every node the XPath selects in the stored configuration,
// concatenated; nothing when it selects none.
std::optional<std::string> stored_text(const std::string &xpath);
std::optional<std::string> stored_text(const kit::built_xpath &xpath);
// A dispatched read (abstract objects and hooks answer their sections) as
// the value it stands for.
std::optional<std::string> dispatched_text(int session, const kit::built_xpath &xpath);
// The value of a read's text: character references and the predefined
// entities resolved, CDATA sections opened.
std::string read_value(const std::string &text);
// A whole decimal number between blanks; false for anything else.
bool whole_number(const std::string &text, long long *value);
// A read's text as a whole decimal number of the int range; nullopt for no
// text or anything else.
std::optional<int> number_of(const std::optional<std::string> &text);
// The string value of `node` read as an XPath number (NaN for no number).
double xpath_number(xmlNodePtr node);
// Whether "/profile/`section`/`element`[`field`=1]" selects a node: a walk of
// the stored nodes, with no XPath compiled.
bool stored_switch_on(const char *section, const char *element, const char *field);

}  // namespace svc
