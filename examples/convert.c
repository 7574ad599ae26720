/* Converts a configuration to a later release: the source is validated
 * whole, converted, and the converted file validated whole again
 * (docs/conversion.md walks through it).
 *
 * usage: convert CONFIG.xml OUTPUT.xml [TARGET [MODEL]]
 * TARGET defaults to 2026.5.0; without MODEL no appliance model is given.
 * The schemas, the catalogue and the model tables are the library's own
 * (installed) ones unless SCHEMA_LOCATION, MGMTAPI_CATALOGUE_FILE and
 * MGMTAPI_MODEL_TABLES_DIR say otherwise. */
#include <stdio.h>

#include "mgmtapi/mgmtapi.h"

static void show_errors(int session) {
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != NULL; e = e->next)
        printf("   error %d: %s%s%s\n", e->code, e->text, e->path ? " at " : "", e->path ? e->path : "");
    mgmtapi_free_errs(session);
}

/* A session on the file, the file validated as a whole configuration at
 * "/profile", the session closed: MGMTAPI_OK when it is valid. */
static int validate_whole(const char *path) {
    int result = mgmtapi_init_file(0, path);
    if (result == MGMTAPI_OK) result = mgmtapi_validate_file(0, "/profile", path);
    printf("validate %s at /profile -> %d\n", path, result);
    if (result != MGMTAPI_OK) show_errors(0);
    mgmtapi_close(0);
    return result;
}

int main(int argc, char **argv) {
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: %s CONFIG.xml OUTPUT.xml [TARGET [MODEL]]\n", argv[0]);
        return 2;
    }
    if (validate_whole(argv[1]) != MGMTAPI_OK) return 1;

    /* The texts the library stores in the request start out NULL. */
    conversion_request request = {0};
    request.source_path = argv[1];
    request.destination_path = argv[2];
    request.target_version = argc > 3 ? argv[3] : "2026.5.0";
    request.model = argc > 4 ? argv[4] : NULL;
    /* No other session may be open while it runs. */
    const int result = mgmtapi_conversion_main(0, &request);
    printf("convert to %s -> %d\n", request.target_version, result);
    if (request.info_text != NULL) printf("info:\n%s\n", request.info_text);
    if (request.error_text != NULL) printf("error:\n%s\n", request.error_text);
    if (request.domain_name_changed) printf("renamed authentication domain: %s\n", request.new_domain_name);
    mgmtapi_free(request.info_text);
    mgmtapi_free(request.error_text);
    mgmtapi_free(request.new_domain_name);
    if (result == 1) return 0; /* already at or past the target: nothing written */
    if (result != 0) return 1;

    return validate_whole(argv[2]) == MGMTAPI_OK ? 0 : 1;
}
