/*
 * mgmtapi: configuration management library of the security appliance.
 *
 * Sessions
 *   A process holds up to 100 sessions, each named by the caller's id. All
 *   sessions share one configuration document and one change log; the
 *   library starts no threads and takes no locks, so callers serialise their
 *   calls. Each session has its own error list and message catalogue.
 *
 * XPaths
 *   Reads and edits address the document with XPath 1.0 ("/profile/..."). An
 *   XPath built from data must quote that data as an XPath literal. Edits
 *   work on the first node the XPath selects unless a function says
 *   otherwise. Every evaluation runs under an operation budget sized to the
 *   document (64 operations per node, at least 8388608): an XPath that needs
 *   more is stopped and refused as one libxml2 cannot evaluate, with a reason
 *   that gives its length.
 *
 * Results
 *   MGMTAPI_OK (0) success and MGMTAPI_FAILED (-1) failure unless a function
 *   says otherwise; the special results have the names of the enum below.
 *
 * Error list
 *   The reasons of a failure are appended to the calling session's error
 *   list; every call that answers MGMTAPI_FAILED leaves at least one entry
 *   naming what failed, and libxml2's own reports during a call go to the
 *   same list. Entries accumulate until mgmtapi_free_errs(); mgmtapi_validate
 *   empties the list before it starts, so every validated edit (add, update,
 *   update-or-add, insert, delete) answers with that edit's reasons only.
 *   Calls without a session of their own (typed access, rendering,
 *   mgmtapi_get_default) report into session 0's list. Every call but the
 *   start-ups and mgmtapi_close fails for an id that has no open session;
 *   its reason, like the reasons of a failed start-up, is kept for that id
 *   (a few dozen entries at most) until mgmtapi_free_errs() or the next
 *   start-up of that id.
 *
 * After a refused edit
 *   An edit that answers MGMTAPI_FAILED leaves the document and the change
 *   log exactly as they were before the call, whatever it did on the way
 *   (the writes of section handlers included); later edits and the commit go
 *   on as if it had never been made.
 *
 * Ownership
 *   - a text or array returned by the library is the caller's, released with
 *     mgmtapi_free();
 *   - the error list returned by mgmtapi_get_errs() stays owned by the
 *     session; it is released with mgmtapi_free_errs(), never entry by entry;
 *   - texts the library answers as `const char *` stay the library's;
 *   - every argument is borrowed for the duration of the call only.
 *
 * Standard streams
 *   The library writes to no standard stream (stdout, stderr); everything it
 *   has to say goes to an error list.
 *
 * Platform
 *   What the library asks of the appliance (its password cipher, queries,
 *   configuration lock and stamp) goes through the entries of
 *   <mgmtapi/platform.h>, served by libmgmtapi-platform.so.0: stand-ins that
 *   answer nothing unless an appliance supplies its own library.
 *
 * Environment (every variable the library reads; README.md has the table)
 *   SCHEMA_LOCATION      schema directory (see mgmtapi_get_schema_location);
 *                        empty counts as unset; default: the directory given to
 *                        mgmtapi_set_schema_location, else /etc/schema/config,
 *                        else the installed share/mgmtapi/schema
 *   SKIP_VALIDATION      set (even empty): every validation succeeds; unset
 *   SHOW_VALIDATION_TIMES  set: each validation records its duration as an
 *                        information entry (see mgmtapi_validate); unset
 *   SHOW_ABS_POLICY_PERF set and not empty: a read of abstract policies that
 *                        rebuilds records records its step timings as an
 *                        information entry (read once per process); unset
 *   MGMTAPI_CATALOGUE_FILE  catalogue of mgmtapi_init_file; default
 *                        /usr/share/locale/en/error-message.def, then the
 *                        installed catalogue
 *   MGMTAPI_DEFAULTS_FILE  file of mgmtapi_get_default; default /etc/default.xml
 *   MGMTAPI_TEMP_DIR     directory of mgmtapi_init_file's private copy;
 *                        default /tmp
 *   MGMTAPI_DEFAULT_PSK  pre-shared key of the built-in default IKEv2 gateway
 *                        the VPN builders create, stored through the password
 *                        cipher; unset or empty: a key compiled into the
 *                        library, the same on every installation
 *   RS_CERT_DIR          certificate directory of the web-certificate check;
 *                        default /etc/qv/certs
 *   MGMTAPI_WIREGUARD_KEY_DIR  directory of the WireGuard key files; default
 *                        /etc/qv/wireguard
 *   MGMTAPI_MODEL_TABLES_DIR  directory of the release conversion's model
 *                        tables; default the installed share/mgmtapi/model-tables
 *   An empty value of the MGMTAPI_ settings counts as unset.
 */
