// Proxy actions and proxy helpers (/profile/proxy-action-list,
// /profile/proxy-helper-list): stored as list entries, but written through
// these handlers, which keep the proxy's alarm actions, the references
// between proxies, the secrets and the built-in policies in step with them.
// The alarm views and the anti-virus switch (proxy_alarms.cc) use the
// shared pieces declared here.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace objects {

// ---- Callbacks of the two rows ---------------------------------------------
int proxy_action_add_cb(int session, const char *xml);
int proxy_action_update_cb(int session, const char *xpath, const char *xml);
int proxy_action_delete_cb(int session, const char *xpath);
char *proxy_action_get_cb(int session, const char *xpath);
int proxy_helper_add_cb(int session, const char *xml);
int proxy_helper_update_cb(int session, const char *xpath, const char *xml);
int proxy_helper_delete_cb(int session, const char *xpath);
char *proxy_helper_get_cb(int session, const char *xpath);
// The abstract proxy alarm (proxy_alarms.cc).
char *abs_proxy_alarm_get_cb(int session, const char *xpath);
int abs_proxy_alarm_update_cb(int session, const char *xpath, const char *xml);

// ---- Proxy types and their alarm actions -----------------------------------

enum { PROXY_TYPE_HELPER = 6, PROXY_TYPE_CONNECT_TARGET = 18 };

// Types whose anti-virus flag follows their scan rules (HTTP, SMTP, FTP,
// POP3, IMAP).
bool proxy_type_scans(int type);
// Types with an IPS alarm of their own ("is").
bool proxy_type_has_ips_alarm(int type);

// The alarm action a proxy owns for a suffix ("ph", "px", "is", "av"), by
// the one rule of derived alarm names (objects/alarm_items.h) over the
// proxies' whole suffix set; `stored` (may be nullptr) is the stored proxy,
// whose alarm references keep the name it already has. The one rule every
// writer and reader of these names uses.
std::optional<std::string> proxy_alarm_name(const std::string &proxy, const char *suffix, xmlNodePtr stored);
// The same with `kept` a name of the proxy's set it already has ("" none);
// `fresh` for a proxy being added.
std::optional<std::string> proxy_alarm_name(const std::string &proxy, const char *suffix, const std::string &kept,
                                            bool fresh = false);
// The suffixes of a proxy type's alarm actions.
std::vector<const char *> proxy_alarm_suffixes(int type);

// The proxy alarm sub-list and one of its alarm actions.
extern const char *const kProxyAlarmSubList;
kit::built_xpath proxy_alarm_xpath(const std::string &alarm_name);

// ---- Parsed fragments ---------------------------------------------------------

// The text content of the first selected node, or nullopt.
std::optional<std::string> xml_node_text_get(xmlDocPtr doc, const std::string &xpath);
// Sets the text of every selected node whose content is neither missing nor
// "0"; -1 when nothing is selected, else 0.
int xml_node_text_set_all(xmlDocPtr doc, const std::string &xpath, const std::string &text);
// The text of a node's first child element of that name, or nullopt.
std::optional<std::string> child_element_text(xmlNodePtr node, const char *name);
// A copy of a stored node as the root of a document of its own (no text
// between); nullptr when memory is exhausted.
kit::owned_doc node_copy(xmlNodePtr node);
// A node serialised as the document stores it.
std::optional<std::string> xml_node_dump(xmlDocPtr doc, xmlNodePtr node);
// A whole decimal number, or nullopt.
std::optional<int> whole_int(const std::optional<std::string> &text);

// ---- Writes shared by the two rows ------------------------------------------

enum proxy_kind { PROXY_ACTION, PROXY_HELPER };
// Add (xpath nullptr) or update of a proxy from a validated fragment.
int proxy_object_write(int session, const char *xpath, const char *xml, proxy_kind kind, bool add);
int proxy_object_delete(int session, const char *xpath, proxy_kind kind);
char *proxy_object_get(int session, const char *xpath, proxy_kind kind);
// The web-filter override password of a helper fragment, encoded; an empty
// one on update keeps the stored one (`stored` may be nullptr). 0 or -1.
int sitegate_password_write(int session, xmlDocPtr work, xmlDocPtr stored);
// Sets (referenced false: writes "false") or removes (referenced) the
// proxy-referenced mark of the stored proxy at `xpath`; the write's answer,
// 0 when nothing changes, nullopt when nothing is stored there.
std::optional<int> proxy_referenced_write(int session, const kit::built_xpath &xpath, bool referenced);

// ---- Marks, refresh, built-in policy ----------------------------------------

// What a proxy write leaves standing that the helpers follow: the written
// action scans for viruses, it names the spam helper.
struct proxy_write_marks {
    bool anti_virus = false;
    bool spam = false;
};
// The marks of a proxy action in a fragment (its root is the action).
proxy_write_marks proxy_marks_of(xmlNodePtr action);
// Keeps the helpers in step after a proxy write: the signature engine's
// anti-virus switch, the Sitegate auth policy, the spam helper's mark. The
// helpers are read by name; the other actions are looked at only when the
// written one takes back what a helper says (and then until one still
// says it).
void proxy_helpers_refresh(int session, const proxy_write_marks &written = {});
// The helper's proxy-referenced mark: unused writes "false", referenced
// removes it; 0 or -1 (catalogue 100 for a missing helper).
int proxy_helper_referenced_mark(int session, const std::string &name, bool unused);
// Adds the abstract policy "QV-Auth-Sitegate"; the add's answer.
int sitegate_auth_policy_add(int session);
// True when some helper asks for the web-filter override or warning.
bool sitegate_override_in_doc(xmlDocPtr doc, const char *element);

}  // namespace objects
