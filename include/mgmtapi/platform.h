/*
 * mgmtapi platform entries: what the library asks of the appliance it runs
 * on (its password cipher and encoding, its queries, the configuration lock
 * and stamp, the session notifications).
 *
 * The entries live in a shared library of their own, libmgmtapi-platform.so.0,
 * that libmgmtapi.so calls by name. The one installed with mgmtapi holds
 * stand-ins that have nothing to say (a management station): text entries
 * answer NULL, integer entries 0, notifications and hooks do nothing, the
 * cipher hands the given text back unchanged (secrets are stored as given),
 * and the one-way password encodings refuse every text (-1), so no account
 * password can be stored until the appliance supplies its own encoding; a
 * cipher of its own alone does not make one. An appliance supplies its own
 * entries without rebuilding mgmtapi:
 *   - a library of its own installed under the name libmgmtapi-platform.so.0
 *     in place of the stand-in (found next to libmgmtapi.so, or earlier on
 *     LD_LIBRARY_PATH); it defines every entry below;
 *   - or a library put in front of it (LD_PRELOAD, or linked into the
 *     program before libmgmtapi), which may define only some entries: the
 *     others stay the stand-ins. The stand-in integer query calls the text
 *     query by name, so it follows the appliance's text query.
 * Either way it includes this header and builds the entries with C linkage;
 * nothing changes for a caller of mgmtapi.h.
 *
 * Rules for every entry:
 *   Threads   The library calls the entries only from inside a call of its
 *             own interface, on the caller's thread. Callers of mgmtapi
 *             serialise their calls, so no two entries run at once on the
 *             library's behalf; successive calls may come from different
 *             threads.
 *   Nothing   A text entry that has no answer answers NULL; an integer query
 *             without an answer answers 0. The library reads NULL as "the
 *             appliance does not say": it takes its default or skips the
 *             check that needs the answer, and records nothing.
 *   Texts     Arguments are borrowed for the call only. A text or array an
 *             entry answers "for the caller" is released by the library
 *             with platform_free(), never otherwise; the library frees
 *             nothing else an entry gives it. The stand-in platform_free()
 *             is free(): an appliance that answers from another allocator
 *             supplies its own platform_free() with its entries.
 *   Failure   No entry may write to a standard stream or end the process.
 */
#ifndef MGMTAPI_PLATFORM_H
#define MGMTAPI_PLATFORM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MGMTAPI_PLATFORM_ENTRY __attribute__((visibility("default")))
#else
#define MGMTAPI_PLATFORM_ENTRY
#endif

/* ---- Texts answered for the caller ----------------------------------- */

/* Releases a text or array that platform_query_text, config_password_encode
 * or platform_list_get answered; NULL is ignored. */
MGMTAPI_PLATFORM_ENTRY void platform_free(void *answer);

/* ---- Password cipher and encoding ------------------------------------ */

/* Directions of config_password_crypt. */
enum { PLATFORM_ENCIPHER = 0, PLATFORM_DECIPHER = 1 };

/* Enciphers (PLATFORM_ENCIPHER) a secret into the text to store, or
 * deciphers (PLATFORM_DECIPHER) a stored text into the secret. Every secret
 * field of the configuration passes through it on write and on read; a
 * stored form starting with "+" that deciphers is taken as already
 * enciphered, and the library never enciphers it again. A text starting
 * with "+" that the decipher refuses is taken as a secret in clear and is
 * enciphered at its next write: a platform must decipher every text its
 * encipher made, or secrets written back unchanged are enciphered again.
 * Answers the converted text, or NULL when the text cannot be converted (the
 * library then refuses the write, or reads the secret as nothing, with a
 * reason that never shows the text).
 * Ownership: the answer is `text` itself or a text the platform keeps: it
 * must stay valid until config_password_crypt is next called. The library
 * copies it before any other platform call and never releases it (a static
 * or thread-local buffer serves; a platform that allocates each answer frees
 * it at its next call).
 * Stand-in: answers `text` itself both ways, so secrets are stored as given. */
MGMTAPI_PLATFORM_ENTRY const char *config_password_crypt(const char *text, int direction);

/* The platform's one-way encoding of an account password: 0 with *out a new
 * text for the caller (released with platform_free), or -1 with *out NULL.
 * The library stores the encoded text as the password and never decodes it;
 * a write whose password cannot be encoded is refused, naming this entry.
 * Stand-in: -1, so a password is never stored as given (an appliance's
 * platform supplies the encoding). */
MGMTAPI_PLATFORM_ENTRY int config_password_encode(const char *text, char **out);

/* The same encoding written into the caller's `buffer` of `size` bytes,
 * terminated: 0, or -1 (the buffer is then left as it was) when the text
 * cannot be encoded or the encoded text and its terminator do not fit.
 * Stand-in: -1, as config_password_encode. */
MGMTAPI_PLATFORM_ENTRY int config_password_encode_buf(const char *text, char *buffer, size_t size);

/* ---- Queries --------------------------------------------------------- */