#ifndef MGMTAPI_MGMTAPI_H
#define MGMTAPI_MGMTAPI_H

#include <stddef.h>

#include "mgmtapi/bindings/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MGMTAPI_EXPORT __attribute__((visibility("default")))
#else
#define MGMTAPI_EXPORT
#endif

/* One entry of a session's error list. */
typedef struct mgmt_err {
    char *text;            /* message text */
    char *path;            /* path of the offending element, or NULL */
    int code;              /* class code, catalogue number or schema code */
    int line;              /* schema error line; -1 printf entry; 0 catalogue entry */
    int column;            /* 0 schema and catalogue entries; -1 printf entries */
    int reserved1;         /* always 0 */
    int reserved2;         /* always 0 */
    struct mgmt_err *next; /* following entry, or NULL */
} mgmt_err;

/* Class codes of formatted entries. */
enum {
    MGMT_ERR_INFO = 0,
    MGMT_ERR_GENERAL = 1,
    MGMT_ERR_NOMEM = 3,
    MGMT_ERR_HANDLER_RECORD = 4,
    MGMT_ERR_FORMAT = 5,
    MGMT_ERR_XPATH = 6,
    MGMT_ERR_BRIDGE_RECORD = 7,
    MGMT_ERR_VALUE = 8,
    MGMT_ERR_ARGUMENT = 15
};

/* Codes of entries made from schema-validation errors. */
enum {
    MGMT_ERR_SCHEMA_OTHER = 8,
    MGMT_ERR_SCHEMA_MAXLENGTH = 200,
    MGMT_ERR_SCHEMA_TYPE = 202
};

/* Operation kinds a session runs (read by validators and handlers). */
enum {
    MGMT_OP_NONE = 0,
    MGMT_OP_ADD = 1,
    MGMT_OP_UPDATE = 2,
    MGMT_OP_DELETE = 4,
    MGMT_OP_DELETE_IN_UPDATE = 5
};

/* Start-up context; owned by the caller, copied into the session. */
typedef struct mgmtapi_ctx {
    int session_id;
    const char *platform_text;     /* or NULL */
    int limit_1;                   /* taken only when above 0 */
    int limit_2;                   /* taken only when above 0 */
    const char *config_text;       /* handed to mgmtapi_init */
    const char *catalogue_dir;     /* handed to mgmtapi_init */
    const char *country_spec;      /* wireless country specification (XML), or NULL */
    const char *os_release;        /* appliance operating-system release, or NULL */
    const char *reserved_text_1;   /* kept until close, never read */
    const char *reserved_text_2;   /* kept until close, never read */
    const char *interface_modules; /* swap_intf_module_list XML, or NULL */
    const void *platform_param;    /* opaque, handed to the platform list entry */
} mgmtapi_ctx;

/* A named stylesheet parameter of mgmtapi_xml2html. */
typedef struct mgmtapi_xslt_param {
    const char *name;
    const char *value;
} mgmtapi_xslt_param;

/* Results with a name of their own (see each function). */
enum {
    MGMTAPI_OK = 0,
    MGMTAPI_FAILED = -1,
    MGMTAPI_NOTHING_TO_COMMIT = -2, /* mgmtapi_commit: the change log holds no command */
    MGMTAPI_INVALID = 1,            /* mgmtapi_validate: refused (arguments, XPath, features) */
    MGMTAPI_SCHEMA_ERRORS = 8,      /* mgmtapi_validate: the fragment breaks its schema */
    MGMTAPI_NO_COUNTRY_SPEC = -2,   /* get_wireless_channel_set: no country specification */
    MGMTAPI_LAST_POSITION = -1      /* mgmtapi_get_position: the last element; as the
                                       position of mgmtapi_add: append */
};

/* ---- Sessions --------------------------------------------------------- */

