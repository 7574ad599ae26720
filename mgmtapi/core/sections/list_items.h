// The object lists and the element name of their items.
#pragma once

// Item element name of the object list the XPath names (a constant), or
// nullptr: the first row, in table order, whose list name occurs anywhere in
// the XPath.
const char *xpath_list_item_tag(const char *xpath);
