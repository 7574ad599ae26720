// Set-up shared by the proxy handler tests: a configuration with the proxy
// alarm sub-list, a defaults file holding the default "Proxy" alarm action,
// small valid proxy fragments; the test cipher comes from cipher_fixture.h.
#pragma once

#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "abs_fixture.h"
#include "cipher_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/proxy/proxy_actions.h"

namespace proxy_test {

inline const char *const kActions = "/profile/proxy-action-list";
inline const char *const kHelpers = "/profile/proxy-helper-list";
inline const char *const kProxyAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']/alarms";

inline std::string alarm_action(const std::string &name, int trap = 0, int launch = 900, int repeat = 10,
                                const std::string &extra = "") {
    return "<alarm-action>" + el("name", name) + "<enable>1</enable>" + extra + el("trap-enable", std::to_string(trap)) +
           "<remote-enable>0</remote-enable><remote-action><action-type>1</action-type></remote-action>" +
           el("launch-interval", std::to_string(launch)) + el("repeat-count", std::to_string(repeat)) +
           "</alarm-action>";
}
// The default every proxy alarm action starts from; its e-mail subject
// holds the word the name replaces, which must stay as it is.
inline const std::string kDefaultProxyAlarm =
    alarm_action("Proxy", 0, 900, 10, "<severity>2</severity><email-subject>Proxy alert</email-subject>");

inline std::string rules(const char *tag, const std::string &rule = "", const char *fallthrough = "allow") {
    return std::string("<") + tag + ">" + rule + "<fallthrough><" + fallthrough + "/></fallthrough></" + tag + ">";
}
inline std::string limit(const char *tag, const char *value, const char *action = "deny") {
    return std::string("<") + tag + "><value>" + value + "</value><action><" + action + "/></action></" + tag + ">";
}
inline std::string ftp_rule(const char *action = "allow", const char *alarm = "1") {
    return std::string("<rule><name>exe</name><pattern>*.exe</pattern><") + action + "/><alarm>" + alarm +
           "</alarm></rule>";
}
inline std::string ftp(const std::string &download = ftp_rule(), const char *av = "true",
                       const char *ips = "true") {
    return "<ftp><request>" + limit("timeout", "600", "allow") + "<limits>" + limit("username", "64") +
           limit("password", "32") + limit("filename", "255") + limit("line", "4096") + "<logins/></limits>" +
           rules("commands") + rules("download", download) + rules("upload") +
           "</request><transaction><allow/></transaction><ips>" + el("enabled", ips) +
           "<intrusion-found><drop/><alarm>1</alarm></intrusion-found></ips><anti-virus>" + el("enabled", av) +
           "<virus-found><deny/><alarm>1</alarm></virus-found></anti-virus></ftp>";
}
inline std::string smtp() {
    return "<smtp><timeout>30</timeout><masquerading><message-id>true</message-id><server-replies>false</server-replies>"
           "</masquerading><envelope>" +
           rules("greeting") + "<esmtp-options>" + rules("auth") +
           "<chunking>true</chunking><binarymime>false</binarymime><etrn>true</etrn><eightbitmime>false</eightbitmime>"
           "</esmtp-options><addresses>" +
           rules("from") + rules("to") + "</addresses><pad/></envelope><message>" + rules("headers") +
           "<content-checking><messages/>" + rules("content-types") + rules("file-patterns") +
           "</content-checking><spam/><maximum-size>10</maximum-size><maximum-line-length>20</maximum-line-length>"
           "<limits><deny/></limits></message><anti-virus/><ips/></smtp>";
}
inline std::string outgoing() { return "<outgoing><log>false</log><ips/></outgoing>"; }
inline std::string https(const std::string &helper = "") {
    return "<https><filter>" + (helper.empty() ? "" : el("helper-name", helper)) + "</filter><domain-name/></https>";
}
inline std::string action(const std::string &name, int type, const std::string &settings, const std::string &head = "") {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           "<property>0</property>" + el("proxy-type", std::to_string(type)) + head + settings + "</proxy-action>";
}
inline std::string sitegate(const std::string &override_ = "") {
    return "<sitegate><server-list/><server-timeout>10</server-timeout><server-bypass>false</server-bypass>"
           "<cache-size>500</cache-size><exceptions><fallthrough><allow/></fallthrough></exceptions>" +
           override_ + "</sitegate>";
}
inline std::string override_block(const char *enabled, const std::string &password) {
    return "<override>" + el("enabled", enabled) + el("password", password) + "</override>";
}
inline std::string helper(const std::string &name, int type, const std::string &settings, const std::string &head = "") {
    return "<proxy-helper>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           "<property>0</property>" + el("proxy-type", std::to_string(type)) + head + settings + "</proxy-helper>";
}
inline std::string ctspam_helper(const std::string &password = "", const std::string &head = "") {
    return helper("ctspam", 9,
                  "<ctspam><connection-string>" + (password.empty() ? "" : el("proxy-password", password)) +
                      "</connection-string></ctspam>",
                  head);
}


class ProxyTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        defaults_path_ = ::testing::TempDir() + "proxy-defaults-" + std::to_string(getpid()) + ".xml";
        write_defaults(kDefaultProxyAlarm);
    }
    void TearDown() override {
        kit::password_cipher_override(nullptr);
        std::remove(defaults_path_.c_str());
        AbsObjectTest::TearDown();
    }
    // The defaults file with the given proxy alarm actions.
    void write_defaults(const std::string &alarms) {
        std::ofstream(defaults_path_) << "<profile><alarm-action-list><alarm-action-sub-list><alarm-action-type>6"
                                         "</alarm-action-type><alarms>"
                                      << alarms << "</alarms></alarm-action-sub-list></alarm-action-list></profile>";
        platform_set_location(LOCATION_DEFAULTS_FILE, defaults_path_.c_str());
    }
    // A configuration with the proxy alarm list and the spam helper, so
    // that writes need nothing else.
    void open_proxies(const std::string &actions = "", const std::string &helpers = "", const std::string &alarms = "",
                      const std::string &more = "") {
        open("<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms>" + alarms +
             "</alarms></alarm-action-sub-list></alarm-action-list><proxy-action-list>" + actions +
             "</proxy-action-list><proxy-helper-list>" + ctspam_helper() + helpers +
             "</proxy-helper-list><abs-policy-list/><policy-list/>" + more);
    }
    std::string value(const std::string &xpath) {
        kit::selection nodes(kit::document(), xpath);
        return nodes.empty() ? "<none>" : svc_text(nodes[0]);
    }
    static std::string svc_text(xmlNodePtr node) {
        xmlChar *content = xmlNodeGetContent(node);
        std::string text = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return text;
    }
    int alarms_named(const std::string &name) {
        return count(std::string(kProxyAlarms) + "/alarm-action[name='" + name + "']");
    }
    int proxy_alarm_count() { return count(std::string(kProxyAlarms) + "/alarm-action"); }

    std::string defaults_path_;
};

}  // namespace proxy_test