/* Starts session `session_id` (any int but -1).
 * Session 0 with a `config_text` parses it and replaces the document; any
 * other id, or a NULL text, joins the document already loaded (reads then
 * answer nothing if there is none). The schemas are read at the first
 * start-up (see mgmtapi_get_schema_location) and kept until the last close.
 * The catalogue is "<catalogue_dir>/error-message-en.def" (installed under
 * share/mgmtapi; `pkg-config --variable=cataloguedir mgmtapi`); a missing
 * catalogue or a NULL dir is ignored, and catalogue messages then read
 * "Can't find error format associated with N", followed by an entry of
 * code N with the message in the words of the catalogue the library ships.
 * A start-up that loads a document (session 0 with a text) begins a new
 * empty change log. A joining start-up keeps the log: the commands other
 * sessions have not committed stay in it, and this session's edits join
 * them (a log is begun only when there is none yet). A loaded configuration
 * that lacks one of the sections every configuration holds gets it added;
 * those additions are the first commands of the new log.
 * MGMTAPI_OK, or MGMTAPI_FAILED when the text is not well-formed or its
 * document type declares entities or names an external subset, or is longer
 * than 2,147,483,647 bytes (INT_MAX, the most libxml2 parses from memory;
 * mgmtapi_init_file has no such limit) (document and sessions unchanged),
 * the 100 sessions are in use, or no schema is found
 * ("No XSD files found." with the directory searched, then an entry naming
 * every directory tried and the remedy: SCHEMA_LOCATION or
 * mgmtapi_set_schema_location). After a failed
 * start-up mgmtapi_get_errs(session_id) answers its reasons until the next
 * start-up of that id. */
MGMTAPI_EXPORT int mgmtapi_init(int session_id, const char *config_text, const char *catalogue_dir);
/* Starts session `session_id` from the configuration file `path`, for any
 * id replacing the document and beginning a new change log (as
 * mgmtapi_init). The file is copied to a private file (created exclusively,
 * owner-only) in MGMTAPI_TEMP_DIR (default "/tmp"), parsed and removed; a
 * copy that cannot be created or written adds to the system's first text an
 * entry naming the folder, the setting and the system's reason. The
 * catalogue is MGMTAPI_CATALOGUE_FILE (default
 * "/usr/share/locale/en/error-message.def"), else the installed catalogue;
 * when neither is there, an entry names both and MGMTAPI_CATALOGUE_FILE.
 * MGMTAPI_OK or MGMTAPI_FAILED (file unreadable, not well-formed or
 * declaring entities as mgmtapi_init refuses them, no schema, no catalogue,
 * sessions in use); a failure closes the session, and
 * the document with it when no other session is open; its reasons stay
 * readable as for mgmtapi_init. */
MGMTAPI_EXPORT int mgmtapi_init_file(int session_id, const char *path);
/* mgmtapi_init(ctx->session_id, ctx->config_text, ctx->catalogue_dir) after
 * taking the context's settings into the session (texts are copied; `ctx`
 * may be released after the call). The country specification is what
 * get_wireless_channel_set answers from. MGMTAPI_FAILED for a NULL `ctx`,
 * otherwise as mgmtapi_init, with "mgmtapi_init Failed" added. */
MGMTAPI_EXPORT int mgmtapi_init_ctx(const mgmtapi_ctx *ctx);
/* mgmtapi_init_file(ctx->session_id, path) after taking the context's
 * settings as mgmtapi_init_ctx does; config_text and catalogue_dir are not
 * used. MGMTAPI_FAILED for a NULL `ctx` or `path`, otherwise as
 * mgmtapi_init_file. */
MGMTAPI_EXPORT int mgmtapi_init_ctx_file(const mgmtapi_ctx *ctx, const char *path);
/* Releases the session and its error list; always MGMTAPI_OK, also for an id
 * that is not open. The last close frees the document, the change log, the
 * schemas and the binding heap (every typed record). */
MGMTAPI_EXPORT int mgmtapi_close(int session_id);
/* Releases a text or array handed out by the library; accepts NULL; always
 * MGMTAPI_OK. */
MGMTAPI_EXPORT int mgmtapi_free(void *text);

/* ---- Reads ---------------------------------------------------------------
 * Each answers a new text released with mgmtapi_free, or NULL. */

/* "<response>\n" + what _mgmtapi_get answers + "\n</response>\n". When the
 * XPath selects nothing, there is no document, or libxml2 cannot evaluate
 * the XPath, the response is empty ("<response>\n\n</response>\n"); the last
 * case leaves libxml2's report in the error list. NULL (with an entry) for a
 * NULL `xpath`. */
MGMTAPI_EXPORT char *mgmtapi_get(int session_id, const char *xpath);
/* The selected nodes, each serialised and indented, without the response
 * wrapper; an abstract list (docs/abstract-objects.md) or a section with a
 * read hook answers through its handler. NULL when nothing is selected or
 * there is no document, and for a NULL `xpath` (with an entry). */
MGMTAPI_EXPORT char *_mgmtapi_get(int session_id, const char *xpath);
/* As _mgmtapi_get, never through a read handler. */
MGMTAPI_EXPORT char *_mgmtapi_get_direct(int session_id, const char *xpath);
/* Reads the defaults file MGMTAPI_DEFAULTS_FILE (default "/etc/default.xml"),
 * parsed anew on every call: "<response>\n" + the selected nodes +
 * "</response>\n"; the response is empty when the file cannot be read or
 * nothing is selected. No session: reports go to session 0. */
