/* Opens a configuration, reads a section, edits it, shows the change log,
 * commits and saves.
 *
 * usage: quickstart CONFIG.xml CATALOGUE_DIR OUTPUT.xml */
#include <stdio.h>
#include <stdlib.h>

#include "mgmtapi/mgmtapi.h"

static char *read_file(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    rewind(f);
    char *text = calloc(1, (size_t)size + 1);
    if (text != NULL && fread(text, 1, (size_t)size, f) != (size_t)size) {
        free(text);
        text = NULL;
    }
    fclose(f);
    return text;
}

static void show_errors(int session) {
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != NULL; e = e->next)
        fprintf(stderr, "  error %d: %s%s%s\n", e->code, e->text, e->path ? " at " : "",
                e->path ? e->path : "");
    mgmtapi_free_errs(session);
}

static int check(int session, const char *what, int result) {
    printf("%-40s -> %d\n", what, result);
    if (result != 0) show_errors(session);
    return result;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s CONFIG.xml CATALOGUE_DIR OUTPUT.xml\n", argv[0]);
        return 2;
    }
    char *config = read_file(argv[1]);
    if (config == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int session = 0;
    int failed = check(session, "start session", mgmtapi_init(session, config, argv[2]));
    free(config);
    if (failed) return 1;

    char *aliases = mgmtapi_get(session, "/profile/alias-list");
    printf("alias-list:\n%s", aliases);
    mgmtapi_free(aliases);

    /* Every write is validated against the configuration's schemas first. */
    failed |= check(session, "add alias mail-servers at position 1",
                    mgmtapi_add(session, "/profile/alias-list",
                                "<alias><name>mail-servers</name>"
                                "<description>Mail relays</description>"
                                "<property>0</property><alias-member-list/></alias>",
                                1));
    /* A refused write leaves its reasons in the error list. */
    printf("%-40s -> %d\n", "validate an alias with a 64-character name",
           mgmtapi_validate(session, "/profile/alias-list",
                            "<alias><name>0123456789012345678901234567890123456789012345678901234567890123</name>"
                            "<alias-member-list/></alias>"));
    show_errors(session);
    failed |= check(session, "add policy Allow-Mail",
                    mgmtapi_add(session, "/profile/policy-list",
                                "<policy><name>Allow-Mail</name><description>Inbound mail</description><property>0</property><from-alias-list><alias>Any-External</alias></from-alias-list><to-alias-list><alias>mail-servers</alias></to-alias-list><service>SMTP</service><firewall>1</firewall><user-firewall>0</user-firewall><qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking><using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>0</log></policy>",
                                -1));
    failed |= check(session, "move policy 2 to position 1",
                    mgmtapi_move(session, "/profile/policy-list", 2, 1));
    failed |= check(session, "delete alias web-servers",
                    mgmtapi_delete(session, "/profile/alias-list/alias[name='web-servers']"));

    int position = mgmtapi_get_position(session, "/profile/policy-list/policy[name='Allow-Mail']");
    printf("Allow-Mail is at position %d\n", position);

    char *log = _mgmtapi_get_change_log(session);
    printf("change log:\n%s", log ? log : "(none)\n");
    mgmtapi_free(log);

    failed |= check(session, "commit", mgmtapi_commit(session));
    printf("%-40s -> %d\n", "commit again (nothing to commit)", mgmtapi_commit(session));
    failed |= check(session, "save", mgmtapi_save_file(session, argv[3], 0));
    mgmtapi_close(session);
    printf("saved %s\n", argv[3]);
    return failed ? 1 : 0;
}
