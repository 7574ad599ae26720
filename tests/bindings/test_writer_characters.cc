// Texts the writer must escape or refuse so that what it writes reads back
// as the record it came from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

class WriterCharactersTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        ASSERT_EQ(mgmtapi_init(0, "<profile/>", nullptr), 0);
    }
    void TearDown() override { mgmtapi_close(0); }

    int decode(const std::string &xml, Alias_Type &alias) {
        return _mgmtapi_xml2c(alias_decode, alias_init, "alias", xml.c_str(), static_cast<int>(xml.size()), &alias);
    }
    int encode(const Alias_Type &alias, std::string &out) {
        char *xml = nullptr;
        int status = _mgmtapi_c2xml(alias_encode, "alias", &alias, &xml, nullptr);
        out = xml ? xml : "";
        mgmtapi_free(xml);
        return status;
    }
};

TEST_F(WriterCharactersTest, ACarriageReturnReadsBackAsItself) {
    // Read from a character reference, and set by hand in a CDATA text
    // (where a reader would turn it into a line feed).
    for (bool cdata : {false, true}) {
        Alias_Type alias;
        ASSERT_EQ(decode("<alias><name>a&#13;b</name><alias-member-list/></alias>", alias), 0);
        char text[] = "a\rb";
        if (cdata) {
            alias.name.text = text;
            alias.name.cdata = 1;
        }
        std::string written;
        ASSERT_EQ(encode(alias, written), 0);
        EXPECT_NE(written.find("a&#13;b"), std::string::npos) << written;
        Alias_Type again;
        ASSERT_EQ(decode(written, again), 0);
        EXPECT_STREQ(again.name.text, "a\rb");
    }
}

TEST_F(WriterCharactersTest, ACharacterNoXmlCanHoldIsRefused) {
    Alias_Type alias;
    ASSERT_EQ(decode("<alias><name>a</name><alias-member-list/></alias>", alias), 0);
    char text[] = "a\x01z";
    alias.name.text = text;
    std::string written;
    EXPECT_EQ(encode(alias, written), MGMT_BIND_BAD_CHARACTER);
    EXPECT_EQ(written, "");
}

}  // namespace
