// The one library state: everything the library holds between calls, the
// caches of the services above the core among it (kit::kept). No other
// file of the core keeps mutable state of its own; the registries that the
// handlers fill while the library loads (the rows' callbacks) are
// process-wide constants once filled.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/read/document_order.h"
#include "mgmtapi/core/state/kept_cache.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/interface_modules.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/core/write/secret_net.h"

struct abs_object_ops;
struct section_hook_ops;
struct feature_validator;
struct file_operations;

struct schema_deleter {
    void operator()(xmlSchema *schema) const { xmlSchemaFree(schema); }
};
using unique_schema = std::unique_ptr<xmlSchema, schema_deleter>;

// An error list that frees its entries.
struct owned_err_list : mgmt_err_list {
    owned_err_list() = default;
    owned_err_list(const owned_err_list &) = delete;
    owned_err_list &operator=(const owned_err_list &) = delete;
    ~owned_err_list() { err_list_free(*this); }
};

struct library_state {
    // Sessions: the slots, and the slot of each open id.
    std::array<mgmt_session, MAX_SESSIONS> sessions;
    std::unordered_map<int, int> slot_of;
    // The id last found and its slot (-1: none): a call asks its slot many
    // times over. Forgotten when a slot is released, the only change of a
    // found id's slot.
    int recent_id = -1;
    int recent_slot = -1;
    // Reasons kept for ids without a slot (a refused start-up, a call on a
    // closed session), oldest first.
    std::map<int, owned_err_list> orphan_errors;
    std::deque<int> orphan_order;

    // The configuration and the uncommitted change log shared by all
    // sessions, and the stamp the commit compares against.
    xmlDocPtr document = nullptr;
    xmlDocPtr change_log = nullptr;
    // Commands whose <data> is still to be copied from the configuration
    // node they name (core/write/change_log.cc): the copy waits for the first
    // read of the log or change of that node, and a commit needs none.
    std::vector<std::pair<xmlNodePtr, xmlNodePtr>> change_log_pending;
    // Commands that carry no data (deletes, moves), made into the log's
    // elements only when it is read or a command with data follows: a
    // commit discards them unread.
    struct waiting_command {
        const char *action;
        std::string xpath, to_xpath;
        int position;
    };
    std::vector<waiting_command> change_log_waiting;
    int saved_stamp = 0;

    // The journal of the edit that runs, and the request chain it runs in.
    std::vector<journal_record> journal;
    int journal_depth = 0;
    // Benchmarks measure an edit without its journal (nothing else sets it).
    bool journal_disabled = false;
    // True while the journal's observers are told of a node about to be
    // unlinked.
    bool journal_unlinking = false;
    // The session whose handlers the innermost libxml_report_scope put in
    // place (-1: none).
    int report_scope_session = -1;
    // libxml2's reports of a failed allocation (core/support/error_list.cc).
    unsigned long libxml_memory_failures = 0;
    // The element path of the first secret the running call could not
    // encipher (core/write/secret_net.cc); empty when none.
    std::string secret_refused;
    // Texts parsed by core/support/xml_input.cc, counted for tests.
    unsigned long text_parses = 0;
    // XPaths answered by libxml2's engine over the whole configuration
    // document (core/read/config_read.cc), counted for tests.
    unsigned long xpath_document_evaluations = 0;
    // Schema stages and feature-validator walks run, counted for tests.
    unsigned long schema_validations = 0;
    unsigned long feature_validations = 0;
    // The first refusal of a caller's validation in the running call (1 or
    // 8; 0 none): what mgmtapi_validate answers of the write it stands for.
    int caller_validation_answer = 0;
    // While the parts of an ancestor write are judged as their own writes
    // (core/write/feature_validation.cc): they are not taken apart again.
    bool judging_parts = false;
    // The stored items of keyed lists that a caller's whole write leaves
    // out, found while it is judged (the node its write replaces, the
    // item inside it, the item's XPath and its list's path): each is judged
    // as its delete on the state the call leaves. Emptied when an outermost
    // edit starts.
    struct left_out_item {
        xmlNodePtr replaced, item;
        std::string xpath, list;
    };
    std::vector<left_out_item> left_out;
    // Checks a rule of the running call left to its end, run once the items
    // it leaves out are judged (kit::check_at_call_end). Emptied with them.
    std::vector<int (*)(int session_id)> call_end_checks;
    xmlNodePtr judged_replacement = nullptr;  // what the write being judged replaces
    // Every change the journal makes or takes back, counted: what a passed
    // validation judged stands while the count has not moved.
    unsigned long long configuration_changes = 0;
    // The changes told to the observers as of unknown place (a new document
    // or root element), which drop what they keep: counted for tests, as an
    // undo tells the inverse of each change instead.
    unsigned long unplaced_changes = 0;
    // The parser of fragments for the configuration, kept from one edit to
    // the next with the dictionary it was made for.
    struct parser_deleter {
        void operator()(xmlParserCtxt *ctxt) const { xmlFreeParserCtxt(ctxt); }
    };
    std::unique_ptr<xmlParserCtxt, parser_deleter> fragment_parser;
    bool fragment_parser_busy = false;
    const request *current = nullptr;
    // What validators keep between their steps while the caller's request
    // runs (emptied when it ends).
    request_values kept;