/* Query `query_id` with an optional argument: a new text for the caller
 * (released with platform_free), or NULL. The ids the library asks:
 *    2  an interface's current IPv4 address, argument its number in decimal
 *       (asked when a port's configured address is empty or 0.0.0.0);
 *    3  the platform tag (appliance family), no argument; without one a
 *       session uses "zrn5";
 *   35  "0" when the appliance's modem cannot carry IPv6, no argument.
 * Stand-in: NULL. */
MGMTAPI_PLATFORM_ENTRY char *platform_query_text(int query_id, const char *argument);

/* The decimal value of platform_query_text's answer to the same query, 0
 * when there is none. The ids the library asks (no argument): 11 the DLP
 * text-extraction capability, 13 the largest number of traffic-management
 * actions, 20 a capability flag (0 lets the profile validator run its
 * platform count check), 23 enables the interface validator's hardware-port
 * check, 29 the recommended largest number of FQDN entries (read once per
 * process), 32 enables the wireless-radio checks.
 * Stand-in: the value of platform_query_text's answer (called by name,
 * released with platform_free), so 0. */
MGMTAPI_PLATFORM_ENTRY int platform_query_int(int query_id, const char *argument);

/* The speed in Mbit/s of a link-speed text: a fixed speed and duplex of a
 * port ("100MF", "10MH": the speed, then "MF" full or "MH" half duplex) or
 * the type of an interface module ("8x1G copper", "8x1G SFP", "4x10G SFP+",
 * "8x10G SFP+"); 0 when the text names no speed the platform knows. The
 * interface validator refuses a physical interface whose
 * qos/max-link-bandwidth (in kbit/s) is above the speed of its fixed-speed
 * port (the answer times 1000), and compares nothing when the answer is 0.
 * Stand-in: 0. */
MGMTAPI_PLATFORM_ENTRY int platform_media_speed(const char *link_speed);

/* Non-zero when built-in port `port` is a 10-gigabit port.
 * Stand-in: 0. */
MGMTAPI_PLATFORM_ENTRY int platform_is_10g(int port);

/* One port of the appliance's interface-module table. */
typedef struct platform_module_port {
    int number;      /* interface number */
    int module_type; /* -1 none; 0 8x1G copper, 1 8x1G SFP, 2 4x10G SFP+, 3 8x10G SFP+ */
    int kind;        /* 1 built-in port, 2 port of a swappable module */
    int configured;  /* 1 when its module is configured */
} platform_module_port;

/* The table the library hands to platform_modules_init. */
typedef struct platform_module_table {
    platform_module_port *ports; /* the library's array of `capacity` ports */
    int capacity;                /* PLATFORM_MODULE_PORTS_MAX */
    int count;                   /* 0 on the call; set to the ports filled */
} platform_module_table;

enum { PLATFORM_MODULE_PORTS_MAX = 256 };

/* Fills the ports of the appliance, port n at index n, and sets count (at
 * most capacity); called when a start-up context is copied (mgmtapi_init_ctx).
 * Stand-in: fills none. */
MGMTAPI_PLATFORM_ENTRY void platform_modules_init(platform_module_table *table);

/* Non-zero when the appliance has swappable interface modules: the start-up
 * context's module list is then applied to the table.
 * Stand-in: 0. */
MGMTAPI_PLATFORM_ENTRY int platform_modules_present(void);

/* The texts of the start-up context's opaque platform_param (never NULL
 * here): a new array of *count texts, the array and each text for the caller
 * (released with platform_free), or NULL with *count 0. The session keeps
 * copies until it closes.
 * Stand-in: NULL. */
MGMTAPI_PLATFORM_ENTRY char **platform_list_get(const void *parameter, int *count);

/* ---- Configuration lock and stamp ------------------------------------ */

/* The lock around the stored configuration: config_lock before
 * mgmtapi_init_file and mgmtapi_init_ctx_file read the configuration file
 * and before the policy-sort entries (mgmtapi_policy_sort and its file
 * forms) take in a configuration; config_unlock at every mgmtapi_close of an
 * open session and when a sort entry fails. The calls are not paired: an unlock may come with no
 * lock before it, and a lock may come again before an unlock.
 * Stand-ins: do nothing. */
MGMTAPI_PLATFORM_ENTRY void config_lock(void);
MGMTAPI_PLATFORM_ENTRY void config_unlock(void);

/* The stamp of the stored configuration, read when a configuration file is
 * loaded and after each commit; mgmtapi_commit refuses ("configuration has
 * been modified by other parties") when it changed in between.
 * Stand-in: 0. */
MGMTAPI_PLATFORM_ENTRY int config_stamp(int session_id);

/* ---- Session notifications ------------------------------------------- */

/* A session starts: kind 0, with no text when a session slot is set up and
 * with the start-up context's platform_text when a context is copied. The
 * answer is not read.
 * Stand-in: 0. */
MGMTAPI_PLATFORM_ENTRY int platform_notify_start(int kind, const char *text);

/* The last open session closed: kind 0.
 * Stand-in: does nothing. */
MGMTAPI_PLATFORM_ENTRY void platform_notify_close(int kind);

#ifdef __cplusplus
}
#endif

#endif /* MGMTAPI_PLATFORM_H */
