// Starting and closing sessions, and the conversion sessions.
#pragma once

#include "mgmtapi/mgmtapi.h"

int session_start(int session_id, const char *config_text, const char *catalogue_dir);
int session_start_file(int session_id, const char *path);
int session_start_ctx(const mgmtapi_ctx *ctx);
int session_start_ctx_file(const mgmtapi_ctx *ctx, const char *path);
// Closes the id's session; the last close frees what the sessions share.
int session_close(int session_id);
// The records one conversion step made are gone with its scope: the typed
// access heap starts afresh, as after a commit, instead of holding every
// step's records until the close.
void conversion_session_step_done();