MGMTAPI_EXPORT char *mgmtapi_get_default(const char *xpath);
/* The selected nodes of the defaults file without the wrapper; NULL when the
 * file cannot be read, nothing is selected, or `xpath` is NULL. */
MGMTAPI_EXPORT char *_mgmtapi_get_default(const char *xpath);
/* The 1-based position of the first selected node among its parent's
 * element children; MGMTAPI_LAST_POSITION when it is the last one (the
 * position that makes mgmtapi_add append). MGMTAPI_FAILED (-1 too) when
 * nothing is selected, there is no document or `xpath` is NULL: only the
 * error list (e.g. "Get node is NULL(<xpath>)") tells this apart from the
 * last position. */
MGMTAPI_EXPORT int mgmtapi_get_position(int session_id, const char *xpath);
/* Position `index` (0..2) recorded for the session by the abstract-policy
 * handlers: an update records the places of the replaced record (0) and of
 * its first entry (1), and the deletes inside it the place they freed (2),
 * so that the new objects take those places. -1 when none was recorded, for
 * an index outside 0..2 or an unknown session. */
MGMTAPI_EXPORT int _get_policy_position(int session_id, int index);

/* ---- Edits -----------------------------------------------------------------
 * Every edit but mgmtapi_move is validated first (mgmtapi_validate, which
 * empties the error list; a refusal answers MGMTAPI_FAILED with the reasons
 * in the list) and is recorded as a command of the change log. The fragment
 * `xml` is one well-formed element; only that root element, with its
 * content, enters the document. Add, update and delete refuse an XPath
 * longer than 2047 bytes, or an authentication-group key longer than its
 * maximum. What a
 * refusal leaves is said once, under "After a refused edit" at the top. The
 * _direct forms do the same without the abstract-object handlers and
 * section hooks (docs/abstract-objects.md lists the handled lists).
 *
 * Only elements below the root are edited: /profile itself is replaced only
 * by a whole <profile> given at exactly "/profile" and is never deleted;
 * text, attribute and namespace nodes are never the target. A validated
 * public edit also lands only where it was validated: an add's XPath
 * addresses the element the schema validated the fragment inside (the list
 * for an item, e.g. "/profile/alias-list" for an <alias>), or, for a whole
 * section validated as it is, its parent; an update's fragment root has the
 * replaced element's name; anything else is refused naming the XPath.
 *
 * A fragment's values are read as libxml2's schema validation reads them,
 * which is stricter than the schema language in two points: a value of a
 * bounded integer type (int, long, short, byte and the unsigned ones) takes
 * no blanks around it, and an unsigned one no leading "+". Such a value is
 * refused with its schema error; write numbers bare. */

/* Appends the fragment's root as a child of the first selected element,
 * before its `pos`-th element child (1-based), or at the end when `pos` is
 * MGMTAPI_LAST_POSITION (-1). The XPath addresses the list or section that
 * receives the item ("/profile/alias-list" for an <alias>); a `pos` that
 * names no existing element child (0, or above their count) is refused with
 * an entry giving the position and the count. An XPath that selects nothing
 * is refused ("Get node is NULL(<xpath>)") with an entry naming the missing
 * list and the mgmtapi_update_add call that creates it. The command logged
 * is "add" with "<list xpath>/<item name>" and `pos`. */
MGMTAPI_EXPORT int mgmtapi_add(int session_id, const char *xpath, const char *xml, int pos);
MGMTAPI_EXPORT int mgmtapi_add_direct(int session_id, const char *xpath, const char *xml, int pos);
/* Replaces the first selected node by the fragment's root. The XPath
 * addresses a whole entry or section ("/profile/alias-list/alias[name='web']"
 * with an <alias> fragment), not one field inside it: the fragment is
 * validated as a whole item of the schema that the XPath names, so a lone
 * field is refused. Refused when nothing is selected ("Get node is NULL") and
 * for a built-in object (<property>4</property>).
 * The command logged is "update" with the XPath and the new element. */
MGMTAPI_EXPORT int mgmtapi_update(int session_id, const char *xpath, const char *xml);
MGMTAPI_EXPORT int mgmtapi_update_direct(int session_id, const char *xpath, const char *xml);
/* mgmtapi_update when the XPath selects something, else mgmtapi_add of the
 * fragment to the XPath's parent at the end (so the XPath addresses the
 * entry or section itself). A malformed XPath is refused. Answers that
 * call's result; for ".../transparent-mode" and ".../modem" the add is
 * followed by an update, and a refused update takes the add back too. */
