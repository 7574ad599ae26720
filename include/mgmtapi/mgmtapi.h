/*
 * mgmtapi: configuration management library of the security appliance.
 *
 * All calls work on one process-wide configuration document shared by every
 * session; the library takes no locks, so callers serialise their calls.
 *
 * Ownership:
 *   - a text returned by the library (reads, renderings) is released with
 *     mgmtapi_free();
 *   - the error list returned by mgmtapi_get_errs() stays owned by the
 *     session; release it with mgmtapi_free_errs() and never free entries;
 *   - every text argument is borrowed for the duration of the call only.
 *
 * Results: 0 success, -1 failure unless a function says otherwise; the
 * reasons are appended to the session's error list.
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

/* ---- Sessions --------------------------------------------------------- */

/* Starts a session. Only session 0 parses `config_text`; other ids join the
 * document already loaded. The catalogue is read from
 * "<catalogue_dir>/error-message-en.def"; a missing catalogue is ignored. */
MGMTAPI_EXPORT int mgmtapi_init(int session_id, const char *config_text, const char *catalogue_dir);
/* Starts a session from a configuration file; always replaces the document. */
MGMTAPI_EXPORT int mgmtapi_init_file(int session_id, const char *path);
MGMTAPI_EXPORT int mgmtapi_init_ctx(const mgmtapi_ctx *ctx);
MGMTAPI_EXPORT int mgmtapi_init_ctx_file(const mgmtapi_ctx *ctx, const char *path);
/* Releases the session; always 0. The last close frees the document. */
MGMTAPI_EXPORT int mgmtapi_close(int session_id);
/* Releases a text handed out by the library; accepts NULL; returns 0. */
MGMTAPI_EXPORT int mgmtapi_free(void *text);

/* ---- Reads (results released with mgmtapi_free) ----------------------- */

/* "<response>\n" + the dispatched read + "\n</response>\n". */
MGMTAPI_EXPORT char *mgmtapi_get(int session_id, const char *xpath);
MGMTAPI_EXPORT char *_mgmtapi_get(int session_id, const char *xpath);
MGMTAPI_EXPORT char *_mgmtapi_get_direct(int session_id, const char *xpath);
/* Reads the defaults file: "<response>\n" + nodes + "</response>\n". */
MGMTAPI_EXPORT char *mgmtapi_get_default(const char *xpath);
MGMTAPI_EXPORT char *_mgmtapi_get_default(const char *xpath);
/* 1-based position among element siblings; -1 for the last one or on failure. */
MGMTAPI_EXPORT int mgmtapi_get_position(int session_id, const char *xpath);
MGMTAPI_EXPORT int _get_policy_position(int session_id, int index);

/* ---- Edits ------------------------------------------------------------ */

/* Position: 1-based among element children, -1 appends. */
MGMTAPI_EXPORT int mgmtapi_add(int session_id, const char *xpath, const char *xml, int pos);
MGMTAPI_EXPORT int mgmtapi_add_direct(int session_id, const char *xpath, const char *xml, int pos);
MGMTAPI_EXPORT int mgmtapi_update(int session_id, const char *xpath, const char *xml);
MGMTAPI_EXPORT int mgmtapi_update_direct(int session_id, const char *xpath, const char *xml);
MGMTAPI_EXPORT int mgmtapi_update_add(int session_id, const char *xpath, const char *xml);
MGMTAPI_EXPORT int mgmtapi_insert(int session_id, const char *xpath, const char *xml);
MGMTAPI_EXPORT int mgmtapi_move(int session_id, const char *xpath, int from, int to);
MGMTAPI_EXPORT int mgmtapi_delete(int session_id, const char *xpath);
MGMTAPI_EXPORT int mgmtapi_delete_direct(int session_id, const char *xpath);

/* ---- Change log, commit and save -------------------------------------- */

