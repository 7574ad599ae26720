// Checks of a whole configuration and of a call's end state, and the
// candidate they read.
//  - a whole-configuration check runs on a whole configuration given at
//    "/profile", before its validation;
//  - an end-state check runs when a caller's journaled call is about to
//    succeed (never in a conversion session), with the call's changes in the
//    order made; non-zero, after the reasons are in the session's list,
//    takes the whole call back.
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace kit {

// ---- registration of whole-configuration checks

// Gives the whole-configuration check row `name` its check (run on a whole
// configuration given at "/profile" before its validation).
bool register_whole_configuration_check(const char *name, int (*check)(int session, xmlDocPtr candidate));

// ---- the configuration under validation

// Registers `doc` (the caller keeps it) as the session's candidate while the
// scope lives, so that get_for_validation reads it; the registration ends
// with the scope, before the caller frees the document. registered() is
// false when the session has no slot (nothing was registered).
class candidate_scope {
public:
    candidate_scope(int session, xmlDocPtr doc);
    ~candidate_scope();
    candidate_scope(const candidate_scope &) = delete;
    candidate_scope &operator=(const candidate_scope &) = delete;
    bool registered() const { return registered_; }

private:
    int session_;
    xmlDocPtr previous_ = nullptr;
    bool registered_ = false;
};

// ---- checks of a call's end state

// One change a caller's call made, as the checks of its end state see it. A
// removed node is a detached tree, readable while the check runs, and
// `parent` the element it stood under; a replaced root is removed with no
// parent, and the root that took its place is added. A moved node stays in
// the configuration; `parent` is where it stood before.
struct call_change {
    enum kind_t { ADDED, REMOVED, MOVED } kind;
    xmlNodePtr node;
    xmlNodePtr parent;
};
// Gives the end-state check `name` its callback: it runs when a caller's
// journaled call is about to succeed (never in a conversion session), with
// the call's changes in the order made. Non-zero, after the reasons are in
// the session's list, takes the whole call back. Registered while the
// library loads; a null check is recorded as a registration that did not
// take.
using end_state_check = int (*)(int session, const std::vector<call_change> &changes);
bool register_end_state_check(const char *name, end_state_check check);
// Whether validation is off (SKIP_VALIDATION set), as the validation front
// end tests it.
bool validation_skipped();

// Whether the running journaled call's whole write leaves stored objects
// out, which its end judges as their deletes before anything else.
bool call_leaves_objects_out();
// Runs `check` at the end of the running journaled call, once the objects
// it leaves out are judged as their deletes, on the configuration the call
// leaves; non-zero takes the call back. False when no journaled call runs
// (the caller then checks at once).
bool check_at_call_end(int (*check)(int session));

}  // namespace kit
