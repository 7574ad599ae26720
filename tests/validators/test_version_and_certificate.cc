// The release a configuration names, and the web server's third-party
// certificate.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "../hooks/network_fixture.h"

namespace {

struct version_case {
    const char *version;
    const char *device;  // nullptr: the session names no device release
    int result;          // of mgmtapi_validate
    int catalogue;       // 0: none expected
};

}  // namespace

class ReleaseVersionTest : public NetworkHookTest {
protected:
    // Session 0 on a small configuration, for a device of that release.
    void open_for_device(const char *release) {
        mgmtapi_close(0);
        const std::string config = config_with(net::kNetworkBody, net::kNetworkSystem);
        mgmtapi_ctx ctx{};
        ctx.session_id = 0;
        ctx.config_text = config.c_str();
        ctx.catalogue_dir = kCatalogueDir.c_str();
        ctx.os_release = release;
        remember(0);
        ASSERT_EQ(mgmtapi_init_ctx(&ctx), 0);
    }
    int validate_release(const std::string &fragment) {
        return mgmtapi_validate(0, "/profile/for-version", fragment.c_str());
    }
};

TEST_F(ReleaseVersionTest, FormAndDeviceRelease) {
    const version_case cases[] = {
        {"11.3", nullptr, 0, 0},      // before 11.4 no form is asked
        {"12.1", nullptr, 1, 60},     // one dot only
        {"12..1", nullptr, 1, 60},    // adjacent dots
        {"12.1.0", "12.1", 0, 0},     // the device's release gets its patch number
        {"12.1.0", "12.1.B3", 0, 0},  // and loses its build suffix
        {"12.1.0", "12.2.0", 1, 370},
        {"12.1.0", nullptr, 0, 0},
    };
    for (const version_case &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " on " + (c.device ? c.device : "no device"));
        open_for_device(c.device);
        EXPECT_EQ(validate_release(std::string("<for-version>") + c.version + "</for-version>"), c.result)
            << messages();
        if (c.catalogue != 0) {
            EXPECT_TRUE(has_code(0, c.catalogue));
        }
    }
    open_for_device("12.2.0");
    validate_release("<for-version>12.1.0</for-version>");
    EXPECT_TRUE(has_error(0,
                          "The configuration file version (12.1.0) does not match the version of Olvestra ZRN OS "
                          "(12.2.0) installed on the device."));
    validate_release("<for-version>12a</for-version>");
    EXPECT_TRUE(has_error(0, "The version number should be X.Y.Z, but it is 12a "));
}

TEST_F(ReleaseVersionTest, FragmentIsTakenAsWritten) {
    open_for_device(nullptr);
    EXPECT_EQ(validate_release("<for-version> 12.1.0</for-version>"), 1) << "blanks fail the form";
    EXPECT_TRUE(has_code(0, 60));
    EXPECT_EQ(validate_release("<for-version>\n12.1.0\n</for-version>"), 1);
    EXPECT_EQ(validate_release("<for-version>" + std::string(256, '1') + "</for-version>"), 1)
        << "an over-long release is refused, not cut";
    EXPECT_FALSE(messages().empty());
    // A whole write of the release is checked the same way, and refused
    // without a trace.
    EXPECT_EQ(mgmtapi_add(0, "/profile", "<for-version>12.1.0</for-version>", -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/for-version", "<for-version>12.1</for-version>"));
    // The release cannot be deleted: the row always says why.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/for-version"));
    EXPECT_NE(messages().find("for-version"), std::string::npos);
}

// ---- the web certificate

class WebCertificateTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        char pattern[] = "/tmp/cert-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        store_ = pattern;
        setenv("RS_CERT_DIR", store_.c_str(), 1);
        open_network(net::physical("External", 0, 2));
    }
    void TearDown() override {
        std::system(("rm -rf '" + store_ + "'").c_str());
        unsetenv("RS_CERT_DIR");
        NetworkHookTest::TearDown();
    }
    // Puts a certificate (and its key unless told not to) into the store.
    void install(const std::string &directory, bool with_key = true) {
        std::system(("mkdir -p '" + store_ + "/" + directory + "'").c_str());
        std::ofstream(store_ + "/" + directory + "/cert.qv") << "c";
        if (with_key) std::ofstream(store_ + "/" + directory + "/prikey.qv") << "k";
    }
    int validate(const std::string &id) {
        const std::string fragment = "<web-certificate><third-party-cert-id>" + id +
                                     "</third-party-cert-id></web-certificate>";
        return mgmtapi_validate(0, "/profile/system-parameters/web-certificate", fragment.c_str());
    }
    std::string store_;
};

TEST_F(WebCertificateTest, IdMustNameACertificateWithItsKey) {
    install("rsa/builtin/29500");
    install("rsa/30000");
    install("ecc/30001");
    install("dsa/100", false);
    struct row {
        const char *id;
        int result, catalogue;
    } rows[] = {
        {" 29500 ", 0, 0}, {"30000", 0, 0},  {"30001", 0, 0},    {"29501", 1, 623},
        {"100", 1, 623},   {"123456", 1, 61}, {"12a4", 1, 61},   {"", 1, 61},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string("id '") + r.id + "'");
        EXPECT_EQ(validate(r.id), r.result) << messages();
        if (r.catalogue != 0) {
            EXPECT_TRUE(has_code(0, r.catalogue));
        }
    }
    validate("29501");
    EXPECT_TRUE(has_error(0, "Third-party web certificate id 29501 is not on this Kelbryn (" + store_ +
                                 "/rsa/builtin/29501/cert.qv)"));
    EXPECT_EQ(mgmtapi_validate(0, "/profile/system-parameters/web-certificate", "<web-certificate/>"), 0)
        << "no id to check";
}

TEST_F(WebCertificateTest, UnreachableStoreOnlyNotes) {
    setenv("RS_CERT_DIR", "relative/certs", 1);
    EXPECT_EQ(validate("20001"), 0);
    EXPECT_TRUE(has_error(0, "Third-party web certificate id 20001 was not checked; certificate store is unavailable"));
    setenv("RS_CERT_DIR", (store_ + "/../x").c_str(), 1);
    EXPECT_EQ(validate("20001"), 0);
}

TEST_F(WebCertificateTest, WholeConfigurationChecksItsCertificate) {
    const std::string config =
        "<profile><for-version>11.6.0</for-version><app-action-list><app-action><name>Global</name><property>0"
        "</property><fallthrough>Allow</fallthrough></app-action></app-action-list><interface-list>" +
        net::physical("External", 0, 2) +
        "</interface-list><system-parameters><web-certificate><third-party-cert-id>20002</third-party-cert-id>"
        "</web-certificate></system-parameters></profile>";
    EXPECT_EQ(mgmtapi_validate(0, "/profile", config.c_str()), 1);
    EXPECT_TRUE(has_code(0, 623)) << messages();
    install("rsa/20002");
    EXPECT_EQ(mgmtapi_validate(0, "/profile", config.c_str()), 0) << messages();
}