/* 0 committed, -2 nothing to commit, -1 no change log or stamp changed. */
MGMTAPI_EXPORT int mgmtapi_commit(int session_id);
/* Writes the configuration; a non-zero `compress` writes gzip level 9. */
MGMTAPI_EXPORT int mgmtapi_save_file(int session_id, const char *path, int compress);
/* The uncommitted change log ("partial-update" document) as text, or NULL
 * when there is none; release with mgmtapi_free. */
MGMTAPI_EXPORT char *_mgmtapi_get_change_log(int session_id);

/* ---- Validation and errors -------------------------------------------- */

/* 0 valid, 1 refused, 8 schema errors (details in the error list). */
MGMTAPI_EXPORT int mgmtapi_validate(int session_id, const char *xpath, const char *xml);
MGMTAPI_EXPORT int mgmtapi_validate_file(int session_id, const char *xpath, const char *path);
MGMTAPI_EXPORT mgmt_err *mgmtapi_get_errs(int session_id);
MGMTAPI_EXPORT void mgmtapi_free_errs(int session_id);
MGMTAPI_EXPORT int mgmtapi_getErrCnt(int session_id);
/* SCHEMA_LOCATION, else the stored location, else "/etc/schema/config". */
MGMTAPI_EXPORT const char *mgmtapi_get_schema_location(void);
MGMTAPI_EXPORT const char *mgmtapi_set_schema_location(const char *directory);

/* ---- Typed access --------------------------------------------------------
 * Records and everything they hold live on the binding heap until the next
 * successful commit, the next validation of a whole configuration, or the
 * last close; they must not be used after that. Messages of the functions
 * without a session go to session 0. */

/* Applies `init` to a record the caller provides (its memory may come from
 * _mgmtapi_mem_alloc). 0 or a negative binding status. */
MGMTAPI_EXPORT int _mgmtapi_new_cobj(mgmt_init_fn init, void *record);
MGMTAPI_EXPORT int _mgmtapi_append_cobj(mgmt_append_fn append, void *list, void *item);
/* Releases what the record owns, not the record. */
MGMTAPI_EXPORT int _mgmtapi_free_cobj(mgmt_free_fn free_fn, void *record);
/* A zeroed block from the binding heap, or NULL. */
MGMTAPI_EXPORT void *_mgmtapi_mem_alloc(size_t size);
/* Decodes the fragment whose root element is `root_tag` into `record`. */
MGMTAPI_EXPORT int _mgmtapi_xml2c(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag,
                                  const char *xml, int length, void *record);
/* The same, with every failure reported into the session's error list. */
MGMTAPI_EXPORT int _mgmtapi_xml2c_4validate(int session_id, mgmt_decode_fn decode, mgmt_init_fn init,
                                            const char *root_tag, const char *xml, void *record);
/* Encodes `record` as element `root_tag`; *xml (released with mgmtapi_free)
 * starts with one blank in place of the XML declaration. */
MGMTAPI_EXPORT int _mgmtapi_c2xml(mgmt_encode_fn encode, const char *root_tag, const void *record,
                                  char **xml, int *length);

/* ---- Wireless channels ------------------------------------------------ */

/* The channels the session's country specification allows for a radio mode
 * (0..12; 2, 4, 6, 7, 9..12 are the channels common to several modes), in a
 * new array released with mgmtapi_free. Answers the count; 0 when there is
 * nothing to answer; -2 without a specification; -1 for an unknown session
 * or mode (and for mode 8 without 802.11ac channels). */
MGMTAPI_EXPORT int get_wireless_channel_set(int session_id, int mode, int **channels);

/* ---- Rendering -------------------------------------------------------- */

/* Applies `xsl_path` to `xml_path`; each parameter reaches the stylesheet as
 * a string. Returns the serialised result (mgmtapi_free) or NULL. */
MGMTAPI_EXPORT char *mgmtapi_xml2html(int session_id, const char *xml_path, const char *xsl_path,
                                      int param_count, const mgmtapi_xslt_param *params);

#ifdef __cplusplus
}
#endif

#endif /* MGMTAPI_MGMTAPI_H */
