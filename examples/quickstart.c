/* The library's main job: start a session on a configuration, read it, edit
 * it (every write validated against the configuration's schemas), show the
 * write refused with its reasons, the change log, commit, and save.
 *
 * usage: quickstart [CONFIG.xml CATALOGUE_DIR OUTPUT.xml]
 * With no arguments it runs on the sample configuration of the source tree
 * and saves to ./quickstart-saved.xml. Unless SCHEMA_LOCATION is set, it
 * uses the source tree's schemas when they are there, else the library's
 * own (installed) ones. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "mgmtapi/mgmtapi.h"

#ifndef QUICKSTART_SOURCE_DIR
#define QUICKSTART_SOURCE_DIR "."
#endif

static const char usage[] = "usage: %s [CONFIG.xml CATALOGUE_DIR OUTPUT.xml]\n";

static int is_directory(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static char *read_file(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    char *text = NULL;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size >= 0 && fseek(f, 0, SEEK_SET) == 0) text = calloc(1, (size_t)size + 1);
    if (text != NULL && fread(text, 1, (size_t)size, f) != (size_t)size) {
        free(text);
        text = NULL;
    }
    fclose(f);
    return text;
}

static void show_errors(int session) {
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != NULL; e = e->next)
        printf("     error %d: %s%s%s\n", e->code, e->text, e->path ? " at " : "", e->path ? e->path : "");
    mgmtapi_free_errs(session);
}

/* Prints the call and its result; the reasons when it failed. */
static int check(int session, const char *what, int result) {
    printf("%-52s -> %d\n", what, result);
    if (result != MGMTAPI_OK) show_errors(session);
    return result != MGMTAPI_OK;
}

/* The text between `open` and `close` inside [from, end), or "" when absent. */
static const char *between(const char *from, const char *end, const char *open, const char *close,
                           char *out, size_t size) {
    out[0] = '\0';
    const char *start = strstr(from, open);
    if (start == NULL || start >= end) return out;
    start += strlen(open);
    const char *stop = strstr(start, close);
    if (stop == NULL || stop > end) return out;
    size_t n = (size_t)(stop - start);
    if (n >= size) n = size - 1;
    memcpy(out, start, n);
    out[n] = '\0';
    return out;
}

/* One line per command of the change log: the first `startup` commands under
 * "added at start-up", the others under "this program's edits". */
static void show_change_log(int session, int startup) {
    char *log = _mgmtapi_get_change_log(session);
    if (log == NULL) {
        printf("   (no change log)\n");
        return;
    }
    int index = 0;
    for (const char *c = strstr(log, "<command "); c != NULL; ++index) {
        const char *next = strstr(c + 1, "<command ");
        const char *end = next ? next : c + strlen(c);
        char action[16], pos[16], xpath[512], to[512];
        if (index == 0 && startup > 0) printf("   added at start-up (sections every configuration holds):\n");
        if (index == startup) printf("   this program's edits:\n");
        between(c, end, "action=\"", "\"", action, sizeof action);
        if (strcmp(action, "move") == 0) {
            between(c, end, "<from-xpath>", "</from-xpath>", xpath, sizeof xpath);
            between(c, end, "<to-xpath>", "</to-xpath>", to, sizeof to);
            printf("     move   %s -> %s\n", xpath, to);
        } else {
            between(c, end, "<xpath>", "</xpath>", xpath, sizeof xpath);
            between(c, end, "pos=\"", "\"", pos, sizeof pos);
            printf("     %-6s %s%s%s\n", action, xpath, pos[0] ? "  pos " : "", pos);
        }
        c = next;
    }
    if (index == 0) printf("   (empty)\n");
    mgmtapi_free(log);
}

static int count_commands(int session) {
    char *log = _mgmtapi_get_change_log(session);
    int n = 0;
    for (const char *c = log ? strstr(log, "<command ") : NULL; c != NULL; c = strstr(c + 1, "<command "))
        ++n;
    mgmtapi_free(log);
    return n;
}

