/* A program built against the installed library: starts a session, reads,
 * validates and adds an alias, commits and saves.
 *
 * usage: consumer OUTPUT.xml
 * CONSUMER_CATALOGUE_DIR comes from the package metadata (pkg-config or the
 * CMake package). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mgmtapi/mgmtapi.h>

#ifndef CONSUMER_CATALOGUE_DIR
#error "CONSUMER_CATALOGUE_DIR must name the installed catalogue directory"
#endif

static const char config[] =
    "<profile><for-version>12.5.4</for-version><system-parameters/>"
    "<alias-list><alias><name>web-servers</name><description>Web</description>"
    "<property>0</property><alias-member-list/></alias></alias-list></profile>";

static int fail(const char *what, int result) {
    fprintf(stderr, "consumer: %s -> %d\n", what, result);
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != NULL; e = e->next)
        fprintf(stderr, "  [%d] %s\n", e->code, e->text);
    mgmtapi_close(0);
    return 1;
}

/* 1 when the list holds an entry of catalogue message `number`. */
static int has_catalogue_entry(int number) {
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != NULL; e = e->next)
        if (e->code == number && e->line == 0) return 1;
    return 0;
}

static int file_contains(const char *path, const char *needle) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 0;
    char buffer[8192];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = '\0';
    return strstr(buffer, needle) != NULL;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT.xml\n", argv[0]);
        return 2;
    }
    int r = mgmtapi_init(0, config, CONSUMER_CATALOGUE_DIR);
    if (r != MGMTAPI_OK) return fail("start session", r);

    char *aliases = mgmtapi_get(0, "/profile/alias-list");
    int found = aliases != NULL && strstr(aliases, "<name>web-servers</name>") != NULL;
    mgmtapi_free(aliases);
    if (!found) return fail("read /profile/alias-list", -1);

    /* The installed schemas are in use: a 64-character name breaks them. */
    r = mgmtapi_validate(0, "/profile/alias-list",
                         "<alias><name>0123456789012345678901234567890123456789012345678901234567890123"
                         "</name><alias-member-list/></alias>");
    if (r != MGMTAPI_SCHEMA_ERRORS) return fail("validate an over-long alias name", r);

    /* The installed catalogue is in use: a refused second alias of a name
       carries its text. */
    r = mgmtapi_add(0, "/profile/alias-list",
                    "<alias><name>web-servers</name><property>0</property><alias-member-list/></alias>",
                    MGMTAPI_LAST_POSITION);
    if (r != MGMTAPI_FAILED || !has_catalogue_entry(71)) return fail("add a second alias web-servers", r);
    mgmtapi_free_errs(0);

    r = mgmtapi_add(0, "/profile/alias-list",
                    "<alias><name>mail-servers</name><description>Mail relays</description>"
                    "<property>0</property><alias-member-list/></alias>",
                    MGMTAPI_LAST_POSITION);
    if (r != MGMTAPI_OK) return fail("add alias mail-servers", r);
    r = mgmtapi_commit(0);
    if (r != MGMTAPI_OK) return fail("commit", r);
    r = mgmtapi_save_file(0, argv[1], 0);
    if (r != MGMTAPI_OK) return fail("save", r);
    mgmtapi_close(0);

    if (!file_contains(argv[1], "<name>mail-servers</name>")) {
        fprintf(stderr, "consumer: the saved file lacks the added alias\n");
        return 1;
    }
    printf("consumer: started, read, validated, added, committed and saved\n");
    return 0;
}