MGMTAPI_EXPORT int mgmtapi_update_add(int session_id, const char *xpath, const char *xml);
/* Inserts the fragment's root before the first selected node, which must
 * have an element parent; the XPath addresses an existing item
 * ("/profile/alias-list/alias[1]"). Logged as an "add" with the item's new
 * position. */
MGMTAPI_EXPORT int mgmtapi_insert(int session_id, const char *xpath, const char *xml);
/* Moves the `from`-th element child of the first selected element to
 * position `to` (both 1-based, at most the number of element children); the
 * XPath addresses the list. Not validated; `from` == `to` naming an existing
 * child answers MGMTAPI_OK and logs nothing (so an empty list refuses every
 * move). The command logged is "move" with "<item>[from]" and
 * "<item>[to]". */
MGMTAPI_EXPORT int mgmtapi_move(int session_id, const char *xpath, int from, int to);
/* Removes every selected node (a node inside another selected one goes with
 * it). Validated as a delete: a whole section directly under /profile and a
 * built-in object (<property>4</property>) are refused, and the feature
 * validators run. Refused when nothing is selected.
 * The command logged is "delete" with the XPath. */
MGMTAPI_EXPORT int mgmtapi_delete(int session_id, const char *xpath);
MGMTAPI_EXPORT int mgmtapi_delete_direct(int session_id, const char *xpath);

/* ---- Change log, commit and save -------------------------------------- */

/* Accepts the change log's commands as one batch and begins a new empty log;
 * the binding heap is renewed (typed records become invalid). The document
 * already holds the edits: a commit writes no file. MGMTAPI_OK,
 * MGMTAPI_NOTHING_TO_COMMIT when the log holds no command (nothing changes),
 * MGMTAPI_FAILED when there is no change log (no session has started) or
 * the platform reports that another party changed the configuration since it
 * was loaded or last committed (the stand-in platform never does); the log
 * is then kept. */
MGMTAPI_EXPORT int mgmtapi_commit(int session_id);
/* Writes the whole document, committed or not, indented, in its encoding;
 * a non-zero `compress` writes gzip level 9. The text is streamed into a
 * new file that takes the path's name once it is on disk (where the file
 * system allows, the file has no name until then, so a save killed half-way
 * leaves nothing; elsewhere it is DIR/.NAME.mgmtapi-save-LLLLLLLLLLLL
 * beside the path, locked (flock) while the saving process lives, and
 * renamed onto it). A save first removes such temporaries of its own path
 * that no live process holds, a killed save's: only regular files of the
 * caller's user with that form, never a link or anything else. A symbolic
 * link at the path is itself replaced. A replaced file keeps its permission
 * bits (those of the file a link names), never a set-user-id, set-group-id
 * or sticky bit; a new one gets 0666 less the umask. The entry of a failure names
 * the file and the system's reason (a failed sync of the folder after the
 * file took its name fails too, saying so).
 * MGMTAPI_FAILED (with an entry) for a NULL `path`, no document, a path that
 * exists and is not a regular file or a link (a device, FIFO, socket or
 * directory stays as it is), or a failed write. */
MGMTAPI_EXPORT int mgmtapi_save_file(int session_id, const char *path, int compress);
/* The change log shared by all sessions as text: a "partial-update" document
 * of <command action="add|update|delete|move"> elements in the order of the
 * edits (the sections added at start-up come first). A new text released
 * with mgmtapi_free, or NULL when there is no log (before the first start-up,
 * after the last close). */
MGMTAPI_EXPORT char *_mgmtapi_get_change_log(int session_id);

/* ---- Validation and errors -------------------------------------------- */

/* Validates the fragment `xml` as it would be written at `xpath`: it answers
 * what that write would answer, and leaves the document, the change log and
 * the session's edits as they were. The write tried is mgmtapi_update of what
 * the XPath selects when the fragment's root has that element's name (or,
 * when it selects nothing, mgmtapi_update_add), and mgmtapi_add below the
 * selected element when the root is another (an item at its list); it runs
 * with every rule, section hook and abstract-object handler of that write,
 * and is then taken back whatever its answer. In a conversion session, or
 * where no write can be placed (an XPath that selects nothing and has no
 * parent), the fragment is judged by its schema and the validator rows
 * alone. Empties the error list first. The schema is the one named by the XPath's deepest
 * step that has a schema file (the fragment is wrapped in that schema's
 * element when its root is another); at "/profile" a section is checked
 * against the schema named after its root, and a whole <profile> against a
 * profile schema when the schema directory holds one (the shipped schemas
 * have none: their sections are checked one by one, and the whole
 * configuration then goes to its validator row). A section no schema covers
 * that an exact validator row serves (for-version, web-certificate) goes to
 * that row. When no schema can be named otherwise, "Unable to determine xsd file" is followed, for an add, by an
 * entry saying what names one. The feature validators of the XPath's steps
 * follow.
 * MGMTAPI_OK valid; MGMTAPI_INVALID refused before or after the schema
 * (missing argument, no schema for the XPath, not well-formed, a schema
 * that cannot be compiled, a feature validator, anything else that refuses
 * the write); MGMTAPI_SCHEMA_ERRORS when
 * the fragment breaks its schema: one entry per error, with the schema code
 * (MGMT_ERR_SCHEMA_*), the line, and the element's path when found.
 * With SKIP_VALIDATION set (whatever its value, even empty) it answers
 * MGMTAPI_OK at once and leaves the list untouched. With
 * SHOW_VALIDATION_TIMES set, each validation adds an information entry
 * (MGMT_ERR_INFO) with its duration. */
