/* A platform library of an appliance, built apart from mgmtapi against the
 * installed <mgmtapi/platform.h>: a cipher whose stored form is not the
 * secret ("+A[" the secret reversed "]") and a link speed for fixed-speed
 * ports ("100MF" is 100 Mbit/s).
 *
 * Built as is, it holds only these two entries, for a library put in front
 * of the stand-ins (LD_PRELOAD). With APPLIANCE_WHOLE it holds every entry
 * and takes the place of libmgmtapi-platform.so.0. */
#include <mgmtapi/platform.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#define STORED_PREFIX "+A["

/* The answer stays the platform's until the next call, as the header allows. */
static char answer[512];

const char *config_password_crypt(const char *text, int direction) {
    if (text == NULL) return NULL;
    size_t n = strlen(text);
    const char *from = text;
    if (direction == PLATFORM_DECIPHER) {
        size_t prefix = strlen(STORED_PREFIX);
        if (n < prefix + 1 || strncmp(text, STORED_PREFIX, prefix) != 0 || text[n - 1] != ']') return NULL;
        from = text + prefix;
        n -= prefix + 1;
    } else if (n + strlen(STORED_PREFIX) + 2 > sizeof answer) {
        return NULL;
    }
    char *out = answer;
    if (direction != PLATFORM_DECIPHER) out += strlen(strcpy(answer, STORED_PREFIX));
    for (size_t i = 0; i < n; ++i) out[i] = from[n - 1 - i];
    out[n] = '\0';
    if (direction != PLATFORM_DECIPHER) strcat(out, "]");
    return answer;
}

int platform_media_speed(const char *link_speed) {
    if (link_speed == NULL || !isdigit((unsigned char)link_speed[0])) return 0;
    char *end = NULL;
    long speed = strtol(link_speed, &end, 10);
    if (speed <= 0 || speed > 100000 || (strcmp(end, "MF") != 0 && strcmp(end, "MH") != 0)) return 0;
    return (int)speed;
}

/* The appliance's one-way password encoding: the library's stand-in has
 * none, so an appliance in front supplies it with its cipher. */
int config_password_encode(const char *text, char **out) {
    if (out == NULL) return -1;
    *out = NULL;
    const char *stored = config_password_crypt(text, PLATFORM_ENCIPHER);
    if (stored == NULL || (*out = malloc(strlen(stored) + 1)) == NULL) return -1;
    strcpy(*out, stored);
    return 0;
}

int config_password_encode_buf(const char *text, char *buffer, size_t size) {
    const char *stored = config_password_crypt(text, PLATFORM_ENCIPHER);
    if (stored == NULL || buffer == NULL || strlen(stored) >= size) return -1;
    strcpy(buffer, stored);
    return 0;
}

#ifdef APPLIANCE_WHOLE

void platform_free(void *text) { free(text); }

char *platform_query_text(int query_id, const char *argument) {
    (void)query_id;
    (void)argument;
    return NULL;
}

int platform_query_int(int query_id, const char *argument) {
    (void)query_id;
    (void)argument;
    return 0;
}

int platform_is_10g(int port) {
    (void)port;
    return 0;
}

void platform_modules_init(platform_module_table *table) { table->count = 0; }
int platform_modules_present(void) { return 0; }

char **platform_list_get(const void *parameter, int *count) {
    (void)parameter;
    *count = 0;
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

#endif
