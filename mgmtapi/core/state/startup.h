// Starting and closing sessions, and the conversion sessions.
#pragma once

#include "mgmtapi/mgmtapi.h"

int session_start(int session_id, const char *config_text, const char *catalogue_dir);
int session_start_file(int session_id, const char *path);
int session_start_ctx(const mgmtapi_ctx *ctx);
int session_start_ctx_file(const mgmtapi_ctx *ctx, const char *path);
// Closes the id's session; the last close frees what the sessions share.
int session_close(int session_id);