    // One XPath context serves every evaluation (creating one costs more
    // than most evaluations).
    xmlXPathContextPtr xpath_context = nullptr;
    // The node count the XPath operation budget was last sized from, and
    // the document it was counted in (core/read/config_read.cc).
    xmlDocPtr xpath_budget_doc = nullptr;
    unsigned long xpath_budget_nodes = 0;
    // Items of configuration lists by name (core/read/name_index.h), in
    // name order so that the names of one prefix are a range; `padded`
    // counts names that start with a blank, `elements` the list's element
    // children (an item's position is then found from the nearer end).
    struct name_index_of_list {
        std::unordered_map<std::string, std::vector<xmlNodePtr>> by_name;
        // The names in byte order, built when a prefix is first asked and
        // kept in step from then on (its keys are those of `by_name`).
        std::set<std::string_view> in_name_order;
        bool in_name_order_built = false;
        size_t padded = 0;
        size_t elements = 0;  // element children of the list
        // The element children of each name in document order, built when
        // first asked and kept in step from then on; `order_edits` counts
        // the changes since, so that a bulk reorder drops it instead.
        std::unordered_map<std::string, document_order> in_order;
        bool in_order_built = false;
        size_t order_edits = 0;
    };
    std::unordered_map<xmlNodePtr, name_index_of_list> name_indexes;
    // Item lookups below a list (core/read/config_read.cc): per list XPath
    // and item element (found by a hash of the two, the texts compared), the
    // abstract row that keeps such items (for the table it was read from)
    // and the nodes the list XPath selected. A path of element steps alone
    // (`steps` of them) keeps its nodes while no change was as shallow as
    // its depth; any other path while the count of changes has not moved.
    struct list_lookup {
        std::string list, item;
        int steps = 0;
        const void *table = nullptr;
        int row = -1;
        unsigned long long changes = 0;
        bool selected = false;
        std::vector<xmlNodePtr> lists;
    };
    std::unordered_map<size_t, list_lookup> list_lookups;
    list_lookup *last_list_lookup = nullptr;  // one of list_lookups, or nullptr
    // The changes of the configuration at each depth or above it (the root
    // element at depth 1): `shallow_changes[d - 1]` counts those at depth d
    // or less, and every change of unknown place (a new document or root).
    static constexpr int kShallowDepths = 6;
    std::array<unsigned long long, kShallowDepths> shallow_changes{};

    // Schemas: the registry of the first start-up, the compiled schemas by
    // path, and the location settings.
    schema_registry registry;
    bool show_validation_times = false;
    bool schema_cache_enabled = true;
    std::map<std::string, unique_schema> schema_cache;
    // One validation context per cached schema, reused by every validation
    // against it (core/write/schema_validation.cc); goes before the schemas.
    struct valid_ctxt_deleter {
        void operator()(xmlSchemaValidCtxt *ctxt) const { xmlSchemaFreeValidCtxt(ctxt); }
    };
    std::unordered_map<xmlSchema *, std::unique_ptr<xmlSchemaValidCtxt, valid_ctxt_deleter>> schema_contexts;
    // The defaults file as last parsed, with what identifies that version
    // of it (core/api/read_api.cc); released at the last close.
    struct kept_defaults {
        std::string path;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
        unique_doc doc;
    };
    kept_defaults defaults;
    // The schema stage's choice per schema location, XPath and root element
    // name (core/write/schema_validation.cc): the file, the wrapper and the
    // remedy of a lone field; emptied with the registry.
    struct schema_choice {
        std::string xsd, wrapper, remedy;
    };
    std::unordered_map<std::string, schema_choice> schema_choices;
    std::string schema_choice_probe;  // the key of the choice last looked for
    std::string stored_schema_location;
    std::string schema_location_in_use;