MGMTAPI_EXPORT int mgmtapi_validate(int session_id, const char *xpath, const char *xml);
/* mgmtapi_validate of the content of file `path`; MGMTAPI_INVALID when the
 * file cannot be read. */
MGMTAPI_EXPORT int mgmtapi_validate_file(int session_id, const char *xpath, const char *path);
/* The first entry of the session's error list, or NULL when it is empty or
 * the session is unknown. The list stays the session's: entries remain valid
 * until mgmtapi_free_errs, the next validation, or the close. */
MGMTAPI_EXPORT mgmt_err *mgmtapi_get_errs(int session_id);
/* Empties the session's error list. */
MGMTAPI_EXPORT void mgmtapi_free_errs(int session_id);
/* The number of entries in the error list; -1 for an unknown session. */
MGMTAPI_EXPORT int mgmtapi_getErrCnt(int session_id);
/* The schema directory: SCHEMA_LOCATION when set and not empty, else the
 * directory given to mgmtapi_set_schema_location, else "/etc/schema/config";
 * when that last directory holds no XSD file, the installed schema directory
 * (share/mgmtapi/schema, `pkg-config --variable=schemadir mgmtapi`). It is
 * scanned recursively at the first start-up and kept until the last close;
 * the scan lists each directory once and follows no symbolic link out of
 * the directory named.
 * The text stays the library's, valid until the next call of this function
 * or of mgmtapi_set_schema_location. */
MGMTAPI_EXPORT const char *mgmtapi_get_schema_location(void);
/* Stores the directory used when SCHEMA_LOCATION is not set (or empty); NULL or ""
 * clears it. Answers the stored text (the library's, valid until the next
 * call), or NULL, keeping the stored one, for a directory longer than 511
 * characters. */
MGMTAPI_EXPORT const char *mgmtapi_set_schema_location(const char *directory);

/* ---- Typed access --------------------------------------------------------
 * Records and everything they hold live on the binding heap until the next
 * successful commit, the next validation of a whole configuration, or the
 * last close; they must not be used after that and are never released one
 * by one. These functions have no session: their messages go to session 0
 * (_mgmtapi_xml2c_4validate: to the session it is given). Before the first
 * start-up and after the last close there is no heap: the calls fail
 * (MGMT_BIND_NO_CONTEXT, or NULL) and the error list of that session gets
 * "Typed access needs an open session: ...", kept as the reasons of an id
 * without a session are. Results are 0 or a negative binding status
 * (MGMT_BIND_*) unless a function says otherwise. */

/* Applies `init` to a record the caller provides (its memory may come from
 * _mgmtapi_mem_alloc). MGMT_BIND_INVALID_PARAMETER for a NULL argument. */
MGMTAPI_EXPORT int _mgmtapi_new_cobj(mgmt_init_fn init, void *record);
/* Appends `item` (a record on the binding heap) to the record list `list`
 * and answers the list's new item count (above 0). Without a heap (no
 * session) nothing is appended and the unchanged count answers, with an
 * entry. MGMT_BIND_INVALID_PARAMETER for a NULL `append` or `list`. */
MGMTAPI_EXPORT int _mgmtapi_append_cobj(mgmt_append_fn append, void *list, void *item);
/* Releases what the record owns, not the record. MGMT_BIND_INVALID_PARAMETER
 * for a NULL argument. */
MGMTAPI_EXPORT int _mgmtapi_free_cobj(mgmt_free_fn free_fn, void *record);
/* A zeroed block from the binding heap (never passed to mgmtapi_free), or
 * NULL. */
