// The C interface of the wireless channels: the session's country
// specification asked for a radio mode's channels.
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/wireless_channels.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

extern "C" int get_wireless_channel_set(int session_id, int mode, int **channels) {
    mgmt_session *s = session_slot(session_id);
    if (s == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Failed to get root doc from sessionId %ul",
                        static_cast<unsigned>(session_id));
        return -1;
    }
    if (s->country == nullptr) return -2;
    if (mode < 0 || mode > 12) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Invalid wireless mode %d", mode);
        return -1;
    }
    return country_channel_set(s->country, mode, channels);
}
