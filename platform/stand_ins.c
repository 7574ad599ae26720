/* The platform entries of a management station: nothing to say. An appliance
 * installs its own library under this one's name, or puts one in front. */
#include "mgmtapi/platform.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* Entries that other stand-ins call are reached by name, so that an
 * appliance entry put in front of this library is the one they call: the
 * library is compiled with -fsemantic-interposition. */

void platform_free(void *answer) { free(answer); }

const char *config_password_crypt(const char *text, int direction) {
    (void)direction;
    return text;
}

/* The one-way encoding is the appliance's: without it a password is never
 * stored as given. */
int config_password_encode(const char *text, char **out) {
    (void)text;
    if (out != NULL) *out = NULL;
    return -1;
}

int config_password_encode_buf(const char *text, char *buffer, size_t size) {
    (void)text;
    (void)buffer;
    (void)size;
    return -1;
}

char *platform_query_text(int query_id, const char *argument) {
    (void)query_id;
    (void)argument;
    return NULL;
}

int platform_query_int(int query_id, const char *argument) {
    char *answer = platform_query_text(query_id, argument);
    if (answer == NULL) return 0;
    long value = strtol(answer, NULL, 10);
    platform_free(answer);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

int platform_media_speed(const char *link_speed) {
    (void)link_speed;
    return 0;
}

int platform_is_10g(int port) {
    (void)port;
    return 0;
}

void platform_modules_init(platform_module_table *table) {
    if (table != NULL) table->count = 0;
}

int platform_modules_present(void) { return 0; }

char **platform_list_get(const void *parameter, int *count) {
    (void)parameter;
    if (count != NULL) *count = 0;
    return NULL;
}

void config_lock(void) {}
void config_unlock(void) {}

int config_stamp(int session_id) {
    (void)session_id;
    return 0;
}

int platform_notify_start(int kind, const char *text) {
    (void)kind;
    (void)text;
    return 0;
}

void platform_notify_close(int kind) { (void)kind; }