MGMTAPI_EXPORT void *_mgmtapi_mem_alloc(size_t size);
/* Decodes the first `length` bytes of `xml`, whose root element must be
 * `root_tag`, into `record` (prepared by `init` first when given). A
 * `length` of 0 or less decodes nothing and answers 0. On failure the
 * record's content is unspecified and session 0's list names the failure. */
MGMTAPI_EXPORT int _mgmtapi_xml2c(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag,
                                  const char *xml, int length, void *record);
/* The same for a NUL-terminated `xml` (an empty one answers 0), with every
 * binding error reported as a catalogue entry (99) in the session's list;
 * -1 for a NULL argument. */
MGMTAPI_EXPORT int _mgmtapi_xml2c_4validate(int session_id, mgmt_decode_fn decode, mgmt_init_fn init,
                                            const char *root_tag, const char *xml, void *record);
/* Encodes `record` as element `root_tag`. On success *xml is a new text
 * (released with mgmtapi_free) that starts with one blank in place of the
 * XML declaration, and *length, when `length` is not NULL, its length. On
 * failure *xml is left untouched and session 0's list names the failure. */
MGMTAPI_EXPORT int _mgmtapi_c2xml(mgmt_encode_fn encode, const char *root_tag, const void *record,
                                  char **xml, int *length);

/* ---- Wireless channels ------------------------------------------------ */

/* The channels the session's country specification (mgmtapi_ctx) allows
 * for a radio mode: 1 g, 3 b, 5 a, 8 ac; the others are the channels common
 * to several modes: 2 b+g, 4 b+g+n, 6 a+n, 7 g+n, 9 g+ax, 10 a+ax, 11 g+be,
 * 12 a+be. Answers the count and, when it is above 0, *channels a new array
 * released with mgmtapi_free (else *channels is left untouched). 0 when
 * there is nothing to answer (mode 0, no channels, NULL `channels`);
 * MGMTAPI_NO_COUNTRY_SPEC without a specification; MGMTAPI_FAILED for an
 * unknown session, a mode outside 0..12 (with an entry), and mode 8 when the
 * specification has no 802.11ac channels. */
MGMTAPI_EXPORT int get_wireless_channel_set(int session_id, int mode, int **channels);

/* ---- Rendering -------------------------------------------------------- */

/* Applies the stylesheet `xsl_path` to the file `xml_path`; each parameter
 * with both a name and a value reaches the stylesheet as a string (never as
 * an expression). The transformation may not write files, create
 * directories or use the network. Answers the serialised result, a new text
 * released with mgmtapi_free (empty for an empty result), or NULL when an
 * argument is missing or a file cannot be read or parsed; messages go to
 * session 0. */
MGMTAPI_EXPORT char *mgmtapi_xml2html(int session_id, const char *xml_path, const char *xsl_path,
                                      int param_count, const mgmtapi_xslt_param *params);

/* ---- Names of derived objects ---------------------------------------- */

/* Writes into `out` (at least 512 bytes) the longest prefix of `name` that
 * leaves room for `suffix_length` more characters within the 63-character
 * name limit, never cutting a UTF-8 character. MGMTAPI_OK, or
 * MGMTAPI_FAILED when the suffix alone is longer than 63 characters. */
MGMTAPI_EXPORT int mgmtapi_get_truncated_name(const char *name, int suffix_length, char *out);
/* "base.n.ext" (or "base.n" without an extension) with the lowest number n
 * that no item of the list at `list_xpath` uses with that base and
 * extension; a new 512-byte text released with mgmtapi_free, or NULL. The
 * base is not cut to 63 characters (see mgmtapi_get_truncated_name).
 * `list_xpath` addresses the list itself ("/profile/alias-list"); a list the
 * configuration lacks holds no name, so its answer is "base.1". NULL, with
 * an entry saying why, for the XPath of its items, a path that is no named
 * list, or no configuration loaded. */
MGMTAPI_EXPORT char *mgmtapi_get_unique_name(int session_id, const char *list_xpath, const char *base,
                                             const char *extension);

/* ---- Policy ordering and named actions --------------------------------- */

/* Orders abs-policy-list and policy-list together by specificity: built-in
 * policies in their fixed places, then mobile-VPN policies (followed by the
 * "Unhandled MUVPN Packet" entries), then the narrowest service, source
 * ports, destination and source first. The reorder writes no change-log
 * command; inside an edit it is undone with the edit. With session 0 and a
 * configuration text, that text becomes the document of a session 0 of its
 * own (the document of every open session), is ordered, handed back in
 * *out (when `out` is not NULL; a new text released with mgmtapi_free) and
 * session 0 is closed. With any other id, or no text, the shared document is
 * ordered in place and *out is left alone. MGMTAPI_FAILED for a text that is
 * not well-formed, whose root is not profile or whose document type declares
 * entities, no free session slot, or an ordering that fails; a refused or
 * failed call leaves the shared document, the change log and every session
 * as they were. */
