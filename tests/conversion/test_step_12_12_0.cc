// Releases 12.12.0 and 2026.2.0 through mgmtapi_conversion_main: the
// WireGuard trace item and the cleared sandbox analysis server.
#include <string>

#include "../core/cipher_fixture.h"
#include "conversion_fixture.h"

namespace {

std::string el(const std::string &name, const std::string &text) { return "<" + name + ">" + text + "</" + name + ">"; }

const std::string kItems = "/profile/system-parameters/trace-conf/trace-item";
const std::string kApt = "/profile/system-parameters/apt";

std::string item(int type, int level) {
    return "<trace-item>" + el("trace-type", std::to_string(type)) + el("trace-level", std::to_string(level)) +
           "</trace-item>";
}
std::string sysparams(const std::string &inner) { return "<system-parameters>" + inner + "</system-parameters>"; }
std::string traces(const std::string &items) { return "<trace-conf>" + items + "</trace-conf>"; }

}  // namespace

class Step12120Test : public ConversionTest {
protected:
    // Joins type and level as "54:1", so one comparison covers both. Positions count from 1.
    std::string item_at(int i) {
        const std::string at = kItems + "[" + std::to_string(i) + "]";
        return converted_text(at + "/trace-type") + ":" + converted_text(at + "/trace-level");
    }
};

// An item is added at level 1 behind the existing ones. One that is there already keeps its place
// and level, which is why the third row still ends in 3:2. The row through both releases shows
// that the later step does not repeat the addition of the earlier.
TEST_F(Step12120Test, WireguardTraceItemIsAddedOnce) {
    struct row {
        const char *label;
        const char *from;
        const char *to;
        std::string body;
        int items;
        std::string last;  // the last item, type:level
    } rows[] = {
        {"no settings", "12.11.9", "12.12.0", sysparams(""), 2, "54:1"},
        {"settings without the item", "12.11.9", "12.12.0", sysparams(traces(item(3, 2))), 2, "54:1"},
        {"item there at level 5", "12.11.9", "12.12.0", sysparams(traces(item(54, 5) + item(3, 2))), 2, "3:2"},
        {"both releases", "12.11.9", "2026.2.0", sysparams(""), 2, "54:1"},
        {"2026.2.0 alone", "12.13.0", "2026.2.0", sysparams(traces(item(7, 1))), 2, "54:1"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_body(r.from, r.body, r.to), 0) << error_text();
        EXPECT_EQ(converted_count(kItems), r.items);
        EXPECT_EQ(converted_count(kItems + "[trace-type=54]"), 1);
        EXPECT_EQ(item_at(r.items), r.last);
    }
    // Without trace settings the conversion first creates them with a default item 1:1, which
    // explains the two items expected in the first row.
    ASSERT_EQ(convert_body("12.11.9", sysparams(""), "12.12.0"), 0);
    EXPECT_EQ(item_at(1), "1:1");
    // With item 54 alone at level 5, the first position must still read 54:5, so an existing level
    // is not reset to 1.
    ASSERT_EQ(convert_body("12.11.9", sysparams(traces(item(54, 5))), "12.12.0"), 0);
    EXPECT_EQ(item_at(1), "54:5");
}

TEST_F(Step12120Test, TraceSettingsThatDoNotDecodeFail) {
    // The trace type is a letter where a number is needed. The conversion must fail as a whole
    // here and leave no profile behind, unlike the sandbox settings below, whose failure is
    // tolerated.
    EXPECT_NE(convert_body("12.11.9", sysparams("<trace-conf><trace-item><trace-type>x</trace-type></trace-item></trace-conf>"),
                           "12.12.0"),
              0);
    EXPECT_EQ(converted_count("/profile"), -1);
}

TEST_F(Step12120Test, SandboxServerIsCleared) {
    // Declared ahead of the secret so that it is in scope both when the credential is enciphered
    // and during the conversions in the loop.
    cipher_scope cipher;
    const std::string secret = enciphered("S3cret'\"");
    // Settings that stand beside the server in the same parent. They must come through unchanged
    // when the server is cleared.
    const std::string levels = "<high><action>Drop</action><log>1</log><alarm>a</alarm></high><log-clean>true</log-clean>";
    struct row {
        const char *label;
        std::string apt;
        // Serves as the count of server elements and also as the count of their children, since a
        // cleared server keeps exactly one.
        int servers;
    } rows[] = {
        {"configured server",
         "<apt><enabled>true</enabled><server><enabled>true</enabled><hostname>sb.example.com</hostname>" +
             el("credential", secret) + "<username>u</username></server>" + levels + "</apt>",
         1},
        {"no server", "<apt><enabled>true</enabled>" + levels + "</apt>", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_body("12.13.0", sysparams(r.apt), "2026.2.0"), 0) << error_text();
        EXPECT_EQ(converted_count(kApt + "/server"), r.servers);
        // The configured server had four children; just enabled is left, now false, so host name,
        // credential and user name are gone. Without a server nothing is created and both counts
        // are 0.
        EXPECT_EQ(converted_count(kApt + "/server/*"), r.servers);
        EXPECT_EQ(converted_text(kApt + "/server/enabled"), r.servers ? "false" : "<none>");
        // The outer enabled belongs to the sandbox settings, not to the server, and stays true.
        EXPECT_EQ(converted_text(kApt + "/enabled"), "true");
        EXPECT_EQ(converted_text(kApt + "/high/action"), "Drop");
        EXPECT_EQ(converted_text(kApt + "/log-clean"), "true");
        EXPECT_EQ(error_text().find("S3cret"), std::string::npos);
    }
}

TEST_F(Step12120Test, SandboxFailureDoesNotStopTheTraceItem) {
    // The value maybe is not a boolean, so these settings cannot be decoded. The conversion still
    // returns 0, writes the value back as it was and goes on to add the trace item.
    ASSERT_EQ(convert_body("12.13.0", sysparams("<apt><enabled>maybe</enabled></apt>"), "2026.2.0"), 0) << error_text();
    EXPECT_EQ(converted_text(kApt + "/enabled"), "maybe");
    EXPECT_EQ(converted_count(kItems + "[trace-type=54]"), 1);
}
