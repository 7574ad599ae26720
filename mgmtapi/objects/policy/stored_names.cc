/*
 * Gathers values by matching one path step per level of children, following every match so that
 * repeated elements each contribute, in document order; an empty path gives none.
 */
#include "mgmtapi/objects/policy/stored_names.h"

namespace objects {

void values_below(xmlNodePtr node, const std::vector<std::string> &path, std::vector<std::string> &out, size_t from) {
    if (from >= path.size()) return;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (!svc::is_named(c, path[from].c_str())) continue;
        if (from + 1 < path.size())
            values_below(c, path, out, from + 1);
        else
            out.push_back(svc::value_of(c));
    }
}

}  // namespace objects