MGMTAPI_EXPORT int mgmtapi_policy_sort(int session_id, const char *config_text, char **out);
/* As mgmtapi_policy_sort, then orders the branch-office tunnels placed by a
 * management server (property 8, narrowest address sets last in both tunnel
 * lists). With session 0 and a path, the file is read, ordered and written
 * back in its place (atomically), and session 0 is closed; a file refused as
 * mgmtapi_policy_sort refuses a text, or a failed ordering or write, leaves
 * the file, the document and the sessions as they were. */
MGMTAPI_EXPORT int mgmtapi_policy_sort_file(int session_id, const char *path);
/* As mgmtapi_policy_sort_file, but only the policies placed by a management
 * server (property 8) move, in score order, to right after "Any From
 * Kelbryn" (or the head of the lists when it is missing). */
MGMTAPI_EXPORT int mgmtapi_policy_sort_file_dvcp(int session_id, const char *path);
/* As mgmtapi_policy_sort_file_dvcp with a placement `mode`: 0 after "Any
 * From Kelbryn", 1 at the end of the lists (with the two unhandled-packet
 * policies), 2 right after the abstract policy `policy_name` when it exists. */
MGMTAPI_EXPORT int mgmtapi_policy_sort_file_dvcp_at(int session_id, const char *path, int mode,
                                                    const char *policy_name);
/* Moves the abstract policies named by the <name> elements of `names`, in
 * order, with their first two policy entries: `type` 0 to right before
 * "Unhandled Internal Packet", 1 to right after "Any From Kelbryn" (and the
 * policies moved before them). Each move is a logged "move"; the call is one
 * edit. `names` is one <names> element (nothing may follow it) or a run of
 * <name> elements. MGMTAPI_FAILED (nothing moved) while automatic ordering
 * is on or its setting is missing (an entry names the setting to set to 0,
 * system-parameters/misc-global-setting/auto-order-enabled), for another
 * type, names that are not well-formed XML or have content after the <names>
 * element, or an abstract policy that cannot move; otherwise the result of
 * the last move. */
MGMTAPI_EXPORT int mgmtapi_manual_order_policy(int session_id, const char *names, int type);
/* Runs a named action: "/proxy/enable-gav" and "/proxy/disable-gav" switch
 * the gateway anti-virus scan of the proxy action named by `parameter`
 * (MGMTAPI_FAILED for a proxy action that does not exist). Any other path
 * answers MGMTAPI_OK and does nothing. */
MGMTAPI_EXPORT int mgmtapi_action(int session_id, const char *action_path, const char *parameter);

/* ---- Release conversion ----------------------------------------------------
 * The request of mgmtapi_conversion_main; the caller owns it. The texts the
 * library stores in error_text, info_text and new_domain_name are new ones,
 * released with mgmtapi_free; set them to NULL before the call (a text
 * already in error_text is kept by the steps that write only into an empty
 * one, and is never released by the library). */
typedef struct conversion_request {
    const char *source_path;      /* the configuration file to convert */
    const char *destination_path; /* the file to write, or NULL: nothing is written */
    unsigned char reserved[8];    /* never read or written */
    char *error_text;             /* out: why the conversion failed */
    char *info_text;              /* out: what was converted */
    const char *target_version;   /* the release to convert to */
    const char *model;            /* the appliance model name, or NULL */
    int32_t domain_name_changed;  /* out: 1 when an authentication domain was renamed */
    char *new_domain_name;        /* out: that domain's new name */
} conversion_request;

/* Converts the configuration at source_path, written for the release in
 * its /profile/for-version, to target_version and writes it to
 * destination_path, in a session of its own under `session_id` (closed at
 * the end, however the conversion ends, memory exhausted included). -1 for
 * bad arguments, a source that cannot be read, no source release, a step
 * that fails or no memory (error_text says why; nothing is written), or a
 * file written whose folder could not be synced to disk (error_text says so);
 * 1 when there is nothing to convert (info_text says so; nothing is
 * written); otherwise the final step's result, after the file is written.
 * It must not run while any session is open, one under `session_id`
 * included (it is refused: its document would be replaced). A model that no
 * model table knows gets the model-dependent rules' defaults and a line of
 * info_text saying so. */
MGMTAPI_EXPORT int mgmtapi_conversion_main(int session_id, conversion_request *request);

#ifdef __cplusplus
}
#endif

#endif /* MGMTAPI_MGMTAPI_H */
