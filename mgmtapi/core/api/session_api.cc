// The C interface of sessions.
#include <cstdlib>

#include "mgmtapi/core/state/startup.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

extern "C" {

// The guard gets the session id and -1, so each call here that wraps its work this way shares -1
// as the failure value.
int mgmtapi_init(int session_id, const char *config_text, const char *catalogue_dir) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return session_start(session_id, config_text, catalogue_dir);
    });
}

int mgmtapi_init_file(int session_id, const char *path) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return session_start_file(session_id, path);
    });
}

// The guard needs a session id before the lambda runs, so a null ctx is mapped to session 0 there;
// the null pointer itself still reaches session_start_ctx.
int mgmtapi_init_ctx(const mgmtapi_ctx *ctx) {
    return guarded_entry<int>(ctx != nullptr ? ctx->session_id : 0, -1, [&]() -> int {
        return session_start_ctx(ctx);
    });
}

int mgmtapi_init_ctx_file(const mgmtapi_ctx *ctx, const char *path) {
    return guarded_entry<int>(ctx != nullptr ? ctx->session_id : 0, -1, [&]() -> int {
        return session_start_ctx_file(ctx, path);
    });
}

int mgmtapi_close(int session_id) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return session_close(session_id);
    });
}

// A null text is a no-op for std::free, and the answer is 0 either way. A non-null block must come
// from the malloc family.
int mgmtapi_free(void *text) {
    std::free(text);
    return 0;
}

}  // extern "C"
