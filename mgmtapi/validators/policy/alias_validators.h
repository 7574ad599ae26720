// Aliases and address groups: what a written object names exists, an
// address group repeats no address, and an object still named elsewhere is
// not deleted.
#pragma once

namespace validators {

// The validator of the alias list. Called with the operation kind set to
// delete and the XPath of one stored alias without a fragment, it answers
// whether that alias may go: 0 when nothing names it (or it is not stored,
// noted as such), non-zero with the reason recorded when something does.
int alias_list_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);

}  // namespace validators