int main(int argc, char **argv) {
    const char *config_path = QUICKSTART_SOURCE_DIR "/examples/sample-config.xml";
    const char *catalogue_dir = QUICKSTART_SOURCE_DIR "/data";
    const char *output_path = "quickstart-saved.xml";
    if (argc == 4) {
        config_path = argv[1];
        catalogue_dir = argv[2];
        output_path = argv[3];
    } else if (argc != 1) {
        fprintf(stderr, usage, argv[0]);
        return 2;
    } else {
        printf(usage, argv[0]);
        printf("no arguments: %s, catalogue %s, saved to %s\n\n", config_path, catalogue_dir, output_path);
    }
    /* Unless told otherwise, the source tree's schemas; without them the
     * library falls back to its installed ones. */
    const char *schemas = getenv("SCHEMA_LOCATION");
    if ((schemas == NULL || schemas[0] == '\0') && is_directory(QUICKSTART_SOURCE_DIR "/schema"))
        mgmtapi_set_schema_location(QUICKSTART_SOURCE_DIR "/schema");

    char *config = read_file(config_path);
    if (config == NULL) {
        fprintf(stderr, "cannot read %s\n", config_path);
        fprintf(stderr, usage, argv[0]);
        return 1;
    }
    const int session = 0;
    int result = mgmtapi_init(session, config, catalogue_dir);
    free(config);
    printf("%-52s -> %d\n", "start a session on the configuration", result);
    if (result != MGMTAPI_OK) {
        printf("   schema directory: %s\n", mgmtapi_get_schema_location());
        show_errors(session);
        mgmtapi_close(session);
        return 1;
    }
    /* The library adds the sections every configuration holds; they are the
     * first commands of the change log. */
    const int startup = count_commands(session);

    char *aliases = mgmtapi_get(session, "/profile/alias-list/alias[name='web-servers']");
    printf("read /profile/alias-list/alias[name='web-servers']:\n%s", aliases);
    mgmtapi_free(aliases);

    int failed = 0;
    failed |= check(session, "add alias mail-servers at position 1",
                    mgmtapi_add(session, "/profile/alias-list",
                                "<alias><name>mail-servers</name>"
                                "<description>Mail relays</description>"
                                "<property>0</property><alias-member-list/></alias>",
                                1));
    /* A refused write answers -1, leaves its reasons in the error list and
     * changes nothing: the document and the change log stay as they were. */
    result = mgmtapi_add(session, "/profile/alias-list",
                         "<alias><name>an-alias-name-of-64-characters-is-one-longer-than-the-maximum-63</name>"
                         "<alias-member-list/></alias>",
                         MGMTAPI_LAST_POSITION);
    printf("%-52s -> %d (refused, as it should be)\n", "add an alias whose name is 64 characters long", result);
    if (result == MGMTAPI_OK) failed = 1;
    show_errors(session);

    failed |= check(session, "add policy Allow-Mail at the end",
                    mgmtapi_add(session, "/profile/policy-list",
                                "<policy><name>Allow-Mail</name><description>Inbound mail</description><property>0</property><from-alias-list><alias>Any-External</alias></from-alias-list><to-alias-list><alias>mail-servers</alias></to-alias-list><service>SMTP</service><firewall>1</firewall><user-firewall>0</user-firewall><qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking><using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>0</log></policy>",
                                MGMTAPI_LAST_POSITION));
    /* The sample holds three policies: Allow-Mail is the fourth. */
    failed |= check(session, "move policy 4 (Allow-Mail) to position 1",
                    mgmtapi_move(session, "/profile/policy-list", 4, 1));
    /* An abstract object: its handler removes the DNAT entry with the
     * aliases and address groups it was made of. */
    failed |= check(session, "delete the abstract DNAT rule 1",
                    mgmtapi_delete(session, "/profile/abs-dnat-list/abs-dnat[1]"));

    printf("change log:\n");
    show_change_log(session, startup);

    failed |= check(session, "commit", mgmtapi_commit(session));
    printf("%-52s -> %d (MGMTAPI_NOTHING_TO_COMMIT)\n", "commit again", mgmtapi_commit(session));


    failed |= check(session, "save", mgmtapi_save_file(session, output_path, 0));
    mgmtapi_close(session);
    printf("saved %s\n", output_path);
    return failed ? 1 : 0;
}