    // The keys of the abstract-object and hook tables (their row) and the
    // keys' ancestors (-2), for the table they were taken from.
    struct row_memo {
        const void *table = nullptr;
        std::unordered_map<std::string, int> rows;
        std::unordered_map<std::string, int> answers;  // row_at's per path
        // The last two paths answered: a call asks both tables of one path
        // in turn, and of its target's list and item.
        struct recent_answer {
            std::string path;
            int answer = -1;
            bool held = false;
        };
        recent_answer recent[2];
    };
    row_memo object_row_memo, hook_row_memo;
    // The feature-validator rows each step name meets, in table order.
    struct validator_memo {
        const void *table = nullptr;
        std::unordered_map<std::string, std::vector<uint16_t>> rows;
        std::string key;  // the key asked, its room kept between calls
        // The last two keys answered and their rows in `rows`: a call asks
        // an item's step and its list's in turn.
        struct recent_key {
            std::string key;
            const std::vector<uint16_t> *rows = nullptr;
        };
        recent_key recent[2];
    };
    validator_memo validator_step_memo;

    // Seams: what tests put in place of the built-in (nullptr: the built-in).
    // The tables of rows.
    const abs_object_ops *object_rows = nullptr;
    const section_hook_ops *hook_rows = nullptr;
    const feature_validator *validator_rows = nullptr;
    // The cipher of stored secrets (core/write/secret_net.cc), and the
    // handlers' stand-in cipher it calls, kept as the kit was given it.
    secret_cipher_fn secret_cipher_stand_in = nullptr;
    void (*password_cipher_stand_in)() = nullptr;
    // The one-way password encoding (kit::password_encode).
    std::optional<std::string> (*password_encode_stand_in)(const char *text) = nullptr;
    // Answers of the platform's integer queries asked once for the process
    // (kit::platform_query_int_kept), by query; the stand-ins first.
    std::unordered_map<int, int> platform_int_stand_ins;
    std::unordered_map<int, int> platform_int_kept;
    // The file operations of the save and the private copy
    // (core/support/file_io.h; nullptr: the system's).
    const file_operations *file_ops = nullptr;
    // The platform's table of interface modules and its count of present
    // ones (core/support/interface_modules.h; nullptr: the platform's).
    interface_modules_fill_fn interface_modules_fill_stand_in = nullptr;
    interface_modules_present_fn interface_modules_present_stand_in = nullptr;

    // Scratch kept between calls so that a call pays no allocation for it:
    // the element paths and rows of a route (core/write/section_routes.cc),
    // the nodes a linked subtree's secrets are looked for in
    // (core/write/secret_net.cc) and the key of a name look-up
    // (core/read/name_index.cc).
    struct route_buffers {
        std::vector<std::string> paths;
        std::vector<int> objects, hooks;
    };
    route_buffers route_scratch;
    // The room of a caller's delete target (its element path and nodes),
    // lent to each caller's call and given back at its end.
    struct target_buffers {
        std::string path;
        std::vector<xmlNodePtr> nodes;
    };
    target_buffers target_scratch;
    std::vector<xmlNodePtr> secrets_pending;
    std::string name_lookup_key;

    // What the services above the core keep between calls (kit::kept), by
    // the slot each type took: the reverse-reference index, the indexes of
    // stored lists the checks read, their memos and scratch. The core knows
    // them by their base alone. The first slots in place, as every change a
    // call makes asks for several; the rest in a deque. Either way a slot
    // stays where it is while a cache being made takes another.
    static constexpr size_t kept_in_place = kept_slots_in_place;
    std::array<std::unique_ptr<kept_cache>, kept_in_place> kept_first;
    std::deque<std::unique_ptr<kept_cache>> kept_caches;

    // The bindings' compiled patterns: the engine matches with this store,
    // which keeps only what compiled.
    engine::pattern_store patterns;
};

// Made on first use (registrations ask for it while the library loads);
// then read in place, as nearly every step of every call asks for it.
library_state &library_make();
inline library_state &library() {
    library_state *made = library_made;
    return made != nullptr ? *made : library_make();
}
